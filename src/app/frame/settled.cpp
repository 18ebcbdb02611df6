#include "app/frame/settled.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <variant>

#include "app/app.h"
#include "app/test_hooks.h"
#include "core/files.h"
#include "core/numbers.h"
#include "core/pending.h"
#include "core/png.h"
#include "platform/env.h"
#include "records/game_records.h"

namespace tl {

namespace {

// A repaint asked for sooner than this means something is still moving
// (fades, smooth scrolls, a debounced query, a send being polled); the
// toast's wait for its fade-out and the window's slow timers are longer.
constexpr double kMovingRepaint = 0.5;
// How long a settled screenshot waits for its frame before it is taken anyway.
constexpr double kSettleLimit = 60;
constexpr double kPoll = 0.020;

struct SettleState {
  std::optional<double> first_frame;
  double soonest = INFINITY;
  bool frame_input = false;  // this frame took input
  std::uint32_t settled_run = 0;  // settled frames in a row
  std::uint64_t presses = 0, releases = 0, wheel = 0, keys = 0;
  std::uint64_t moves = 0;  // frames that found the pointer somewhere new
  ImVec2 pointer{-1, -1};
  bool image_wanted = false;
  std::string record;          // for frame.txt, this frame's
  std::string record_written;  // the last one written
  std::vector<std::uint8_t> image_written;
  int exit_code = 0;
};

SettleState g;

// A shown text on one record line: its line breaks as blanks.
std::string one_line(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c == '\n' || c == '\r') c = ' ';
  return out;
}

std::optional<std::filesystem::path> settled_dir() { return env_path("TAMBERLUNE_SETTLED_DIR"); }

bool write_record() {
  if (g.record == g.record_written) return true;
  auto dir = settled_dir();
  if (!dir) return true;
  std::error_code ec;
  std::filesystem::create_directories(*dir, ec);
  if (!write_file_atomic(*dir / "frame.txt", g.record)) return false;
  g.record_written = g.record;
  return true;
}

// Counts the input this frame took; true when there was any.
bool count_input() {
  const ImGuiIO& io = ImGui::GetIO();
  bool any = false;
  // A move alone does not unsettle the frame (what it hovers animates if
  // anything changes); it is counted so that a script can pace a drag.
  if (ImGui::IsMousePosValid(&io.MousePos) && (io.MousePos.x != g.pointer.x || io.MousePos.y != g.pointer.y)) {
    g.pointer = io.MousePos;
    ++g.moves;
  }
  for (int b = 0; b < IM_ARRAYSIZE(io.MouseDown); ++b) {
    if (io.MouseClicked[b]) ++g.presses, any = true;
    if (io.MouseReleased[b]) ++g.releases, any = true;
  }
  if (io.MouseWheel != 0 || io.MouseWheelH != 0) {
    g.wheel += std::uint64_t(std::max(1.0f, std::round(std::abs(io.MouseWheel) + std::abs(io.MouseWheelH))));
    any = true;
  }
  if (io.InputQueueCharacters.Size > 0) {
    g.keys += std::uint64_t(io.InputQueueCharacters.Size);
    any = true;
  }
  return any;
}

}  // namespace

std::string settle_blockers(const SettleInput& in) {
  std::string out;
  auto add = [&](std::string_view what) {
    if (!out.empty()) out += ", ";
    out += what;
  };
  if (!in.startup_done) add("start-up");
  if (in.splash) add("splash");
  if (in.input) add("input");
  if (in.soonest_repaint < kMovingRepaint) add("animation");
  if (in.loads > 0) add(fmt::format("{} load(s)", in.loads));
  return out;
}

double hook_time(double now) {
  if (!g.first_frame) g.first_frame = now;
  return now - *g.first_frame;
}

// Counted before the pages draw: a text field takes the typed characters
// off Dear ImGui's queue as it reads them.
void begin_settle_frame() {
  g.soonest = INFINITY;
  g.frame_input = count_input();
}

void note_repaint_request(double seconds) { g.soonest = std::min(g.soonest, seconds); }

