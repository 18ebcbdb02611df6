#pragma once
// The toast: a short message near the bottom of the window for 2.95 s. It
// fades in over its first 0.15 s and out over its last 0.15 s; a steady
// toast asks for one timed repaint, at the moment its fade-out begins.
//
//   age        alpha               repaint
//   < 0.15     age / 0.15          every frame
//   0.15..2.8  1                   once, 2.8 − age later
//   2.8..2.95  1 − (age−2.8)/0.15  every frame
//   > 2.95     cleared, not drawn
#include <cstdint>
#include <string_view>

#include "app/frame/page_area.h"
#include "gfx/geometry.h"

namespace tl {

struct App;
class Gui;
struct Theme;

inline constexpr double kToastLife = 2.95;

struct ToastFrame {
  bool expired = false;
  float alpha = 0;
  double repaint_after = 0;  // seconds from now
};
ToastFrame toast_frame(double age);

// "engine" for "Engine atualizada…", "refresh" for "Patches atualizados…", else "".
std::string_view toast_icon(std::string_view text);

// The right limit of the toast's room: 742 on the play page, 1038 elsewhere.
float toast_right_limit(Page page);
// Its wrap width: the room less the icon (26 points when there is one).
float toast_wrap(Page page, bool icon);
// The box for a laid-out text, centred in the room, rising 10 points as it fades in.
Rect toast_box(Page page, bool icon, float text_width, float text_height, float alpha);

// Draws the App's toast in the foreground layer, or clears it once it has aged. Window thread.
void draw_toast(App& app, Gui& gui, const Theme& theme, double now);

}  // namespace tl
