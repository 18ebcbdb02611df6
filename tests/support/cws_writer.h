#pragma once
// Builds SWF files for tests: plain FWS and CWS made with stock zlib.
#include <cstdint>
#include <string>
#include <string_view>

namespace tl::test {

// "FWS", the version, the true total length, the body.
std::string make_fws(std::string_view body, std::uint8_t version = 14);

// The FWS file compressed by stock zlib (single stream, one call) at the
// level given; the length field is copied from the FWS header.
std::string make_cws(std::string_view fws, int level = 9);

// The file with bytes 4..7 set to len (little-endian).
std::string with_length_field(std::string swf, std::uint32_t len);

// A zlib stream of the bytes (stock zlib, one call).
std::string zlib_compress(std::string_view bytes, int level = 9);

// Inflates a zlib stream with stock zlib (checks its Adler-32); false on any failure.
bool zlib_inflate(std::string_view stream, std::string& out);

}  // namespace tl::test
