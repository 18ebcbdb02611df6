// [SECTION] index: texts and geometry, the folder jobs, the start-with-system
// switch, the card frame, the colour card and its picker, the page.
#include "app/pages/options_page.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "app/app.h"
#include "app/report/report_handoff.h"
#include "app/frame/page_area.h"
#include "core/fatal.h"
#include "core/paths.h"
#include "engine/builder.h"
#include "engine/folders.h"
#include "game/detection.h"
#include "game/inspection.h"
#include "gfx/painter.h"
#include "gfx/shapes.h"
#include "gfx/text.h"
#include "gfx/widgets.h"
#include "launch/maintenance.h"
#include "platform/autostart.h"
#include "platform/shell.h"
#include "platform/system.h"
#include "platform/thread.h"

namespace tl {

namespace fs = std::filesystem;

namespace {

// ---- [SECTION] Texts and geometry ----

constexpr const char* kNoGameFolderTitle = "Essa pasta não tem o jogo";
constexpr const char* kNoGameFolderText =
    "Escolha a pasta onde está o **BrawlhallaAir.swf** (na Steam: `steamapps\\common\\Brawlhalla`).";
// The one placeholder is filled through fmt::runtime in apply_game_folder, so the compiler does
// not check this text: a second {} added here would throw at run time.
constexpr const char* kGameFound = "Jogo encontrado ({}).";
constexpr const char* kNoEngineFolderTitle = "Essa pasta não tem a engine";
constexpr const char* kNoEngineFolderText =
    "Escolha a pasta da engine: a que tem **bin\\hl.exe** e **bin\\game-dx11.hl**.";
constexpr const char* kEngineFound = "Engine encontrada.";
constexpr const char* kWaitForBuild = "Espere a engine terminar de ser preparada (ou cancele).";
constexpr const char* kNothingToDelete = "Não tem nada pra apagar.";
// Picking a channel saves the setting and shows this; the handler does nothing else with the new
// value.
constexpr const char* kChannelLater = "Vale a partir da próxima vez que abrir o launcher.";
constexpr const char* kNoGameVerify = "Não achei o jogo. Escolha a pasta acima.";
constexpr const char* kNoGame = "Não achei o jogo.";
constexpr const char* kCloseGameFirst = "Feche o jogo primeiro.";

// The column: cards span it, titles sit at its inner left, controls at 481
// and right-hand buttons end at its inner right.
constexpr float kCardLeft = page_area::kColumnLeft, kCardRight = page_area::kColumnRight;
constexpr float kTitleX = page_area::kInnerLeft;
constexpr float kControlX = 481, kButtonRight = page_area::kInnerRight;
constexpr float kSwitchRight = 631;  // a switch is 150 wide
constexpr float kPrivacyX = 645;     // O QUE É ENVIADO, beside the reports switch
constexpr float kControlHalf = 15;   // switches, choosers and swatches are 30 high
constexpr float kButtonHalf = 16;    // buttons are 32 high

// The cards, each 6 below the one above: tops at scroll 0 down to the
// colour card; below it, offsets from 6 under its bottom (y1) and from the
// reports card (y2 = y1 + 131).
constexpr float kCardGap = 6;
// All four stay at or under 100, the height above which draw_section_header stops centring the
// title and pins it to the top instead.
constexpr float kCardHeight = 63, kPlainHeight = 56, kTallHeight = 79, kReportOpenHeight = 57;
// Each top is written out as the one above plus its height plus kCardGap: 240 + 63 + 6 = 309, 309
// + 63 + 6 = 378, 378 + 56 + 6 = 440. A changed height therefore means moving each later top by
// hand, down to kColourTop (440 + 63 + 6 = 509).
constexpr float kGameTop = page_area::kContentTop, kEngineTop = 240, kToolsTop = 309, kCloseTop = 378,
                kChannelTop = 440;
// Centres a 30-high chooser in the card: (56 - 30) / 2 = 13.
constexpr float kCloseChooserDown = 13;  // the chooser's top inside its 56-high card
// The picker height is above 100, which is what switches draw_section_header to its pinned layout
// while the picker is open.
constexpr float kColourTop = 509, kColourHeight = 63, kColourPickerHeight = 250.2f;
// Sums of the cards before them: 56 + 6 = 62 for the console, then 62 + 63 + 6 = 131 for the
// reports.
constexpr float kConsoleBelow = 62, kReportsBelow = 131;                               // from y1
// Same rule from y2: 79 + 6 = 85, 85 + 57 + 6 = 148, 148 + 79 + 6 = 233.
constexpr float kReportOpenBelow = 85, kVerifyBelow = 148, kRestoreBelow = 233;        // from y2
// Fixed totals, not computed from the offsets. With the picker closed y1 is 578 and y2 is 709, so
// the last card ends at 709 + 233 + 79 = 1021, inside 1047. With it open y1 is 765.2 and the last
// card ends at 1208.2, inside 1227. Adding or resizing a card means updating both.
constexpr float kPageHeight = 1047, kPagePickerHeight = 1227;

// Texts.
constexpr float kLabelSize = 12.16f, kLabelSpacing = 0.61f;
constexpr float kTitleSize = 14.08f, kSmallSize = 11.84f, kUsageSize = 13;  // small: subtitles, folder paths
constexpr float kFolderGap = 10;  // between a folder's text and its button

// The order must match the values of CloseMode: the chooser is given the mode cast to an index,
// and a clicked index is cast straight back to CloseMode.
std::array<std::string_view, 3> kCloseModes = {"MINIMIZAR", "FECHAR LAUNCHER", "FICAR ABERTO"};
// Index 1 has to stay BETA, since the page turns the beta flag into 1 or 0 and reads a click back
// as index == 1.
std::array<std::string_view, 2> kChannels = {"ESTÁVEL", "BETA"};

// No launch in the snapshot counts as not busy; the first test also keeps the optional from being
// dereferenced while empty.
bool launch_busy(const App& app) { return app.snapshot.launch && launch_in_progress(*app.snapshot.launch); }

// An outlined button whose right edge is at 1023, centred on line.
bool right_button(ImGuiContext& ui, const Painter& p, const Theme& theme, std::string_view id, std::string_view label,
                  float line, bool danger) {
  // The width depends on the label, so it is measured first and the left edge follows from it.
  const float x = kButtonRight - button_w(p, label);
  return id_button(ui, p, id, {x, line - 16}, label, theme.line, theme.accent_live, danger);
}

// A folder's text at 481 on one row, cut with "…" 10 before the button.
void folder_text(const Painter& p, const Theme& theme, std::string_view text, float line, float button_width) {
  // The text may use what is left between 481 and the button. With a button 100 wide that is 1023
  // - 100 - 10 - 481 = 432.
  const float button_left = kButtonRight - button_width;
  const auto g = p.type().layout(text_job(text, TextWeight::mono, kSmallSize, theme.muted, 0,
                                          button_left - kFolderGap - kControlX, std::nullopt, 1));
  paint_galley(p, {kControlX, line - g->size.y / 2}, *g);
}

// A card the page draws itself: 56 or 57 high, its title centred, no subtitle.
void plain_card(const Painter& p, const Theme& theme, float top, float height, std::string_view title) {
  // top is already a screen position here: callers add the scroll offset themselves, unlike
  // draw_section_header, which takes the offset and the page position apart and adds them.
  const Rect r{{kCardLeft, top}, {kCardRight, top + height}};
  paint_rect(p, r, theme.panel_dark);
  paint_rect_inner_outline(p, r, 1, theme.line);
  paint_text(p, {kTitleX, top + height / 2}, {Anchor::left, Anchor::vcenter}, title, TextWeight::w800, kTitleSize,
             kTextColor, 0);
}

}  // namespace

// ---- [SECTION] The folder jobs ----

void apply_game_folder(const fs::path& folder, const WorkStateRef& work, const Repaint& repaint) {
  // Nothing is changed until the folder passes this check. A refused folder leaves the settings
  // and the chosen install as they were and only raises the message.
  const auto install = check_steam_game_folder(folder);
  if (!install) {
    lock_work_state(work)->modal_message = ModalMessage{kNoGameFolderTitle, kNoGameFolderText};
    repaint.request();
    return;
  }
  {
    // The braces end the lock before refresh_game_inspection is handed the same work state.
    auto w = lock_work_state(work);
    // The change is queued as a key and value in the work state; this job does not write the
    // settings itself. The folder stored is the one the check returned, which need not be spelled
    // like the one picked.
    w->settings_changes.emplace_back("game_dir", path_text(install->folder));
    w->notice = fmt::format(fmt::runtime(kGameFound), install->is_ubisoft ? "Ubisoft Connect" : "Steam");
    w->chosen_install = *install;
  }
  // The flag is true for a Steam install and false for a Ubisoft Connect one.
  refresh_game_inspection(work, !install->is_ubisoft);
  repaint.request();
}

// Accepts the engine folder itself or a folder that holds it as "runtime" or "engine", so picking
// one level too high still works. The message is raised only after all three candidates have
// failed.
void apply_engine_folder(const fs::path& folder, const WorkStateRef& work, const Repaint& repaint) {
  // The order is the priority: the picked folder wins over its subfolders, and "runtime" over
  // "engine". If only the "engine" subfolder passes, that subfolder's path is what gets saved, not
  // the picked one.
  for (const fs::path& candidate : {folder, folder / "runtime", folder / "engine"}) {
    if (!is_engine_dir(candidate)) continue;
    const std::string text = path_text(candidate);
    // Looked up before the lock is taken, so the work state is not held during the search.
    auto engine = find_engine_dir(text);
    {
      auto w = lock_work_state(work);
      w->settings_changes.emplace_back("engine_dir", text);
      w->engine_info = std::move(engine);
      w->notice = kEngineFound;
    }
    repaint.request();
    return;
  }
  lock_work_state(work)->modal_message = ModalMessage{kNoEngineFolderTitle, kNoEngineFolderText};
  repaint.request();
}

namespace {
// The picked folder, or none after the toast that says no picker exists.
std::optional<std::filesystem::path> picked_folder(WorkStateRef work, Repaint repaint) {
  Picked picked = pick_game_folder();
  if (picked) return *picked;
  // The picker's error text is shown as it is. The empty result then makes the calling job end
  // without touching any setting.
  lock_work_state(work)->notice = picked.error();
  repaint.request();
  return std::nullopt;
}
}  // namespace

// Both folder jobs take their arguments by value because they run on a worker thread after the
// click's frame has moved on. Their signature has to stay the one start_job takes as a function
// pointer.
void change_game_folder_job(WorkStateRef work, Repaint repaint) {
  if (auto folder = picked_folder(work, repaint)) apply_game_folder(*folder, work, repaint);
}

void change_engine_folder_job(WorkStateRef work, Repaint repaint) {
  if (auto folder = picked_folder(work, repaint)) apply_engine_folder(*folder, work, repaint);
}

// ---- [SECTION] Start with the system ----

AutostartResult switch_start_with_system(bool currently_on) {
  auto exe = current_exe_path();
  // Without the program's own path there is nothing to register or look up, so the result is off
  // with an error and the system is not touched.
  if (!exe) return {false, std::string(kAutostartNoPath)};
  Status st = currently_on ? unregister_start_with_system() : register_start_with_system(*exe);
  AutostartResult r;
  r.on = start_with_system_registered(*exe);  // what the system holds now, whatever was asked
  if (!st) r.error = st.error();
  return r;
}

// An unknown program path counts as not registered.
bool start_with_system_active() {
  auto exe = current_exe_path();
  return exe && start_with_system_registered(*exe);
}

// ---- [SECTION] The card frame ----

SectionCard draw_section_header(float x, float origin_y, const Theme& theme, const Painter& p, float top_offset,
                                float h, std::string_view title, std::optional<std::string_view> subtitle) {
  // origin_y is the page's scroll offset and top_offset the card's fixed place on the page. The
  // returned card rectangle and line_y are screen positions, ready for the controls drawn next.
  const float top = origin_y + top_offset;
  SectionCard out;
  out.card = {{x + kCardLeft, top}, {x + kCardRight, top + h}};
  paint_rect(p, out.card, theme.panel_dark);
  paint_rect_inner_outline(p, out.card, 1, theme.line);
  std::shared_ptr<const Galley> sub;
  // m is the height of the text block: 19 for the title row, plus a gap of 2 and the wrapped
  // subtitle when there is one.
  float m = 19;
  if (subtitle) {
    // Wrapped at 230 so that it ends before the controls that start at 481; a long subtitle grows
    // downwards and makes m larger.
    sub = p.type().layout(text_job(*subtitle, TextWeight::w600, kSmallSize, theme.muted, 0, 230, 16.0f));
    m = sub->size.y + 2 + 19;
  }
  // Centres the text block between margins of 13. With h = 63 and a subtitle 16 high, m is 37 and
  // 63 - 26 - 37 leaves 0, so the text starts at 13; with h = 79 a subtitle 32 high fits just as
  // exactly. The clamp keeps a taller block from starting above the margin; it runs on downwards
  // instead.
  const float t = h > 100 ? top + 13 : top + 13 + std::max(h - 26 - m, 0.0f) / 2;
  paint_text(p, {x + kTitleX, t + 9.5f}, {Anchor::left, Anchor::vcenter}, title, TextWeight::w800, kTitleSize, kTextColor,
             0);
  if (sub) paint_galley(p, {x + kTitleX, t + 21}, *sub);
  // 31.5 is half of 63, the closed height of the colour card. When the picker makes that card
  // taller, the swatches therefore stay where they were instead of sliding to the new middle.
  out.line_y = h > 100 ? top + 31.5f : top + h / 2;
  return out;
}

// Rounds to the nearest whole MB, halves upwards: 1572864 bytes (1.5 MB) gives (786432 + 262144) /
// 524288 = 2. An unknown size reads "0 MB", as does a size below half a megabyte.
std::string tools_usage_text(std::optional<std::uint64_t> bytes) {
  if (!bytes || *bytes == 0) return "0 MB";
  return fmt::format("{} MB", (*bytes / 2 + 262144) / 524288);  // (bytes + 524288) / 1048576 without overflow
}

namespace {

// ---- [SECTION] The colour card and its picker ----

namespace oa = options_action;

// Draws the row of ready-made colours. A click queues the theme change for after the drawing but
// moves the picker's own state at once.
void colour_presets(App& app, ImGuiContext& ui, const Painter& p, const Theme& theme, float sy, double now,
                    OptionsActions& out) {
  Animations& anim = p.canvas().animations();
  for (std::size_t i = 0; i < kThemePresets.size(); ++i) {
    const ThemePreset& preset = kThemePresets[i];
    // Swatches are 30 wide and start 38 apart. The custom swatch's area begins at 711, so six fit:
    // index 5 ends at 701, while index 6 would run from 709 to 739 and overlap it.
    const Rect area{{kControlX + 38 * float(i), sy}, {kControlX + 30 + 38 * float(i), sy + 30}};
    // The clickable area stays 30 by 30 while the painted square grows by up to 8% on hover, so
    // the growth cannot change what counts as hovered.
    const AreaHit hit = hit_area(ui, p, ui_id("skin", std::int64_t(i)), area);
    const float t = anim.animate(ui_id("skin-h", std::int64_t(i)), hit.hovered, 0.15f, Easing::cubic_out, now);
    const ImVec2 c = area.center();
    const float half = 15 * (1 + 0.08f * t);
    const Rect square{{c.x - half, c.y - half}, {c.x + half, c.y + half}};
    // Both name and colour must match, so a free colour that happens to equal a preset does not
    // light the preset up.
    const bool selected = app.skin == preset.name && app.color == preset.color;
    if (selected) paint_rect_inner_outline(p, square.expand(4), 2, kTextColor);
    else paint_rect_inner_outline(p, square.expand(3), 1, theme.line);
    paint_rect(p, square, preset.color);
    if (hit.clicked) {
      out.push_back(oa::PickColour{std::string(preset.name), preset.color});
      // Keeps the picker's marks and hex text in step with the preset, so opening the picker
      // starts from the colour just chosen.
      app.color_hsv = color_to_hsv(preset.color);
      app.color_hex.text = color_to_hex(preset.color);
    }
  }
}

void custom_swatch(App& app, ImGuiContext& ui, const Painter& p, const Theme& theme, float sy, double now) {
  const float cy = sy + 15;
  // One area covers both the swatch and its label, from 711 to 862, so clicking the word works
  // like clicking the square.
  const AreaHit hit = hit_area(ui, p, ui_id("custom"), {{711, sy}, {862, sy + 30}});
  const float t = p.canvas().animations().animate(ui_id("custom-h"), hit.hovered, 0.15f, Easing::cubic_out, now);
  const float l = 15 * (1 + 0.08f * t);
  const Rect square{{726 - l, cy - l}, {726 + l, cy + l}};
  // While another theme is active the swatch shows a hue wheel as an invitation to pick; once the
  // free colour is active it shows that colour with the selected outline.
  if (app.skin != kFreeColorName) {
    paint_rect_inner_outline(p, square.expand(3), 1, theme.line);
    const ImVec2 c = square.center();
    const std::array<ImVec2, 4> box{square.min, ImVec2{square.max.x, square.min.y}, square.max,
                                    ImVec2{square.min.x, square.max.y}};
    // Fills the square with 36 wedges of 10 degrees. Their radius of 30 is longer than the
    // square's half diagonal (about 22.9 at full hover size), so after clipping to the box the
    // corners are covered too.
    for (int i = 0; i < 36; ++i) {
      auto at = [&](float deg) {
        const float a = deg * float(std::numbers::pi) / 180;
        // Screen y grows downwards, so sin for x and minus cos for y put 0 degrees at the top and
        // turn clockwise.
        return ImVec2{c.x + 30 * std::sin(a), c.y - 30 * std::cos(a)};
      };
      const std::array<ImVec2, 3> wedge{c, at(float(i) * 10), at(float(i + 1) * 10)};
      // Each wedge takes the hue at its middle: the first, from 0 to 10 degrees, is painted with
      // hue 5.
      paint_polyline(p, clip_polygon(wedge, box), hsv_to_color(float(10 * i + 5), 0.64f, 1));
    }
  } else {
    paint_rect_inner_outline(p, square.expand(4), 2, kTextColor);
    paint_rect(p, square, hsv_to_color(app.color_hsv.h, app.color_hsv.s, app.color_hsv.v));
  }
  paint_text(p, {749, cy}, {Anchor::left, Anchor::vcenter}, "PERSONALIZADA", TextWeight::w800, kLabelSize,
             t > 0.5f || app.picker_open ? kTextColor : theme.muted, kLabelSpacing);
  // Only opens or closes the picker. The theme stays as it is until a colour is dragged or typed.
  if (hit.clicked) app.picker_open = !app.picker_open;
}

void colour_picker(App& app, ImGuiContext& ui, const Painter& page, const Theme& theme, float origin, double now,
                   OptionsActions& out) {
  // Runs before the early return so that the value also falls back while the picker is closed.
  // Placed after it, the animation would never hear of the closing and reopening would skip the
  // fade.
  const float open = page.canvas().animations().animate(ui_id("pk-in"), app.picker_open, 0.22f, Easing::cubic_out, now);
  if (!app.picker_open) return;
  const Painter p = page.with_opacity(open);
  // Slides down by 6 as it fades in: at open = 0 the top is at 571 on the page, at open = 1 at
  // 577.
  const float py = origin + 577 - 6 * (1 - open);
  // A reference into the app, so edits made here carry over to the next frame and to the custom
  // swatch.
  Hsv& hsv = app.color_hsv;

  // The square, the bar and their marks.
  const ColourPickerLayout layout{ui_id("sv"), ui_id("hue"), {{page_area::kInnerLeft, py}, {827, py + 150}},
                                  {{839, py}, {861, py + 163.2f}}, {{839, py}, {861, py + 163.2f}},
                                  PickerMarks::square};
  // The tl:: names the widget declared in tl itself, not this function, which has the same name in
  // the unnamed namespace.
  const bool dragged = tl::colour_picker(ui, p, layout, hsv);
  const Color c = hsv_to_color(hsv.h, hsv.s, hsv.v);

  // Preview and the hex field.
  const Rect preview{{873, py}, {kButtonRight, py + 58}};
  paint_rect(p, preview, c);
  paint_text(p, {948, py + 29}, {Anchor::hcenter, Anchor::vcenter}, "Aa", TextWeight::disp, 22.4f,
             readable_text_color(c), 0);
  paint_text(p, {873, py + 66}, {Anchor::left, Anchor::top}, "HEX", TextWeight::w800, 11.2f, theme.muted, 1.12f);
  const Rect field{{873, py + 89}, {kButtonRight, py + 125}};
  const HexEdit r = hex_field(ui, p, theme, "hex", field, app.color_hex, "");
  if (r.colour) {
    // The square and bar were painted earlier in this frame, so their marks follow a typed colour
    // from the next frame.
    hsv = color_to_hsv(*r.colour);
    out.push_back(oa::PickColour{std::string(kFreeColorName), *r.colour});
  }
  // On leaving the field the text is rewritten from the current colour, so half-typed or invalid
  // text does not stay behind.
  if (r.left) app.color_hex.text = color_to_hex(hsv_to_color(hsv.h, hsv.s, hsv.v));
  const auto hint = p.type().layout(text_job(app.color_hex.invalid ? "Usa 6 dígitos, tipo #A78BFA."
                                                                   : "Arrasta no quadrado e na barra, ou digita.",
                                             TextWeight::w600, 11.2f, theme.muted, 0, 150, 15.12f));
  paint_galley(p, {873, py + 133}, *hint);

  // A drag recolours at once; the file is written once the button is up (the frame's theme save).
  if (dragged) {
    // Computed again rather than reusing c, because the hex field above may have changed hsv
    // since.
    const Color now_colour = hsv_to_color(hsv.h, hsv.s, hsv.v);
    out.push_back(oa::PickColour{std::string(kFreeColorName), now_colour});
    // While the field has the focus its text belongs to the user and a drag must not overwrite it.
    if (!app.color_hex.focused) app.color_hex.text = color_to_hex(now_colour);
  }
}

// Runs a folder job on a worker, so that the window thread does not wait for the folder picker.
// The lambda holds its own copies of the work reference and repaint handle because it outlives
// this call.
void start_job(App& app, Gui& gui, void (*job)(WorkStateRef, Repaint)) {
  if (!spawn_worker([job, work = app.work, repaint = gui.repaint_handle()] { job(work, repaint); }))
    fatal("options: a folder job could not be started");
}

}  // namespace

// ---- [SECTION] The page ----

namespace {

// Draws from the snapshot and takes the app as const: a click is only recorded in out and has its
// effect later, in apply_one.
void draw_folder_cards(const App& app, ImGuiContext& ui, const Painter& p, const Theme& theme, float o,
                       OptionsActions& out) {
  const WorkSnapshot& s = app.snapshot;
  // The game and engine cards carry the same label, so one measurement serves both folder texts.
  const float button_width = button_w(p, "ALTERAR");

  // The game folder.
  {
    std::string sub = "não encontrada";
    if (s.selected_install)
      sub = std::string(s.selected_install->is_ubisoft ? "Ubisoft Connect" : "Steam") +
            (s.selected_install->user_chosen ? " · escolhida por você" : "");
    const SectionCard c = draw_section_header(0, o, theme, p, kGameTop, kCardHeight, "Pasta do jogo", sub);
    folder_text(p, theme, s.selected_install ? path_text(s.selected_install->folder) : "—", c.line_y, button_width);
    if (right_button(ui, p, theme, "opt-change", "ALTERAR", c.line_y, false)) out.push_back(oa::ChangeFolder{false});
  }

  // The engine folder.
  {
    const char* sub = !s.engine_info ? "Não encontrada neste PC"
                      : s.engine_info->managed ? "Montada no teu PC, a partir do teu jogo"
                                               : "Engine nova encontrada";
    const SectionCard c = draw_section_header(0, o, theme, p, kEngineTop, kCardHeight, "Pasta da engine", sub);
    std::string folder = "—";
    // Shows the folder that contains bin. A root path is its own parent and still reports having
    // one, which is why the two are also compared; in that case the dash stays.
    if (s.engine_info && s.engine_info->bin.has_parent_path() && s.engine_info->bin.parent_path() != s.engine_info->bin)
      folder = path_text(s.engine_info->bin.parent_path());
    folder_text(p, theme, folder, c.line_y, button_width);
    if (right_button(ui, p, theme, "opt-engine", "ALTERAR", c.line_y, false)) out.push_back(oa::ChangeFolder{true});
  }

  // The engine's tools.
  {
    // Zero bytes is treated like an unknown size. The CleanTools handler uses the same test, so
    // the card and the click agree on whether there is something to delete.
    const bool known = s.builder_disk_usage && *s.builder_disk_usage != 0;
    const SectionCard c = draw_section_header(0, o, theme, p, kToolsTop, kCardHeight, "Ferramentas da engine",
                                              known ? "Só servem pra montar a engine." : "Nada baixado neste PC.");
    paint_text(p, {kControlX, c.line_y}, {Anchor::left, Anchor::vcenter}, tools_usage_text(s.builder_disk_usage),
               TextWeight::mono, kUsageSize, known ? kTextColor : theme.muted, 0);
    // Drawn even when there is nothing to delete; the handler then answers with a toast.
    if (right_button(ui, p, theme, "opt-tools", "APAGAR", c.line_y, true)) out.push_back(oa::CleanTools{});
  }
}

void draw_choice_cards(const App& app, ImGuiContext& ui, const Painter& p, const Theme& theme, float o,
                       OptionsActions& out) {
  // When the game opens.
  {
    // plain_card expects the scroll offset already added, as does the chooser's top below.
    plain_card(p, theme, kCloseTop + o, kPlainHeight, "Quando o jogo abrir");
    const SegmentedChoice c = segmented_chooser(ui, p, theme, "close", kControlX, kCloseTop + kCloseChooserDown + o,
                                                kCloseModes, std::uint64_t(app.close_mode), true, false);
    if (c.clicked) out.push_back(oa::PickCloseMode{CloseMode(c.index)});
  }

  // The update channel.
  {
    const SectionCard card =
        draw_section_header(0, o, theme, p, kChannelTop, kCardHeight, "Atualizações", "Beta recebe as novidades antes");
    const SegmentedChoice c = segmented_chooser(ui, p, theme, "chan", kControlX, card.line_y - kControlHalf,
                                                kChannels, app.beta ? 1 : 0, true, false);
    if (c.clicked) out.push_back(oa::PickChannel{c.index == 1});
  }
}

// The switch at 481, centred on line.
bool card_switch(ImGuiContext& ui, const Painter& p, const Theme& theme, std::string_view id, float line, bool on) {
  // Returns whether it was clicked and does not flip anything. The new value is set in apply_one,
  // so the switch shows it from the next frame.
  return toggle_switch(ui, p, theme, id, {{kControlX, line - kControlHalf}, {kSwitchRight, line + kControlHalf}}, on,
                       true);
}

// The cards below the colour card, from y1 (6 below its bottom).
void draw_lower_cards(const App& app, ImGuiContext& ui, const Painter& p, const Theme& theme, float o, float y1,
                      OptionsActions& out) {
  // Start with the system: the switch shows what the system really holds.
  plain_card(p, theme, y1 + o, kPlainHeight, "Iniciar com o sistema");
  // y1 is a page position without the scroll offset, so o is added by hand here, while the cards
  // made with draw_section_header get it as a separate argument.
  if (card_switch(ui, p, theme, "sw-boot", y1 + o + kPlainHeight / 2, app.autostart)) out.push_back(oa::FlipAutostart{});

  // The engine's console.
  {
    const SectionCard c = draw_section_header(0, o, theme, p, y1 + kConsoleBelow, kCardHeight,
                                              "Mostrar console (debug)", "Janela de texto da engine, pra testes");
    if (card_switch(ui, p, theme, "sw-console", c.line_y, app.play.engine_console)) out.push_back(oa::FlipConsole{});
  }

  // Automatic error reports.
  const float y2 = y1 + kReportsBelow;
  {
    const SectionCard c =
        draw_section_header(0, o, theme, p, y2, kTallHeight, "Relatórios de erro automáticos",
                            "Versões, sistema e o log do erro. Nada de senha, email, arquivos ou conversas.");
    if (card_switch(ui, p, theme, "sw-reports", c.line_y, app.reports_auto)) out.push_back(oa::FlipReports{});
    if (id_button(ui, p, "rep-what", {kPrivacyX, c.line_y - kButtonHalf}, "O QUE É ENVIADO", theme.line,
                  theme.accent_live, false))
      out.push_back(oa::OpenPrivacy{});
  }

  // Something went wrong?
  {
    plain_card(p, theme, y2 + kReportOpenBelow + o, kReportOpenHeight, "Algo deu errado?");
    const float c = y2 + kReportOpenBelow + o + kReportOpenHeight / 2;
    if (id_button(ui, p, "rep-open", {kControlX, c - kButtonHalf}, "REPORTAR PROBLEMA", theme.line, theme.accent_live,
                  false))
      out.push_back(oa::OpenReport{});
  }

  // Inspect the game file again.
  {
    const SectionCard c = draw_section_header(0, o, theme, p, y2 + kVerifyBelow, kTallHeight, "Verificar o jogo",
                                              "Confere o arquivo principal do jogo: versão, original ou com patch");
    if (id_button(ui, p, "verify", {kControlX, c.line_y - kButtonHalf}, "VERIFICAR", theme.line, theme.accent_live,
                  false))
      out.push_back(oa::Verify{});
  }

  // Back to the original game: the first click arms, the second acts.
  {
    const SectionCard c = draw_section_header(0, o, theme, p, y2 + kRestoreBelow, kTallHeight,
                                              "Voltar ao jogo original",
                                              "Desfaz só o que o Tamberlune mudou. Teus outros mods ficam.");
    // The label is the only sign that the first click was taken, so it must follow revert_confirm,
    // the flag the Restore handler sets and clears.
    if (id_button(ui, p, "restore", {kControlX, c.line_y - kButtonHalf},
                  app.revert_confirm ? "CONFIRMAR?" : "RESTAURAR ORIGINAL", theme.line, theme.accent_live, true))
      out.push_back(oa::Restore{});
  }
}

}  // namespace

// Paints the page and collects the clicks in out without acting on them. Some state of the colour
// picker is the exception and changes during drawing: whether it is open, its HSV value and its
// hex text. Returns the page's total height.
float draw_options_page(App& app, const Theme& theme, const PageView& view, OptionsActions& out) {
  const Painter& p = view.painter;
  ImGuiContext& ui = view.ui;
  const float o = view.y_offset;

  draw_folder_cards(app, ui, p, theme, o, out);
  draw_choice_cards(app, ui, p, theme, o, out);

  // The launcher's colour.
  const float colour_height = app.picker_open ? kColourPickerHeight : kColourHeight;
  {
    const SectionCard c = draw_section_header(0, o, theme, p, kColourTop, colour_height, "Cor do launcher", app.skin);
    // Turns the centre line into the top of the 30-high swatches.
    const float sy = c.line_y - kControlHalf;
    colour_presets(app, ui, p, theme, sy, view.now, out);
    custom_swatch(app, ui, p, theme, sy, view.now);
    // Called after custom_swatch, so a click that opens the picker already counts here, while
    // colour_height above was chosen before that click; the card takes its new size in the next
    // frame.
    colour_picker(app, ui, p, theme, o, view.now, out);
  }

  // Hands over y1, so the lower cards move down by 187.2 when the picker is open.
  draw_lower_cards(app, ui, p, theme, o, kColourTop + colour_height + kCardGap, out);
  return app.picker_open ? kPagePickerHeight : kPageHeight;
}

// ---- [SECTION] Acting on the clicks ----

namespace {

// Merges the lambdas below into one object whose call operators form a single overload set, so
// std::visit picks the handler by the action's type. An action type that no handler accepts fails
// to compile.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
// Spelled out: the fuzz build's clang does not deduce an aggregate's arguments.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// Carries out one recorded click. Quick settings are changed and saved here on the calling thread;
// work on the game or engine goes to jobs, whose lambdas copy what they need because they must not
// refer to this frame's snapshot.
void apply_one(App& app, Gui& gui, double now, const OptionsAction& action) {
  const WorkSnapshot& s = app.snapshot;
  const Repaint& repaint = gui.repaint_handle();
  std::visit(
      Overloaded{
          [&](const oa::ChangeFolder& a) {
            // A click during a launch is dropped without a message, so neither folder is swapped
            // under a running launch.
            if (!launch_busy(app)) start_job(app, gui, a.engine ? change_engine_folder_job : change_game_folder_job);
          },
          [&](const oa::CleanTools&) {
            const bool known = s.builder_disk_usage && *s.builder_disk_usage != 0;
            std::optional<fs::path> builder;
            // A running build is checked first, since it needs the tools that would be deleted.
            // The builder is then looked up only if there is something to delete, and when none is
            // found the user gets the same toast as for an empty cache.
            if (s.build_progress.is_running()) show_toast(app, now, kWaitForBuild);
            else if (known && (builder = find_engine_builder()))
              start_maintenance_job(app.work,
                                    [b = *builder, usage = *s.builder_disk_usage, work = app.work, repaint,
                                     steam = app.play.want_steam] { clean_builder_cache_job(b, usage, work, repaint, steam); });
            else show_toast(app, now, kNothingToDelete);
          },
          [&](const oa::PickCloseMode& a) {
            app.close_mode = a.mode;
            save_launcher_settings(app);
          },
          [&](const oa::PickChannel& a) {
            app.beta = a.beta;
            save_launcher_settings(app);
            show_toast(app, now, kChannelLater);
          },
          [&](const oa::PickColour& a) { apply_theme_color(app, a.name, a.color); },
          [&](const oa::FlipAutostart&) {
            // The stored flag takes what the system reports after the attempt, not simply the
            // opposite of before. It is saved even if the attempt failed, so the settings agree
            // with the switch.
            const AutostartResult r = switch_start_with_system(app.autostart);
            app.autostart = r.on;
            if (r.error) show_toast(app, now, *r.error);
            save_launcher_settings(app);
          },
          [&](const oa::FlipConsole&) {
            app.play.engine_console = !app.play.engine_console;
            save_launcher_settings(app);
          },
          [&](const oa::FlipReports&) {
            app.reports_auto = !app.reports_auto;
            set_setting_text(app.settings, "relatorios_auto", app.reports_auto ? "1" : "0");
            // Written as "1" whichever way the switch goes, unlike the key above.
            set_setting_text(app.settings, "relatorios_aviso", "1");
            save_settings(app.settings);
          },
          [&](const oa::OpenPrivacy&) { (void)shell_open(maker_https_base() + "/privacidade"); },
          [&](const oa::OpenReport&) { open_report_form(app, gui, ""); },
          [&](const oa::Verify&) {
            // Checked before the lambda below copies the install, since dereferencing an empty
            // optional would be undefined.
            if (!s.selected_install) show_toast(app, now, kNoGameVerify);
            else
              start_maintenance_job(app.work, [install = *s.selected_install, work = app.work, repaint,
                                               steam = app.play.want_steam] { reinspect_game_job(install, work, repaint, steam); });
          },
          [&](const oa::Restore&) {
            // The early return keeps the flag set, which is what arms the button.
            if (!app.revert_confirm) {
              app.revert_confirm = true;
              return;
            }
            // Past the first click the flag is cleared at the end in each case, including the two
            // refusals. After "close the game first" the user therefore has to click twice again
            // before anything is restored.
            if (!s.selected_install) show_toast(app, now, kNoGame);
            else if (launch_busy(app)) show_toast(app, now, kCloseGameFirst);
            else
              start_maintenance_job(app.work, [install = *s.selected_install, work = app.work, repaint,
                                               steam = app.play.want_steam] { revert_game_job(install, work, repaint, steam); });
            app.revert_confirm = false;
          },
      },
      action);
}

}  // namespace

// Applies in the order the controls were drawn, so a later action sees the changes of an earlier
// one.
void apply_options_actions(App& app, Gui& gui, double now, const OptionsActions& actions) {
  for (const OptionsAction& a : actions) apply_one(app, gui, now, a);
}

// Drawing ends before any recorded action runs, so a setting changed by a click cannot leave one
// frame half old and half new. The height returned is the one measured while drawing.
float options_page(App& app, Gui& gui, const Theme& theme, const PageView& view) {
  OptionsActions actions;
  const float height = draw_options_page(app, theme, view, actions);
  apply_options_actions(app, gui, view.now, actions);
  return height;
}

}  // namespace tl
