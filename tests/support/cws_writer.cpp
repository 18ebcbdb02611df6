/*
 * Builds SWF bytes as an 8-byte header before a body, then compresses all that follows the header
 * for the CWS form; the inflater unpacks zlib streams again.
 */
#include "support/cws_writer.h"

#include <zlib.h>

#include <cstdlib>

namespace tl::test {

std::string with_length_field(std::string swf, std::uint32_t len) {
  for (int i = 0; i < 4; ++i) swf[4 + i] = static_cast<char>((len >> (8 * i)) & 0xFF);
  return swf;
}

std::string make_fws(std::string_view body, std::uint8_t version) {
  std::string out = "FWS";
  out.push_back(static_cast<char>(version));
  // Holds the length's place so that out.size() already counts the header: a 10-byte body gives
  // 18.
  out.append(4, '\0');
  out.append(body);
  const auto len = static_cast<std::uint32_t>(out.size());
  return with_length_field(std::move(out), len);
}

std::string zlib_compress(std::string_view bytes, int level) {
  uLongf len = compressBound(bytes.size());
  std::string out(len, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &len, reinterpret_cast<const Bytef*>(bytes.data()),
                bytes.size(), level) != Z_OK)
    std::abort();
  out.resize(len);
  return out;
}

std::string make_cws(std::string_view fws, int level) {
  std::string out = "CWS";
  out.append(fws.substr(3, 5));
  // The header stays uncompressed and its length still describes the FWS file. An fws under 8
  // bytes makes substr throw.
  out += zlib_compress(fws.substr(8), level);
  return out;
}

bool zlib_inflate(std::string_view stream, std::string& out) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  out.clear();
  char buf[65536];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  z.avail_in = static_cast<uInt>(stream.size());
  int ret = Z_OK;
  while (ret == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    ret = inflate(&z, Z_NO_FLUSH);
    out.append(buf, sizeof buf - z.avail_out);
    if (ret == Z_BUF_ERROR && z.avail_in == 0) break;
  }
  inflateEnd(&z);
  // Input that stops early leaves the loop with Z_BUF_ERROR and gives false, though out keeps the
  // bytes decoded so far.
  return ret == Z_STREAM_END;
}

}  // namespace tl::test
