#pragma once
// Environment hooks that let a script drive the window: screenshot and exit,
// timed close, scroll, first-frame timing. Pure decisions, tested by tables.
#include <cstdint>
#include <optional>
#include <string>

namespace tl {

struct HookState {
  bool screenshot_taken = false;
  bool scroll_hook_done = false;
  bool timing_pending = true;
  bool ready_pending = true;  // the start-up's end not printed yet
  bool ready_due = false;     // seen by this frame: printed once its picture is shown
  std::uint32_t frame_count = 0;
};

// The hook variables as the environment gives them this frame.
struct HookEnv {
  std::optional<std::string> shot, shot_at, close_at, scroll, timing;
  static HookEnv read();
};

struct HookActions {
  std::optional<std::string> screenshot_path;  // ask the window for its image
  bool close = false;
  std::optional<double> repaint_after_s;        // the soonest repaint wanted
  bool print_timing = false;
  bool scroll_fired = false;           // the scroll hook ran this frame: the App's pending_scroll = scroll
  std::optional<float> scroll;
};

// Runs the hooks at the start of a frame with now = GUI time in seconds.
HookActions run_frame_hooks(HookState& state, const HookEnv& env, double now);

// "first frame after 12.3 ms\n"
std::string first_frame_line(double elapsed_ms);
// "start-up done after 812.0 ms\n": the start-up job has ended, the splash
// is gone and the window shows it (printed with the first-frame line's
// switch, once).
std::string ready_line(double elapsed_ms);
// "settled after 905.0 ms\n": the settled screenshot was taken (TAMBERLUNE_TIMING).
std::string settled_line(double elapsed_ms);

}  // namespace tl
