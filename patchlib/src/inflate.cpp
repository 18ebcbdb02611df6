#include "inflate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace tl::detail {
namespace {

constexpr std::size_t kMinBuffer = 64;  // so that an empty input still has room to grow from
// No DEFLATE stream inflates to more than this many times its length (a
// 258-byte match in two bits), plus a little for a stream's fixed parts.
constexpr std::size_t kMaxRatio = 1032;
constexpr std::size_t kRatioSlack = 64;

struct Stream {
  z_stream z{};
  bool open = false;
  ~Stream() {
    if (open) inflateEnd(&z);
  }
};

std::string data_error_text(const z_stream& z) {
  const char* msg = z.msg ? z.msg : "";
  if (std::strcmp(msg, "incorrect data check") == 0) return "checksum mismatch (incorrect data check)";
  return std::string("invalid data (") + msg + ")";
}

// Grows without zero-filling: every new byte is written by inflate before
// it is read, and untouched pages of a large buffer cost nothing.
void grow(std::string& s, std::size_t n) {
  s.resize_and_overwrite(n, [](char*, std::size_t len) { return len; });
}

}  // namespace

std::optional<std::size_t> inflate_into(std::string_view in, Wrapper wrapper, char* dst, std::size_t room) {
  struct Decompressor {
    libdeflate_decompressor* d = libdeflate_alloc_decompressor();
    ~Decompressor() { libdeflate_free_decompressor(d); }
  } dec;
  if (dec.d == nullptr) return std::nullopt;
  std::size_t produced = 0;
  const auto run = wrapper == Wrapper::Zlib ? libdeflate_zlib_decompress : libdeflate_deflate_decompress;
  if (run(dec.d, in.data(), in.size(), dst, room, &produced) != LIBDEFLATE_SUCCESS) return std::nullopt;
  return produced;
}

namespace {

// The whole stream in one pass into a buffer of `room` bytes after prefix;
// false when it fails for any reason (the caller then words the failure).
bool inflate_whole(std::string_view in, Wrapper wrapper, std::size_t room, std::size_t prefix, std::string& out) {
  try {
    grow(out, prefix + room);
  } catch (const std::exception&) {
    return false;
  }
  const auto produced = inflate_into(in, wrapper, out.data() + prefix, room);
  if (!produced) return false;
  out.resize(prefix + *produced);
  return true;
}

}  // namespace

std::size_t inflated_at_most(std::size_t n, std::size_t cap) {
  return n >= cap / kMaxRatio ? cap : std::min(cap, n * kMaxRatio + kRatioSlack);
}

std::expected<std::string, std::string> inflate_capped(std::string_view in, Wrapper wrapper, std::size_t cap,
                                                       std::size_t prefix, std::size_t expect) {
  if (expect > 0) {
    std::string out;
    if (inflate_whole(in, wrapper, std::min(expect, inflated_at_most(in.size(), cap)), prefix, out)) return out;
  }

  Stream s;
  if (inflateInit2(&s.z, wrapper == Wrapper::Zlib ? 15 : -15) != Z_OK) return std::unexpected("out of memory");
  s.open = true;

  // Starts at twice the input (never above the cap) and doubles.
  std::size_t room = std::min(cap, std::max(kMinBuffer, in.size() > cap / 2 ? cap : in.size() * 2));
  std::string out;
  try {
    grow(out, prefix + room);
  } catch (const std::exception&) {
    return std::unexpected("out of memory");
  }
  std::size_t produced = 0;
  std::size_t fed = 0;

  const auto feed = [&] {
    if (s.z.avail_in == 0 && fed < in.size()) {
      const std::size_t n = std::min<std::size_t>(in.size() - fed, UINT_MAX);
      s.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data() + fed));
      s.z.avail_in = static_cast<uInt>(n);
      fed += n;
    }
  };
  const auto input_left = [&] { return s.z.avail_in > 0 || fed < in.size(); };

  for (;;) {
    if (produced == room) {
      if (room == cap) {
        // Full at the cap: the stream must end without one more byte.
        unsigned char probe = 0;
        for (;;) {
          feed();
          s.z.next_out = &probe;
          s.z.avail_out = 1;
          const int ret = inflate(&s.z, Z_NO_FLUSH);
          if (ret == Z_STREAM_END && s.z.avail_out == 1) {
            out.resize(prefix + produced);
            return out;
          }
          if (s.z.avail_out == 0) return std::unexpected("output over the 256 MiB limit");
          if (ret == Z_DATA_ERROR) return std::unexpected(data_error_text(s.z));
          if (ret == Z_NEED_DICT) return std::unexpected("invalid data (preset dictionary required)");
          if (ret == Z_MEM_ERROR) return std::unexpected("out of memory");
          if (!input_left()) return std::unexpected("truncated stream");
        }
      }
      room = std::min(cap, room * 2);
      try {
        grow(out, prefix + room);
      } catch (const std::exception&) {
        return std::unexpected("out of memory");
      }
    }
    feed();
    const std::size_t space = std::min<std::size_t>(room - produced, UINT_MAX);
    s.z.next_out = reinterpret_cast<Bytef*>(out.data() + prefix + produced);
    s.z.avail_out = static_cast<uInt>(space);
    const int ret = inflate(&s.z, Z_NO_FLUSH);
    produced += space - s.z.avail_out;
    switch (ret) {
      case Z_STREAM_END: out.resize(prefix + produced); return out;
      case Z_NEED_DICT: return std::unexpected("invalid data (preset dictionary required)");
      case Z_DATA_ERROR: return std::unexpected(data_error_text(s.z));
      case Z_MEM_ERROR: return std::unexpected("out of memory");
      default: break;  // Z_OK or Z_BUF_ERROR: more room or more input needed
    }
    if (s.z.avail_out > 0 && !input_left()) return std::unexpected("truncated stream");
  }
}

}  // namespace tl::detail
