/*
 * Restarts the ease from the value it has reached whenever the target flips, so the motion doesn't
 * jump; moving() compares that same value with the end point.
 */
#include "gfx/ease.h"

#include <algorithm>

namespace tl {

float EaseToward::value_at(double now) const {
  float p = float(std::clamp((now - since_) / seconds_, 0.0, 1.0));
  return from_ + (to_ - from_) * cubic_out(p);
}

float EaseToward::update(bool target, double now) {
  if (!started_) {
    started_ = true;
    target_ = target;
    from_ = to_ = target ? 1.0f : 0.0f;
    since_ = now;
  } else if (target != target_) {
    // Taken before to_ and since_ change, because value_at() still needs the old run.
    from_ = value_at(now);
    to_ = target ? 1.0f : 0.0f;
    target_ = target;
    since_ = now;
  }
  return value_at(now);
}

bool EaseToward::moving(double now) const { return started_ && value_at(now) != to_; }

}  // namespace tl
