#pragma once
// An invisible area that takes the pointer: the clip player's catchers (the
// picture, the bars, the volume and seek tracks) and the cut editor's
// handles. It follows the widget kit's rule: where the painter's clip ends or
// a higher layer claimed the point, the area is neither hovered nor pressed.
// Window thread, between Begin and End of a Dear ImGui window.
#include <string_view>

#include <imgui.h>

#include "gfx/geometry.h"

namespace tl {

class Painter;

struct CatchState {
  bool hovered = false;
  bool pressed = false;       // the button went down on the area in this frame
  bool held = false;          // pressed on the area and still down (a drag)
  bool released = false;      // a press held on the area ended in this frame
  bool double_click = false;  // this frame's press completes a double click
  ImVec2 pointer{0, 0};
};

// key: the area's id ("player-seek"); hand: the pointing hand while hovered or held.
CatchState catch_input(ImGuiContext& ui, const Painter& p, std::string_view key, const Rect& r, bool hand);

}  // namespace tl
