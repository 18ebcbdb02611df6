#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

#include "core/files.h"
#include "core/paths.h"
#include "core/unicode.h"
#include "support/platform.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFffd = "\xEF\xBF\xBD";

// Bytes as the launcher meets them in names and text files. The replacement
// counts follow the longest-valid-start rule (as Windows and the W3C decoders
// do): a cut sequence is one U+FFFD, a byte that can start nothing is one each.
struct BytesCase {
  const char* name;
  std::string bytes;
  std::string text;  // text_from_bytes
};
const BytesCase kBytes[] = {
    {"empty", "", ""},
    {"ascii", "BrawlhallaAir.swf", "BrawlhallaAir.swf"},
    {"accents", "Jogos/Ação Ñ", "Jogos/Ação Ñ"},
    {"three and four bytes", "日本 \xF0\x9F\x8E\xAE", "日本 \xF0\x9F\x8E\xAE"},
    {"a real U+FFFD stays one", "a\xEF\xBF\xBD" "b", "a\xEF\xBF\xBD" "b"},
    {"highest code point", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},
    {"cut at the end", "C:\\Jogos\\Ca\xC3", std::string("C:\\Jogos\\Ca") + kFffd},
    {"three-byte cut after two", "x\xE2\x82", std::string("x") + kFffd},
    {"four-byte cut after three", "\xF0\x9F\x8E", kFffd},
    {"cut then ascii", "\xE2\x82z", std::string(kFffd) + "z"},
    {"cut then a whole character", "\xE2\x82\xC3\xA7", std::string(kFffd) + "ç"},
    {"overlong slash", "\xC0\xAF", std::string(kFffd) + kFffd},
    {"overlong three bytes", "\xE0\x80\xAF", std::string(kFffd) + kFffd + kFffd},
    {"overlong four bytes", "\xF0\x80\x80\xAF", std::string(kFffd) + kFffd + kFffd + kFffd},
    {"encoded high surrogate", "\xED\xA0\x80", std::string(kFffd) + kFffd + kFffd},
    {"encoded low surrogate", "\xED\xBF\xBF", std::string(kFffd) + kFffd + kFffd},
    {"past U+10FFFF", "\xF4\x90\x80\x80", std::string(kFffd) + kFffd + kFffd + kFffd},
    {"lone continuation", "a\x80" "b", std::string("a") + kFffd + "b"},
    {"latin-1 e acute", "Caf\xE9", std::string("Caf") + kFffd},
    {"latin-1 word", "Ca\xE7\xE3o", std::string("Ca") + kFffd + kFffd + "o"},
    {"bytes that start nothing", "\xF5\xFF\xFE", std::string(kFffd) + kFffd + kFffd},
};

TEST(TextFromBytes, Table) {
  for (const auto& c : kBytes) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text_from_bytes(c.bytes), c.text);
    EXPECT_TRUE(is_valid_utf8(text_from_bytes(c.bytes)));
    // Valid exactly when nothing had to be replaced.
    EXPECT_EQ(is_valid_utf8(c.bytes), c.text == c.bytes);
  }
}

// Letter case of the texts the pages show (status labels, tags, names): the
// accented letters change with the plain ones, other characters stay.
TEST(UnicodeCase, PortugueseTextsChangeWhole) {
  struct Case {
    const char* lower;
    const char* upper;
  };
  const Case cases[] = {
      {"em análise", "EM ANÁLISE"}, {"ação", "AÇÃO"},        {"temática", "TEMÁTICA"},
      {"pôr-do-sol", "PÔR-DO-SOL"}, {"bödvar", "BÖDVAR"},    {"órfã · #5f8fdb", "ÓRFÃ · #5F8FDB"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.upper);
    EXPECT_EQ(unicode_upper(c.lower), c.upper);
    EXPECT_EQ(unicode_lower(c.upper), c.lower);
  }
}

TEST(TextPath, RefusesExactlyWhatIsNotUtf8) {
  for (const auto& c : kBytes) {
    SCOPED_TRACE(c.name);
    auto p = text_path(c.bytes);
    ASSERT_EQ(p.has_value(), c.text == c.bytes);
    if (p) {
      EXPECT_EQ(path_text(*p), c.bytes);
      EXPECT_EQ(exact_path_text(*p), c.bytes);
    } else {
      // The refusal names the text readably, never the raw bytes.
      EXPECT_TRUE(is_valid_utf8(p.error()));
      EXPECT_NE(p.error().find(c.text), std::string::npos) << p.error();
    }
  }
}

TEST(TextFromUtf16, Table) {
  struct Case {
    const char* name;
    std::u16string units;
    std::string text;
  };
  const std::array<Case, 9> cases{{
      {"empty", u"", ""},
      {"accents", u"a\u00e7\u00e3o", "ação"},
      {"pair", u"\U0001F3AE", "\xF0\x9F\x8E\xAE"},
      {"lone high", std::u16string(u"a") + char16_t(0xD800) + u"b", std::string("a") + kFffd + "b"},
      {"lone low", std::u16string(1, char16_t(0xDC00)), kFffd},
      {"high at the end", std::u16string(u"x") + char16_t(0xDBFF), std::string("x") + kFffd},
      {"two highs", std::u16string{char16_t(0xD800), char16_t(0xD800)}, std::string(kFffd) + kFffd},
      {"low before high", std::u16string{char16_t(0xDC00), char16_t(0xD800)}, std::string(kFffd) + kFffd},
      {"zero unit kept", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text_from_utf16(c.units), c.text);
    // Valid text goes back to the same units.
    if (c.text.find(kFffd) == std::string::npos) { EXPECT_EQ(utf16_from_text(c.text), c.units); }
  }
}

// A path whose name is not valid text on this system, built from its own units.
fs::path name_units_not_text() {
  fs::path::string_type name;
  for (char c : std::string_view("jogo")) name += fs::path::value_type(c);
  if constexpr (sizeof(fs::path::value_type) == 1) name += fs::path::value_type('\xE9');
  else name += fs::path::value_type(0xD800);
  name += fs::path::value_type('x');
  return fs::path(name);
}

TEST(PathText, ANameThatIsNotTextBecomesReplacedTextWithoutThrowing) {
  fs::path p = fs::path("pasta") / name_units_not_text() / "BrawlhallaAir.swf";
  const std::string sep = test::on_windows() ? "\\" : "/";
  EXPECT_EQ(path_text(p), "pasta" + sep + "jogo" + kFffd + "x" + sep + "BrawlhallaAir.swf");
  EXPECT_EQ(path_text(p.filename()), "BrawlhallaAir.swf");
  EXPECT_EQ(exact_path_text(p.filename()), "BrawlhallaAir.swf");
  EXPECT_EQ(exact_path_text(p), std::nullopt);
  // The replaced text names another file: going back does not give p.
  auto back = text_path(path_text(p));
  ASSERT_TRUE(back);
  EXPECT_NE(*back, p);
}

TEST(ReadTextFile, ANonUtf8FileReadsLikeAMissingOne) {
  test::TempDir t;
  const fs::path good = t.write("ok.cfg", "BH_ENGINE_FPS=120\n"), cut = t.write("cut.cfg", "A=\xC3");
  EXPECT_EQ(read_text_file(good, 4096), "BH_ENGINE_FPS=120\n");
  auto r = read_text_file(cut, 4096);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), path_text(cut) + " não é texto UTF-8");
  EXPECT_FALSE(read_text_file(t / "missing.cfg", 4096));
  EXPECT_TRUE(read_file(cut, 4096));  // the bytes themselves stay readable
}

}  // namespace
}  // namespace tl
