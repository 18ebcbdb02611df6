#pragma once
// The status strip along the top of the page area: the server pill and the
// figures in its upper band (y 0 to 46), one note in its lower band (y 47 to
// 86), with a progress bar and the build's cancel button when they apply.
// The note is decided by status_note, a pure function of the frame's copy of
// WorkState and the App's flags; the draw step lays it out.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/frame/snapshot.h"
#include "gfx/color.h"
#include "gfx/theme.h"

namespace tl {

struct App;
class Gui;

struct StatusNote {
  std::string title;
  std::string detail;  // may be empty
  bool warn = false;   // gold styling
  std::optional<float> progress;  // none: no bar; 0..1 the fraction; below 0 indeterminate
  bool operator==(const StatusNote&) const = default;
};

StatusNote make_status_note(std::string_view title, std::string_view detail, bool warn);

// The App's flags the note reads.
struct NoteFlags {
  bool engine_client = false;
  bool official = false;
  bool snap = false;
  bool perf = false;
};

// The first rule that applies: the update download, a launcher update ready
// or restarting, the engine build (running, paused, failed), the search for
// the game, then what the game file says.
StatusNote status_note(const WorkSnapshot& snapshot, const NoteFlags& flags);

// Bytes as MiB with one decimal and a decimal comma: 47185920 → "45,0".
std::string mib_text(std::uint64_t bytes);
// min(done × 100 / total, 100), integer division; total above 0.
std::uint64_t download_percent(std::uint64_t done, std::uint64_t total);
// What is left of a build: "~{} s" under 90 s (at least 5), else "~{} min" rounded up.
std::string eta_text(std::uint64_t seconds);
// A build's percent rounded down, negatives (and NaN) as 0.
std::uint32_t whole_percent(float percent);

// The server pill: its text and colour.
struct ServerPill {
  std::string_view text;
  Color color;
};
ServerPill server_pill(const ServerStatus& status, const Theme& theme);

// One pair of the upper band's figures.
struct Figure {
  std::string first, second;
  bool value_first = true;  // the first text bright and heavy, else the second
  bool operator==(const Figure&) const = default;
};
struct FigureInput {
  const ServerStatus* server = nullptr;
  std::optional<std::string> my_hours;  // my hours as text, when the hours state has them and a service
  const GameFileState* game_file = nullptr;
};
std::vector<Figure> status_figures(const FigureInput& in);

// Draws the strip (x 200 to 1060, y 0 to 86) from the App's snapshot;
// returns true when the build's CANCELAR was clicked. Window thread.
bool draw_status_strip(App& app, Gui& gui, const Theme& theme, double now);

}  // namespace tl
