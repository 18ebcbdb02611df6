#pragma once
// The window's commands, as the frame code sees them. Window thread only,
// except repaint_handle(), which any thread may keep and call.
#include <optional>
#include <string>
#include <utility>

#include "core/repaint.h"

struct GLFWwindow;

namespace tl {

class Gui {
public:
  explicit Gui(GLFWwindow* window, Repaint repaint) : window_(window), repaint_(std::move(repaint)) {}

  GLFWwindow* window() const { return window_; }
  const Repaint& repaint_handle() const { return repaint_; }

  double time() const;                       // GUI time in seconds since the window opened
  void request_repaint_after(double seconds);  // a timed repaint
  void close();                              // as if the user closed the window
  void cancel_close();
  bool close_requested() const;              // a close is pending: the user's or close()'s
  void hide();
  void minimise();
  void restore();                            // back from minimised
  void focus();                              // shows the window when hidden, raises and focuses it
  void screenshot(std::string path);         // image written after this frame, then the process ends

  // For the window loop.
  std::optional<std::string> take_screenshot_request() { return std::exchange(screenshot_path_, std::nullopt); }

private:
  GLFWwindow* window_;
  Repaint repaint_;
  std::optional<std::string> screenshot_path_;
};

}  // namespace tl
