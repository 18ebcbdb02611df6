/*
 * Makes a stereo sine tone as WAV bytes, plays a WAV file through an external program on a thread,
 * and measures how loud a WAV file is. tone_wav and read_wav share one 44-byte header layout, and
 * loudest_rms works on what read_wav returns, giving 0 unless ok was set.
 */
#include "sound.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "platform/audio.h"
#include "support/run.h"
#include "support/temp_dir.h"

namespace tl::test {

namespace {
constexpr const char* kPlayer = "/usr/bin/paplay";

// Appends the low bytes of v, least significant first, as RIFF stores numbers: 48000 in 4 bytes is
// 80 BB 00 00.
void put(std::string& s, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
std::uint32_t get(const std::string& s, std::size_t at, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}
}  // namespace

bool have_sound() { return default_audio_endpoint(AudioCaptureSource::OutputLoopback) != nullptr; }

std::string tone_wav(double seconds, double hz, double amplitude, std::uint32_t rate) {
  auto frames = static_cast<std::uint32_t>(seconds * rate);
  std::string w = "RIFF";
  // The RIFF size leaves out the first 8 bytes: 36 bytes of header remain, plus 4 per stereo
  // frame, so one second at 48000 gives 192036.
  put(w, 36 + frames * 4, 4);
  w += "WAVEfmt ";
  put(w, 16, 4), put(w, 1, 2), put(w, 2, 2), put(w, rate, 4), put(w, rate * 4, 4), put(w, 4, 2), put(w, 16, 2);
  w += "data";
  put(w, frames * 4, 4);
  for (std::uint32_t i = 0; i < frames; ++i) {
    auto v = static_cast<std::int16_t>(amplitude * 32767 * std::sin(2 * std::numbers::pi * hz * i / rate));
    put(w, static_cast<std::uint16_t>(v), 2);
    put(w, static_cast<std::uint16_t>(v), 2);
  }
  return w;
}

TonePlayer::TonePlayer(const std::filesystem::path& wav)
    : thread_([wav] { run_program(kPlayer, {wav.string()}); }) {}
// Blocks until the player ends. Destroying a thread that is still joinable would terminate the
// process.
TonePlayer::~TonePlayer() { thread_.join(); }
bool TonePlayer::available() { return std::filesystem::exists(kPlayer); }

WavFile read_wav(const std::filesystem::path& p) {
  WavFile w;
  std::string s = read_all(p);
  // The fields below sit at fixed offsets, so a file under 44 bytes or with other tags returns
  // with ok false.
  if (s.size() < 44 || s.compare(0, 4, "RIFF") != 0 || s.compare(8, 8, "WAVEfmt ") != 0) return w;
  w.riff_size = get(s, 4, 4);
  w.channels = static_cast<std::uint16_t>(get(s, 22, 2));
  w.rate = get(s, 24, 4);
  w.bits = static_cast<std::uint16_t>(get(s, 34, 2));
  w.data_size = get(s, 40, 4);
  w.samples.resize((s.size() - 44) / 2);
  std::memcpy(w.samples.data(), s.data() + 44, w.samples.size() * 2);
  w.ok = true;
  return w;
}

double loudest_rms(const WavFile& w) {
  if (!w.ok || w.channels == 0) return 0;
  // Interleaved samples in 100 ms: 48000 / 10 * 2 = 9600. Windows advance by half, and a recording
  // shorter than one window gives 0.
  std::size_t window = w.rate / 10 * w.channels;
  double best = 0;
  for (std::size_t at = 0; at + window <= w.samples.size(); at += window / 2) {
    double sum = 0;
    for (std::size_t i = at; i < at + window; ++i) sum += double(w.samples[i]) * w.samples[i];
    best = std::max(best, std::sqrt(sum / window));
  }
  return best;
}

std::vector<std::filesystem::path> files_like(const std::filesystem::path& folder, std::string_view prefix,
                                              std::string_view suffix) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  // With the error_code overloads a folder that cannot be opened gives an empty list instead of an
  // exception.
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.starts_with(prefix) && name.ends_with(suffix)) out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace tl::test
