/*
 * Converts between UTF-8 and UTF-16 and builds or tests strings under the separate parsing rules
 * of PowerShell, Explorer, the Windows command line and Windows file names. The functions share no
 * state; the command line is put together from singly quoted arguments, and the file-name test
 * ends with the device-name test. Case is folded for A-Z alone, byte by byte, so the locale has no
 * effect and other UTF-8 characters must match exactly.
 */
#include "winreg/text.h"

#include "core/unicode.h"

namespace tl {

std::u16string to_wide(std::string_view text) {
  std::u16string out = utf16_from_text(text);
  // The zero is part of the string, so size() counts it.
  out += u'\0';
  return out;
}

std::string from_wide(const char16_t* buf, std::size_t units) {
  std::u16string_view view(buf, units);
  // Without a zero unit find gives npos and the whole view is taken, so buf need not be
  // terminated.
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
      // The first byte is already written: the two bytes above complete the first copy and this
      // adds the second. Skipping two more keeps the loop from reading the tail bytes again.
      out.append(text.substr(i, 3));
      i += 2;
    }
  }
  return out;
}

std::string quote_windows_argument(std::string_view arg) {
  // An empty argument must still be quoted, or it would vanish from the line.
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string_view::npos) return std::string(arg);
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    // Counted until the next character is known: one backslash before a quote becomes 1 * 2 + 1 =
    // 3, before a letter it stays one.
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
  // "C:\My Dir\" ends in two backslashes; a single one would escape the closing quote.
  out.append(backslashes * 2, '\\');  // before the closing quote
  out += '"';
  return out;
}

namespace {
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
bool equal_ascii_nocase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}
}  // namespace

bool is_windows_device_name(std::string_view file_name) {
  std::string_view stem = file_name.substr(0, file_name.find('.'));
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  for (std::string_view plain : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"})
    if (equal_ascii_nocase(stem, plain)) return true;
  for (std::string_view port : {"COM", "LPT"}) {
    // The length test keeps substr(3) from being empty: "COM" alone is no device, and neither is
    // "COM10", whose rest has two characters.
    if (stem.size() < 4 || !equal_ascii_nocase(stem.substr(0, 3), port)) continue;
    std::string_view n = stem.substr(3);
    if (n.size() == 1 && n[0] >= '0' && n[0] <= '9') return true;
    // Each superscript is two bytes in UTF-8, so the one-byte test above misses it.
    if (n == "\xC2\xB9" || n == "\xC2\xB2" || n == "\xC2\xB3") return true;  // ¹ ² ³
  }
  return false;
}

bool is_plain_file_name(std::string_view name) {
  // Windows drops trailing dots and spaces from a name ("..." would be ".").
  if (name.empty() || name.back() == '.' || name.back() == ' ') return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
  return !is_windows_device_name(name);
}

bool is_drive_absolute_path(std::string_view path) {
  if (path.size() < 3) return false;
  char letter = ascii_lower(path[0]);
  return letter >= 'a' && letter <= 'z' && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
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
