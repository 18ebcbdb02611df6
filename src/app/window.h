#pragma once
// The launcher's window: GLFW + Dear ImGui + OpenGL 3.3, fixed 1060 x 700.
#include <chrono>

namespace tl {

// Runs the window loop until the window closes; returns the exit code.
int run_window(std::chrono::steady_clock::time_point started_at);

}  // namespace tl
