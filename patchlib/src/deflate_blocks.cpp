/*
 * Compresses data in separate blocks and joins the results into one zlib stream behind an 8-byte
 * CWS header. Each deflate_block call works only on its own block, leaving compressed bytes and an
 * Adler-32 there. CwsBuilder then appends those bytes and merges the checksums, so blocks must be
 * added in data order, with finish called once at the end.
 */
#include "deflate_blocks.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "parallel.h"

namespace tl::detail {

void deflate_block(DeflateBlock& b) {
  try {
    z_stream z{};
    // Negative window bits give raw deflate, so no block carries a header or trailer that would
    // break the joined stream.
    if (deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
    struct End {
      z_stream& z;
      ~End() { deflateEnd(&z); }
    } end{z};
    // The decoder sees one continuous stream, so dict must hold the bytes that directly precede
    // this block's data.
    if (!b.dict.empty() &&
        deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(b.dict.data()), static_cast<uInt>(b.dict.size())) != Z_OK)
      return;
    // Grows without zero-filling; deflate writes every byte that is kept.
    const auto grow = [&](std::size_t n) { b.out.resize_and_overwrite(n, [](char*, std::size_t len) { return len; }); };
    // The floor of 2 matters for empty data: doubling a size of 0 would never make room.
    grow(std::max<std::size_t>(2, b.data.size() / 2));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(b.data.data()));
    z.avail_in = static_cast<uInt>(b.data.size());
    std::size_t produced = 0;
    // A sync flush ends on a byte boundary without the final-block bit, so another block can
    // follow directly.
    const int flush = b.last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
      if (produced == b.out.size()) grow(b.out.size() * 2);
      const std::size_t space = b.out.size() - produced;
      z.next_out = reinterpret_cast<Bytef*>(b.out.data() + produced);
      z.avail_out = static_cast<uInt>(space);
      const int ret = deflate(&z, flush);
      produced += space - z.avail_out;
      if (ret == Z_STREAM_END) break;
      if (ret != Z_OK && ret != Z_BUF_ERROR) return;
      // A full buffer may hide pending flush bytes, so that case loops and grows instead.
      if (!b.last && z.avail_in == 0 && z.avail_out > 0) break;  // sync flush complete
    }
    b.out.resize(produced);
    b.adler = adler32_z(1, reinterpret_cast<const Bytef*>(b.data.data()), b.data.size());
    b.ok = true;
  } catch (const std::exception&) {
    b.ok = false;
  }
}

std::size_t deflate_block_size(std::size_t n, std::size_t per_worker) {
  constexpr std::size_t kMinBlock = 128u << 10;  // below this the 32 KiB primer costs too much
  const std::size_t pieces = std::size_t{worker_count()} * per_worker;
  // Rounds up: 1,000,000 bytes over 16 pieces gives 62,500, which is raised to 131,072, making 8
  // blocks.
  return std::max(kMinBlock, (n + pieces - 1) / pieces);
}

CwsBuilder::CwsBuilder(char version, std::uint32_t total_len, std::string storage) : out_(std::move(storage)) {
  std::string head = "CWS";
  head.push_back(version);
  for (int i = 0; i < 4; ++i) head.push_back(static_cast<char>((total_len >> (8 * i)) & 0xFF));
  head.append("\x78\xDA", 2);  // deflate, 32 KiB window, level 9, no dictionary
  put(head);
}

void CwsBuilder::put(std::string_view bytes) {
  if (bytes.empty()) return;  // may have no data pointer at all
  // out_.size() is the room available and len_ the part written.
  if (bytes.size() > out_.size() - len_)
    out_.resize_and_overwrite(std::max(out_.size() * 2, len_ + bytes.size()), [](char*, std::size_t n) { return n; });
  std::memcpy(out_.data() + len_, bytes.data(), bytes.size());
  len_ += bytes.size();
}

void CwsBuilder::add(const DeflateBlock& b) {
  put(b.out);
  adler_ = adler32_combine(adler_, b.adler, static_cast<z_off_t>(b.data.size()));
}

std::string CwsBuilder::finish(std::string_view tail) {
  // The tail does not enter the checksum, so it must not decode to any data.
  put(tail);
  char check[4];
  for (int i = 0; i < 4; ++i) check[i] = static_cast<char>((adler_ >> (24 - 8 * i)) & 0xFF);
  put({check, 4});
  out_.resize(len_);
  return std::move(out_);
}

std::string cws_from_blocks(char version, std::uint32_t total_len, std::span<const DeflateBlock> blocks,
                            std::string_view tail) {
  // Header, zlib prefix and checksum are counted too, so put never has to reallocate.
  std::size_t size = 8 + 2 + tail.size() + 4;
  for (const DeflateBlock& b : blocks) size += b.out.size();
  std::string storage;  // not zero-filled: every byte kept is written
  storage.resize_and_overwrite(size, [](char*, std::size_t n) { return n; });
  CwsBuilder cws(version, total_len, std::move(storage));
  for (const DeflateBlock& b : blocks) cws.add(b);
  return cws.finish(tail);
}

}  // namespace tl::detail
