#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "winreg/text.h"

namespace tl {
namespace {

TEST(ToWide, Table) {
  struct Case {
    const char* name;
    std::string in;
    std::u16string units;  // without the terminating zero
  };
  const std::array<Case, 10> cases{{
      {"empty", "", u""},
      {"ascii", "Brawlhalla.exe", u"Brawlhalla.exe"},
      {"accents", "ação", u"a\u00e7\u00e3o"},
      {"astral pair", "\xF0\x9F\x98\x80", u"\U0001F600"},
      {"stray byte", "a\xFF" "b", u"a\uFFFDb"},
      {"cut sequence", "\xE2\x82", u"\uFFFD"},
      {"cut then ascii", "\xE2\x82z", u"\uFFFDz"},
      {"overlong", "\xC0\xAF", u"\uFFFD\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string want = c.units;
    want += u'\0';
    EXPECT_EQ(to_wide(c.in), want);
  }
}

TEST(FromWide, Table) {
  struct Case {
    const char* name;
    std::u16string buf;
    std::size_t units;
    std::string text;
  };
  const std::array<Case, 8> cases{{
      {"no zero: whole buffer", u"abc", 3, "abc"},
      {"cut at the first zero", std::u16string(u"ab\0cd", 5), 5, "ab"},
      {"length shorter than buffer", u"abcdef", 2, "ab"},
      {"empty", u"", 0, ""},
      {"pair", u"\U0001F600", 2, "\xF0\x9F\x98\x80"},
      {"lone high surrogate", std::u16string(1, char16_t(0xD800)) + u"x", 2, "\xEF\xBF\xBDx"},
      {"lone low surrogate", std::u16string(1, char16_t(0xDC00)), 1, "\xEF\xBF\xBD"},
      {"high cut off by the length", u"\U0001F600", 1, "\xEF\xBF\xBD"},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(from_wide(c.buf.data(), c.units), c.text);
  }
}

TEST(Wide, RoundTripOfValidText) {
  for (std::string text : {"", "Jogos/Ação Ñ/日本/BrawlhallaAir.swf", "\xF0\x9F\x8E\xAE x"}) {
    std::u16string w = to_wide(text);
    EXPECT_EQ(from_wide(w.data(), w.size()), text);
  }
}

TEST(ProcessNames, WindowsRule) {
  struct Case {
    const char* a;
    const char* b;
    bool equal;
  };
  const std::array<Case, 9> cases{{
      {"Brawlhalla.exe", "brawlhalla.EXE", true},
      {"Brawlhalla.exe", "Brawlhalla.exe", true},
      {"Brawlhalla.exe", "Brawlhalla.ex", false},
      {"Brawlhalla.exe", "Brawlhalla.exe ", false},
      {"ÁGUA.exe", "água.exe", false},  // only ASCII letters fold
      {"água.EXE", "água.exe", true},
      {"[x].exe", "{x}.exe", false},  // 0x5B/0x7B are not letters
      {"@", "`", false},
      {"", "", true},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(process_names_equal(c.a, c.b), c.equal);
    EXPECT_EQ(process_names_equal(c.b, c.a), c.equal);
  }
}

TEST(QuotePowershell, Table) {
  struct Case {
    const char* in;
    const char* out;
  };
  const std::array<Case, 8> cases{{
      {"It's", "It''s"},
      {"", ""},
      {"''", "''''"},
      {"C:\\Jogos\\Ação", "C:\\Jogos\\Ação"},
      {"$env:x; \"y\"", "$env:x; \"y\""},
      // PowerShell also closes a quoted string at U+2018..U+201B.
      {"\u2018x\u2019", "\u2018\u2018x\u2019\u2019"},
      {"\u201A\u201B", "\u201A\u201A\u201B\u201B"},
      {"\u201C\u201D", "\u201C\u201D"},  // double quotes: untouched
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(quote_powershell(c.in), c.out);
  }
}

// The argument rules of CommandLineToArgvW / the C runtime, for the round trip.
std::vector<std::string> parse_windows_arguments(const std::string& line) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= line.size()) break;
    std::string arg;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      std::size_t slashes = 0;
      while (i < line.size() && line[i] == '\\') ++slashes, ++i;
      if (i < line.size() && line[i] == '"') {
        arg.append(slashes / 2, '\\');
        if (slashes % 2) {
          arg += '"';
        } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          arg += '"';
          ++i;
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        arg.append(slashes, '\\');
        if (slashes == 0) arg += line[i++];  // else the loop looks at what follows them
      }
    }
    out.push_back(arg);
  }
  return out;
}

TEST(WindowsCommandLine, QuotingTable) {
  struct Case {
    const char* in;
    const char* out;
  };
  const std::array<Case, 7> cases{{
      {"abc", "abc"},
      {"", "\"\""},
      {"a b", "\"a b\""},
      {"a\"b", "\"a\\\"b\""},
      {"C:\\dir\\", "C:\\dir\\"},  // no blank: backslashes stay literal
      {"C:\\my dir\\", "\"C:\\my dir\\\\\""},
      {"a\\\"b", "\"a\\\\\\\"b\""},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(quote_windows_argument(c.in), c.out);
  }
}

TEST(WindowsCommandLine, ArgumentsSurviveTheParse) {
  const std::vector<std::string> args{"-applaunch", "291550", "", "a b", "quo\"te", "end\\",  "two\\\\ \\\"x",
                                      "C:\\Program Files (x86)\\Steam\\", "tab\there", "ação"};
  std::string line = windows_command_line("C:\\Program Files\\app.exe", args);
  EXPECT_TRUE(line.starts_with("\"C:\\Program Files\\app.exe\" "));
  std::string rest = line.substr(std::string("\"C:\\Program Files\\app.exe\"").size());
  EXPECT_EQ(parse_windows_arguments(rest), args);
}

}  // namespace
}  // namespace tl
