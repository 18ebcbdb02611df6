#pragma once
// Clip-audio recordings: a chain of 48 kHz 16-bit WAV segments per stream
// ("pc-MS.wav", "mic-MS.wav", MS = wall-clock ms of the first frame), each
// with a ".sync" text file of "frames ms" lines, so the engine can cut a
// clip's sound out by wall-clock time. Everything here runs on the capture
// thread; nothing reports an error (failures drop audio, never the thread).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tl {

inline constexpr std::uint32_t kClipAudioRate = 48000;
inline constexpr std::uint64_t kSegmentMaxFrames = 2'880'000;  // 60 s
inline constexpr std::uint64_t kSyncEveryFrames = 48'000;
inline constexpr double kPruneAgeMs = 900'000;                 // 15 minutes

// Milliseconds since 1970 of the system clock (0 before 1970). Any thread.
double wall_clock_ms();

// The 44-byte header; data_size 0xFFFFFFFF marks a segment still being written.
std::string wav_header(unsigned channels, std::uint32_t data_size);

struct WavSegment;

struct WavSegmentWriter {
  WavSegmentWriter(std::filesystem::path folder, bool is_mic);
  ~WavSegmentWriter();  // closes an open segment with its real sizes
  WavSegmentWriter(const WavSegmentWriter&) = delete;
  WavSegmentWriter& operator=(const WavSegmentWriter&) = delete;

  unsigned channels() const { return is_mic ? 1 : 2; }
  bool has_segment() const { return segment != nullptr; }
  double segment_end_ms() const;        // wall time just after the last frame; needs a segment
  std::uint64_t segment_frames() const; // 0 without a segment

  std::filesystem::path folder;  // <storage>/clip-audio
  bool is_mic;
  std::unique_ptr<WavSegment> segment;
};

// A received chunk: fills a gap of more than 300 ms with silence, then appends.
void write_audio_at(WavSegmentWriter& w, std::span<const std::int16_t> samples, double wall_ms);
// Appends a chunk (interleaved, a multiple of the channel count), opening,
// rotating and syncing segments as needed.
void append_wav_samples(WavSegmentWriter& w, std::span<const std::int16_t> samples, double wall_ms);
// Appends frames of silence (at most 60 s) whose first frame is at start_ms.
void write_silence(WavSegmentWriter& w, std::uint64_t frames, double start_ms);
// Finishes the open segment, if any, with its real header sizes.
void close_wav_segment(WavSegmentWriter& w);

// Walks one clip's "wall" array: the second element of each [_, number] pair.
struct WallTimeCursor {
  explicit WallTimeCursor(const nlohmann::json& wall) : wall(&wall) {}
  const nlohmann::json* wall;
  std::size_t index = 0;
};
std::optional<double> next_wall_time(WallTimeCursor& cursor);

// Deletes recordings in <storage>/clip-audio last written 15 minutes or more
// ago whose time range meets no clip of <storage>/clips.json (+-5 s).
void prune_clip_audio(const std::filesystem::path& storage);
// The same, with the wall-clock time given (tests).
void prune_clip_audio_at(const std::filesystem::path& storage, double now_ms);
// The wall-time spans (ms, widened by 5 s each way) of the clips a clips.json
// text queues; none when it is not such a document.
std::vector<std::pair<double, double>> queued_clip_spans(std::string_view clips_json);

}  // namespace tl
