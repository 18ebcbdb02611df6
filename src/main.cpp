/*
 * Restricts the library search first, then lets the arguments choose the run: two modes return
 * their own exit code, and only the window mode goes on to install the crash hook.
 */
#include <chrono>
#include <string>
#include <vector>

#include "app/frame/window.h"
#include "core/crash.h"
#include "platform/system.h"
#include "run_modes.h"

int main(int argc, char** argv) {
  tl::restrict_library_search();
  std::vector<std::string> args = tl::process_arguments(argc, argv);
  switch (tl::choose_run_mode(args)) {
    case tl::RunMode::DrySleep: return tl::run_dry_sleep(args[2]);
    case tl::RunMode::ClipAudioTest: return tl::run_clip_audio_test(args[2], args[3]);
    case tl::RunMode::Window: break;
  }
  tl::install_crash_hook();
  return tl::run_window(std::chrono::steady_clock::now());
}
