#pragma once
// The play button at the bottom right of the play page: the launch's
// progress, its step marks and status line, and the one place a finished
// launch reaches the user (a toast for a note, a dialog and the automatic
// report for a failure).
#include <optional>
#include <string>
#include <vector>

#include "gfx/theme.h"
#include "records/game_records.h"

struct ImDrawList;

namespace tl {

struct App;
class Gui;

// What the button shows for the frame's copy of the launch record.
struct PlayButtonView {
  bool busy = false;           // a launch is under way: clicks start nothing
  bool show_progress = false;  // Working or WaitingForGame
  float target = 0;            // where the progress bar eases to, 0..1
  std::string label;           // "JOGAR", "JOGANDO", or empty while the bar is shown
  std::vector<bool> marks;     // one per step: lit (accent) or not
  std::string status;          // the line under the marks; empty: none
  bool operator==(const PlayButtonView&) const = default;
};

PlayButtonView play_button_view(const std::optional<LaunchProgress>& launch);

// Takes an Ended or Failed record out of WorkState and the snapshot: a toast
// with the note, or the dialog "Não deu pra abrir o jogo" and the report.
void take_finished_launch(App& app, Gui& gui, double now);

// Draws the button and starts a play on a click when nothing else runs.
void draw_play_button(App& app, Gui& gui, ImDrawList* dl, const Theme& theme, double now);

}  // namespace tl
