/*
 * Turns one frame's CloseInput into a set of flags and touches no window or process itself. The
 * caller carries out the flags and hands game_seen and hidden_for_game back on later frames, which
 * is what makes the close mode act once per launch. The blocks are independent, so one frame can
 * set flags from several.
 */
#include "app/frame/closing.h"

#include <variant>

namespace tl {

namespace {

template <class Stage>
bool at(const std::optional<LaunchProgress>& launch) {
  return launch && std::holds_alternative<Stage>(launch->stage);
}

}  // namespace

CloseActions close_actions(const CloseInput& in) {
  CloseActions a;
  const bool official = in.launch && in.launch->official;
  const bool running = at<LaunchProgress::GameRunning>(in.launch);
  const bool started = (at<LaunchProgress::WaitingForGame>(in.launch) || running) && !official;

  // The window stays for the game's sake; the play job ends the process after it.
  if (in.close_requested && started) {
    a.cancel_close = true;
    a.set_exit_after_game = true;
    a.hide = true;
  }

  if (running && !in.game_seen) {
    a.mark_game_seen = true;
    if (in.close_mode == CloseMode::close) {
      if (official) {
        a.close = true;  // the game was started detached and keeps running
      } else {
        a.set_exit_after_game = true;
        a.hide = true;
      }
    } else if (in.close_mode == CloseMode::minimise) {
      a.minimise = true;
    }
  }

  const bool over = !in.launch || at<LaunchProgress::Ended>(in.launch) || at<LaunchProgress::Failed>(in.launch);
  if (!running && in.game_seen && over) {
    a.clear_game_seen = true;
    if (in.close_mode == CloseMode::minimise) a.restore_and_focus = true;
  }

  // Does not look at game_seen, so a play that fails before the game was seen running brings the
  // window back too.
  if (in.hidden_for_game && at<LaunchProgress::Failed>(in.launch)) a.show_again = true;
  return a;
}

}  // namespace tl
