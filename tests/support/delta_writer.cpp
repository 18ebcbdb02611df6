/*
 * Turns old and wanted bytes into delta blocks, and blocks into one stream with three
 * little-endian 64-bit numbers ahead of each block's bytes, which can then be raw-deflated.
 */
#include "support/delta_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>

namespace tl::test {
namespace {

void put_le64(std::string& out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

std::uint64_t seek_bits(std::int64_t seek) {
  // Negating as unsigned avoids signed overflow: -5 becomes bit 63 plus 5, while 5 stays 5.
  return seek < 0 ? (1ull << 63) | (0ull - static_cast<std::uint64_t>(seek)) : static_cast<std::uint64_t>(seek);
}

std::string add_bytes(std::string_view old, std::string_view wanted) {
  std::string out(wanted.size(), '\0');
  // Reads old at every index of wanted, so old must be at least as long. Wanted 3 over old 5
  // stores 254, and 5 + 254 wraps back to 3.
  for (std::size_t i = 0; i < wanted.size(); ++i)
    out[i] = static_cast<char>(static_cast<unsigned char>(wanted[i]) - static_cast<unsigned char>(old[i]));
  return out;
}

std::string delta_stream(std::span<const DeltaBlock> blocks) {
  std::string out;
  for (const DeltaBlock& b : blocks) {
    put_le64(out, b.add.size());
    put_le64(out, b.copy.size());
    put_le64(out, b.seek);
    out += b.add;
    out += b.copy;
  }
  return out;
}

std::vector<DeltaBlock> diff_blocks(std::string_view old, std::string_view wanted) {
  const std::size_t common = std::min(old.size(), wanted.size());
  // Sizes 10 and 14 give 10 add bytes and 4 copied ones; a shorter wanted leaves copy empty.
  return {DeltaBlock{add_bytes(old.substr(0, common), wanted.substr(0, common)), std::string(wanted.substr(common)), 0}};
}

std::string deflate_raw(std::string_view bytes, int level) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
  std::string out(deflateBound(&z, bytes.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace tl::test
