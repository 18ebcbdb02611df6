#pragma once
// The window's own record, owned by the window loop and touched only on the
// window thread.
#include <chrono>
#include <memory>

#include "app/gui.h"
#include "app/test_hooks.h"

namespace tl {

struct App {
  std::chrono::steady_clock::time_point started_at;
  HookState hooks;
  unsigned background_rgb = 0x151225;  // the theme's window background for the default colour
};

std::unique_ptr<App> create_app(Gui& gui, std::chrono::steady_clock::time_point started_at);

// One frame: hooks, then drawing. Never waits for a thread.
void update(App& app, Gui& gui);

// The window is closing.
void on_exit(App& app);

}  // namespace tl
