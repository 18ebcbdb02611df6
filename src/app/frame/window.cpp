#include "app/frame/window.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "app/app.h"
#include "app/gui.h"
#include "app/frame/settled.h"
#include "assets/embedded.h"
#include "core/png.h"
#include "core/files.h"
#include "core/folders.h"
#include "core/paths.h"
#include "gfx/painter.h"
#include "platform/system.h"

namespace tl {

namespace {

constexpr int kWidth = 1060;
constexpr int kHeight = 700;

std::string g_glfw_error;

void on_glfw_error(int, const char* description) { g_glfw_error = description ? description : "GLFW"; }

// Timed and cross-thread repaints meet here: the soonest deadline wins and
// an empty event wakes the loop when a thread asks for one.
struct RepaintQueue {
  std::atomic<double> deadline{INFINITY};  // glfwGetTime() seconds

  void ask(double at) {
    double cur = deadline.load();
    while (at < cur && !deadline.compare_exchange_weak(cur, at)) {
    }
  }
};

RepaintQueue g_repaints;

// Dear ImGui 1.86 reads a key as held or not once per frame, so a key pressed
// and released between two frames (a quick tap, a key a program sends) was
// never seen: Ctrl+A then typing appended instead of replacing. A release
// that comes after a key went down since the last frame waits until a frame
// has seen that key down (Ctrl may be let go before the A of Ctrl+A); later
// releases and typed characters queue behind it in their order, so a letter
// typed after Ctrl+A is not read as Ctrl plus the letter.
struct KeyTaps {
  bool pressed = false;  // a key went down since the last frame ended
  struct Held {
    int key = -1, scancode = 0, mods = 0;  // a release, or
    unsigned int codepoint = 0;            // a typed character when key is -1
  };
  std::vector<Held> held;
  bool seen = false;  // a key or character came since the last frame ended

