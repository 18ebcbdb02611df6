#include "game/vdf.h"

#include "core/text.h"

namespace tl {
namespace {

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string undouble_backslashes(std::string_view v) {
  std::string out;
  out.reserve(v.size());
  for (size_t i = 0; i < v.size(); ++i) {
    out.push_back(v[i]);
    if (v[i] == '\\' && i + 1 < v.size() && v[i + 1] == '\\') ++i;
  }
  return out;
}

}  // namespace

std::vector<std::string> vdf_values(std::string_view text, std::string_view key) {
  std::vector<std::string> values;
  for (std::string_view line : text_lines(text)) {
    // The text before each of the first four quotes: [0] indent, [1] the key,
    // [2] the gap, [3] the value. Four quotes make the five pieces a pair needs.
    std::string_view pieces[4];
    size_t count = 0, at = 0;
    while (count < 4) {
      size_t q = line.find('"', at);
      if (q == std::string_view::npos) break;
      pieces[count++] = line.substr(at, q - at);
      at = q + 1;
    }
    if (count == 4 && ascii_iequal(pieces[1], key)) values.push_back(undouble_backslashes(pieces[3]));
  }
  return values;
}

}  // namespace tl
