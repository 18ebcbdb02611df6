/*
 * Finds a process's main window among the desktop's top-level windows and drives it with
 * system-wide input. Pointer functions turn window points into screen pixels, move the real cursor
 * and then send button or wheel events, which land wherever the cursor is. Keyboard functions
 * bring the window to the front first, because the input goes to the focus and not to a handle.
 * The desktop is shared, so tests doing this at the same time would disturb each other. Image and
 * cursor captures return nullopt.
 */
#include "support/window_probe.h"

#include <windows.h>

#include <chrono>
#include <string_view>
#include <thread>
#include <vector>

namespace tl::test {

namespace {

struct Search {
  DWORD pid;
  HWND found;
};

BOOL CALLBACK match(HWND w, LPARAM arg) {
  auto* s = reinterpret_cast<Search*>(arg);
  DWORD owner = 0;
  GetWindowThreadProcessId(w, &owner);
  // GLFW's hidden helper window belongs to the process too; the launcher's
  // own window is the one with its title.
  wchar_t title[64] = {};
  GetWindowTextW(w, title, 64);
  // A window owned by another, such as a dialog, is passed over. Returning FALSE ends the
  // enumeration, so the first match wins.
  if (owner == s->pid && !GetWindow(w, GW_OWNER) && std::wstring_view(title) == L"Tamberlune") {
    s->found = w;
    return FALSE;
  }
  return TRUE;
}

HWND hwnd(WindowId w) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(w)); }

// Window points to screen pixels through the client area's origin.
POINT screen_point(WindowId w, int x, int y) {
  POINT p{x, y};
  ClientToScreen(hwnd(w), &p);
  return p;
}

// The pause after each event spaces out a press and its release, or the steps of a wheel turn.
void send_mouse(DWORD flags, DWORD data = 0) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = flags;
  in.mi.mouseData = data;
  SendInput(1, &in, sizeof in);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

}  // namespace

// unique_ptr needs a complete type to destroy its object, so an empty one is defined. The
// display's name stays empty, which makes available() false.
struct PrivateDisplay::Server {};
PrivateDisplay::PrivateDisplay() = default;
PrivateDisplay::~PrivateDisplay() = default;

WindowId find_process_window(std::uint32_t pid) {
  // found stays null when no window matches, and becomes the id 0.
  Search s{pid, nullptr};
  EnumWindows(match, reinterpret_cast<LPARAM>(&s));
  return static_cast<WindowId>(reinterpret_cast<std::uintptr_t>(s.found));
}

bool window_visible(WindowId w) { return IsWindowVisible(hwnd(w)) != 0; }

std::optional<RgbaImage> capture_window(WindowId) { return std::nullopt; }

// Posted, not sent: the call returns without waiting for the window to handle the request.
void request_window_close(WindowId w) { PostMessageW(hwnd(w), WM_CLOSE, 0, 0); }

void pointer_move(WindowId w, int x, int y) {
  POINT p = screen_point(w, x, y);
  SetCursorPos(p.x, p.y);
  // A relative move of zero distance, adding a mouse input event to the new cursor position.
  send_mouse(MOUSEEVENTF_MOVE);
}

void pointer_click(WindowId w, int x, int y) {
  pointer_move(w, x, y);
  send_mouse(MOUSEEVENTF_LEFTDOWN);
  send_mouse(MOUSEEVENTF_LEFTUP);
}

void pointer_wheel(WindowId w, int x, int y, int notches) {
  pointer_move(w, x, y);
  // One event per notch: -2 sends two events of -WHEEL_DELTA, cast to DWORD because the field is
  // unsigned.
  for (int i = 0; i < (notches < 0 ? -notches : notches); ++i)
    send_mouse(MOUSEEVENTF_WHEEL, DWORD(notches < 0 ? -WHEEL_DELTA : WHEEL_DELTA));
}

// The window is not used here; pointer_move() decides beforehand where the button goes down.
void pointer_down(WindowId) { send_mouse(MOUSEEVENTF_LEFTDOWN); }

void pointer_up(WindowId) { send_mouse(MOUSEEVENTF_LEFTUP); }

void keyboard_type(WindowId w, const std::string& text) {
  SetForegroundWindow(hwnd(w));
  // The first call only measures, the second converts. Empty text gives 0, and nothing is typed.
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring wide(std::size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), n);
  for (wchar_t c : wide) {
    INPUT in[2] = {};
    for (INPUT& i : in) {
      i.type = INPUT_KEYBOARD;
      // The UTF-16 unit travels in the scan code field, so no keyboard layout is involved. A
      // character beyond 16 bits goes out as two units, each pressed and released.
      i.ki.wScan = c;
      i.ki.dwFlags = KEYEVENTF_UNICODE;
    }
    in[1].ki.dwFlags |= KEYEVENTF_KEYUP;
    SendInput(2, in, sizeof(INPUT));
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

std::optional<CursorImage> pointer_cursor() { return std::nullopt; }
std::optional<CursorImage> crosshair_cursor() { return std::nullopt; }

void keyboard_press(WindowId w, Key key) {
  SetForegroundWindow(hwnd(w));
  const bool ctrl = key == Key::select_all;
  const WORD vk = key == Key::select_all ? WORD('A') : key == Key::backspace ? WORD(VK_BACK) : WORD(VK_ESCAPE);
  std::vector<INPUT> in;
  auto add = [&](WORD k, bool up) {
    INPUT i = {};
    i.type = INPUT_KEYBOARD;
    i.ki.wVk = k;
    i.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    in.push_back(i);
  };
  // Control goes down first and up last, around the letter. One SendInput call for the whole list
  // keeps other input from slipping in between.
  if (ctrl) add(VK_CONTROL, false);
  add(vk, false);
  add(vk, true);
  if (ctrl) add(VK_CONTROL, true);
  SendInput(UINT(in.size()), in.data(), sizeof(INPUT));
}

}  // namespace tl::test
