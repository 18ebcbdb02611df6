#include "support/window_probe.h"

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/env.h"
#include "platform/process.h"
#include "support/env_guard.h"

// After the launcher's headers: Xlib defines Status, None and Bool as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xfixes.h>

namespace tl::test {

namespace {

// Other tests' windows come and go on a shared display: a request about one
// that has just gone fails, and the call simply finds nothing, instead of
// Xlib's default handler ending the test.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

// One connection per display the test has used, opened on first use and
// kept for the process's life: the map is never destroyed, so the leak
// checker at exit still reaches the connections.
Display* display() {
  static const auto handler = XSetErrorHandler(ignore_x_error);
  (void)handler;
  static auto* open = new std::map<std::string, Display*>;
  std::string name = env_get("DISPLAY").value_or("");
  auto it = open->find(name);
  if (it == open->end()) it = open->emplace(name, XOpenDisplay(name.c_str())).first;
  return it->second;
}

std::optional<unsigned long> window_pid(Display* d, Window w) {
  Atom pid_atom = XInternAtom(d, "_NET_WM_PID", True);
  if (pid_atom == None) return std::nullopt;
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(d, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) !=
          Success ||
      !data)
    return std::nullopt;
  std::optional<unsigned long> pid;
  if (count == 1 && format == 32) pid = *reinterpret_cast<unsigned long*>(data);
  XFree(data);
  return pid;
}

void xdotool(std::vector<std::string> args) {
  ProcessSpec req;
  req.program = "xdotool";
  req.args = std::move(args);
  req.in = StreamTarget::null();
  (void)run_and_capture(std::move(req));
}

std::string id(WindowId w) { return std::to_string(w); }

}  // namespace

struct PrivateDisplay::Server {
  Process xvfb;
  EnvGuard env;
};

PrivateDisplay::PrivateDisplay() {
  // Xvfb picks a free display itself and names it on its standard output,
  // so tests starting side by side never share one.
  ProcessSpec req;
  req.program = "Xvfb";
  req.args = {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"};
  req.in = req.err = StreamTarget::null();
  req.out = StreamTarget::pipe();
  req.kill_on_close = true;
  auto started = start_process(req);
  if (!started) return;
  std::string number;
  char c = 0;
  while (true) {
    auto n = started->stdout_pipe().read(&c, 1);
    if (!n || *n == 0 || c == '\n') break;
    number += c;
  }
  if (number.empty()) {
    started->kill();
    (void)started->wait();
    return;
  }
  server_ = std::make_unique<Server>();
  server_->xvfb = std::move(*started);
  name_ = ":" + number;
  server_->env.set("DISPLAY", name_);
}

PrivateDisplay::~PrivateDisplay() {
  if (!server_) return;
  server_->xvfb.kill();
  (void)server_->xvfb.wait();
}

WindowId find_process_window(std::uint32_t pid) {
  Display* d = display();
  if (!d) return 0;
  Window root, parent, *children = nullptr;
  unsigned int n = 0;
  if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) return 0;
  WindowId found = 0;
  for (unsigned int i = 0; i < n && !found; ++i) {
    if (window_pid(d, children[i]) == pid) found = children[i];
  }
  if (children) XFree(children);
  return found;
}

bool window_visible(WindowId w) {
  XWindowAttributes a;
  return display() && XGetWindowAttributes(display(), Window(w), &a) && a.map_state == IsViewable;
}

std::optional<RgbaImage> capture_window(WindowId w) {
  Display* d = display();
  XWindowAttributes a;
  if (!d || !XGetWindowAttributes(d, Window(w), &a) || a.map_state != IsViewable) return std::nullopt;
  XImage* img = XGetImage(d, Window(w), 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
  if (!img) return std::nullopt;
  RgbaImage out{std::uint32_t(a.width), std::uint32_t(a.height), {}};
  out.pixels.reserve(std::size_t(a.width) * std::size_t(a.height) * 4);
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      unsigned long px = XGetPixel(img, x, y);
      out.pixels.insert(out.pixels.end(), {std::uint8_t((px & img->red_mask) >> 16),
                                           std::uint8_t((px & img->green_mask) >> 8),
                                           std::uint8_t(px & img->blue_mask), 255});
    }
  }
  XDestroyImage(img);
  return out;
}

