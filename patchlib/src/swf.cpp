#include "patchlib/swf.h"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "inflate.h"

namespace tl {
namespace {

constexpr const char* kTooShort = "arquivo curto demais";
constexpr const char* kNotSwf = "não é um SWF";
constexpr const char* kLzma = "SWF com LZMA não é suportado";
constexpr const char* kZlibError = "zlib: {}";
constexpr const char* kLengthMismatch = "tamanho no cabeçalho {} != {}";
constexpr const char* kNotFws = "esperava um SWF sem compressão";

constexpr std::size_t kHeader = 8;
constexpr std::size_t kWindow = 32768;        // deflate's window: each block is primed with this much
constexpr std::size_t kMinBlock = 1u << 20;   // below this a block is not worth a thread

std::uint32_t le32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}

void put_le32(std::string& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// One block of the body as raw deflate at level 9, primed with the 32 KiB
// before it and ending on a byte boundary (sync flush), or with the final
// block when it is the last. Blocks joined in order form one deflate stream.
struct Block {
  std::string_view dict;
  std::string_view data;
  bool last = false;
  std::string out;
  uLong adler = 1;
  bool ok = false;
};

void deflate_block(Block& b) {
  try {
    z_stream z{};
    if (deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
    struct End {
      z_stream& z;
      ~End() { deflateEnd(&z); }
    } end{z};
    if (!b.dict.empty() &&
        deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(b.dict.data()), static_cast<uInt>(b.dict.size())) != Z_OK)
      return;
    b.out.resize(std::max<std::size_t>(2, b.data.size() / 2));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(b.data.data()));
    z.avail_in = static_cast<uInt>(b.data.size());
    std::size_t produced = 0;
    const int flush = b.last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
      if (produced == b.out.size()) b.out.resize(b.out.size() * 2);
      const std::size_t space = b.out.size() - produced;
      z.next_out = reinterpret_cast<Bytef*>(b.out.data() + produced);
      z.avail_out = static_cast<uInt>(space);
      const int ret = deflate(&z, flush);
      produced += space - z.avail_out;
      if (ret == Z_STREAM_END) break;
      if (ret != Z_OK && ret != Z_BUF_ERROR) return;
      if (!b.last && z.avail_in == 0 && z.avail_out > 0) break;  // sync flush complete
    }
    b.out.resize(produced);
    b.adler = adler32_z(1, reinterpret_cast<const Bytef*>(b.data.data()), b.data.size());
    b.ok = true;
  } catch (const std::exception&) {
    b.ok = false;  // out of memory: reported by the caller
  }
}

void deflate_all(std::vector<Block>& blocks) {
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < blocks.size();) deflate_block(blocks[i]);
  };
  const std::size_t want = std::min<std::size_t>(blocks.size(), std::max(1u, std::thread::hardware_concurrency()));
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

  auto out = detail::inflate_capped(swf.substr(kHeader), detail::Wrapper::Zlib, kInflateCap, kHeader);
  if (!out) return std::unexpected(fmt::format(fmt::runtime(kZlibError), out.error()));
  const std::size_t total = out->size();  // 8 + inflated bytes, at most 8 + 256 MiB
  out->replace(0, 3, "FWS");
  (*out)[3] = swf[3];
  put_le32(*out, 4, static_cast<std::uint32_t>(total));
  const std::uint32_t claimed = le32(swf, 4);
  if (claimed != total) return std::unexpected(fmt::format(fmt::runtime(kLengthMismatch), claimed, total));
  return out;
}

std::expected<std::string, std::string> swf_compress(std::string_view fws) {
  if (fws.size() < kHeader || !fws.starts_with("FWS")) return std::unexpected(kNotFws);
  const std::string_view body = fws.substr(kHeader);

  // About four blocks per core so that uneven blocks still share out well.
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t block_size = std::max(kMinBlock, (body.size() + cores * 4 - 1) / (cores * 4));
  std::vector<Block> blocks;
  try {
    for (std::size_t at = 0;;) {
      Block b;
      b.data = body.substr(at, block_size);
      b.dict = body.substr(at - std::min(at, kWindow), std::min(at, kWindow));
      at += b.data.size();
      b.last = at >= body.size();
      blocks.push_back(std::move(b));
      if (blocks.back().last) break;
    }
    deflate_all(blocks);

    std::size_t total = kHeader + 2 + 4;
    for (const Block& b : blocks) {
      if (!b.ok) return std::unexpected(fmt::format(fmt::runtime(kZlibError), "out of memory"));
      total += b.out.size();
    }
    std::string out;
    out.reserve(total);
    out.append("CWS");
    out.push_back(fws[3]);
    out.append(4, '\0');
    put_le32(out, 4, static_cast<std::uint32_t>(fws.size()));
    out.append("\x78\xDA", 2);  // deflate, 32 KiB window, level 9, no dictionary
    uLong adler = 1;
    for (const Block& b : blocks) {
      out.append(b.out);
      adler = adler32_combine(adler, b.adler, static_cast<z_off_t>(b.data.size()));
    }
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((adler >> shift) & 0xFF));
    return out;
  } catch (const std::exception&) {
    return std::unexpected(fmt::format(fmt::runtime(kZlibError), "out of memory"));
  }
}

std::optional<std::string> detect_build(std::string_view b) {
  constexpr std::size_t kLen = 11;
  if (b.size() < kLen) return std::nullopt;
  const auto digit = [&](std::size_t i) { return b[i] >= '0' && b[i] <= '9'; };
  const auto is_build = [&](std::size_t i) {
    for (std::size_t k = 0; k < kLen; ++k) {
      const bool dot = k == 2 || k == 5;
      if (dot ? b[i + k] != '.' : !digit(i + k)) return false;
    }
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
  const auto best = std::max_element(seen.begin(), seen.end(), [](const Seen& x, const Seen& y) {
    return x.count != y.count ? x.count < y.count : x.first < y.first;
  });
  return std::string(best->text);
}

}  // namespace tl
