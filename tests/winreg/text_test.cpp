/*
 * Checks the text rules for talking to Windows: conversion between UTF-8 and UTF-16, comparison of
 * process names, quoting for PowerShell, for program arguments and for Explorer, and the tests on
 * file names and paths. Most are tables of input and expected output, where each row names one
 * rule or edge case. Conversion and argument quoting are also checked as round trips, the latter
 * through a small parser written here, so that a quoted line is judged by what a program would
 * receive.
 */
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
  // Bad input becomes U+FFFD and never an error. A sequence that is merely cut short gives one
  // mark for all its bytes, as E2 82 does. Where the second byte can't follow the first, every
  // byte gets its own: two for C0 AF, three for ED A0 80. The "stray byte" literal is split
  // because \xFF would otherwise take the b as another hex digit.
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
    // The result carries its terminating zero inside the string, so its size is one more than the
    // text's.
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
  // units is how much of the buffer may be read. A pair needs two, so reading the emoji with a
  // length of 1 leaves a lone high half and gives U+FFFD. The row with a zero inside passes its
  // length of 5, as the string would otherwise end at that zero.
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
    // w.size() counts the terminating zero, which from_wide cuts off again; for the empty text the
    // length is 1.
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
    // The comparison has to give the same answer in both orders.
    EXPECT_EQ(process_names_equal(c.b, c.a), c.equal);
  }
}

TEST(QuotePowershell, Table) {
  struct Case {
    const char* in;
    const char* out;
  };
  // The result is the inside of a single-quoted string, without the outer quotes. Each closing
  // character is doubled with itself, and $ and double quotes need nothing, as they have no
  // meaning there.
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
    // Lasts over the whole argument, since quotes may open and close in the middle of it.
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      std::size_t slashes = 0;
      while (i < line.size() && line[i] == '\\') ++slashes, ++i;
      if (i < line.size() && line[i] == '"') {
        // Backslashes count in pairs only before a quote. Three of them and a quote give one
        // backslash and a literal quote; two and a quote give one backslash and open or close the
        // quoting.
        arg.append(slashes / 2, '\\');
        if (slashes % 2) {
          arg += '"';
        } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          // Two quotes in a row inside a quoted part stand for one, and the quoting goes on.
          arg += '"';
          ++i;
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        arg.append(slashes, '\\');
        // A blank after backslashes has to end an unquoted argument, so it can't be copied here
        // unseen. With no backslashes read, i is still in range from the loop's own check.
        if (slashes == 0) arg += line[i++];  // else the loop looks at what follows them
      }
    }
    // Reached for "" as well, which opens and closes the quoting and yields an empty argument.
    out.push_back(arg);
  }
  return out;
}

TEST(WindowsCommandLine, QuotingTable) {
  struct Case {
    const char* in;
    const char* out;
  };
  // In the quoted form a backslash at the end is doubled, as it would otherwise escape the closing
  // quote and run into the next argument.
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
  // The program name is cut off because Windows reads it by other rules than the arguments. The
  // rest begins with a blank, which the parser skips.
  std::string rest = line.substr(std::string("\"C:\\Program Files\\app.exe\"").size());
  EXPECT_EQ(parse_windows_arguments(rest), args);
}

// Names taken from outside (Steam's files, a download address) that Windows
// would not treat as a plain file in the folder they are joined to.
TEST(WindowsNames, DevicesPlainNamesAndDrivePaths) {
  struct Case {
    const char* text;
    bool device, plain, drive_absolute;
  };
  // A device name counts in any case, with any extension and with blanks before the dot, but only
  // with a single digit: COM1 is a device and COM10 a plain name. A drive path needs a letter, a
  // colon and a separator, so C:Steam, which depends on the drive's current folder, is refused.
  const Case cases[] = {
      {"Brawlhalla", false, true, false},
      {"Brawl Custom", false, true, false},
      {"NUL.tle", true, false, false},
      {"nul", true, false, false},
      {"CON.tle", true, false, false},
      {"Con .tle", true, false, false},
      {"aux.txt.tle", true, false, false},
      {"PRN", true, false, false},
      {"COM1.tle", true, false, false},
      {"com0", true, false, false},
      {"LPT9.tle", true, false, false},
      {"COM\xC2\xB9.tle", true, false, false},  // COM¹
      {"lpt\xC2\xB3", true, false, false},      // LPT³
      {"CONIN$", true, false, false},
      {"conout$.log", true, false, false},
      {"COM10.tle", false, true, false},
      {"console.tle", false, true, false},
      {"NULL.tle", false, true, false},
      {"xNUL.tle", false, true, false},
      {"", false, false, false},
      {".", false, false, false},
      {"..", false, false, false},
      {"...", false, false, false},
      {"Brawlhalla.", false, false, false},
      {"Brawlhalla ", false, false, false},
      {"a/b", false, false, false},
      {"a\\b", false, false, false},
      {"C:x", false, false, false},
      {"tab\there", false, false, false},
      {"C:\\Program Files (x86)\\Steam", false, false, true},
      {"d:/SteamLibrary", false, false, true},
      {"C:\\", false, false, true},
      {"C:", false, false, false},
      {"C:Steam", false, false, false},
      {"Steam", false, true, false},
      {"..\\Steam", false, false, false},
      {"\\Steam", false, false, false},
      {"\\\\server\\share\\Steam", false, false, false},
      {"\\\\?\\C:\\Steam", false, false, false},
      {"\\\\.\\C:\\Steam", false, false, false},
      {"1:\\Steam", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(is_windows_device_name(c.text), c.device);
    EXPECT_EQ(is_plain_file_name(c.text), c.plain);
    EXPECT_EQ(is_drive_absolute_path(c.text), c.drive_absolute);
  }
}

// Explorer splits an unquoted line at commas and reads no backslash escapes.
TEST(ExplorerArgument, AlwaysQuoted) {
  struct Case {
    const char* path;
    const char* want;
  };
  // A backslash at the end is not doubled here, unlike in quote_windows_argument, and a quote
  // inside the path is dropped, as there is no way to escape it.
  const Case cases[] = {
      {"C:\\clips", "\"C:\\clips\""},
      {"C:\\a,b\\clips", "\"C:\\a,b\\clips\""},
      {"C:\\Meus clipes\\", "\"C:\\Meus clipes\\\""},
      {"C:\\a\"b", "\"C:\\ab\""},
      {"", "\"\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(explorer_argument(c.path), c.want);
  }
}

}  // namespace
}  // namespace tl
