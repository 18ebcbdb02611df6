#pragma once
// Parallel level-9 deflate: the body is cut into blocks, each deflated on its
// own (primed with the 32 KiB before it, so the ratio stays close to one
// stream) and ending on a byte boundary, so that the blocks joined in order
// are one DEFLATE stream; their Adler-32 values combine into the stream's.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tl::detail {

inline constexpr std::size_t kDeflateWindow = 32768;

struct DeflateBlock {
  std::string_view dict;  // up to 32 KiB of the body just before data
  std::string_view data;
  bool last = false;      // ends the stream (final block) instead of a sync flush
  std::string out;
  unsigned long adler = 1;
  bool ok = false;        // false: not done or out of memory
};

// Deflates one block at level 9 into b.out; sets b.ok. Never throws.
void deflate_block(DeflateBlock& b);

// Block size for a body of n bytes: about `per_worker` blocks per worker,
// at least 128 KiB. More, smaller blocks keep the workers evenly busy to the
// end when the body is not there all at once.
std::size_t deflate_block_size(std::size_t n, std::size_t per_worker = 8);

// A CWS file put together from blocks given in order: "CWS", the version,
// total_len (LE), the zlib header, the blocks' bytes, then tail (raw deflate
// bytes that end the stream, may be empty) and the Adler-32.
class CwsBuilder {
public:
  // Written over storage, whose bytes serve as room (a buffer read to the
  // end can be reused: its pages are in memory already); grows past it if
  // need be.
  CwsBuilder(char version, std::uint32_t total_len, std::string storage);
  void add(const DeflateBlock& b);
  std::string finish(std::string_view tail);
  std::size_t size() const { return len_; }

private:
  void put(std::string_view bytes);

  std::string out_;
  std::size_t len_ = 0;
  unsigned long adler_ = 1;
};

std::string cws_from_blocks(char version, std::uint32_t total_len, std::span<const DeflateBlock> blocks,
                            std::string_view tail);

}  // namespace tl::detail
