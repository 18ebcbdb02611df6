#include "run_modes.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "clipaudio/capture.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/settings.h"

namespace tl {

RunMode choose_run_mode(const std::vector<std::string>& args) {
  if (args.size() == 3 && args[1] == "--dry-sleep") return RunMode::DrySleep;
  if (args.size() == 4 && args[1] == "--clip-audio-test") return RunMode::ClipAudioTest;
  return RunMode::Window;
}

std::uint64_t dry_sleep_seconds(std::string_view text) { return parse_plain_unsigned(text).value_or(6); }

double clip_audio_test_seconds(std::string_view text) {
  auto v = parse_float(text);
  // A duration that cannot be slept (negative, infinite, NaN, about a century
  // or more) takes the default as well.
  if (!v || !std::isfinite(*v) || *v < 0 || *v > 3.0e9) return 5.0;
  return *v;
}

int run_dry_sleep(std::string_view seconds_text) {
  std::uint64_t secs = dry_sleep_seconds(seconds_text);
  // Very large values sleep "forever"; chrono would overflow past this.
  constexpr std::uint64_t kMax = 1ull << 40;
  std::this_thread::sleep_for(std::chrono::seconds(secs > kMax ? kMax : secs));
  return 0;
}

int run_clip_audio_test(std::string_view folder, std::string_view seconds_text) {
  // A folder that is not text names nowhere to record; the mode still runs its time.
  auto dir = text_path(folder);
  ClipAudioCapture capture = dir ? start_clip_audio_capture(std::move(*dir)) : ClipAudioCapture();
  double secs = clip_audio_test_seconds(seconds_text);
  std::this_thread::sleep_for(std::chrono::nanoseconds(static_cast<std::int64_t>(secs * 1e9)));
  stop_clip_audio_capture(std::move(capture));
  return 0;
}

}  // namespace tl
