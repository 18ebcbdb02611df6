#pragma once
// Closing the window around a play, and the end of the program.
//
// During a NORMAL play that is not official the launcher must outlive the
// window (it gives the game's original file back when the game ends), so a
// close request while the game is being started or runs only hides the
// window; the play job ends the process after the game. Independently, the
// close mode acts once per launch, when the game is first seen running:
//
//   close_mode  | game first seen running        | launch over
//   minimise    | minimise                       | restore and focus
//   close       | official: close; else hide and | -
//               | end after the game             |
//   stay_open   | nothing                        | -
//
// A failed play never ends the process unseen: a window hidden for the play
// comes back, so the play page can show the failure.
#include <cstdint>
#include <optional>

#include "records/game_records.h"

namespace tl {

// The "close_mode" setting; its stored value is the number beside each.
enum class CloseMode : std::uint8_t { minimise = 0, close = 1, stay_open = 2 };

struct CloseInput {
  bool close_requested = false;            // the user asked to close the window this frame
  std::optional<LaunchProgress> launch;    // the frame's snapshot
  bool game_seen = false;                  // game_seen_at is set
  CloseMode close_mode = CloseMode::minimise;
  bool hidden_for_game = false;            // this handling hid the window earlier
};

struct CloseActions {
  bool cancel_close = false;
  bool set_exit_after_game = false;  // under the WorkState lock
  bool hide = false;
  bool close = false;
  bool minimise = false;
  bool restore_and_focus = false;   // un-minimise, then focus
  bool mark_game_seen = false;      // game_seen_at = now
  bool clear_game_seen = false;
  bool show_again = false;          // show and focus the hidden window; clear exit_after_game
};

// The decisions of one frame, in the order they are sent.
CloseActions close_actions(const CloseInput& in);

}  // namespace tl
