#include "winreg/text.h"

#include "core/unicode.h"

namespace tl {

std::u16string to_wide(std::string_view text) {
  std::u16string out = utf16_from_text(text);
  out += u'\0';
  return out;
}

std::string from_wide(const char16_t* buf, std::size_t units) {
  std::u16string_view view(buf, units);
  return text_from_utf16(view.substr(0, view.find(u'\0')));
}

bool process_names_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::string quote_powershell(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    out += c;
    if (c == '\'') {
      out += '\'';
    } else if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
               static_cast<unsigned char>(text[i + 2]) >= 0x98 && static_cast<unsigned char>(text[i + 2]) <= 0x9B) {
      // U+2018..U+201B, three bytes each: written twice.
      out.append(text.substr(i + 1, 2));
      out.append(text.substr(i, 3));
      i += 2;
    }
  }
  return out;
}

std::string quote_windows_argument(std::string_view arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos) return std::string(arg);
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are literal unless a quote follows them.
    if (c == '"') out.append(backslashes * 2 + 1, '\\');
    else out.append(backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');  // before the closing quote
  out += '"';
  return out;
}

std::string explorer_argument(std::string_view path) {
  std::string out = "\"";
  for (char c : path)
    if (c != '"') out += c;
  out += '"';
  return out;
}

std::string windows_command_line(std::string_view program, const std::vector<std::string>& args) {
  // The program name is parsed by other rules (no backslash escapes), so it is
  // only wrapped in quotes; a quote cannot appear in a Windows file name.
  std::string line = "\"";
  line += program;
  line += '"';
  for (const auto& a : args) {
    line += ' ';
    line += quote_windows_argument(a);
  }
  return line;
}

}  // namespace tl
