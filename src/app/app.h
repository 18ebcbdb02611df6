#pragma once
// The window's own record, owned by the window loop and touched only on the
// window thread. Every page function gets the whole App.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/gui.h"
#include "app/frame/closing.h"
#include "app/frame/page_area.h"
#include "app/page_blocks.h"
#include "app/frame/snapshot.h"
#include "app/test_hooks.h"
#include "assets/images.h"
#include "core/clock.h"
#include "core/settings.h"
#include "gfx/color.h"
#include "gfx/fonts.h"
#include "gfx/painter.h"
#include "gfx/theme.h"
#include "gfx/widgets.h"
#include "horas/hours.h"
#include "patchlib/release_notes.h"
#include "report/report_form.h"
#include "launch/maintenance.h"
#include "records/work_state.h"

namespace tl {

struct SplashState {
  std::optional<double> splash_shown_at;
  std::optional<double> splash_leave_at;
  std::shared_ptr<std::atomic<bool>> reduced_motion = std::make_shared<std::atomic<bool>>(false);
  bool no_splash = false;
};

struct Toast {
  std::string text;
  double shown_at = 0;  // frame time in seconds
};

struct StartWork;

struct App {
  // The type faces (borrowing the game font's bytes) and the canvas every
  // frame paints on, with its layers, input claims and animation store.
  std::vector<std::uint8_t> game_font;
  std::unique_ptr<Fonts> fonts;
  std::unique_ptr<Canvas> canvas;
  MarkImage mark;  // the logo in its sizes, for the rail and the splash

  // The frame's copy of WorkState, replaced whole under the one lock.
  WorkSnapshot snapshot;

  CommunityBlock community;
  EffectsBlock effects;
  SplashState splash;
  ClipsBlock clips;

  // Legend portraits: "hattori", "caspian", "ember", "mordex", "bodvar".
  std::array<std::optional<Portrait>, 5> portraits;
  std::shared_ptr<StartWork> start_images;  // the portraits prepared at start, until uploaded
  std::string res_width_text, res_height_text;  // the custom engine resolution's fields
  Settings settings;                            // the window's only copy; saved whole after each change
  std::string skin;                             // the launcher colour's preset name
  HexField color_hex;                           // the options page's "#RRGGBB" field, upper case at start
  std::optional<std::string> notice;            // shown as a toast by the next frame
  std::optional<Toast> toast;
  std::optional<WindowFixRequest> window_fix_request;
  std::optional<ReportForm> report_form;  // the open problem-report form; none at start
  std::optional<float> pending_scroll;  // applied to the current page at its next draw
  std::optional<float> scrollbar_drag;  // the pointer's offset inside the dragged thumb

  std::chrono::steady_clock::time_point started_at;
  std::optional<double> game_seen_at;  // frame time the game was first seen running this launch

  HoursBlock hours;
  ViewsBlock views;
  PlayBlock play;

  WorkStateRef work;
  CloseMode close_mode = CloseMode::minimise;  // what the window does while the game runs

  float news_height = 600;
  std::array<float, kPageCount> scroll{};
  float credits_height = 700;
  float upcoming_height = 600;

  Color color = kDefaultThemeColor;
  Hsv color_hsv;

  HookState hooks;  // timing_pending, screenshot_taken, scroll_hook_done, frame_count, pending scroll
  bool news_seen_current = false;
  bool beta = false, autostart = false;
  bool revert_confirm = false;
  bool picker_open = false;
  bool theme_dirty = false;
  bool reports_auto = true;
  bool report_notice = false;
  bool after_splash_done = false;
  Page page = Page::play;

  // Frame state beside the record's own fields.
  bool launch_was_active = false;   // a launch was under way in the previous frame
  bool hidden_for_game = false;     // the close handling hid the window for a play
  SmoothWheel page_wheel;
  std::string builtin_first_version;  // the built-in changelog's first release, for the update-card demo
};

// What start-up prepares before the window exists, on workers, while the
// window and its GL context come up: the fonts with Dear ImGui's own atlas,
// and the portraits and logo. None of it needs GL.
std::shared_ptr<StartWork> begin_start_work();
// The atlas to create Dear ImGui's context with, once the fonts are ready. It
// lives as long as the StartWork, which must outlive the context.
ImFontAtlas* start_work_atlas(StartWork& early);

// Builds the App on the window thread before the first frame: settings,
// WorkState, the start-up job, the start switches, the reduced-motion watch;
// the current context was made with `early`'s atlas.
std::unique_ptr<App> create_app(Gui& gui, std::chrono::steady_clock::time_point started_at,
                                std::shared_ptr<StartWork> early);

// The portraits' textures, left for after the first frame when the splash
// covers the page (frame_shown).
void upload_start_portraits(App& a);

// One frame. Never waits for a thread.
void update(App& app, Gui& gui);
// After the frame's buffers are swapped.
void frame_shown(App& app);

// The window is closing: stops a running engine build (at most about 10 s).
void on_exit(App& app, Clock& clock = real_clock());

// Sets skin and color and marks them for the end-of-frame save.
void apply_theme_color(App& app, std::string_view name, Color color);

// Writes the play-page and options flags into the settings and saves the file.
void save_launcher_settings(App& app);

}  // namespace tl
