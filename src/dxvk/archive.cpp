/*
 * Unpacks an archive in memory in two steps: gunzip_member inflates the body into a string, and
 * tar_find walks that string's headers and returns a view of one entry's data. The string must
 * outlive the view. Damaged input and a missing entry both come back as nullopt, without partial
 * data.
 */
#include "dxvk/archive.h"

#include <zlib.h>

#include <cstdint>
#include <cstring>

#include "core/text.h"
#include "core/unicode.h"

namespace tl {

namespace {

// A text field: up to `max` bytes, cut at the first zero byte.
std::string field(std::string_view block, size_t at, size_t max) {
  std::string_view f = block.substr(at, max);
  if (size_t z = f.find('\0'); z != std::string_view::npos) f = f.substr(0, z);
  return text_from_bytes(f);
}

// Reads the size field, octal text such as "00000001750" for 1000 bytes. An empty field or another
// character gives nullopt, which ends the walk in tar_find.
std::optional<std::uint64_t> octal_size(std::string_view block) {
  std::string text = field(block, 124, 12);
  std::string_view t = text;
  t = trim_blank(t);
  if (!t.empty() && t.front() == '+') t.remove_prefix(1);
  if (t.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '7') return std::nullopt;
    // Shifting by three would push set bits out of the top.
    if (v > (UINT64_MAX >> 3)) return std::nullopt;
    v = (v << 3) | std::uint64_t(c - '0');
  }
  return v;
}

}  // namespace

std::optional<std::string> gunzip_member(std::string_view body, std::size_t limit) {
  const auto* b = reinterpret_cast<const unsigned char*>(body.data());
  // A member has at least ten header and eight trailer bytes, so this check also keeps the reads
  // of b[10] and b[11] in range.
  if (body.size() < 18 || b[0] != 0x1F || b[1] != 0x8B || b[2] != 0x08) return std::nullopt;
  unsigned flags = b[3];
  size_t pos = 10;
  if (flags & 4) {
    size_t xlen = size_t(b[10]) | (size_t(b[11]) << 8);
    pos += 2 + xlen;
    if (pos > body.size()) return std::nullopt;
  }
  // The file name (8) and the comment (16) are zero-terminated and stand in this order after the
  // extra field.
  for (unsigned text_flag : {8u, 16u}) {
    if (flags & text_flag) {
      size_t z = body.find('\0', pos);
      if (z == std::string_view::npos) return std::nullopt;
      pos = z + 1;
    }
  }
  // Skips the two-byte header checksum without comparing it.
  if (flags & 2) pos += 2;
  if (pos > body.size()) return std::nullopt;

  z_stream zs;
  std::memset(&zs, 0, sizeof zs);
  // Negative window bits make zlib expect raw DEFLATE, as the gzip header was skipped by hand.
  if (inflateInit2(&zs, -15) != Z_OK) return std::nullopt;
  zs.next_in = const_cast<Bytef*>(b + pos);
  zs.avail_in = uInt(body.size() - pos);
  std::string out;
  char chunk[65536];
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    zs.next_out = reinterpret_cast<Bytef*>(chunk);
    zs.avail_out = sizeof chunk;
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) break;
    size_t got = sizeof chunk - zs.avail_out;
    // The cap sits inside the loop: a hostile stream never makes a larger buffer.
    if (got > limit - out.size()) {
      rc = Z_DATA_ERROR;
      break;
    }
    out.append(chunk, got);
    if (rc == Z_OK && got == 0 && zs.avail_in == 0) break;  // truncated input
  }
  inflateEnd(&zs);
  if (rc != Z_STREAM_END) return std::nullopt;
  return out;
}

std::optional<std::string_view> tar_find(std::string_view tar, std::string_view path) {
  constexpr size_t kBlock = 512;
  if (tar.size() < kBlock) return std::nullopt;
  std::optional<std::string> long_name;
  size_t off = 0;
  while (tar.size() - off >= kBlock) {
    std::string_view header = tar.substr(off, kBlock);
    // A block of zeros marks the end of the archive.
    if (header.find_first_not_of('\0') == std::string_view::npos) return std::nullopt;
    auto size = octal_size(header);
    if (!size) return std::nullopt;
    size_t data_at = off + kBlock;
    if (*size > tar.size() - data_at) return std::nullopt;  // runs past the end
    std::string_view data = tar.substr(data_at, size_t(*size));

    std::string name;
    if (long_name) {
      name = std::move(*long_name);
      // Moving the value out leaves the optional engaged; without the reset the name would stick
      // to later entries too.
      long_name.reset();
    } else if (header.substr(257, 5) == "ustar" && !field(header, 345, 155).empty()) {
      name = field(header, 345, 155) + "/" + field(header, 0, 100);
    } else {
      name = field(header, 0, 100);
    }

    char type = header[156];
    // A zero byte is the older mark for a regular file.
    if (type == '0' || type == '\0') {
      std::string_view n = name;
      while (n.substr(0, 2) == "./") n.remove_prefix(2);
      if (n == path) return data;
    } else if (type == 'L') {
      // A GNU long name is stored as the data of its own entry and names the entry after it.
      std::string ln = text_from_bytes(data);
      while (!ln.empty() && ln.back() == '\0') ln.pop_back();
      long_name = std::move(ln);
    }

    // Data padded to whole blocks; overflow-safe since size <= tar.size().
    size_t padded = size_t(*size) + (kBlock - size_t(*size) % kBlock) % kBlock;
    // A 513-byte file occupies 1024 bytes, so the next header starts on a block boundary.
    if (padded > tar.size() - data_at) return std::nullopt;
    off = data_at + padded;
  }
  return std::nullopt;
}

}  // namespace tl
