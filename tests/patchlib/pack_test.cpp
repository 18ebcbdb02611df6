/*
 * Checks parse_pack from both sides: a well-formed pack comes back with its header entries and
 * payload, and a bad one is refused with an exact message. Packs are built in memory from header
 * JSON and a payload, signed by the test support code, then passed on as they are or altered
 * first. The expected messages also pin the order of the checks: magic, signature, header length,
 * then the JSON and the entry ranges.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "patchlib/pack.h"
#include "support/pack_writer.h"

namespace tl {
namespace {

constexpr const char* kNotAPack = "não é um pacote de patch do Tamberlune";
constexpr const char* kBadSig = "assinatura inválida: pacote recusado";
constexpr const char* kCut = "pacote cortado";

// Offset and len come in as text and are written without quotes, so a case can hold JSON numbers
// that an unsigned 64-bit field cannot, such as -1 or 0.5.
std::string entry_json(std::string_view offset, std::string_view len) {
  // The error columns expected further down depend on the length of this literal. With the 12
  // characters of {"entries":[ in front, 116 characters precede the offset, and the error names
  // the column just after the number: 119 for -1, 120 for 0.5, 137 for a number of 20 digits.
  return R"({"flavor":"steam","build":"11.00.36258","orig_sha256":"aa","variant":"v","out_fws_sha256":"bb","offset":)" +
         std::string(offset) + R"(,"len":)" + std::string(len) + "}";
}

std::string header_with(std::string_view offset, std::string_view len) {
  return R"({"entries":[)" + entry_json(offset, len) + "]}";
}

TEST(Pack, ReadsHeaderEntriesAndPayload) {
  PackHeader h;
  h.note = "pacote de teste";
  // The two ranges overlap on purpose or not, but both fit the 5 payload bytes: 0 + 3 ends at 3,
  // and 1 + 4 ends exactly at 5.
  h.entries.push_back({"steam", "11.00.36258", "aa", "padrao", "bb", 0, 3});
  h.entries.push_back({"ubisoft", "11.00.36258", "cc", "padrao", "dd", 1, 4});
  const auto pack = parse_pack(test::make_pack(test::pack_header_json(h), "hello"));
  ASSERT_TRUE(pack) << pack.error();
  EXPECT_EQ(pack->header.note, "pacote de teste");
  ASSERT_EQ(pack->header.entries.size(), 2u);
  EXPECT_EQ(pack->header.entries[1].flavor, "ubisoft");
  EXPECT_EQ(pack->header.entries[1].orig_sha256, "cc");
  EXPECT_EQ(pack->header.entries[1].offset, 1u);
  EXPECT_EQ(pack->header.entries[1].len, 4u);
  EXPECT_EQ(pack->payload, "hello");
}

TEST(Pack, RefusesWhatIsNotASignedPack) {
  const std::string good = test::make_pack(header_with("0", "1"), "x");
  // The cases below are edits of this pack, so their refusals mean something only if the unedited
  // bytes are accepted.
  ASSERT_TRUE(parse_pack(good));

  struct Case {
    const char* name;
    std::string bytes;
    const char* want;
  };
  // Byte 5 still belongs to the magic, while byte 6 is already signature. The signature runs up to
  // byte 69, the header length takes bytes 70 to 73 and the header starts at 74, which is why 73
  // bytes are too few.
  std::string cr = good;
  cr[5] = '\r';
  const auto flip = [&](std::size_t at) {
    std::string b = good;
    b[at] = static_cast<char>(b[at] ^ 0x01);
    return b;
  };
  // Cutting the last byte also leaves the entry's range 0 to 1 outside the now empty payload. The
  // signature message is still the one expected, because no header content may be judged before
  // the signature holds.
  const std::array cases{
      Case{"73 bytes with the magic", good.substr(0, 73), kNotAPack},
      Case{"carriage return in the magic", cr, kNotAPack},
      Case{"empty", "", kNotAPack},
      Case{"header length changed", flip(70), kBadSig},
      Case{"header byte changed", flip(80), kBadSig},
      Case{"payload byte changed", flip(good.size() - 1), kBadSig},
      Case{"signature byte changed", flip(6), kBadSig},
      Case{"truncated by one byte", good.substr(0, good.size() - 1), kBadSig},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto p = parse_pack(c.bytes);
    ASSERT_FALSE(p);
    EXPECT_EQ(p.error(), c.want);
  }
}

// Both inputs are signed as they stand, so they pass the signature check and reach the length
// check. The explicit sizes 8 and 6 count the four length bytes, lowest byte first, and keep the
// zero bytes from ending the string early.
TEST(Pack, HeaderLengthPastTheEndIsCut) {
  // 5 header bytes claimed, 4 present.
  const auto p = parse_pack(test::sign_pack(std::string("\x05\0\0\0{}[]", 8)));
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error(), kCut);
  // 0xFFFFFFFF must not wrap around.
  const auto q = parse_pack(test::sign_pack(std::string("\xff\xff\xff\xff{}", 6)));
  // In 32 bits, 4 + 0xFFFFFFFF would give 3, which seems to fit into these 6 bytes.
  ASSERT_FALSE(q);
  EXPECT_EQ(q.error(), kCut);
}

TEST(Pack, HeaderAndEntryRanges) {
  struct Case {
    const char* name;
    std::string header;
    std::string payload;
    const char* want;  // nullptr: accepted
  };
  // A range may end at the payload end but not beyond: offset 3 with len 0 fits "abc", while 2 + 2
  // = 4 does not. For the largest offset, adding len 1 in 64 bits gives 0, so a plain sum would
  // let it through.
  const std::array cases{
      Case{"empty payload, len 0 at 0", header_with("0", "0"), "", nullptr},
      Case{"empty payload, len 1", header_with("0", "1"), "", kCut},
      Case{"offset at the payload end, len 0", header_with("3", "0"), "abc", nullptr},
      Case{"range one past the end", header_with("2", "2"), "abc", kCut},
      Case{"end overflows 64 bits", header_with("18446744073709551615", "1"), "abc", kCut},
      Case{"header length 0", "", "", "cabeçalho: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line 1 column 0"},
      Case{"no note", R"({"entries":[]})", "", nullptr},
      Case{"no entries", R"({"note":"n"})", "", "cabeçalho: missing field `entries` at line 1 column 12"},
      Case{"unknown key", R"({"entries":[],"signer":{"x":[1]}})", "", nullptr},
      Case{"note twice", R"({"note":"a","note":"b","entries":[]})", "", "cabeçalho: duplicate field `note` at line 1 column 18"},
      Case{"two-value array", R"(["n",[]])", "", nullptr},
      Case{"one-value array", R"(["n"])", "", "cabeçalho: invalid length 1, expected record PackHeader with 2 values at line 1 column 5"},
      Case{"three-value array", R"(["n",[],1])", "", "cabeçalho: invalid length, more than 2 values for record PackHeader at line 1 column 10"},
      Case{"entry as seven values", R"(["n",[["steam","b","o","v","f",0,1]]])", "x", nullptr},
      Case{"entry as six values", R"(["n",[["steam","b","o","v","f",0]]])", "x",
           "cabeçalho: invalid length 6, expected record Entry with 7 values at line 1 column 33"},
      Case{"negative offset", header_with("-1", "0"), "", "cabeçalho: invalid value: integer -1, expected an unsigned 64-bit integer at line 1 column 119"},
      Case{"fraction", header_with("0.5", "0"), "", "cabeçalho: invalid type: number 0.5, expected an unsigned 64-bit integer at line 1 column 120"},
      Case{"beyond 64 bits", header_with("18446744073709551616", "0"), "",
           "cabeçalho: invalid type: number 18446744073709551616, expected an unsigned 64-bit integer at line 1 column 137"},
      Case{"entries null", R"({"entries":null})", "", "cabeçalho: invalid type: null, expected a list at line 1 column 15"},
      Case{"entry field null", R"({"entries":[{"flavor":null}]})", "", "cabeçalho: invalid type: null, expected a string at line 1 column 26"},
      Case{"trailing text", R"({"entries":[]} x)", "", "cabeçalho: syntax error while parsing value - invalid literal; last read: '\"entries\":[]} x'; expected end of input at line 1 column 16"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto p = parse_pack(test::make_pack(c.header, c.payload));
    // Accepted cases must also return the payload unchanged, whatever part of it the entries
    // cover.
    if (!c.want) {
      ASSERT_TRUE(p) << p.error();
      EXPECT_EQ(p->payload, c.payload);
    } else {
      ASSERT_FALSE(p);
      EXPECT_EQ(p.error(), c.want);
    }
  }
}

}  // namespace
}  // namespace tl
