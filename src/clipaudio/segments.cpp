/*
 * Writes each stream as a chain of WAV files with sync files beside them, and deletes old
 * recordings that no queued clip needs. Chunks enter through write_audio_at, which pads large gaps
 * and passes on to append_wav_samples, where segments are opened, rotated and anchored to
 * wall-clock time. A segment's header carries a placeholder size until close_wav_segment rewrites
 * it. Pruning works from file names and modification times alone and shares no state with the
 * writers.
 */
#include "clipaudio/segments.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <system_error>
#include <vector>

#include "core/files.h"
#include "core/json.h"
#include "core/numbers.h"
#include "core/paths.h"

namespace tl {

namespace {

constexpr std::uint64_t kClipsJsonFileMax = 8u * 1024u * 1024u;  // the engine's clips.json

constexpr std::size_t kWavBufferBytes = 65536;
constexpr std::size_t kSyncBufferBytes = 8192;
constexpr std::uint32_t kWritingSize = 0xFFFFFFFFu;
constexpr std::uint64_t kMaxDataSize = 0xFFFFFFDBull;  // + 36 still fits the RIFF size
constexpr std::uint64_t kSilenceChunkFrames = 4800;
constexpr double kGapFillMs = 300;
constexpr double kSpanMarginMs = 5000;

// A file behind a write buffer of our own, so the data reaches the system
// only when the buffer fills or at a flush (the stream itself is unbuffered).
class BufferedFile {
public:
  BufferedFile(std::size_t capacity) : capacity_(capacity) { buf_.reserve(capacity); }

  bool open(const std::filesystem::path& p) {
    // Comes before open because a standard library may ignore the request once the file is in use.
    out_.rdbuf()->pubsetbuf(nullptr, 0);
    out_.open(p, std::ios::binary | std::ios::trunc);
    return out_.is_open();
  }
  bool write(std::string_view bytes) {
    // Flushing first keeps the byte order; a block as large as the buffer then bypasses it, with
    // nothing older left behind.
    if (buf_.size() + bytes.size() > capacity_ && !flush_buffer()) return false;
    if (bytes.size() >= capacity_) return raw_write(bytes);
    buf_.append(bytes);
    return true;
  }
  bool flush() { return flush_buffer() && static_cast<bool>(out_.flush()); }
  // Bypasses the buffer, so flush must come first. Nothing may be written afterwards, as the file
  // position stays just behind the new header.
  bool rewrite_start(std::string_view bytes) {
    out_.seekp(0);
    return raw_write(bytes) && static_cast<bool>(out_.flush());
  }
  // Discards what is still buffered; callers that want it on disk flush first.
  void close() {
    out_.close();
    buf_.clear();
  }

private:
  // The buffer is emptied even when the write fails, so those bytes are not tried again.
  bool flush_buffer() {
    if (buf_.empty()) return true;
    bool ok = raw_write(buf_);
    buf_.clear();
    return ok;
  }
  bool raw_write(std::string_view bytes) {
    out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out_);
  }

