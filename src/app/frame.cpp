/*
 * Creates the App and runs its frames: the hooks' requests come first (screenshot, close, timed
 * repaint, timing line on stderr), then the whole window is filled with the background colour.
 * What lasts between frames lives in the App, and leaving the program does no work here.
 */
#include "app/app.h"

#include <imgui.h>

#include <cstdio>
#include <string>

namespace tl {

std::unique_ptr<App> create_app(Gui&, std::chrono::steady_clock::time_point started_at) {
  auto app = std::make_unique<App>();
  app->started_at = started_at;
  return app;
}

void update(App& app, Gui& gui) {
  double now = gui.time();
  HookActions hooks = run_frame_hooks(app.hooks, HookEnv::read(), now);
  if (hooks.screenshot_path) gui.screenshot(*hooks.screenshot_path);
  if (hooks.close) gui.close();
  if (hooks.repaint_after_s) gui.request_repaint_after(*hooks.repaint_after_s);
  if (hooks.print_timing) {
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - app.started_at).count();
    std::string line = first_frame_line(ms);
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
  }

  // The page: until the pages exist, the window shows the background alone.
  ImDrawList* bg = ImGui::GetBackgroundDrawList();
  ImVec2 size = ImGui::GetIO().DisplaySize;
  // Packed as 0xRRGGBB: 0x102030 gives red 16, green 32, blue 48.
  unsigned c = app.background_rgb;
  bg->AddRectFilled(ImVec2(0, 0), size, IM_COL32((c >> 16) & 0xFF, (c >> 8) & 0xFF, c & 0xFF, 255));
}

void on_exit(App&) {}

}  // namespace tl
