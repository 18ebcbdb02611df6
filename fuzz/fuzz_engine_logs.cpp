// The engine's boot log (logs/boot.txt) as the boot watch reads it while the
// engine starts, and its console log (logs/console.txt), read through the
// same text rule: any bytes give markers, an excerpt and a verdict.
#include <chrono>
#include <cstdint>
#include <string>

#include "launch/boot_watch.h"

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
  return 0;
}
