#include "app/app.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

#include "app/pages/options_page.h"
#include "app/frame/start_switches.h"
#include "assets/fonts.h"
#include "assets/images.h"
#include "core/folders.h"
#include "core/fatal.h"
#include "core/version.h"
#include "engine/builder.h"
#include "engine/resolution.h"
#include "platform/desktop.h"
#include "platform/env.h"
#include "platform/thread.h"
#include "updates/startup_job.h"

namespace tl {

namespace {

std::vector<Release> builtin_upcoming() {
  auto list = parse_release_list(builtin_upcoming_text());
  return list ? std::move(*list) : std::vector<Release>{};
}

// The toolkit's own controls: the pages draw with the launcher's widgets, so
// only its scroll bars and spacing are touched here.
void adjust_toolkit_style() {
  ImGuiStyle& style = ImGui::GetStyle();
  style.WindowRounding = 0;
  style.ChildRounding = 0;
  style.FrameRounding = 0;
  style.ScrollbarSize = 8;
  style.ScrollbarRounding = 0;
  style.WindowBorderSize = 0;
  style.ItemSpacing = ImVec2(8, 6);
  style.Colors[ImGuiCol_ScrollbarBg] = ImVec4(0, 0, 0, 0);
  ImGui::GetIO().ConfigInputTextCursorBlink = false;  // a blinking cursor would redraw the window forever
  premultiply_style(style);                            // the frame blends premultiplied
}

inline constexpr const char* kLogGameFontRefused = "fontes: game_font.ttf ignorada: {}";

// The faces and their families, with game_font.ttf first in "disp" when it
// passes the check.
struct PreparedFonts {
  std::vector<std::uint8_t> game_font;  // the faces borrow its bytes
  std::unique_ptr<Fonts> fonts;
};

void prepare_fonts(PreparedFonts& out) {
  std::string why_not;
  out.game_font = load_game_font(&why_not);
  if (!why_not.empty()) append_launcher_log(fmt::format(fmt::runtime(kLogGameFontRefused), why_not));
  FontFiles files = builtin_font_files();
  files.game = out.game_font;
  out.fonts = std::make_unique<Fonts>(files);
}

// The legend portraits, in the App's order, and the logo, decoded on a
// worker while the window thread prepares the fonts and the settings.
struct PreparedImages {
  std::array<std::optional<PreparedPortrait>, 5> portraits;
  std::vector<RgbaImage> mark;
};

void prepare_images(PreparedImages& out) {
  constexpr std::array<std::string_view, 5> kNames = {"hattori", "caspian", "ember", "mordex", "bodvar"};
  // A worker per portrait: the window waits for the slowest, not the sum.
  std::vector<WorkerJoin> portraits;
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    auto one = [&out, i, name = kNames[i]] { out.portraits[i] = prepare_legend_portrait(name); };
    if (auto w = spawn_joinable_worker(one, "images")) portraits.push_back(*w);
    else one();
  }
  out.mark = prepare_mark_images();
  for (const WorkerJoin& w : portraits) w.join();
}

// Their textures, on the window thread.
void load_portraits(App& a, PreparedImages& prepared) {
  for (std::size_t i = 0; i < prepared.portraits.size(); ++i)
    if (prepared.portraits[i]) a.portraits[i] = upload_legend_portrait(std::move(*prepared.portraits[i]));
}

// Thread body: the desktop's animation setting, once. It never clears the flag.
void watch_reduced_motion(std::shared_ptr<std::atomic<bool>> flag) {
  if (client_area_animation_off()) flag->store(true);
}

}  // namespace

struct StartWork {
  PreparedImages images;
  std::optional<WorkerJoin> decoding;
  PreparedFonts fonts;
  ImFontAtlas atlas;  // Dear ImGui's own font, built beside the faces
  std::optional<WorkerJoin> typesetting;

  ~StartWork() {  // a window that never came up still waits for its workers
    fonts_ready();
    images_ready();
  }
  void fonts_ready() {
    if (typesetting) typesetting->join();
    typesetting.reset();
  }
  void images_ready() {
    if (decoding) decoding->join();
    decoding.reset();
  }
};

std::shared_ptr<StartWork> begin_start_work() {
  auto early = std::make_shared<StartWork>();
  StartWork* w = early.get();  // it joins the workers before it goes
  early->decoding = spawn_joinable_worker([w] { prepare_images(w->images); }, "images");
  if (!early->decoding) prepare_images(early->images);
  auto fonts = [w] {
    prepare_fonts(w->fonts);
    w->fonts.fonts->install_imgui_font(w->atlas);
  };
  early->typesetting = spawn_joinable_worker(fonts, "fonts");
  if (!early->typesetting) fonts();
  return early;
}

void upload_start_portraits(App& a) {
  if (!a.start_images) return;
  load_portraits(a, a.start_images->images);
  a.start_images.reset();
}

ImFontAtlas* start_work_atlas(StartWork& early) {
  early.fonts_ready();
  return &early.atlas;
}

