#pragma once
// The play button at the bottom right of the play page: the launch's
// progress, its step marks and status line, and the one place a finished
// launch reaches the user (a toast for a note, a dialog and the automatic
// report for a failure).
#include <optional>
#include <string>
#include <vector>

#include "app/play/play_actions.h"
#include "gfx/geometry.h"
#include "gfx/theme.h"
#include "records/game_records.h"

struct ImGuiContext;

namespace tl {

struct App;
class Gui;
class Painter;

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

// A launch is under way: its record is Working, WaitingForGame or GameRunning.
inline bool launch_under_way(const std::optional<LaunchProgress>& launch) {
  return launch && launch_in_progress(*launch);
}

// The button's box, x 766 to 1030, 61 high, its top 597 at rest.
namespace play_button {
inline constexpr float kLeft = 766, kRight = 1030, kTop = 597, kHeight = 61;
inline constexpr float kTan6 = 0.10510424f;  // the lean to the right
}  // namespace play_button

// The parallelogram of the box from x0 to x1 between top and bottom: each
// point shifted by −(y − cy) × tan 6°, cy the middle. Top-left, top-right,
// bottom-right, bottom-left.
std::vector<ImVec2> play_button_shape(float x0, float x1, float top, float bottom);

// The moving stripes over a progress fill `fill` wide, in coordinates local
// to the button's top-left, before the slant: each a quadrilateral already
// cut to (0, 0)-(fill, h).
std::vector<std::vector<ImVec2>> progress_stripes(double time, float fill, float h);

// Takes an Ended or Failed record out of WorkState and the snapshot: a toast
// with the note, or the dialog "Não deu pra abrir o jogo" and the report.
void take_finished_launch(App& app, Gui& gui, double now);

// Draws the button; a click when nothing else runs adds a Play action.
void draw_play_button(const App& app, ImGuiContext& ui, Gui& gui, const Painter& painter, const Theme& theme,
                      double now, PlayActions& out);

}  // namespace tl
