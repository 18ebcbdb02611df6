#pragma once
// Small text helpers shared by the readers of our own and outside files.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tl {

// Without ASCII white space (blank, tab, CR, LF, VT, FF) at both ends.
std::string_view trim_blank(std::string_view s);

// The lines of a text, as our files and the engine's are read: a LF ends a
// line, one CR at the end of a line goes with it (CRLF files, or a last line
// cut after its CR), and a final LF opens no empty line. Views into the text.
class LineReader {
public:
  explicit LineReader(std::string_view text) : rest_(text) {}
  std::optional<std::string_view> next();

private:
  std::string_view rest_;
};

// Every line LineReader hands out, in order.
std::vector<std::string_view> text_lines(std::string_view text);

}  // namespace tl