std::unique_ptr<App> create_app(Gui& gui, std::chrono::steady_clock::time_point started_at,
                                std::shared_ptr<StartWork> early) {
  auto app = std::make_unique<App>();
  App& a = *app;
  a.started_at = started_at;

  // Fonts.
  early->fonts_ready();
  a.game_font = std::move(early->fonts.game_font);
  a.fonts = std::move(early->fonts.fonts);
  a.canvas = std::make_unique<Canvas>(*a.fonts);

  // Settings.
  a.settings = load_settings();
  const std::vector<Release> changelog = builtin_changelog();
  const StartSwitches sw = read_start_switches(a.settings, process_env(), changelog);

  // What's new: the built-in release of this version.
  if (sw.show_whats_new) {
    auto it = std::find_if(changelog.begin(), changelog.end(),
                           [](const Release& r) { return r.version == kLauncherVersion; });
    if (it != changelog.end()) a.views.whats_new = *it;
    // The built-in notes end at the release before this one; the switch that
    // asks for the view then shows the newest of them rather than nothing.
    else if (env_is_set("TAMBERLUNE_WHATSNEW") && !changelog.empty()) a.views.whats_new = changelog.front();
  }
  a.builtin_first_version = changelog.empty() ? "" : changelog.front().version;

  // Launcher colour.
  a.skin = sw.launcher_color.skin;
  a.color = sw.launcher_color.color;
  a.color_hsv = color_to_hsv(a.color);
  a.color_hex.text = color_to_hex(a.color);
  std::transform(a.color_hex.text.begin(), a.color_hex.text.end(), a.color_hex.text.begin(),
                 [](unsigned char c) { return char(std::toupper(c)); });

  // The one WorkState, with the built-in lists and packs_updating set.
  a.work = make_work_state(changelog, builtin_upcoming());

  // Store and reports.
  a.play.want_steam = sw.want_steam;
  a.reports_auto = sw.reports_auto;
  a.report_notice = sw.report_notice;

  // The start-up backbone, with its own copy of the settings.
  if (!spawn_worker([settings = a.settings, work = a.work, repaint = gui.repaint_handle(), steam = a.play.want_steam] {
        startup_detection_job(settings, work, repaint, steam);
      }))
    fatal("create_app: the start-up job could not be started");

  // The toolkit's own style.
  adjust_toolkit_style();

  // The logo, which the splash draws.
  early->images_ready();
  a.mark = upload_mark_images(std::move(early->images.mark));

  // Start page and the start switches.
  a.page = sw.page;
  a.views.whats_new_scroll = sw.whats_new_scroll;
  a.news_seen_current = sw.news_seen_current;
  a.play.official = sw.official;
  a.play.engine_client = sw.engine_client;
  a.play.snap = sw.snap;
  a.play.snap_easy = sw.snap_easy;
  a.play.engine_console = sw.engine_console;
  a.play.perf = sw.perf;
  EngineResolution custom = engine_res_custom_setting(a.settings);
  a.res_width_text = std::to_string(custom.width);
  a.res_height_text = std::to_string(custom.height);
  a.play.autoplay = sw.autoplay;
  a.views.license_open = sw.license_open;
  a.splash.no_splash = sw.no_splash;
  // The portraits' 20 textures are the longest step here; while the splash
  // covers the page they wait until the first frame is on screen.
  if (a.splash.no_splash) load_portraits(a, early->images);
  else a.start_images = early;
  a.notice = sw.notice;
  a.picker_open = sw.picker_open;

  // Page state blocks start empty (their defaults in the App).

  // Reduced motion: the switch, then the desktop's own setting.
  a.splash.reduced_motion->store(sw.reduced_motion);
  if (!spawn_worker([flag = a.splash.reduced_motion] { watch_reduced_motion(flag); }))
    fatal("create_app: the reduced-motion watch could not be started");

  // Close mode and the channel.
  a.close_mode = CloseMode(sw.close_mode);  // 0 to 2
  a.beta = sw.beta;
  // The switch says LIGADO only while the system really holds the entry.
  a.autostart = sw.autostart && start_with_system_active();
  return app;
}

void apply_theme_color(App& app, std::string_view name, Color color) {
  app.skin = std::string(name);
  app.color = color;
  app.theme_dirty = true;
}

void save_launcher_settings(App& app) {
  auto flag = [](bool b) { return std::string(b ? "1" : "0"); };
  Settings& s = app.settings;
  set_setting(s, "official", flag(app.play.official));
  set_setting(s, "store", app.play.want_steam ? "steam" : "ubisoft");
  set_setting(s, "snap", flag(app.play.snap));
  set_setting(s, "snap_easy", flag(app.play.snap_easy));
  set_setting(s, "engine_console", flag(app.play.engine_console));
  set_setting(s, "perf", flag(app.play.perf));
  set_setting(s, "close_mode", std::to_string(int(app.close_mode)));
  set_setting(s, "beta", flag(app.beta));
  set_setting(s, "autostart", flag(app.autostart));
  save_settings(s);
}

void on_exit(App& app, Clock& clock) { stop_engine_builder(*app.work, clock); }

}  // namespace tl
