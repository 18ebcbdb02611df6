/*
 * Draws the card that offers to reset the window preferences and prepares the request behind it.
 * The card only queues a FixWindow action. prepare_window_fix then checks that a reset is
 * possible, picks a free backup name, lists the preference files and stores a WindowFixRequest in
 * the App. The stamp, the backup name and the choice of what to delete are computed from arguments
 * alone, with the disk lookup passed in as a callable.
 */
#include "app/play/window_fix.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <fmt/format.h>

#include "app/app.h"
#include "app/frame/page_area.h"
#include "app/play/play_button.h"
#include "core/paths.h"
#include "gfx/painter.h"
#include "gfx/shapes.h"
#include "gfx/text.h"
#include "gfx/widgets.h"
#include "game/detection.h"
#include "platform/fs.h"
#include "platform/system.h"

namespace tl {

namespace {

namespace fs = std::filesystem;

constexpr const char* kCloseFirst = "Feche o jogo primeiro.";
constexpr std::array<std::string_view, 6> kWindowWords = {"window", "resolution", "screen", "display", "video",
                                                          "monitor"};

// Changes only A to Z, whatever the locale; the bytes of accented UTF-8 characters pass through
// untouched.
std::string ascii_lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return s;
}

// Days since 1970-01-01 to a Gregorian date (Howard Hinnant's civil_from_days).
void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  // Shifts the count so that years start on 1 March, which puts the leap day last. For day 0, z
  // becomes 719468, era 4, doe 135080, yoe 369 and doy 306; mp is then 10, giving day 1 of month
  // 1, and the last step raises 1969 to 1970.
  z += 719468;
  // Division truncates toward zero, so negative values are lowered first to get the floor: z = -1
  // gives era -1, which keeps doe within 0 to 146096.
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = std::int64_t(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year, so they belong to the next calendar year.
  if (m <= 2) ++y;
}

}  // namespace

std::string utc_stamp(std::int64_t seconds) {
  std::int64_t days = seconds / 86400, rest = seconds % 86400;
  // Times before 1970 leave a negative remainder, which borrows a day: -1 becomes day -1 with
  // 86399 seconds, stamped 19691231-235959.
  if (rest < 0) rest += 86400, --days;
  std::int64_t y;
  unsigned m, d;
  civil_from_days(days, y, m, d);
  return fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}", y, m, d, rest / 3600, rest / 60 % 60, rest % 60);
}

fs::path window_fix_backup_folder(const fs::path& prefs, const std::string& stamp,
                                  const std::function<bool(const fs::path&)>& exists) {
  const fs::path parent = prefs.parent_path();
  fs::path candidate = parent / fmt::format("Local Store.bak-{}", stamp);
  // Tries names until exists says no: with the plain name and "-2" both taken, the result ends in
  // "-3". Nothing is created here, so the name is free only as of this check.
  for (int n = 2; exists(candidate); ++n) candidate = parent / fmt::format("Local Store.bak-{}-{}", stamp, n);
  return candidate;
}

// The words match anywhere in the stem, so "MainWindowState.SOL" counts, while "window.txt" fails
// on its extension.
bool is_window_pref_file(const fs::path& file) {
  if (ascii_lower(path_text(file.extension())) != ".sol") return false;
  const std::string stem = ascii_lower(path_text(file.stem()));
  return std::any_of(kWindowWords.begin(), kWindowWords.end(),
                     [&](std::string_view w) { return stem.find(w) != std::string::npos; });
}

WindowFixRequest window_fix_request_for(const fs::path& prefs, std::span<const fs::path> files, fs::path backup) {
  std::vector<fs::path> kept;
  for (const fs::path& f : files)
    if (is_window_pref_file(f)) kept.push_back(f);
  WindowFixRequest r{prefs, prefs, std::move(backup), ""};
  // Only a single match is narrow enough to delete alone. "window.sol" beside "controls.sol"
  // targets just the first; add "display.sol", or have no match at all, and the target stays the
  // whole folder, with a note that warns about the wider loss.
  if (kept.size() == 1) {
    r.delete_target = kept.front();
    r.note = "Só as preferências de janela/tamanho do cliente Normal voltam ao padrão.";
  } else {
    r.note = "**Controles, loadout e outros ajustes salvos nessa pasta voltam ao padrão** (o backup permite recuperar).";
  }
  return r;
}

