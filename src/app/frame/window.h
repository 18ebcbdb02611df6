#pragma once
// The launcher's window: GLFW + Dear ImGui + OpenGL 3.3, fixed 1060 x 700.
#include <chrono>
#include <functional>

namespace tl {

struct App;
class Gui;

// A seam for programs that drive the window from inside (the tests' driver).
struct WindowHooks {
  std::function<void(App&, Gui&)> after_create;  // once, before the first frame
};

// Runs the window loop until the window closes; returns the exit code.
int run_window(std::chrono::steady_clock::time_point started_at, const WindowHooks& hooks = {});

}  // namespace tl