void request_window_close(WindowId w) {
  Display* d = display();
  if (!d) return;
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = Window(w);
  e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = long(XInternAtom(d, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, Window(w), False, NoEventMask, &e);
  XFlush(d);
}

void pointer_move(WindowId w, int x, int y) {
  xdotool({"mousemove", "--window", id(w), std::to_string(x), std::to_string(y)});
}

void pointer_click(WindowId w, int x, int y) {
  // A hand rests on the spot before it presses: the window draws the hover
  // first, as it would for a player, instead of meeting move and press in one
  // frame on a slow machine.
  xdotool({"mousemove", "--window", id(w), std::to_string(x), std::to_string(y), "sleep", "0.15", "click", "1"});
}

void pointer_wheel(WindowId w, int x, int y, int notches) {
  // X buttons 4 and 5 are the wheel's up and down.
  xdotool({"mousemove", "--window", id(w), std::to_string(x), std::to_string(y), "click", "--repeat",
           std::to_string(notches < 0 ? -notches : notches), "--delay", "30", notches < 0 ? "5" : "4"});
}

void pointer_down(WindowId w) { xdotool({"mousedown", "--window", id(w), "1"}); }

void pointer_up(WindowId w) { xdotool({"mouseup", "--window", id(w), "1"}); }

void keyboard_type(WindowId w, const std::string& text) {
  // Keys go where the pointer rests on a server without a window manager:
  // the window is raised and focused first.
  xdotool({"windowfocus", "--sync", id(w)});
  xdotool({"type", "--delay", "25", "--", text});
}

std::optional<CursorImage> pointer_cursor() {
  Display* d = display();
  if (!d) return std::nullopt;
  int event_base = 0, error_base = 0;
  if (!XFixesQueryExtension(d, &event_base, &error_base)) return std::nullopt;
  XFixesCursorImage* image = XFixesGetCursorImage(d);
  if (!image) return std::nullopt;
  CursorImage out{image->width, image->height, image->xhot, image->yhot, {}};
  for (std::size_t i = 0; i < std::size_t(image->width) * image->height; ++i)
    out.argb.push_back(std::uint32_t(image->pixels[i]));  // unsigned long holds 32 bits of ARGB
  XFree(image);
  return out;
}

std::optional<CursorImage> crosshair_cursor() {
  Display* d = display();
  if (!d) return std::nullopt;
  const int screen = DefaultScreen(d);
  const int x = DisplayWidth(d, screen) - 40, y = DisplayHeight(d, screen) - 40;
  XSetWindowAttributes a{};
  a.override_redirect = True;
  a.cursor = XCreateFontCursor(d, XC_crosshair);
  const Window probe = XCreateWindow(d, RootWindow(d, screen), x, y, 40, 40, 0, CopyFromParent, InputOutput,
                                     CopyFromParent, CWOverrideRedirect | CWCursor, &a);
  XMapRaised(d, probe);
  XSync(d, False);
  XWarpPointer(d, None, probe, 0, 0, 0, 0, 20, 20);
  XSync(d, False);
  std::optional<CursorImage> out;
  // The server shows the window's cursor once the window is viewable and the pointer in it.
  for (int i = 0; i < 100 && !out; ++i) {
    XWindowAttributes wa{};
    if (XGetWindowAttributes(d, probe, &wa) && wa.map_state == IsViewable) {
      XWarpPointer(d, None, probe, 0, 0, 0, 0, 20, 20);
      XSync(d, False);
      out = pointer_cursor();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  XDestroyWindow(d, probe);
  XFreeCursor(d, a.cursor);
  XSync(d, False);
  return out;
}

void keyboard_press(WindowId w, Key key) {
  xdotool({"windowfocus", "--sync", id(w)});
  xdotool({"key", key == Key::select_all ? "ctrl+a" : key == Key::backspace ? "BackSpace" : "Escape"});
}

}  // namespace tl::test
