#pragma once
// A value in 0..1 that eases toward 0 or 1 over a fixed time with the cubic
// ease-out, restarting from where it stands when its target flips. The first
// update starts at the target (nothing slides at start-up). Window thread.
namespace tl {

// (p − 1)³ + 1 for progress p in 0..1.
inline float cubic_out(float p) {
  float q = p - 1.0f;
  return q * q * q + 1.0f;
}

class EaseToward {
public:
  explicit EaseToward(double seconds = 0.15) : seconds_(seconds) {}  // 0.15 s: the widgets' hover

  // The value at now (seconds) with the target of this frame.
  float update(bool target, double now);
  // Still on its way at now: the caller keeps repainting.
  bool moving(double now) const;

private:
  float value_at(double now) const;
  double seconds_;
  bool started_ = false;
  bool target_ = false;
  float from_ = 0, to_ = 0;
  double since_ = 0;
};

}  // namespace tl
