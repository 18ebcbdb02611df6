#pragma once
// A real window for the gfx suites: GLFW, OpenGL 3.3 and the same Dear ImGui
// renderer as the launcher, one Dear ImGui window over the whole display as
// the host of what a test paints (widgets need one), frames read back and
// written to PNG files in the working folder for a person to look at.
// Skips (no window) without a display on Linux.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "assets/fonts.h"
#include "assets/images.h"
#include "gfx/painter.h"
#include "gfx/shapes.h"
#include "platform/env.h"

namespace tl::test {

inline constexpr int kWindowW = 1060, kWindowH = 700;

struct Shot {
  std::vector<std::uint8_t> px;  // top row first
  Color at(int x, int y) const {
    const std::uint8_t* p = &px[(std::size_t(y) * kWindowW + std::size_t(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
};

inline void expect_near(Color got, Color want, int tol = 2) {
  EXPECT_NEAR(got.r, want.r, tol);
  EXPECT_NEAR(got.g, want.g, tol);
  EXPECT_NEAR(got.b, want.b, tol);
}

class GlWindow {
public:
  // Null when no window can be opened here.
  static GlWindow* open(const char* title) {
    if (!env_get("DISPLAY") && !on_windows()) return nullptr;
    // Said on the test's output: a window that cannot open skips its tests.
    glfwSetErrorCallback([](int code, const char* text) { std::fprintf(stderr, "GLFW error %d: %s\n", code, text); });
    if (!glfwInit()) return nullptr;
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    GLFWwindow* w = glfwCreateWindow(kWindowW, kWindowH, title, nullptr, nullptr);
    if (!w) {
      glfwTerminate();
      return nullptr;
    }
    return new GlWindow(w);
  }
  ~GlWindow() {
    delete canvas_;
    delete fonts_;
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext();
    glfwDestroyWindow(window_);
    glfwTerminate();
  }
  GlWindow(const GlWindow&) = delete;
  GlWindow& operator=(const GlWindow&) = delete;

  static bool on_windows() {
#ifdef _WIN32
    return true;
#else
    return false;
#endif
  }

  GLFWwindow* window() const { return window_; }
  Canvas& canvas() { return *canvas_; }

  // One frame: events polled, the background, then what paint adds inside
  // the host window, shown. now is the frame's time in seconds.
  void frame(double now, Color background, const std::function<void(Canvas&)>& paint) {
    glfwPollEvents();
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::GetIO().DisplaySize = ImVec2(kWindowW, kWindowH);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(kWindowW, kWindowH));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::Begin("host", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBringToFrontOnFocus);
    ImGui::PopStyleVar();
    canvas_->begin_frame(ImGui::GetWindowDrawList(), {{0, 0}, {float(kWindowW), float(kWindowH)}}, now,
                         ImGui::GetIO().MousePos);
    paint_rect(canvas_->painter(Layer::normal), {{0, 0}, {float(kWindowW), float(kWindowH)}}, background);
    paint(*canvas_);
    canvas_->end_frame();
    ImGui::End();
    ImGui::Render();
    prepare_premultiplied(ImGui::GetDrawData());
    int fw = 0, fh = 0;
    glfwGetFramebufferSize(window_, &fw, &fh);
    glViewport(0, 0, fw, fh);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (read_next_) {
      read_next_ = false;
      last_ = read_back();
    }
    glfwSwapBuffers(window_);
  }

  // One frame, read back.
  Shot frame_read(double now, Color background, const std::function<void(Canvas&)>& paint) {
    read_next_ = true;
    frame(now, background, paint);
    return std::move(last_);
  }

  // Two frames (glyphs made in the first reach the GPU by its end), the
  // second read back and saved as <prefix><name>.png.
  Shot render(const std::string& name, Color background, const std::function<void(Canvas&)>& paint,
              double now = 0) {
    frame(now, background, paint);
    Shot shot = frame_read(now, background, paint);
    save(name, shot);
    return shot;
  }

  void save(const std::string& name, const Shot& shot) const {
    if (auto png = encode_png_rgba(kWindowW, kWindowH, shot.px)) {
      std::ofstream out(prefix_ + name + ".png", std::ios::binary);
      out.write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
    }
  }
  void set_file_prefix(std::string prefix) { prefix_ = std::move(prefix); }

private:
  explicit GlWindow(GLFWwindow* w) : window_(w) {
    glfwMakeContextCurrent(window_);
    glfwSwapInterval(0);
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    // Callbacks installed: tests that send real input need keys and characters.
    ImGui_ImplGlfw_InitForOpenGL(window_, true);
    ImGui_ImplOpenGL3_Init("#version 330 core");
    fonts_ = new Fonts(builtin_font_files());
    canvas_ = new Canvas(*fonts_);
    fonts_->install_imgui_font(*ImGui::GetIO().Fonts);
    premultiply_style(ImGui::GetStyle());
  }

  Shot read_back() const {
    std::vector<std::uint8_t> up(std::size_t(kWindowW) * kWindowH * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, kWindowW, kWindowH, GL_RGBA, GL_UNSIGNED_BYTE, up.data());
    Shot shot;
    shot.px.resize(up.size());
    for (int y = 0; y < kWindowH; ++y)
      std::copy_n(&up[std::size_t(kWindowH - 1 - y) * kWindowW * 4], std::size_t(kWindowW) * 4,
                  &shot.px[std::size_t(y) * kWindowW * 4]);
    return shot;
  }

  GLFWwindow* window_;
  Fonts* fonts_ = nullptr;
  Canvas* canvas_ = nullptr;
  bool read_next_ = false;
  Shot last_;
  std::string prefix_;
};

}  // namespace tl::test