void end_settle_frame(App& app, Gui& gui, double now) {
  const bool input = g.frame_input;
  std::string blockers = settle_blockers(
      {app.snapshot.startup_done, !app.splash.no_splash, input, g.soonest, pending_loads()});
  // Hooks and start switches that are still to act.
  auto also = [&](std::string_view what) { blockers += blockers.empty() ? std::string(what) : ", " + std::string(what); };
  if (env_is_set("TAMBERLUNE_SCROLL") && !app.hooks.scroll_hook_done) also("scroll hook");
  if (app.play.autoplay) also("automatic play");
  // The play's stage is named, so that a script sees when the game was found.
  if (const auto& launch = app.snapshot.launch; launch && launch_in_progress(*launch)) {
    const bool running = std::holds_alternative<LaunchProgress::GameRunning>(launch->stage);
    also(std::holds_alternative<LaunchProgress::Working>(launch->stage) ? "play (starting)"
         : running                                                          ? "play (game running)"
                                                                            : "play (waiting for the game)");
  }
  g.settled_run = blockers.empty() ? g.settled_run + 1 : 0;
  const bool settled = g.settled_run >= 2;

  // The settled screenshot.
  const auto shot = env_get("TAMBERLUNE_SHOT");
  if (shot && env_is_set("TAMBERLUNE_SHOT_SETTLED") && !app.hooks.screenshot_taken) {
    const auto at_text = env_get("TAMBERLUNE_SHOT_AT");
    const double at = (at_text ? parse_float(*at_text) : std::nullopt).value_or(0);
    const double t = hook_time(now);
    if (t >= at && settled) {
      app.hooks.screenshot_taken = true;
      gui.screenshot(*shot);
      // When, for tests whose check has a time of its own (a toast's life).
      if (env_is_set("TAMBERLUNE_TIMING")) {
        const auto ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - app.started_at).count();
        std::fputs(settled_line(ms).c_str(), stderr);
        std::fflush(stderr);
      }
    } else if (t >= at + kSettleLimit) {
      std::fprintf(stderr, "screenshot: the window did not settle within %.0f s; still waiting for: %s\n",
                   kSettleLimit, blockers.empty() ? "a second settled frame" : blockers.c_str());
      std::fflush(stderr);
      g.exit_code = 3;
      app.hooks.screenshot_taken = true;
      gui.screenshot(*shot);
    } else {
      gui.request_repaint_after(kPoll);
    }
  }

  // The settled frames for a script that watches the window.
  g.image_wanted = false;
  if (settled_dir()) {
    g.record = fmt::format("settled {}{}\npresses {}\nreleases {}\nwheel {}\nkeys {}\nmoves {}\n", settled ? 1 : 0,
                           settled ? "" : " waiting " + (blockers.empty() ? "a second settled frame" : blockers),
                           g.presses, g.releases, g.wheel, g.keys, g.moves);
    if (app.toast) g.record += "toast " + one_line(app.toast->text) + "\n";
    if (const auto& m = app.snapshot.modal_message)
      g.record += "dialog " + one_line(m->title) + "\ndialog-text " + one_line(m->text) + "\n";
    if (settled) {
      g.image_wanted = true;  // the record follows the image
    } else {
      write_record();
      gui.request_repaint_after(kPoll);  // loads end without a repaint of their own
    }
  }
}

bool settled_image_wanted() { return g.image_wanted; }

bool write_settled_image(int width, int height, const std::vector<std::uint8_t>& bottom_up) {
  g.image_wanted = false;
  auto dir = settled_dir();
  if (!dir) return true;
  if (bottom_up != g.image_written) {
    // OpenGL reads rows bottom to top; the PNG wants them top to bottom.
    std::vector<std::uint8_t> pixels(bottom_up.size());
    const std::size_t stride = std::size_t(width) * 4;
    for (int y = 0; y < height; ++y)
      std::copy_n(&bottom_up[std::size_t(height - 1 - y) * stride], stride, &pixels[std::size_t(y) * stride]);
    auto png = encode_png_rgba(std::uint32_t(width), std::uint32_t(height), pixels);
    std::error_code ec;
    std::filesystem::create_directories(*dir, ec);
    if (!png || !write_file_atomic(*dir / "frame.png",
                                   {reinterpret_cast<const char*>(png->data()), png->size()}))
      return false;
    g.image_written = bottom_up;
  }
  return write_record();
}

int screenshot_exit_code() { return g.exit_code; }

}  // namespace tl