  std::size_t capacity_;
  std::string buf_;
  std::ofstream out_;
};

long long round_ms(double ms) { return std::llround(ms); }

// Least significant byte first on any host, as WAV requires: 0x12345678 is stored as 78 56 34 12.
void put_u32(std::string& s, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
void put_u16(std::string& s, std::uint16_t v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>(v >> 8));
}

// Seconds-to-u64 conversion that saturates like a float-to-int cast should.
std::uint64_t to_u64_saturating(double v) {
  // Written as a negation so that NaN also gives 0.
  if (!(v > 0)) return 0;
  if (v >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(v);
}

double file_time_ms(std::filesystem::file_time_type t) {
  // The file clock may count from another epoch; converted, the result can be compared with
  // wall_clock_ms.
  auto sys = std::chrono::file_clock::to_sys(t);
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(sys.time_since_epoch()).count();
  return static_cast<double>(ns) / 1e6;
}

}  // namespace

// sync_frames and sync_ms hold the last anchor: the frame count and wall time of the latest sync
// line. frames counts the whole segment.
struct WavSegment {
  WavSegment() : wav_file(kWavBufferBytes), sync_file(kSyncBufferBytes) {}
  BufferedFile wav_file;
  BufferedFile sync_file;
  std::uint64_t frames = 0;
  std::uint64_t sync_frames = 0;
  double sync_ms = 0;
};

double wall_clock_ms() {
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
                .count();
  if (ns <= 0) return 0;
  // Nanoseconds since 1970 exceed what a double holds exactly, so seconds and remainder are
  // converted separately.
  return static_cast<double>(ns / 1'000'000'000) * 1000.0 + static_cast<double>(ns % 1'000'000'000) / 1e6;
}

std::string wav_header(unsigned channels, std::uint32_t data_size) {
  std::string h;
  h.reserve(44);
  h += "RIFF";
  // The RIFF size counts the 36 header bytes that follow it plus the data. The marker passes
  // unchanged, since adding 36 would wrap it to 35.
  put_u32(h, data_size == kWritingSize ? kWritingSize : data_size + 36);
  h += "WAVEfmt ";
  put_u32(h, 16);
  put_u16(h, 1);
  put_u16(h, static_cast<std::uint16_t>(channels));
  put_u32(h, kClipAudioRate);
  // Bytes per second: 48,000 frames of 2 bytes per channel, so 192,000 in stereo.
  put_u32(h, channels * 96000);
  put_u16(h, static_cast<std::uint16_t>(channels * 2));
  put_u16(h, 16);
  h += "data";
  put_u32(h, data_size);
  return h;
}

WavSegmentWriter::WavSegmentWriter(std::filesystem::path folder_, bool is_mic_)
    : folder(std::move(folder_)), is_mic(is_mic_) {}

WavSegmentWriter::~WavSegmentWriter() { close_wav_segment(*this); }

// Counts from the last anchor, not from the segment's start, so drift between device and system
// clock doesn't build up. Anchored at frame 48,000 and 10,000 ms, a segment of 72,000 frames ends
// at 10,500 ms.
double WavSegmentWriter::segment_end_ms() const {
  return segment->sync_ms + static_cast<double>(segment->frames - segment->sync_frames) * 1000.0 / kClipAudioRate;
}

std::uint64_t WavSegmentWriter::segment_frames() const { return segment ? segment->frames : 0; }

void write_audio_at(WavSegmentWriter& w, std::span<const std::int16_t> samples, double wall_ms) {
  if (w.has_segment()) {
    double end = w.segment_end_ms();
    // A 400 ms gap becomes 19,200 frames of silence. A smaller gap, or a chunk stamped before the
    // end, is simply appended, and the next sync line corrects the time.
    if (wall_ms - end > kGapFillMs) write_silence(w, to_u64_saturating((wall_ms - end) * kClipAudioRate / 1000.0), end);
  }
  append_wav_samples(w, samples, wall_ms);
}

void append_wav_samples(WavSegmentWriter& w, std::span<const std::int16_t> samples, double wall_ms) {
  if (samples.empty()) return;
  // Tested before appending, so chunks are never split and a segment may run past 60 s by part of
  // one chunk.
  if (w.segment && w.segment->frames >= kSegmentMaxFrames) close_wav_segment(w);
  // The writer takes the segment only once both files are open. On failure the chunk is dropped
  // and the next one tries again under its own time stamp.
  if (!w.segment) {
    std::error_code ec;
    std::filesystem::create_directories(w.folder, ec);
    if (ec) return;
    std::string stem = fmt::format("{}-{}", w.is_mic ? "mic" : "pc", round_ms(wall_ms));
    auto seg = std::make_unique<WavSegment>();
    if (!seg->wav_file.open(w.folder / (stem + ".wav"))) return;
    seg->wav_file.write(wav_header(w.channels(), kWritingSize));
    if (!seg->sync_file.open(w.folder / (stem + ".sync"))) {
      seg->wav_file.flush();
      seg->wav_file.close();
      return;
    }
    seg->sync_ms = wall_ms;
    w.segment = std::move(seg);
  }
  WavSegment& s = *w.segment;
  // Anchors the first chunk, then the first one that starts at least 48,000 frames after the last
  // anchor. The line pairs the frame count before this chunk with the chunk's wall time.
  if (s.frames == 0 || s.frames - s.sync_frames >= kSyncEveryFrames) {
    s.sync_file.write(fmt::format("{} {}\n", s.frames, round_ms(wall_ms)));
    s.sync_file.flush();
    // Flushing at each anchor hands the audio before it to the system, so a reader can follow a
    // segment still being recorded.
    s.wav_file.flush();
    s.sync_frames = s.frames;
    s.sync_ms = wall_ms;
  }
  std::string bytes(samples.size() * 2, '\0');
  for (std::size_t i = 0; i < samples.size(); ++i) {
    auto v = static_cast<std::uint16_t>(samples[i]);
    bytes[2 * i] = static_cast<char>(v & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(v >> 8);
  }
  if (!s.wav_file.write(bytes)) {
    // Abandoned as it stands (sizes stay 0xFFFFFFFF); the next chunk starts anew.
    s.sync_file.flush();
    s.sync_file.close();
    s.wav_file.close();
    w.segment.reset();
    return;
  }
  s.frames += samples.size() / w.channels();
}

void write_silence(WavSegmentWriter& w, std::uint64_t frames, double start_ms) {
  frames = std::min(frames, kSegmentMaxFrames);
  if (frames == 0) return;
  std::vector<std::int16_t> zeros(kSilenceChunkFrames * w.channels(), 0);
  for (std::uint64_t c = 0; c < frames;) {
    std::uint64_t n = std::min(kSilenceChunkFrames, frames - c);
    // Each piece carries its own start time, so rotations and sync lines inside the silence are
    // dated correctly. 12,000 frames from 10,000 ms go out as 4,800 at 10,000, 4,800 at 10,100 and
    // 2,400 at 10,200.
    append_wav_samples(w, std::span<const std::int16_t>(zeros.data(), n * w.channels()),
                       start_ms + static_cast<double>(c) * 1000.0 / kClipAudioRate);
    c += n;
  }
}

void close_wav_segment(WavSegmentWriter& w) {
  if (!w.segment) return;
  std::unique_ptr<WavSegment> s = std::move(w.segment);
  s->sync_file.flush();
  // Real sizes are written only after the buffered audio went out; if that flush fails, the header
  // keeps its still-being-written marker.
  if (s->wav_file.flush()) {
    std::uint64_t size = std::min<std::uint64_t>(s->frames * w.channels() * 2, kMaxDataSize);
    s->wav_file.rewrite_start(wav_header(w.channels(), static_cast<std::uint32_t>(size)));
  }
  s->wav_file.close();
  s->sync_file.close();
}

// Skips malformed entries, so an empty result means the end: [[0,100],[1],[2,"x"],[3,300]] yields
// 100, then 300. The cursor only points at the array, which must outlive it.
std::optional<double> next_wall_time(WallTimeCursor& cursor) {
  if (!cursor.wall->is_array()) return std::nullopt;
  while (cursor.index < cursor.wall->size()) {
    const auto& e = (*cursor.wall)[cursor.index++];
    if (e.is_array() && e.size() >= 2 && e[1].is_number()) return e[1].get<double>();
  }
  return std::nullopt;
}

void prune_clip_audio(const std::filesystem::path& storage) { prune_clip_audio_at(storage, wall_clock_ms()); }

std::vector<std::pair<double, double>> queued_clip_spans(std::string_view clips_json) {
  std::vector<std::pair<double, double>> spans;
  auto doc = parse_json(clips_json);
  // contains is tested first because operator[] on a non-const object would insert a missing key.
  if (!doc.is_object() || !doc.contains("clips") || !doc["clips"].is_array()) return spans;
  for (const auto& clip : doc["clips"]) {
    if (!clip.is_object() || !clip.contains("wall") || !clip["wall"].is_array()) continue;
    WallTimeCursor cursor(clip["wall"]);
    std::optional<double> lo, hi;
    while (auto t = next_wall_time(cursor)) {
      // Takes minimum and maximum because the times need not be sorted: 23,000 and 20,000 give the
      // span 15,000 to 28,000. A clip without a usable time adds none.
      lo = lo ? std::min(*lo, *t) : *t;
      hi = hi ? std::max(*hi, *t) : *t;
    }
    if (lo) spans.emplace_back(*lo - kSpanMarginMs, *hi + kSpanMarginMs);
  }
  return spans;
}

void prune_clip_audio_at(const std::filesystem::path& storage, double now_ms) {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<fs::directory_entry> entries;
  // Entries are collected before anything is deleted, so removals can't disturb the iteration. If
  // listing breaks off midway, the entries already found are still handled.
  for (fs::directory_iterator it(storage / "clip-audio", ec), end; !ec && it != end; it.increment(ec))
    entries.push_back(*it);
  if (ec && entries.empty()) return;

  // Spans of the queued clips; without a readable clips.json nothing is protected.
  std::vector<std::pair<double, double>> spans;
  if (auto text = read_file(storage / "clips.json", kClipsJsonFileMax)) spans = queued_clip_spans(*text);

  for (const auto& entry : entries) {
    auto name = exact_path_text(entry.path().filename());
    if (!name) continue;  // a name that is not valid text is not ours
    std::string_view stem = *name;
    if (stem.ends_with(".sync")) stem.remove_suffix(5);
    else if (stem.ends_with(".wav")) stem.remove_suffix(4);
    else continue;
    if (stem.starts_with("pc-")) stem.remove_prefix(3);
    else if (stem.starts_with("mic-")) stem.remove_prefix(4);
    else continue;
    auto start_ms = parse_float(stem);
    if (!start_ms) continue;

    std::error_code tec;
    auto mtime = entry.last_write_time(tec);
    // A file whose time can't be read, or lies before 1970, counts as just written and is kept.
    double last_ms = tec ? now_ms : file_time_ms(mtime);
    if (last_ms < 0) last_ms = now_ms;
    if (now_ms - last_ms < kPruneAgeMs) continue;
    // The recording runs from the time in its name to its last write. One from 10,000 to 70,000
    // meets a span of 65,000 to 75,000 and stays; touching ends count as meeting.
    bool needed = std::any_of(spans.begin(), spans.end(),
                              [&](const auto& s) { return *start_ms <= s.second && last_ms >= s.first; });
    if (needed) continue;
    if (entry.is_directory(tec)) continue;  // only files are deleted
    // A failed removal is ignored; the file comes up again at the next prune.
    fs::remove(entry.path(), tec);
  }
}

}  // namespace tl
