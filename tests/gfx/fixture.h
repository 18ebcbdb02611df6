#pragma once
// A Dear ImGui frame without a window: the built-in fonts, a 1060 x 700
// display and a canvas on the background draw list, so layouts and meshes
// can be checked directly.
#include <imgui.h>

#include <memory>
#include <ostream>

#include "assets/fonts.h"
#include "gfx/painter.h"

namespace tl {

inline void PrintTo(Color c, std::ostream* os) {
  *os << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

namespace test {

class GfxFrame {
public:
  explicit GfxFrame(FontFiles files = builtin_font_files()) : fonts_(files), canvas_(fonts_) {
    ctx_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1060, 700);
    io.DeltaTime = 1.0f / 60.0f;
    // Exact geometry: anti-aliasing fringes are a fixed pixel wide.
    ImGui::GetStyle().AntiAliasedLines = false;
    ImGui::GetStyle().AntiAliasedFill = false;
    fonts_.install_imgui_font(*io.Fonts);
    begin();
  }
  ~GfxFrame() {
    if (open_) finish();
    ImGui::DestroyContext(ctx_);
  }
  GfxFrame(const GfxFrame&) = delete;
  GfxFrame& operator=(const GfxFrame&) = delete;

  void begin(double now = 0.0) {
    ImGui::NewFrame();
    list_ = ImGui::GetBackgroundDrawList();
    canvas_.begin_frame(list_, Rect{{0, 0}, {1060, 700}}, now, ImVec2(-1e30f, -1e30f));
    open_ = true;
  }
  // Ends the frame; the background list then holds what was painted.
  ImDrawList* finish() {
    canvas_.end_frame();
    ImGui::Render();
    open_ = false;
    return list_;
  }
  // A fresh frame with nothing in it yet.
  void restart(double now = 0.0) {
    if (open_) finish();
    begin(now);
  }

  Fonts& fonts() { return fonts_; }
  Canvas& canvas() { return canvas_; }
  Typesetter& type() { return canvas_.type(); }
  Painter painter(Layer l = Layer::normal) { return canvas_.painter(l); }

private:
  Fonts fonts_;
  Canvas canvas_;
  ImGuiContext* ctx_ = nullptr;
  ImDrawList* list_ = nullptr;
  bool open_ = false;
};

}  // namespace test
}  // namespace tl
