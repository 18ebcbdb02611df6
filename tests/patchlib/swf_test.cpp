/*
 * Exercises the SWF container in both directions: swf_decompress turns a CWS file into FWS, and
 * swf_compress does the reverse. The inputs come from small writers in the test support code, and
 * stock zlib inflates the compressor's output too, so an error shared by both directions cannot
 * hide. The output limit is reached once through the public call and then with small caps through
 * inflate_capped. The detect_build cases at the end search raw bytes and need no SWF around the
 * text.
 */
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

#include "../../patchlib/src/inflate.h"
#include "patchlib/swf.h"
#include "support/cws_writer.h"

namespace tl {
namespace {

using namespace std::string_literals;

// Compressible but not trivial: words from a small vocabulary, fixed seed.
std::string sample_body(std::size_t n, unsigned seed) {
  static constexpr std::array<std::string_view, 8> kWords{"frame ", "sprite ", "DefineShape ", "0x1f ",
                                                           "legend ", "\x01\x02\x03", "weapon ", "hitbox "};
  // The raw mt19937 sequence is fixed by the C++ standard, so a seed gives the same words with any
  // library.
  std::mt19937 rng(seed);
  std::string out;
  // The loop can overshoot: the longest word has 12 bytes and one random byte may follow, so at
  // most n + 12 bytes are written before the cut to n.
  out.reserve(n + 16);
  while (out.size() < n) {
    out += kWords[rng() % kWords.size()];
    if (rng() % 7 == 0) out.push_back(static_cast<char>(rng()));
  }
  out.resize(n);
  return out;
}

TEST(Swf, DecompressRefusals) {
  const std::string fws = test::make_fws("body bytes");
  const std::string cws = test::make_cws(fws);
  std::string bad_check = cws;
  // The zlib stream ends with its checksum, so flipping a bit here leaves the compressed data
  // itself intact.
  bad_check.back() = static_cast<char>(bad_check.back() ^ 0x01);
  std::string bad_header = cws;
  // Offset 8 is the first byte of the zlib stream, after the signature, version and four length
  // bytes.
  bad_header[8] = 0x00;

  struct Case {
    const char* name;
    std::string bytes;
    std::string want;
  };
  // The s suffix keeps the zero bytes inside the literals, which a plain C string would end at.
  // For the wrong length, 8 header bytes and 10 body bytes make 18 against a claimed 19. Cutting 6
  // bytes removes the four checksum bytes and two bytes before them.
  const std::array cases{
      Case{"7 bytes", "FWS\x0e\x08\0\0"s, "arquivo curto demais"},
      Case{"lower-case signature", "fws\x0e\x08\0\0\0"s, "não é um SWF"},
      Case{"other letter", "GWS\x0e\x08\0\0\0"s, "não é um SWF"},
      Case{"LZMA", "ZWS\x0e\x08\0\0\0rest"s, "SWF com LZMA não é suportado"},
      Case{"length one too many", test::with_length_field(cws, 8 + 10 + 1), "tamanho no cabeçalho 19 != 18"},
      Case{"truncated stream", cws.substr(0, cws.size() - 6), "zlib: truncated stream"},
      Case{"checksum mismatch", bad_check, "zlib: checksum mismatch (incorrect data check)"},
      Case{"bad zlib header", bad_header, "zlib: invalid data (incorrect header check)"},
      Case{"no stream at all", cws.substr(0, 8), "zlib: truncated stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = swf_decompress(c.bytes);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.want);
  }
}

TEST(Swf, DecompressAcceptedForms) {
  const std::string fws = test::make_fws(sample_body(5000, 1), 32);
  // The length field is checked for CWS but not for FWS, so a false 3 passes through unchanged.
  const std::string wrong_length = test::with_length_field(fws, 3);
  EXPECT_EQ(swf_decompress(wrong_length).value(), wrong_length);  // FWS comes back as it is

  const std::string cws = test::make_cws(fws);
  EXPECT_EQ(swf_decompress(cws).value(), fws);
  // Bytes after the end of the zlib stream are dropped and cause no error.
  EXPECT_EQ(swf_decompress(cws + "trailing bytes").value(), fws);
}

TEST(Swf, InflateOverTheCapIsRefused) {
  // 256 MiB + 1 of zeros compresses to about 256 KiB.
  const std::string body(kInflateCap + 1, '\0');
  std::string cws = "CWS\x0e";
  // The zero length is wrong as well, but the expected error shows that the cap is reported first.
  cws.append(4, '\0');
  cws += test::zlib_compress(body, 1);
  const auto r = swf_decompress(cws);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "zlib: output over the 256 MiB limit");
}

TEST(Swf, InflateCapBoundary) {
  for (std::size_t n : {0u, 1u, 63u, 64u, 1000u, 4096u}) {
    SCOPED_TRACE(n);
    const std::string data = sample_body(n, 3);
    const std::string z = test::zlib_compress(data);
    // With n = 0 the cap is zero too, and an empty stream must still succeed.
    EXPECT_EQ(detail::inflate_capped(z, detail::Wrapper::Zlib, n).value(), data);  // exactly at the cap
    // For n = 0, n - 1 would wrap round to the largest size and set no cap at all.
    if (n > 0) {
      const auto over = detail::inflate_capped(z, detail::Wrapper::Zlib, n - 1);
      ASSERT_FALSE(over);
      // The text names 256 MiB whatever cap was passed, and the "zlib: " prefix seen through
      // swf_decompress is absent at this level.
      EXPECT_EQ(over.error(), "output over the 256 MiB limit");
    }
  }
}

TEST(Swf, CompressRoundTripsAndStockZlibReadsIt) {
  // Sizes around the block size so that one block, several blocks and a
  // short last block all occur.
  for (std::size_t n : std::array<std::size_t, 6>{0, 1, 100'000, (1u << 20), (1u << 20) + 1, 9'000'001}) {
    SCOPED_TRACE(n);
    const std::string fws = test::make_fws(sample_body(n, static_cast<unsigned>(n)), 15);
    const auto cws = swf_compress(fws);
    ASSERT_TRUE(cws) << cws.error();
    EXPECT_EQ(cws->substr(0, 4), "CWS\x0f");
    EXPECT_EQ(cws->substr(4, 4), fws.substr(4, 4));
    // These two bytes are the zlib header for a 32 KiB window and the highest compression level.
    EXPECT_EQ(cws->substr(8, 2), "\x78\xDA");
    std::string body;
    // The first 8 bytes stay uncompressed in a CWS file, so stock zlib starts after them.
    ASSERT_TRUE(test::zlib_inflate(cws->substr(8), body));
    // Comparing inside EXPECT_TRUE keeps a failure from printing two bodies of up to 9 MB.
    EXPECT_TRUE(body == fws.substr(8));
    EXPECT_TRUE(swf_decompress(*cws).value() == fws);
  }
}

TEST(Swf, CompressWritesTheActualLength) {
  const std::string fws = test::with_length_field(test::make_fws("abc"), 999);
  const auto cws = swf_compress(fws);
  ASSERT_TRUE(cws);
  // 8 header bytes and 3 body bytes make 11, stored as 0x0b with the low byte first; the false 999
  // is gone. The explicit 4 keeps the zero bytes in the string.
  EXPECT_EQ(cws->substr(4, 4), std::string("\x0b\0\0\0", 4));
}

TEST(Swf, CompressRefusesAnythingButFws) {
  for (std::string_view in : {std::string_view("FWS\x0e\0\0\0", 7), std::string_view("CWS\x0e\x08\0\0\0", 8),
                              std::string_view("")}) {
    const auto r = swf_compress(in);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "esperava um SWF sem compressão");
  }
}

TEST(Swf, DetectBuildCases) {
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::string> want;
  };
  // A build is two digits, two digits and five digits with dots between, and no digit may touch
  // either end. That is why two builds back to back give nothing: each is the other's neighbouring
  // digit. The text seen most often wins, so two hits of 10.05.11111 beat one of 11.00.36258. The
  // last literal is split because \x01 would otherwise take the following "11" as more hex digits.
  const std::array cases{
      Case{"one text", "xx11.00.36258yy", "11.00.36258"},
      Case{"once and twice", "a11.00.36258b10.05.11111c10.05.11111d", "10.05.11111"},
      Case{"tie: the later wins", "a10.05.11111b11.00.36258c", "11.00.36258"},
      Case{"tie: first hit decides", "a10.05.11111b11.00.36258c10.05.11111d11.00.36258", "11.00.36258"},
      Case{"digit before", "111.00.36258", std::nullopt},
      Case{"digit after", "11.00.362580", std::nullopt},
      Case{"back to back", "11.00.3625811.00.36258", std::nullopt},
      Case{"exactly the text", "11.00.36258", "11.00.36258"},
      Case{"ten bytes", "1.00.36258", std::nullopt},
      Case{"wrong form", "11-00.36258 1.100.36258", std::nullopt},
      Case{"inside binary", "\0\x01" "11.02.96325\0"s, "11.02.96325"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(detect_build(c.bytes), c.want);
  }
}

}  // namespace
}  // namespace tl
