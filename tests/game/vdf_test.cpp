/*
 * Checks vdf_values(), which collects the values stored under one key anywhere in a text of quoted
 * pairs, whatever the nesting. Each table row is a text, a key and the full list expected, so
 * order and number of values count too.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/vdf.h"

namespace tl {
namespace {

using Values = std::vector<std::string>;

TEST(VdfValues, Table) {
  struct Case {
    const char* name;
    std::string text;
    const char* key;
    Values want;
  };
  // In the backslash row, four backslashes become two, three become two (one pair undone, the odd
  // one kept), and the single one before n stays as it is. A line with fewer than four quotes
  // yields nothing and does not spill into the next.
  const Case cases[] = {
      {"libraryfolders with two libraries",
       "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"C:\\\\Program Files (x86)\\\\Steam\"\n"
       "\t\t\"label\"\t\t\"\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"D:\\\\SteamLibrary\"\n\t}\n}\n",
       "path",
       {"C:\\Program Files (x86)\\Steam", "D:\\SteamLibrary"}},
      {"key in other letter case", "\t\"Path\"\t\"E:\\\\Games\"\n", "path", {"E:\\Games"}},
      {"CRLF line ends", "\"path\" \"/a\"\r\n\"path\" \"/b\"\r\n", "path", {"/a", "/b"}},
      {"only doubled backslashes are undone", "\"path\" \"a\\\\\\\\b\\\\\\c\\n\"\n", "path", {"a\\\\b\\\\c\\n"}},
      {"fewer than four quotes", "\"path\" \"unterminated\n\"path\"\n", "path", {}},
      {"the value may be empty", "\"label\" \"\"\n", "label", {""}},
      {"text after the value is ignored", "\"path\" \"/x\" \"extra\"\n", "path", {"/x"}},
      {"a key is not matched inside a value", "\"name\" \"path\"\n", "path", {}},
      {"non-ASCII letters are compared exactly", "\"PÁTH\" \"/x\"\n", "páth", {}},
      {"installdir of an appmanifest",
       "\"AppState\"\n{\n\t\"appid\"\t\t\"291550\"\n\t\"installdir\"\t\t\"Brawlhalla\"\n}\n", "installdir",
       {"Brawlhalla"}},
      {"empty text", "", "path", {}},
      {"last line without a line feed", "\"path\" \"/last\"", "path", {"/last"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(vdf_values(c.text, c.key), c.want);
  }
}

}  // namespace
}  // namespace tl
