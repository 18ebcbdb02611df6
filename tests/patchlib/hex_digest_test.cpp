/*
 * Checks the helpers for digests, hex text and version numbers, mostly with tables of input and
 * expected result. The digest tests compare hashing a file with hashing the same bytes in memory;
 * the hex and version tables dwell on odd input, where hex_decode refuses and split_version falls
 * back to 0.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "patchlib/digest.h"
#include "patchlib/hex.h"
#include "patchlib/version_order.h"
#include "support/platform.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

// FIPS 180-4 example digests.
constexpr const char* kEmptySha = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr const char* kAbcSha = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST(Digest, BytesAndFilesGiveLowerCaseHex) {
  EXPECT_EQ(sha256_hex(""), kEmptySha);
  EXPECT_EQ(sha256_hex("abc"), kAbcSha);

  test::TempDir dir;
  EXPECT_EQ(sha256_file(dir.write("empty", "")).value(), kEmptySha);
  EXPECT_EQ(sha256_file(dir.write("abc", "abc")).value(), kAbcSha);

  // Larger than one 64 KiB block, not a multiple of it.
  std::string big(200'003, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 + 7);
  // 200,003 bytes make three full blocks and 3,395 bytes more, so the short last block has to be
  // hashed as well.
  EXPECT_EQ(sha256_file(dir.write("big", big)).value(), sha256_hex(big));
}

TEST(Digest, FileErrorsAreTheSystemText) {
  test::TempDir dir;
  const auto missing = sha256_file(dir / "nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), std::error_code(ENOENT, std::generic_category()).message());

  const auto folder = sha256_file(dir.path());
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error(), std::make_error_code(test::folder_as_file_error()).message());
}

TEST(Hex, EncodeIsLowerCaseHighNibbleFirst) {
  // The length is needed because the first byte is zero and would end the literal.
  EXPECT_EQ(hex_encode(std::string("\x00\x0f\xab\xff", 4)), "000fabff");
  EXPECT_EQ(hex_encode(""), "");
}

TEST(Hex, DecodeCases) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> want;
  };
  // White space is trimmed at the ends only. "ab  cd" has an even length, so it is the blanks that
  // get it refused. Empty or blank text decodes to an empty string, which is a value and not the
  // nullopt of a refusal.
  const std::array cases{
      Case{"trimmed mixed case", "  AbCd\n", std::string("\xab\xcd")},
      Case{"odd length", "abc", std::nullopt},
      Case{"one blank inside (odd)", "ab cd", std::nullopt},
      Case{"two blanks inside", "ab  cd", std::nullopt},
      Case{"letters beyond f", "gh", std::nullopt},
      Case{"empty", "", std::string()},
      Case{"white space only", " \t\r\n ", std::string()},
      Case{"unicode spaces trimmed", "\u00a0\u3000ff\u2028", std::string("\xff")},
      Case{"non-ASCII inside", "a\u00e9", std::nullopt},
      Case{"sign is not a digit", "+1", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hex_decode(c.text), c.want);
  }
}

TEST(Version, SplitCases) {
  struct Case {
    const char* text;
    std::vector<std::uint64_t> want;
  };
  // Each dot starts a new part, blanks around a part and a leading plus are accepted, and a part
  // that is no unsigned 64-bit number counts as 0. So " 1 . +2 .x" gives 1, 2, 0, and one more
  // than UINT64_MAX gives 0.
  const std::array cases{
      Case{"1.0.", {1, 0, 0}},
      Case{"", {0}},
      Case{"..", {0, 0, 0}},
      Case{" 1 . +2 .x", {1, 2, 0}},
      Case{"1.-2", {1, 0}},
      Case{"+", {0}},
      Case{"18446744073709551615", {UINT64_MAX}},
      Case{"18446744073709551616", {0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(split_version(c.text), c.want);
  }
}

TEST(Version, NewerCases) {
  struct Case {
    const char* candidate;
    const char* reference;
    bool want;
  };
  // Parts are compared as numbers from the left, 18 above 9, and a missing part counts as 0, so
  // "1.0" equals "1.0.0". "Cliente 1" is a single unreadable part, 0, and not newer than 0.1.
  const std::array cases{
      Case{"1.0.18", "1.0.18", false},
      Case{"1.0.18", "1.0.9", true},
      Case{"1.0.9", "1.0.18", false},
      Case{"1.1", "1.0.99", true},
      Case{"1.0", "1.0.0", false},
      Case{"1.0.0.1", "1.0", true},
      Case{"abc", "0", false},
      Case{"1 . 2", "1.1", true},
      Case{"1.-2", "1.0", false},
      Case{"+2", "1", true},
      Case{"99999999999999999999", "1", false},
      Case{"Cliente 1", "0.1", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.candidate) + " vs " + c.reference);
    EXPECT_EQ(is_newer_version(c.candidate, c.reference), c.want);
  }
}

}  // namespace
}  // namespace tl
