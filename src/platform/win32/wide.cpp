#include "platform/win32/wide.h"

#include "core/unicode.h"

namespace tl {

// wchar_t is a UTF-16 unit here; the core's decoder does both directions, so
// every name and text goes through the same replacement rule.
std::wstring widen(std::string_view utf8) {
  std::u16string units = utf16_from_text(utf8);
  return std::wstring(units.begin(), units.end());
}

std::string narrow(std::wstring_view utf16) { return text_from_utf16(std::u16string(utf16.begin(), utf16.end())); }

}  // namespace tl