  void on_key(GLFWwindow* w, int key, int scancode, int action, int mods) {
    seen = true;
    if (key >= 0 && key <= GLFW_KEY_LAST) {
      if (action == GLFW_PRESS) {
        std::erase_if(held, [&](const Held& h) { return h.key == key; });  // down again
        pressed = true;
      } else if (action == GLFW_RELEASE && (pressed || !held.empty())) {
        held.push_back({key, scancode, mods, 0});
        return;
      }
    }
    ImGui_ImplGlfw_KeyCallback(w, key, scancode, action, mods);
  }
  void on_char(GLFWwindow* w, unsigned int c) {
    seen = true;
    if (!held.empty()) held.push_back({-1, 0, 0, c});
    else ImGui_ImplGlfw_CharCallback(w, c);
  }
  // After a frame: what was held reaches Dear ImGui. The frames still to draw
  // for the keys: what a key changes shows in the frame after the one that
  // took it (an edit takes effect after the parts of the page above the field
  // were drawn), and what was held is taken by the next frame.
  int frame_done(GLFWwindow* w) {
    pressed = false;
    const int frames = !held.empty() ? 2 : seen ? 1 : 0;
    seen = false;
    for (const Held& h : std::exchange(held, {})) {
      if (h.key >= 0) ImGui_ImplGlfw_KeyCallback(w, h.key, h.scancode, GLFW_RELEASE, h.mods);
      else ImGui_ImplGlfw_CharCallback(w, h.codepoint);
    }
    return frames;
  }
};

KeyTaps g_taps;

RgbaImage window_icon() {
  if (auto img = decode_png_rgba(embedded_file("icon.png"))) return *img;
  return RgbaImage{1, 1, {0, 0, 0, 0}};
}

inline constexpr const char* kLogShotFailed = "captura de tela: não deu pra gravar {}: {}";

// Writes the PNG through a sibling temp file and ends the process with code
// 0 either way (3 when a settled frame was waited for in vain, see
// app/frame/settled.h); a failed write is logged, so no script takes it for an image.
[[noreturn]] void take_screenshot_and_exit(const std::string& path, int width, int height,
                                           std::vector<std::uint8_t> bottom_up) {
  // OpenGL reads rows bottom to top; the PNG wants them top to bottom.
  std::vector<std::uint8_t> pixels(bottom_up.size());
  size_t stride = size_t(width) * 4;
  for (int y = 0; y < height; ++y)
    std::copy_n(&bottom_up[size_t(height - 1 - y) * stride], stride, &pixels[size_t(y) * stride]);
  std::string error;
  if (auto png = encode_png_rgba(std::uint32_t(width), std::uint32_t(height), pixels)) {
    std::string_view bytes(reinterpret_cast<const char*>(png->data()), png->size());
    auto file = text_path(path);
    if (!file) error = file.error();
    else if (auto written = write_file_atomic(*file, bytes); !written) error = written.error();
  } else {
    error = png.error();
  }
  if (!error.empty()) {
    std::string line = fmt::format(fmt::runtime(kLogShotFailed), path, error);
    append_launcher_log(line);
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  end_process(screenshot_exit_code());
}

}  // namespace

double Gui::time() const { return glfwGetTime(); }

void Gui::request_repaint_after(double seconds) {
  note_repaint_request(seconds);
  g_repaints.ask(glfwGetTime() + std::max(0.0, seconds));
}

void Gui::close() { glfwSetWindowShouldClose(window_, GLFW_TRUE); }
void Gui::cancel_close() { glfwSetWindowShouldClose(window_, GLFW_FALSE); }
bool Gui::close_requested() const { return glfwWindowShouldClose(window_); }
void Gui::hide() { glfwHideWindow(window_); }
void Gui::minimise() { glfwIconifyWindow(window_); }
void Gui::restore() { glfwRestoreWindow(window_); }
void Gui::focus() {
  glfwShowWindow(window_);
  glfwFocusWindow(window_);
}
void Gui::screenshot(std::string path) { screenshot_path_ = std::move(path); }

int run_window(std::chrono::steady_clock::time_point started_at, const WindowHooks& hooks) {
  glfwSetErrorCallback(on_glfw_error);
  if (!glfwInit()) {
    std::fprintf(stderr, "Error: %s\n", g_glfw_error.c_str());
    return 1;
  }
  // Fonts and pictures are made while the window and its GL context come up.
  // Not before glfwInit: the workers' allocations and page faults beside its
  // loading of the X libraries slowed it by more than they saved.
  std::shared_ptr<StartWork> early = begin_start_work();
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);  // also takes the maximise button away
  glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);    // shown once centred
  glfwWindowHintString(GLFW_X11_CLASS_NAME, "tamberlune");
  glfwWindowHintString(GLFW_X11_INSTANCE_NAME, "tamberlune");
  GLFWwindow* window = glfwCreateWindow(kWidth, kHeight, "Tamberlune", nullptr, nullptr);
  if (!window) {
    std::fprintf(stderr, "Error: %s\n", g_glfw_error.c_str());
    glfwTerminate();
    return 1;
  }
  glfwSetWindowSizeLimits(window, kWidth, kHeight, kWidth, kHeight);

  RgbaImage icon = window_icon();
  GLFWimage glfw_icon{int(icon.width), int(icon.height), icon.pixels.data()};
  glfwSetWindowIcon(window, 1, &glfw_icon);

  if (GLFWmonitor* monitor = glfwGetPrimaryMonitor()) {
    int mx = 0, my = 0, mw = 0, mh = 0;
    glfwGetMonitorWorkarea(monitor, &mx, &my, &mw, &mh);
    if (mw > 0 && mh > 0) glfwSetWindowPos(window, mx + (mw - kWidth) / 2, my + (mh - kHeight) / 2);
  }
  glfwShowWindow(window);
  glfwMakeContextCurrent(window);
  glfwSwapInterval(1);

  IMGUI_CHECKVERSION();
  ImGui::CreateContext(start_work_atlas(*early));
  ImGui::GetIO().IniFilename = nullptr;  // nothing of the GUI is kept between runs
  ImGui::GetIO().LogFilename = nullptr;
  ImGui_ImplGlfw_InitForOpenGL(window, true);
  glfwSetKeyCallback(window, [](GLFWwindow* w, int key, int scancode, int action, int mods) {
    g_taps.on_key(w, key, scancode, action, mods);
  });
  glfwSetCharCallback(window, [](GLFWwindow* w, unsigned int c) { g_taps.on_char(w, c); });
  ImGui_ImplOpenGL3_Init("#version 330 core");

