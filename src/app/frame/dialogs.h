#pragma once
// The frame's decisions that wait for the user: the modal dialogs (the
// game-window repair, the changed game file, a message from a job, in that
// priority), the launcher update card, the automatic start of a play and the
// notice about automatic error reports. Dialogs and the notice dim the
// window and take all input below them; the update card takes none. The
// rules are pure functions; the draw functions lay them out and act.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "gfx/theme.h"
#include "launch/maintenance.h"
#include "records/engine_records.h"
#include "records/work_state.h"

struct ImGuiContext;

namespace tl {

struct App;
class Gui;

enum class DialogKind : std::uint8_t { none, repair, changed_file, message };

// The repair first, then the changed-file question, then a job's message.
DialogKind pending_dialog(bool fix_request, bool changed_file, bool message);
DialogKind pending_dialog(const App& app);

struct DialogButton {
  std::string_view label;
  bool danger = false;
};
// Button 0 and button 1 of a dialog.
std::array<DialogButton, 2> dialog_buttons(DialogKind kind);

// The first 12 characters of a digest, or "?" when it has fewer or the 12th
// byte ends inside a character.
std::string digest_head(std::string_view digest);
std::string repair_body(const WindowFixRequest& request);
std::string changed_file_body(std::string_view digest);

// The repair's "CORRIGIR AGORA" is refused while a launch is under way or the game runs.
enum class RepairAnswer : std::uint8_t { drop, close_game_first, start_job };
RepairAnswer repair_answer(int button, bool launch_under_way, bool game_running);

// Applies a click on button `index` of the dialog shown: takes its request,
// question or message and starts the job it asks for (dropped silently when a
// maintenance job already runs). Window thread.
void answer_dialog(App& app, Gui& gui, DialogKind kind, int index, double now);

// The update card for the frame's copy; none when it is not shown.
struct UpdateCardView {
  enum class Bar : std::uint8_t { none, fraction, indeterminate };
  std::string detail;
  Bar bar = Bar::none;
  float fraction = 0;
  bool operator==(const UpdateCardView&) const = default;
};
std::optional<UpdateCardView> update_card_view(const std::optional<std::string>& offered_version,
                                               const std::optional<UpdateStatus>& status);

// TAMBERLUNE_AUTOPLAY: start once the installs are known and the game file
// inspected, with no launch and no dialog, and (ENGINE outside official mode)
// once the engine has been checked.
struct AutoplayInputs {
  bool autoplay = false;
  bool installs_known = false;
  bool game_file_inspected = false;  // an error text counts
  bool launch_present = false;
  bool dialog = false;
  bool engine_client = false;
  bool official = false;
  bool engine_unchecked = false;  // build progress NotChecked
};
bool autoplay_due(const AutoplayInputs& in);

// The report notice shows once start-up is done (or without splash), under
// no dialog, what's-new view or report form.
bool report_notice_due(bool report_notice, bool dialog, bool splash_gone, bool whats_new, bool report_form);

// Something lies over the page: the clip player, a dialog, the report notice,
// what's new, the licence view or the report form. A page's own Escape waits
// while one is open, so the key closes only the view on top.
bool view_over_page(const App& app);

// What was clicked on a dialog or the update card in one frame.
namespace overlay_action {
struct Answer {  // button 0 or 1 of the dialog shown
  DialogKind kind;
  int button;
};
struct SeeNews {};  // the update card's "Ver novidades"
}  // namespace overlay_action
using OverlayAction = std::variant<std::monostate, overlay_action::Answer, overlay_action::SeeNews>;

// Frame step 15: the dialog when one is pending, else the update card.
OverlayAction draw_dialogs_or_update_card(App& app, ImGuiContext& ui, Gui& gui, const Theme& theme, double now);
// Answers the dialog, or opens the news page at its top. Window thread.
void apply_overlay_action(App& app, Gui& gui, double now, const OverlayAction& action);
// Frame step 16: the automatic start.
void run_autoplay(App& app, Gui& gui, double now);
// Frame step 16, last: the report notice when it is due, and its clicks.
enum class NoticeAction : std::uint8_t { none, keep, turn_off, privacy };
NoticeAction draw_report_notice(App& app, ImGuiContext& ui, const Theme& theme);
// ENTENDI and DESLIGAR answer the notice; O QUE É ENVIADO opens the privacy page.
void apply_notice_action(App& app, Gui& gui, double now, NoticeAction action);
// Its buttons: "ENTENDI" keeps the automatic reports, "DESLIGAR" turns them off.
void answer_report_notice(App& app, bool turn_off, double now);

}  // namespace tl
