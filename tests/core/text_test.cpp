/*
 * Checks that text_lines and LineReader split text into the same lines. One table drives both: a
 * line feed ends a line, one CR just before it or at the end of the text is dropped, and all other
 * characters stay.
 */
#include <gtest/gtest.h>

#include <array>
#include <string_view>
#include <vector>

#include "core/text.h"

namespace tl {
namespace {

TEST(TextLines, SplitAtLineFeeds) {
  struct Case {
    const char* name;
    std::string_view in;
    std::vector<std::string_view> lines;
  };
  const std::array<Case, 9> cases{{
      {"empty", "", {}},
      {"one line without an end", "a", {"a"}},
      {"a final LF opens no empty line", "a\n", {"a"}},
      {"CRLF", "a\r\nb\r\n", {"a", "b"}},
      {"a last line cut after its CR", "a\r\nb\r", {"a", "b"}},
      {"a lone CR inside a line stays", "a\rb\n", {"a\rb"}},
      {"only one CR goes", "a\r\r\n", {"a\r"}},
      {"empty lines between stay", "\n\na\n\n", {"", "", "a", ""}},
      {"blanks are kept", " a \t\n", {" a \t"}},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(text_lines(c.in), c.lines);
    // The reader hands out the same lines, one at a time, then nothing.
    LineReader reader(c.in);
    std::vector<std::string_view> read;
    while (auto line = reader.next()) read.push_back(*line);
    EXPECT_EQ(read, c.lines);
    // The loop has already met the end once; asking again must still give nothing.
    EXPECT_EQ(reader.next(), std::nullopt);
  }
}

}  // namespace
}  // namespace tl