  Repaint repaint([](std::chrono::milliseconds after) {
    g_repaints.ask(glfwGetTime() + double(after.count()) / 1000.0);
    glfwPostEmptyEvent();
  });
  Gui gui(window, repaint);
  std::unique_ptr<App> app = create_app(gui, started_at, early);
  if (hooks.after_create) hooks.after_create(*app, gui);

  // Draw on demand only: input, a repaint request, or a timed repaint. After
  // input two more frames let the GUI settle: a press and its release that
  // arrive together are seen in two frames (the click lands in the second),
  // and what the click changed is drawn in a third. A frame that saw a button
  // go down or up asks for one more the same way.
  int settle = 2;
  GLFWcursor* crosshair_cursor = glfwCreateStandardCursor(GLFW_CROSSHAIR_CURSOR);
  bool crosshair = false;
  while (true) {
    double now = glfwGetTime();
    double deadline = g_repaints.deadline.load();
    if (settle > 0 || deadline <= now) {
      glfwPollEvents();
      if (settle > 0) --settle;
    } else {
      if (std::isinf(deadline)) glfwWaitEvents();
      else glfwWaitEventsTimeout(deadline - now);
      if (glfwGetTime() < g_repaints.deadline.load()) settle = 2;  // woken by input
    }
    // A due repaint is used up by this frame; the frame may ask for the next.
    double due = g_repaints.deadline.load();
    if (due <= glfwGetTime()) g_repaints.deadline.compare_exchange_strong(due, INFINITY);

    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    // The backend has just set Dear ImGui's own pointer; a crosshair the last
    // frame wanted stays until a frame no longer wants it.
    if (crosshair) glfwSetCursor(window, crosshair_cursor);
    ImGui::NewFrame();
    update(*app, gui);
    if (bool wanted = app->canvas->crosshair_wanted(); wanted != crosshair) {
      crosshair = wanted;
      if (crosshair) glfwSetCursor(window, crosshair_cursor);
      // Off again: one more frame, whose start gives back Dear ImGui's own pointer.
      else settle = std::max(settle, 1);
    }
    const ImGuiIO& io = ImGui::GetIO();
    for (int b = 0; b < IM_ARRAYSIZE(io.MouseDown); ++b)
      if (io.MouseClicked[b] || io.MouseReleased[b]) settle = std::max(settle, 1);
    ImGui::Render();
    // After the frame's end, which empties the queue of typed characters.
    settle = std::max(settle, g_taps.frame_done(window));
    prepare_premultiplied(ImGui::GetDrawData());  // the frame blends premultiplied
    int fw = 0, fh = 0;
    glfwGetFramebufferSize(window, &fw, &fh);
    glViewport(0, 0, fw, fh);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    if (auto shot = gui.take_screenshot_request()) {
      std::vector<std::uint8_t> pixels(size_t(fw) * size_t(fh) * 4);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadBuffer(GL_BACK);
      glReadPixels(0, 0, fw, fh, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
      take_screenshot_and_exit(*shot, fw, fh, std::move(pixels));
    }
    if (settled_image_wanted()) {
      std::vector<std::uint8_t> pixels(size_t(fw) * size_t(fh) * 4);
      glPixelStorei(GL_PACK_ALIGNMENT, 1);
      glReadBuffer(GL_BACK);
      glReadPixels(0, 0, fw, fh, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
      if (!write_settled_image(fw, fh, pixels)) gui.request_repaint_after(0.05);
    }
    glfwSwapBuffers(window);
    frame_shown(*app);
    // A close request reaches the frame first, which may cancel it (a play
    // that must outlive the window); one that stands ends the loop.
    if (glfwWindowShouldClose(window)) break;
  }
  on_exit(*app);

  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplGlfw_Shutdown();
  ImGui::DestroyContext();
  if (crosshair_cursor) glfwDestroyCursor(crosshair_cursor);
  glfwDestroyWindow(window);
  glfwTerminate();
  return 0;
}

}  // namespace tl
