#include "app/test_hooks.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/numbers.h"
#include "platform/env.h"

namespace tl {

HookEnv HookEnv::read() {
  return HookEnv{env_get("TAMBERLUNE_SHOT"), env_get("TAMBERLUNE_SHOT_AT"), env_get("TAMBERLUNE_CLOSE_AT"),
                 env_get("TAMBERLUNE_SCROLL"), env_get("TAMBERLUNE_TIMING")};
}

namespace {
void want_repaint(HookActions& a, double after) {
  a.repaint_after_s = a.repaint_after_s ? std::min(*a.repaint_after_s, after) : after;
}

std::optional<double> number(const std::optional<std::string>& text) {
  return text ? parse_float(*text) : std::nullopt;
}
}  // namespace

HookActions run_frame_hooks(HookState& s, const HookEnv& env, double now) {
  HookActions a;

  // Screenshot, once, when its moment has come; until then keep drawing.
  if (env.shot && !s.screenshot_taken) {
    double at = number(env.shot_at).value_or(3.0);
    if (at > now) {
      want_repaint(a, 0.020);
    } else {
      s.screenshot_taken = true;
      a.screenshot_path = *env.shot;
      want_repaint(a, 0.0);
    }
  }

  // Timed close: asked for in every frame from then on, until it happens.
  if (auto at = number(env.close_at)) {
    if (now >= *at) a.close = true;
    else want_repaint(a, 0.250);
  }

  // Frames drawn.
  ++s.frame_count;

  // Scroll, once, after a second and a few frames.
  if (!s.scroll_hook_done && now > 1.0 && s.frame_count >= 4) {
    s.scroll_hook_done = true;
    auto v = number(env.scroll);
    a.scroll_fired = true;
    a.scroll = v ? std::optional<float>(float(*v)) : std::nullopt;
    want_repaint(a, 0.0);
  }

  // First-frame timing.
  if (s.timing_pending) {
    s.timing_pending = false;
    a.print_timing = env.timing.has_value();
  }
  return a;
}

std::string first_frame_line(double elapsed_ms) { return fmt::format("first frame after {:.1f} ms\n", elapsed_ms); }
std::string ready_line(double elapsed_ms) { return fmt::format("start-up done after {:.1f} ms\n", elapsed_ms); }
std::string settled_line(double elapsed_ms) { return fmt::format("settled after {:.1f} ms\n", elapsed_ms); }

}  // namespace tl
