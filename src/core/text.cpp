/*
 * Cuts views out of the caller's text without copying, so that text must outlive the results.
 * LineReader keeps the unread remainder, and text_lines drains it into a vector.
 */
#include "core/text.h"

namespace tl {

std::string_view trim_blank(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<std::string_view> LineReader::next() {
  if (rest_.empty()) return std::nullopt;
  size_t nl = rest_.find('\n');
  // Without a LF, nl is npos and substr takes the whole remainder. "a\n\nb" gives "a", "" and "b".
  std::string_view line = rest_.substr(0, nl);
  rest_ = nl == std::string_view::npos ? std::string_view() : rest_.substr(nl + 1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

std::vector<std::string_view> text_lines(std::string_view text) {
  std::vector<std::string_view> out;
  LineReader lines(text);
  while (auto line = lines.next()) out.push_back(*line);
  return out;
}

}  // namespace tl
