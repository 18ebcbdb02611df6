#pragma once
// Small MP4 files built box by box, for the clip reader's edge cases and
// the decoding benchmark: big-endian fields, boxes, sample tables and a
// whole file with one moov track per plan.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tl::test {

std::string be16(std::uint16_t v);
std::string be32(std::uint32_t v);
std::string be64(std::uint64_t v);
std::string box(std::string_view type, std::string_view payload);
// version (1 byte), flags (3 bytes), then the payload.
std::string full_box(std::string_view type, std::uint8_t version, std::string_view payload);

// Sample entries (the whole entry box).
std::string avc1_entry(std::uint16_t width, std::uint16_t height, const std::vector<std::string>& sps,
                       const std::vector<std::string>& pps, int nal_len = 4, std::string_view type = "avc1");
std::string mp4a_entry(std::uint16_t channels, std::uint32_t rate, std::uint8_t object_type);
std::string mp3_entry(std::uint16_t channels, std::uint32_t rate);  // ".mp3"

struct Mp4TrackPlan {
  bool video = true;
  std::string sample_entry;
  std::uint32_t timescale = 1000;
  std::vector<std::string> samples;    // stored one per chunk, in order
  std::uint32_t delta = 1;             // every sample's duration
  std::vector<std::int32_t> cts;       // composition offsets (version 1 ctts); empty: none
  std::optional<std::vector<std::uint32_t>> keys;  // 1-based sync samples; nullopt: no stss
  std::vector<std::pair<std::uint32_t, std::int32_t>> edits;  // (duration in movie units, media time)
};

// ftyp, then mdat (64-bit size when wide_mdat) with every track's samples,
// then moov. Track specs in order.
std::string mp4_file(const std::vector<Mp4TrackPlan>& tracks, std::uint32_t movie_timescale = 1000,
                     bool wide_mdat = false);

}  // namespace tl::test
