/*
 * Finds one key in ini text in a single pass that stops at the first match, so a repeated key
 * gives its earliest value.
 */
#include "platform/desktop.h"

#include "core/text.h"

namespace tl {

std::optional<std::string> ini_value_in(std::string_view text, std::string_view section, std::string_view key) {
  bool inside = false;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view l = trim_blank(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (l.starts_with('[')) {
      // The 2 counts the brackets: "KDE" needs a line of 5 characters, so "[KDE2]" does not match.
      inside = l.size() == section.size() + 2 && l.back() == ']' && l.substr(1, section.size()) == section;
      continue;
    }
    auto eq = l.find('=');
    if (!inside || eq == std::string_view::npos) continue;
    if (trim_blank(l.substr(0, eq)) == key) return std::string(trim_blank(l.substr(eq + 1)));
  }
  return std::nullopt;
}

}  // namespace tl
