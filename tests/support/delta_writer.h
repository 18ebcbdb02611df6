#pragma once
// Builds pack-entry delta streams: blocks of (add length, copy length, seek,
// add bytes, copy bytes), optionally raw-deflated as they sit in a payload.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tl::test {

struct DeltaBlock {
  std::string add;         // summed byte by byte onto the old bytes
  std::string copy;        // appended as they are
  std::uint64_t seek = 0;  // sign-magnitude, as stored; see seek_bits()
};

// Sign-magnitude form of a seek: bit 63 set for negative values.
std::uint64_t seek_bits(std::int64_t seek);

// Add bytes that turn old into wanted (same length): wanted - old, modulo 256.
std::string add_bytes(std::string_view old, std::string_view wanted);

// The uncompressed delta stream of the blocks.
std::string delta_stream(std::span<const DeltaBlock> blocks);

// A delta from old to wanted: one block adding over the common length and
// copying the rest of wanted.
std::vector<DeltaBlock> diff_blocks(std::string_view old, std::string_view wanted);

// Raw DEFLATE (no zlib header, no checksum) with stock zlib.
std::string deflate_raw(std::string_view bytes, int level = 9);

}  // namespace tl::test
