#pragma once
// The launcher's window as another program on the desktop sees it, and real
// input sent to it: for tests that drive a running launcher from outside.
//
// Linux: the X server's view (the window whose _NET_WM_PID is the process,
// its map state, WM_DELETE_WINDOW as a window manager's close button sends
// it) and xdotool for pointer input. Windows: the process's top-level
// window, IsWindowVisible, WM_CLOSE, and SendInput.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/png.h"

namespace tl::test {

// An X server of the test's own (Xvfb, 1280 x 800), so its pointer and
// windows are not shared with tests running beside it; DISPLAY points at it
// for the guard's life. Linux only: available() is false on Windows, whose
// desktop the tests share.
class PrivateDisplay {
public:
  PrivateDisplay();
  ~PrivateDisplay();
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;
  bool available() const { return !name_.empty(); }

private:
  struct Server;
  std::unique_ptr<Server> server_;
  std::string name_;
};

using WindowId = std::uint64_t;  // 0: none

// The top-level window of process pid on DISPLAY; 0 when it has none (yet).
WindowId find_process_window(std::uint32_t pid);
// Waits up to ms for it to appear.
WindowId wait_for_process_window(std::uint32_t pid, int ms = 10000);

bool window_visible(WindowId w);
// Waits up to ms until the window's visibility is `visible`.
bool wait_window_visible(WindowId w, bool visible, int ms = 5000);

// What the window shows now, read back from the X server (Linux only;
// nullopt elsewhere or when it cannot be read).
std::optional<RgbaImage> capture_window(WindowId w);

// The close request a window manager sends for its close button.
void request_window_close(WindowId w);

// Pointer input at window coordinates (points of the 1060 x 700 window).
void pointer_move(WindowId w, int x, int y);
void pointer_click(WindowId w, int x, int y);
void pointer_wheel(WindowId w, int x, int y, int notches);  // negative: down (the content moves up)
// The left button pressed or let go where the pointer is; a drag is paced
// by its test, which waits for the window to take each step.
void pointer_down(WindowId w);
void pointer_up(WindowId w);

// Keys typed on the keyboard, into whatever has the window's keyboard focus
// (UTF-8; accented letters included).
void keyboard_type(WindowId w, const std::string& text);

// The pointer's cursor image as the X server shows it now, and that of the
// standard crosshair (X's own crosshair cursor, shown for a moment over a
// window of the probe's own in the screen's corner, outside the launcher's
// window). Linux only: nullopt elsewhere or when they cannot be read.
struct CursorImage {
  int width = 0, height = 0, xhot = 0, yhot = 0;
  std::vector<std::uint32_t> argb;
  bool operator==(const CursorImage&) const = default;
};
std::optional<CursorImage> pointer_cursor();
std::optional<CursorImage> crosshair_cursor();

// Keys that type no text, pressed and released into the window's focus.
enum class Key { select_all, backspace, escape };  // Ctrl+A, Backspace, Escape
void keyboard_press(WindowId w, Key key);

}  // namespace tl::test
