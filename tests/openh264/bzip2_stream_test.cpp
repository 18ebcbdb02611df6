// The streaming bzip2 decoder: pieces of any size, the output cap, the end of
// the stream, and a broken stream that stays failed.
#include <gtest/gtest.h>

#include <bzlib.h>

#include <string>
#include <vector>

#include "openh264/bzip2_stream.h"

namespace tl {
namespace {

std::string compressed(const std::string& plain) {
  std::vector<char> out(plain.size() + plain.size() / 100 + 1024);
  unsigned len = unsigned(out.size());
  EXPECT_EQ(BZ2_bzBuffToBuffCompress(out.data(), &len, const_cast<char*>(plain.data()), unsigned(plain.size()), 9, 0, 0),
            BZ_OK);
  return std::string(out.data(), len);
}

std::string sample() {
  std::string s;
  for (int i = 0; i < 200000; ++i) s += char('a' + (i * 7919 % 26));
  return s;
}

struct Decoded {
  std::string out;
  std::string error;  // the first failure, of a feed or of finish
};

Decoded decode(const std::string& bytes, std::size_t piece, std::uint64_t cap) {
  Bzip2Stream z(cap);
  Decoded r;
  for (std::size_t at = 0; at < bytes.size() && r.error.empty(); at += piece) {
    auto got = z.feed(std::string_view(bytes).substr(at, piece));
    if (got) r.out += *got;
    else r.error = got.error();
  }
  if (auto done = z.finish(); !done && r.error.empty()) r.error = done.error();
  return r;
}

TEST(Bzip2Stream, DecodesInPiecesUpToItsCap) {
  const std::string plain = sample();
  const std::string bz = compressed(plain);
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t piece;
    std::uint64_t cap;
    std::string want;
    std::string error;
  };
  const Case cases[] = {
      {"whole", bz, bz.size(), 1 << 20, plain, ""},
      {"a byte at a time", bz, 1, 1 << 20, plain, ""},
      {"odd pieces", bz, 977, 1 << 20, plain, ""},
      {"output capped", bz, 4096, 1000, plain.substr(0, 1000), ""},
      {"bytes after the end are ignored", bz + "garbage", 333, 1 << 20, plain, ""},
      {"cut short", bz.substr(0, bz.size() / 2), 512, 1 << 20, "", "fluxo bzip2 terminou antes do fim"},
      {"not bzip2", "PK\x03\x04 not a bzip2 stream", 8, 1 << 20, "", "não é um fluxo bzip2"},
      {"nothing", "", 1, 1 << 20, "", "fluxo bzip2 vazio"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Decoded r = decode(c.bytes, c.piece, c.cap);
    EXPECT_EQ(r.error, c.error);
    if (c.error.empty()) {
      EXPECT_EQ(r.out, c.want);
    } else if (c.error == "fluxo bzip2 terminou antes do fim") {
      EXPECT_EQ(r.out, plain.substr(0, r.out.size()));
    }
  }
}

// A data error once seen is the answer from then on: libbz2 is never run
// again on the broken stream (it aborts the process when it is).
TEST(Bzip2Stream, ABrokenStreamStaysFailed) {
  std::string bz = compressed(sample());
  for (std::size_t i = 40; i < 60; ++i) bz[i] = char(bz[i] ^ 0x5A);
  Bzip2Stream z(1 << 20);
  std::string error;
  std::size_t at = 0;
  for (; at < bz.size() && error.empty(); at += 64) {
    auto got = z.feed(std::string_view(bz).substr(at, 64));
    if (!got) error = got.error();
  }
  ASSERT_EQ(error, "dados do bzip2 com erro de integridade");
  for (int again = 0; again < 3; ++again) {
    auto more = z.feed(std::string_view(bz).substr(at < bz.size() ? at : 0));
    ASSERT_FALSE(more);
    EXPECT_EQ(more.error(), error);
  }
  auto done = z.finish();
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), error);
}

}  // namespace
}  // namespace tl
