#pragma once
// MP4 clip files (ISO base media) as the engine writes them: the walk to the
// movie box, its tracks and their sample tables, expanded once into flat
// sample lists. Pure byte reading, no files: every size, count and offset is
// checked against the bytes it lies in. A declared count larger than its
// table reads the missing entries as 0 without walking them, and the samples
// kept for one movie are capped, so an odd file costs bounded time and memory.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/result.h"

namespace tl {

inline constexpr std::uint64_t kMaxMovieBoxBytes = 64ull * 1024 * 1024;  // whole "moov" box, header included
// Samples of all kept tracks of one movie together (about 48 MiB of records,
// hours of video and sound); a track that would pass it is left out.
inline constexpr std::size_t kMaxMovieSamples = std::size_t(1) << 21;

inline constexpr const char* kErrNoMovieBox = "o vídeo não tem cabeçalho (moov); ele terminou de ser salvo?";
inline constexpr const char* kErrMovieBoxTooBig = "cabeçalho do vídeo grande demais";
inline constexpr const char* kErrNoMovieHeader = "sem mvhd";

// One sample, in decoding order.
struct ClipSample {
  std::uint64_t offset = 0;  // absolute in the file
  double time = 0;           // presentation time on the clip's timeline, seconds
  std::uint32_t size = 0;
  bool keyframe = false;
  bool operator==(const ClipSample&) const = default;
};

struct H264Codec {
  std::vector<std::string> sps, pps;  // parameter sets without length prefixes
  std::uint8_t nal_len = 4;           // 1..4: length prefix before each NAL unit
  std::uint8_t profile = 0;           // profile_idc of the avcC record (66 Baseline, 77 Main, 100 High...)
  bool operator==(const H264Codec&) const = default;
};
struct Mp3Codec {
  bool operator==(const Mp3Codec&) const = default;
};
struct OtherCodec {
  std::string description;  // "mp4a 0x40", "hev1", ...
  bool operator==(const OtherCodec&) const = default;
};
using TrackCodec = std::variant<H264Codec, Mp3Codec, OtherCodec>;

// The codec as a developer reads it: Other("mp4a 0x40"), Mp3,
// H264 { sps: [[103, ...]], pps: [[104, ...]], nal_len: 4 }.
std::string codec_debug_text(const TrackCodec& codec);

struct ClipTrack {
  std::vector<ClipSample> samples;
  TrackCodec codec = OtherCodec{};
  double length = 0;  // seconds from the edit's media start to the end of the last sample shown, >= 0
  double shift = 0;   // seconds added to every sample's media time: start - media start
  double start = 0;   // seconds of empty edits before the track begins on the clip's timeline
  std::uint32_t width = 0, height = 0;  // video sample entry
  std::uint32_t sample_rate = 0;        // audio sample entry, integer Hz
  std::uint16_t channels = 0;           // audio sample entry
  bool is_video = false;                // handler "vide" (else "soun")
};

struct Movie {
  std::vector<ClipTrack> tracks;  // usable tracks, in file order
  double duration = 0;            // seconds: the latest track end on the clip's timeline
};

// A box found in some bytes: its four-character type and its payload.
struct Mp4Box {
  std::string_view type;
  std::string_view payload;
};

// The boxes one after another from the first byte, up to the first that is
// smaller than its header or runs past the end.
std::vector<Mp4Box> split_boxes(std::string_view bytes);
// The payload of the first box of that type among split_boxes(bytes).
std::optional<std::string_view> find_box(std::string_view bytes, std::string_view type);

struct Mp4Descriptor {
  std::uint8_t tag = 0;
  std::string_view payload;  // cut to the bytes available
};
std::optional<Mp4Descriptor> read_descriptor_header(std::string_view bytes);
// The object type byte of an "esds" payload's decoder configuration.
std::optional<std::uint8_t> es_object_type(std::string_view esds);

// "stsc": (first chunk, samples per chunk) entries that lie in the payload;
// `declared_more` when the box declares entries beyond it (which read as 0).
struct ChunkRuns {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;
  bool declared_more = false;
};
ChunkRuns read_pair_table(std::string_view stsc);

// Sample sizes from "stsz": none below 8 bytes; the default size repeated,
// else the table (0 beyond the payload). nullopt when count > limit.
std::optional<std::vector<std::uint32_t>> collect_stsz_sizes(std::string_view stsz, std::size_t limit);

// "stco"/"co64": the declared count and a reader of entry i (0 beyond the payload).
struct ChunkOffsets {
  std::string_view payload;
  std::uint32_t count = 0;
  bool wide = false;  // co64
  std::uint64_t at(std::uint64_t i) const;
};
ChunkOffsets collect_stco_offsets(std::string_view stco);
ChunkOffsets collect_co64_offsets(std::string_view co64);

// End of a track in media time units: 0, t[0], or 2 t[n-1] - t[n-2] (unsigned, wrapping).
std::uint64_t sample_time_at(const std::vector<std::uint64_t>& decode_times);

// The flat sample list of one "stbl" box, or nullopt when the track is
// unusable. limit caps the sample count.
struct SampleTiming {
  std::uint32_t media_timescale = 1;
  double start = 0;        // empty-edit time, seconds
  double media_start = 0;  // seconds
};
std::optional<std::vector<ClipSample>> build_sample_list(std::string_view stbl, const SampleTiming& timing,
                                                         std::size_t limit, double* end_seconds);

// The movie box's payload to its tracks and duration; the error is kErrNoMovieHeader.
Result<Movie> read_movie(std::string_view moov);

// Reads exactly size bytes at offset into out; the error is the system's text.
using ReadAtFn = std::function<Status(std::uint64_t offset, std::uint32_t size, std::string& out)>;

// Walks the top-level boxes of a file of file_size bytes to "moov" and reads
// its payload (at most kMaxMovieBoxBytes). Errors: kErrNoMovieBox,
// kErrMovieBoxTooBig or the reader's text.
Result<std::string> read_movie_box(std::uint64_t file_size, const ReadAtFn& read_at);

}  // namespace tl
