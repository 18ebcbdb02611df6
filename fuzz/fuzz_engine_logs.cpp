// The engine's logs: the boot log (logs/boot.txt) as the boot watch reads it
// while the engine starts (markers, an excerpt and a verdict), and the
// console and engine logs as the problem report cuts them (the last lines,
// without the timing lines and with only the chosen "gpu at frame" lines).
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "launch/boot_watch.h"
#include "report/report_files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = tl::boot_log_text(std::string(reinterpret_cast<const char*>(data), size));
  (void)tl::first_frame_in(text);
  (void)tl::reached_menu_in(text);
  (void)tl::renderer_failed_in(text);
  (void)tl::crash_excerpt_in(text);
  (void)tl::steam_extension_failure_in(text);
  (void)tl::time_limit_failure(text);
  for (bool in_game : {false, true})
    for (auto elapsed : {std::chrono::seconds(1), std::chrono::seconds(200)}) {
      tl::BootWatch watch;
      watch.in_game = in_game;
      (void)tl::boot_watch_step(watch, text, elapsed, size % 2 == 0);
    }
  const std::string tail = tl::keep_last_lines(text, 200);
  const auto lines = tl::filter_engine_log_lines(tail, {0, 2});
  if (lines.size() > tl::split_lines(tail).size()) std::abort();
  (void)tl::join_lines(lines);
  return 0;
}
