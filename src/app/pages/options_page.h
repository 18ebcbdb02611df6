#pragma once
// The options page (page 4): one column of cards. The drawing only collects
// what the player clicked; apply_options_actions writes the App field and
// saves launcher.conf at once, and starts the slow actions (folder dialogs,
// cache cleaning, inspection, revert) as jobs on their own threads. A folder job never saves a settings list of its own: it hands
// its key change back through WorkState's settings_changes and the frame
// applies it to the window's list, so a later save keeps it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/frame/closing.h"
#include "app/frame/page_area.h"
#include "gfx/color.h"
#include "core/repaint.h"
#include "core/result.h"
#include "gfx/geometry.h"
#include "records/work_state.h"

namespace tl {

struct App;
class Gui;
class Painter;
struct Theme;

namespace options_action {
struct ChangeFolder { bool engine; };       // an ALTERAR button: the game's (false) or the engine's folder
struct CleanTools {};                       // APAGAR of the engine's tools
struct PickCloseMode { CloseMode mode; };   // a segment of "Quando o jogo abrir"
struct PickChannel { bool beta; };          // ESTÁVEL or BETA
struct PickColour {                         // a preset, a typed hex or a drag in the picker
  std::string name;
  Color color;
};
struct FlipAutostart {};                    // the start-with-system switch
struct FlipConsole {};                      // the engine's console switch
struct FlipReports {};                      // the automatic reports switch
struct OpenPrivacy {};                      // O QUE É ENVIADO
struct OpenReport {};                       // REPORTAR PROBLEMA
struct Verify {};                           // VERIFICAR
struct Restore {};                          // RESTAURAR ORIGINAL (arms) or CONFIRMAR? (acts)
}  // namespace options_action

using OptionsAction =
    std::variant<options_action::ChangeFolder, options_action::CleanTools, options_action::PickCloseMode,
                 options_action::PickChannel, options_action::PickColour, options_action::FlipAutostart,
                 options_action::FlipConsole, options_action::FlipReports, options_action::OpenPrivacy,
                 options_action::OpenReport, options_action::Verify, options_action::Restore>;
using OptionsActions = std::vector<OptionsAction>;  // in the order they were clicked

// Paints the page and collects the clicks; returns the content height
// (1047, or 1227 with the colour picker open).
float draw_options_page(App& app, const Theme& theme, const PageView& view, OptionsActions& out);

// Acts on the frame's actions in order: saves launcher.conf, shows toasts,
// opens the report form or starts the job. Window thread.
void apply_options_actions(App& app, Gui& gui, double now, const OptionsActions& actions);

// The page function the page area calls: draws, then applies.
float options_page(App& app, Gui& gui, const Theme& theme, const PageView& view);

// The common frame of a card: its rectangle and the y its control centres on.
struct SectionCard {
  Rect card;
  float line_y = 0;
};
SectionCard draw_section_header(float x, float origin_y, const Theme& theme, const Painter& p, float top_offset,
                                float height, std::string_view title, std::optional<std::string_view> subtitle);

// "{} MB", the builder's usage in MiB rounded to the nearest; "0 MB" when unknown or 0.
std::string tools_usage_text(std::optional<std::uint64_t> bytes);

// The folder jobs' work after the dialog: the chosen folder checked and, when
// it holds the game (or the engine), the key change, the notice and the new
// record written to WorkState in one lock; otherwise the dialog's message.
// Any job thread; repaints at the end.
void apply_game_folder(const std::filesystem::path& folder, const WorkStateRef& work, const Repaint& repaint);
void apply_engine_folder(const std::filesystem::path& folder, const WorkStateRef& work, const Repaint& repaint);

// Thread bodies of the two ALTERAR buttons: the folder dialog, then the above.
void change_game_folder_job(WorkStateRef work, Repaint repaint);
void change_engine_folder_job(WorkStateRef work, Repaint repaint);

// The start-with-system switch pressed while it shows `on`: the entry is
// registered or removed for this executable. Returns the value the switch
// shows afterwards (on only when the entry really is there) and, on
// failure, the text saying why.
struct AutostartResult {
  bool on = false;
  std::optional<std::string> error;
};
AutostartResult switch_start_with_system(bool currently_on);
// Whether the entry for this executable is registered now.
bool start_with_system_active();

}  // namespace tl
