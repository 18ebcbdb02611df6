/*
 * Builds tar streams and gzip members in memory, byte by byte, so that a test controls each header
 * field. file() and long_name() go through entry(), which appends a ustar header, the data and its
 * padding to one growing string; the order of calls is the order in the archive. finish() returns
 * a copy and leaves the writer open for more. gzip() shares no state with the writer.
 */
#include "support/targz.h"

#include <zlib.h>

#include <cstring>

#include <fmt/format.h>

namespace tl::test {

TarWriter& TarWriter::entry(std::string_view name, char type, std::string_view data, std::string_view size_field,
                            std::string_view prefix, std::string_view linkname) {
  char h[512];
  std::memset(h, 0, sizeof h);
  name.copy(h, 100);
  std::memcpy(h + 100, "0000644", 7);
  std::memcpy(h + 108, "0000000", 7);
  std::memcpy(h + 116, "0000000", 7);
  std::string size = size_field.empty() ? fmt::format("{:011o}", data.size()) : std::string(size_field);
  // A caller's size text may fill all 12 bytes, and a shorter one leaves zeros after it. It
  // changes the header only: the data appended below keeps its real length.
  std::memcpy(h + 124, size.data(), std::min<size_t>(size.size(), 12));
  std::memcpy(h + 136, "00000000000", 11);
  h[156] = type;
  linkname.copy(h + 157, 100);
  std::memcpy(h + 257, "ustar", 5);
  h[262] = '\0';
  std::memcpy(h + 263, "00", 2);
  prefix.copy(h + 345, 155);
  // The checksum is taken with its own eight bytes as spaces, so this must follow the other
  // fields.
  std::memset(h + 148, ' ', 8);
  unsigned sum = 0;
  for (unsigned char c : h) sum += c;
  std::string chk = fmt::format("{:06o}", sum);
  std::memcpy(h + 148, chk.data(), 6);
  h[154] = '\0';
  out_.append(h, 512);
  out_.append(data);
  // Zeros up to the next full block: 700 bytes of data get 324. The outer remainder turns 512 into
  // 0 when the data already ends on a block.
  out_.append((512 - data.size() % 512) % 512, '\0');
  return *this;
}

TarWriter& TarWriter::file(std::string_view name, std::string_view data, std::string_view prefix) {
  return entry(name, '0', data, {}, prefix);
}

TarWriter& TarWriter::long_name(std::string_view name) {
  std::string data(name);
  // The closing NUL counts in the entry's size: a 120-character name gives 121.
  data.push_back('\0');
  return entry("././@LongLink", 'L', data);
}

std::string TarWriter::finish(bool end_blocks) const {
  return end_blocks ? out_ + std::string(1024, '\0') : out_;
}

std::string gzip(std::string_view data, std::string_view fname, std::string_view extra, std::string_view comment) {
  unsigned char flags = (fname.empty() ? 0 : 8) | (extra.empty() ? 0 : 4) | (comment.empty() ? 0 : 16);
  std::string out = {'\x1f', '\x8b', '\x08', char(flags), 0, 0, 0, 0, 0, '\x03'};
  // The gzip format fixes this order of the optional fields: extra, name, comment.
  if (!extra.empty()) {
    out.push_back(char(extra.size() & 0xFF));
    out.push_back(char(extra.size() >> 8));
    out.append(extra);
  }
  if (!fname.empty()) out.append(fname).push_back('\0');
  if (!comment.empty()) out.append(comment).push_back('\0');
  z_stream zs;
  std::memset(&zs, 0, sizeof zs);
  // Negative window bits give raw deflate data, since the gzip header and trailer are written by
  // hand here.
  deflateInit2(&zs, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // With room for deflateBound() bytes, the single Z_FINISH call below can complete the stream.
  std::string raw(deflateBound(&zs, uLong(data.size())), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = uInt(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(raw.data());
  zs.avail_out = uInt(raw.size());
  deflate(&zs, Z_FINISH);
  raw.resize(zs.total_out);
  deflateEnd(&zs);
  out += raw;
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()));
  for (int i = 0; i < 4; ++i) out.push_back(char((crc >> (8 * i)) & 0xFF));
  for (int i = 0; i < 4; ++i) out.push_back(char((data.size() >> (8 * i)) & 0xFF));
  return out;
}

}  // namespace tl::test
