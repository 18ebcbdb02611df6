/*
 * Places an invisible Dear ImGui item over a rectangle and reports the pointer's hover, press,
 * drag and release on it for this frame.
 */
#include "app/frame/input_catcher.h"

#include <imgui_internal.h>

#include <cstdint>

#include "gfx/painter.h"

namespace tl {

CatchState catch_input(ImGuiContext& ui, const Painter& p, std::string_view key, const Rect& r, bool hand) {
  CatchState s;
  s.pointer = ui.IO.MousePos;
  ImGuiWindow* window = ui.CurrentWindow;
  // An area skipped here still returns the pointer position, with its flags all false.
  if (!window || window->SkipItems || r.empty() || r.intersect(p.clip()).empty()) return s;
  const ImGuiID id = window->GetID(reinterpret_cast<const void*>(static_cast<std::uintptr_t>(ui_id(key))));
  const ImRect bb(r.min, r.max);
  ImGui::SetCursorScreenPos(bb.Min);
  ImGui::ItemSize(bb);
  if (!ImGui::ItemAdd(bb, id)) return s;
  // A point the painter may not take is nobody's here, so the layer above keeps it.
  ImGuiWindow* saved = ui.HoveredWindow;
  if (!p.hits(ui.IO.MousePos)) ui.HoveredWindow = nullptr;
  // Read before ButtonBehavior, which may clear ActiveId; the release test below compares the two
  // states.
  const bool was_active = ui.ActiveId == id;
  bool hovered = false, held = false;
  s.pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held, ImGuiButtonFlags_PressedOnClick);
  // Put back so that items submitted later in the frame see the real hovered window.
  ui.HoveredWindow = saved;
  s.hovered = hovered;
  s.held = held;
  s.released = was_active && ui.ActiveId != id;
  s.double_click = s.pressed && ui.IO.MouseDoubleClicked[0];
  if (hand && (hovered || held)) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  return s;
}

}  // namespace tl
