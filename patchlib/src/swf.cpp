/*
 * Turns a zlib-compressed SWF into its plain form and back, and picks the likeliest build number
 * out of a run of bytes. Both conversions keep the version byte and rewrite the length field from
 * the real size; unpacking yields the "FWS" signature that packing demands, so its result can go
 * straight back in. Packing cuts the body into blocks, lets several threads deflate them through
 * one shared counter, and joins the results in order. Failures in either direction come back as
 * text.
 */
#include "patchlib/swf.h"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "deflate_blocks.h"
#include "inflate.h"
#include "parallel.h"

namespace tl {
namespace {

constexpr const char* kTooShort = "arquivo curto demais";
constexpr const char* kNotSwf = "não é um SWF";
constexpr const char* kLzma = "SWF com LZMA não é suportado";
constexpr const char* kZlibError = "zlib: {}";
constexpr const char* kLengthMismatch = "tamanho no cabeçalho {} != {}";
constexpr const char* kNotFws = "esperava um SWF sem compressão";

constexpr std::size_t kHeader = 8;

// Each byte goes through unsigned char first: where char is signed, 0xF0 would otherwise widen to
// 0xFFFFFFF0 and overwrite the higher bytes.
std::uint32_t le32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

void put_le32(std::string& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Each fetch_add hands out an index once, so no two threads touch the same block. The calling
// thread works too, which is why helpers count from 1 and why all blocks get done even if no
// helper starts. The joins must come before the return, as the helpers use this frame's counter by
// reference.
void deflate_all(std::vector<detail::DeflateBlock>& blocks) {
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < blocks.size();) detail::deflate_block(blocks[i]);
  };
  const std::size_t want = std::min<std::size_t>(blocks.size(), detail::worker_count());
  std::vector<std::thread> helpers;
  for (std::size_t t = 1; t < want; ++t) {
    try {
      helpers.emplace_back(work);
    } catch (const std::exception&) {
      break;  // fewer threads: the rest is done here
    }
  }
  work();
  for (auto& h : helpers) h.join();
}

}  // namespace

std::expected<std::string, std::string> swf_decompress(std::string_view swf) {
  if (swf.size() < kHeader) return std::unexpected(kTooShort);
  if (swf[1] != 'W' || swf[2] != 'S' || (swf[0] != 'F' && swf[0] != 'C' && swf[0] != 'Z'))
    return std::unexpected(kNotSwf);
  if (swf[0] == 'Z') return std::unexpected(kLzma);
  if (swf[0] == 'F') return std::string(swf);

  // The length field gives the size to inflate into, when it tells the truth.
  const std::uint32_t claimed = le32(swf, 4);
  // The claimed size is only a hint here. A claim of 8 or less gives 0, since the unsigned
  // subtraction would wrap: 5 - 8 is over four billion.
  auto out = detail::inflate_capped(swf.substr(kHeader), detail::Wrapper::Zlib, kInflateCap, kHeader,
                                    claimed > kHeader ? claimed - kHeader : 0);
  if (!out) return std::unexpected(fmt::format(fmt::runtime(kZlibError), out.error()));
  const std::size_t total = out->size();  // 8 + inflated bytes, at most 8 + 256 MiB
  out->replace(0, 3, "FWS");
  (*out)[3] = swf[3];
  put_le32(*out, 4, static_cast<std::uint32_t>(total));
  // The field counts the header too: a body of 100 bytes needs a claim of 108.
  if (claimed != total) return std::unexpected(fmt::format(fmt::runtime(kLengthMismatch), claimed, total));
  return out;
}

std::expected<std::string, std::string> swf_compress(std::string_view fws) {
  if (fws.size() < kHeader || !fws.starts_with("FWS")) return std::unexpected(kNotFws);
  const std::string_view body = fws.substr(kHeader);

  const std::size_t block_size = detail::deflate_block_size(body.size());
  std::vector<detail::DeflateBlock> blocks;
  try {
    // The exit test sits at the end, so an empty body still yields one block, marked last. Each
    // dict is the input just before its block, up to the window size and empty for the first, so
    // blocks can be deflated independently yet refer back across their borders.
    for (std::size_t at = 0;;) {
      detail::DeflateBlock b;
      b.data = body.substr(at, block_size);
      b.dict = body.substr(at - std::min(at, detail::kDeflateWindow), std::min(at, detail::kDeflateWindow));
      at += b.data.size();
      b.last = at >= body.size();
      blocks.push_back(std::move(b));
      if (blocks.back().last) break;
    }
    deflate_all(blocks);
    for (const auto& b : blocks)
      if (!b.ok) return std::unexpected(fmt::format(fmt::runtime(kZlibError), "out of memory"));
    // The length field is the input's actual length, not its own field.
    return detail::cws_from_blocks(fws[3], static_cast<std::uint32_t>(fws.size()), blocks, {});
  } catch (const std::exception&) {
    return std::unexpected(fmt::format(fmt::runtime(kZlibError), "out of memory"));
  }
}

std::optional<std::string> detect_build(std::string_view b) {
  constexpr std::size_t kLen = 11;
  if (b.size() < kLen) return std::nullopt;
  const auto digit = [&](std::size_t i) { return b[i] >= '0' && b[i] <= '9'; };
  // Matches two digits, a dot, two digits, a dot and five digits, as in 12.34.56789. The caller
  // keeps i + kLen within the text.
  const auto is_build = [&](std::size_t i) {
    for (std::size_t k = 0; k < kLen; ++k) {
      const bool dot = k == 2 || k == 5;
      if (dot ? b[i + k] != '.' : !digit(i + k)) return false;
    }
    // A longer run of digits is no match: 112.34.56789 fails at its second character because a
    // digit precedes it.
    return (i == 0 || !digit(i - 1)) && (i + kLen >= b.size() || !digit(i + kLen));
  };
  struct Seen {
    std::string_view text;
    std::size_t count;
    std::size_t first;
  };
  std::vector<Seen> seen;
  for (std::size_t i = 0; i + kLen <= b.size();) {
    if (!is_build(i)) {
      ++i;
      continue;
    }
    const std::string_view text = b.substr(i, kLen);
    auto it = std::find_if(seen.begin(), seen.end(), [&](const Seen& s) { return s.text == text; });
    if (it == seen.end()) seen.push_back({text, 1, i});
    else ++it->count;
    i += kLen;
  }
  if (seen.empty()) return std::nullopt;
  // The highest count wins; on a tie, the text whose first appearance is later. With two hits
  // each, one first seen at 30 beats one first seen at 10.
  const auto best = std::max_element(seen.begin(), seen.end(), [](const Seen& x, const Seen& y) {
    return x.count != y.count ? x.count < y.count : x.first < y.first;
  });
  return std::string(best->text);
}

}  // namespace tl
