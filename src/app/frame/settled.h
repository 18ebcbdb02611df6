#pragma once
// The window's settled state, for scripts that check what it shows. A frame
// is settled when nothing in it moves or waits (the start-up, the splash, an
// animation or fade, input just taken, a load whose result the page is about
// to show) and the frame before it was settled too: its image is then the one
// the window keeps showing until something new happens.
//
// TAMBERLUNE_SHOT_SETTLED (any value, with TAMBERLUNE_SHOT): the screenshot is
// taken at the first settled frame once TAMBERLUNE_SHOT_AT (0 when unset) has
// passed. When none comes within 60 s the image is taken all the same, what
// the window still waited for goes to standard error, and the process ends
// with exit code 3.
//
// TAMBERLUNE_SETTLED_DIR (a folder): the window keeps running and writes,
// in every settled frame whose image differs from the last one written,
// "frame.png" and then "frame.txt"; the text file is rewritten whenever its
// record changes: "settled 1" or "settled 0 waiting <what>", then the
// counts of pointer presses, releases, wheel notches and typed characters the
// frames have taken, so a script knows when its input has been seen; then,
// while they show, "toast <text>" and a dialog's "dialog <title>" and
// "dialog-text <text>" (line breaks as blanks), so a script reads what the
// window says without reading pixels.
//
// Window thread only; the window loop has one window.
#include <cstdint>
#include <string>
#include <vector>

namespace tl {

class Gui;
struct App;

struct SettleInput {
  bool startup_done = false;
  bool splash = false;          // the splash is drawn
  bool input = false;           // the frame took a click, a release, the wheel or a key
  double soonest_repaint = 1e9;  // the soonest repaint the frame asked for, in seconds
  std::uint32_t loads = 0;       // background loads running
};

// What keeps the frame from being settled, as a comma-separated list; empty
// when nothing does.
std::string settle_blockers(const SettleInput& in);

// The test hooks' time: seconds since the first frame (0 in that frame).
double hook_time(double now);

// Frame code (frame.cpp): once the hooks have run, and at the frame's end.
void begin_settle_frame();
void end_settle_frame(App& app, Gui& gui, double now);

// Window loop (window.cpp).
void note_repaint_request(double seconds);  // each request_repaint_after of the frame
bool settled_image_wanted();                // the frame just drawn goes to TAMBERLUNE_SETTLED_DIR
// False when a file could not be written (on Windows a reader may hold it):
// the loop then draws again a little later to try once more.
bool write_settled_image(int width, int height, const std::vector<std::uint8_t>& bottom_up_rgba);
int screenshot_exit_code();                 // 0, or 3 for a screenshot whose settled frame never came

}  // namespace tl
