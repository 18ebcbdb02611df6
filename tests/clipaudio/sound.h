#pragma once
// Sound fixtures for the capture tests: the private PulseAudio that
// scripts/test starts (its null sink is the default output, its sine source
// the microphone), a tone played into it, and WAV level measurement.
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace tl::test {

// A sound system with a default output is reachable.
bool have_sound();

// A 16-bit stereo WAV file of a sine tone.
std::string tone_wav(double seconds, double hz = 1000, double amplitude = 0.5, std::uint32_t rate = 48000);

// Plays a WAV file on the default output from a thread (paplay); join to wait.
class TonePlayer {
public:
  explicit TonePlayer(const std::filesystem::path& wav);
  ~TonePlayer();
  static bool available();  // the player program exists

private:
  std::thread thread_;
};

struct WavFile {
  bool ok = false;
  std::uint32_t riff_size = 0, data_size = 0, rate = 0;
  std::uint16_t channels = 0, bits = 0;
  std::vector<std::int16_t> samples;
};
WavFile read_wav(const std::filesystem::path& p);

// The RMS of the loudest 100 ms window (all channels together).
double loudest_rms(const WavFile& w);

// Files in folder whose names start with prefix and end with suffix.
std::vector<std::filesystem::path> files_like(const std::filesystem::path& folder, std::string_view prefix,
                                              std::string_view suffix);

}  // namespace tl::test