// Every refusal is a toast and an early return that leaves window_fix_request as it was. The check
// for a running game comes first, before any folder is looked up.
void prepare_window_fix(App& app, double now) {
  if (launch_under_way(app.snapshot.launch) || is_game_running()) return show_toast(app, now, kCloseFirst);
  if (!app.snapshot.selected_install) return show_toast(app, now, "Não achei o jogo. Escolha a pasta em Opções.");
  auto appdata = roaming_app_data();
  if (!appdata)
    return show_toast(app, now,
                      "Não achei a pasta de preferências do cliente Normal (BrawlhallaAir\\Local Store). Abra o jogo "
                      "pelo Normal uma vez e tente de novo.");
  const fs::path prefs = *appdata / "BrawlhallaAir" / "Local Store";
  std::error_code ec;
  // With an error_code the query returns false instead of throwing, so an unreadable path ends in
  // the same toast as a missing one.
  if (!fs::is_directory(prefs, ec))
    return show_toast(app, now,
                      fmt::format("Não achei a pasta de preferências do cliente Normal em {}. Abra o jogo pelo Normal "
                                  "uma vez e tente de novo.",
                                  path_text(prefs)));
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  fs::path backup = window_fix_backup_folder(prefs, utc_stamp(seconds), [](const fs::path& p) {
    std::error_code e;
    // symlink_status does not follow links, so a dangling link still occupies its name. A path
    // whose lookup fails for another reason also counts as taken.
    return fs::symlink_status(p, e).type() != fs::file_type::not_found;
  });
  std::vector<fs::path> files;
  list_files_recursive(prefs, files);
  app.window_fix_request = window_fix_request_for(prefs, files, std::move(backup));
}

// The card under the play page's status panel, across its left column.
struct FixCardLayout {
  float left = page_area::kColumnLeft, right = 742;  // the play page's left column (222-742)
  float top = 591, bottom = 675;
  float heading_y = 599, body_y = 617;  // the button on the text's first line
  float button_right = 728;             // 14 in from the card's right
  float size = 11.2f, wrap = 330, line = 15.0f;
};
constexpr FixCardLayout kFixCard;

void draw_window_fix_card(ImGuiContext& ui, const Painter& p, const Theme& theme, PlayActions& out) {
  const FixCardLayout& L = kFixCard;
  const Rect card{{L.left, L.top}, {L.right, L.bottom}};
  paint_rect(p, card, theme.panel_dark);
  paint_rect_inner_outline(p, card, 1, theme.line);
  paint_text(p, {page_area::kInnerLeft, L.heading_y}, {Anchor::left, Anchor::top}, "JANELA DO JOGO · DXERROR 80070057",
             TextWeight::w800, L.size, theme.muted, 0);
  auto text = p.type().layout(text_job(
      "Use janela sem borda em vez de tela cheia exclusiva e evite Alt+Tab ou mudar a resolução durante o "
      "carregamento. A engine nova não usa esse DirectX antigo.",
      TextWeight::w600, L.size, theme.muted, 0, L.wrap, L.line));
  paint_galley(p, {page_area::kInnerLeft, L.body_y}, *text);
  constexpr std::string_view kLabel = "CORRIGIR JANELA";
  // The label is measured first because the button is placed by its left edge; subtracting the
  // width keeps its right edge at 728.
  const float w = button_w(p, kLabel);
  if (id_button(ui, p, "dx-fix", {L.button_right - w, L.body_y}, kLabel, theme.line, theme.accent_live, true))
    out.push_back(play_action::FixWindow{});
}

}  // namespace tl
