#include "core/unicode.h"

#include <cstdint>

namespace tl {

std::size_t decode_utf8_at(std::string_view text, std::size_t i, char32_t& cp) {
  auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  std::uint8_t b0 = byte(i);
  std::size_t len;
  char32_t min;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  if (i + len > text.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    std::uint8_t b = byte(i + k);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_valid_utf8(std::string_view text) {
  char32_t cp;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = decode_utf8_at(text, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::optional<std::string> first_unicode_token(std::string_view text) {
  if (!is_valid_utf8(text)) return std::nullopt;
  std::size_t start = std::string_view::npos;
  char32_t cp;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = decode_utf8_at(text, i, cp);
    if (is_unicode_space(cp)) {
      if (start != std::string_view::npos) return std::string(text.substr(start, i - start));
    } else if (start == std::string_view::npos) {
      start = i;
    }
    i += n;
  }
  if (start == std::string_view::npos) return std::string();
  return std::string(text.substr(start));
}

std::string_view unicode_trim_end(std::string_view text) {
  std::size_t end = 0;
  char32_t cp;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = decode_utf8_at(text, i, cp);
    if (n == 0) {
      n = 1;  // an ill-formed byte is not white space
      end = i + n;
    } else if (!is_unicode_space(cp)) {
      end = i + n;
    }
    i += n;
  }
  return text.substr(0, end);
}

std::string_view unicode_trim(std::string_view text) {
  char32_t cp;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t n = decode_utf8_at(text, i, cp);
    if (n == 0 || !is_unicode_space(cp)) break;
    i += n;
  }
  return unicode_trim_end(text.substr(i));
}

std::size_t code_point_count(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

}  // namespace tl
