#pragma once
// What a launcher started with TAMBERLUNE_SETTLED_DIR reports (see
// app/frame/settled.h): the record of its frames and the image of its last settled
// frame, for tests that wait for the window to show a state instead of
// waiting for the clock. Files only: it works under Wine as on Linux.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/png.h"

namespace tl::test {

struct SettledRecord {
  bool settled = false;
  std::string waiting;  // what the frame waited for, when it was not settled
  std::uint64_t presses = 0, releases = 0, wheel = 0, keys = 0;
  std::uint64_t moves = 0;  // frames that found the pointer somewhere new (not input)
  // What the window shows in words: the toast, and a dialog's title and text
  // (empty while none shows).
  std::string toast, dialog, dialog_text;
  // Input events the frames have taken: pointer presses and releases, wheel
  // notches, typed characters.
  std::uint64_t input() const { return presses + releases + wheel + keys; }
};

// The milliseconds of a TAMBERLUNE_TIMING line ("first frame", "start-up done",
// "settled") in what the launcher printed; nullopt when it has no such line.
std::optional<double> timing_ms(const std::string& err, std::string_view what);

// The toast lives 2.95 s from the first frame and a frame is settled only
// from its fade-in's end (0.15 s) until 0.5 s before its fade-out (2.8 s):
// a settled frame taken later than this after the first one cannot show it.
inline constexpr double kToastAtRestUntilMs = 2300;

class SettledFrames {
public:
  explicit SettledFrames(std::filesystem::path dir) : dir_(std::move(dir)) {}

  // The environment pair that asks the launcher for its settled frames.
  std::pair<std::string, std::string> env() const { return {"TAMBERLUNE_SETTLED_DIR", dir_.string()}; }

  std::optional<SettledRecord> record() const;
  // The last settled frame's image (1060 x 700), when there is one.
  std::optional<RgbaImage> image() const;

  // Waits until the window reports a settled frame that has taken at least
  // `input` input events in all (see SettledRecord::input).
  bool wait_settled(std::uint64_t input = 0, std::chrono::milliseconds limit = std::chrono::seconds(60));
  // Waits until the frames have taken at least `input` input events, settled
  // or not (a play under way keeps the window from settling).
  bool wait_taken(std::uint64_t input, std::chrono::milliseconds limit = std::chrono::seconds(60));
  // Waits until the frames have found the pointer in `moves` new places in
  // all, settled or not (see SettledRecord::moves).
  bool wait_moved(std::uint64_t moves, std::chrono::milliseconds limit = std::chrono::seconds(60));
  // Waits until a settled frame's image passes check; last() is the image
  // checked last.
  bool until(const std::function<bool(const RgbaImage&)>& check,
             std::chrono::milliseconds limit = std::chrono::seconds(60));
  const std::optional<RgbaImage>& last() const { return last_; }
  // Waits until the record passes check (settled or not).
  bool until_record(const std::function<bool(const SettledRecord&)>& check,
                    std::chrono::milliseconds limit = std::chrono::seconds(60));

  // "the window's last record: settled 0 waiting start-up", for messages.
  std::string describe() const;

private:
  std::filesystem::path dir_;
  std::optional<RgbaImage> last_;
};

}  // namespace tl::test
