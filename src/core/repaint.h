#pragma once
// A handle any thread may call to wake the window loop for a new frame.
#include <chrono>
#include <functional>
#include <memory>

namespace tl {

class Repaint {
public:
  using Fn = std::function<void(std::chrono::milliseconds after)>;

  Repaint() = default;  // a handle that does nothing (headless jobs, tests)
  explicit Repaint(Fn fn) : fn_(std::make_shared<Fn>(std::move(fn))) {}

  void request() const { request_after(std::chrono::milliseconds(0)); }
  void request_after(std::chrono::milliseconds after) const {
    if (fn_ && *fn_) (*fn_)(after);
  }

private:
  std::shared_ptr<Fn> fn_;
};

}  // namespace tl
