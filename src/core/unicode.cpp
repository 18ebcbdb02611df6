/*
 * Decodes UTF-8 strictly and builds validation, conversion, trimming and case mapping on that one
 * decoder. Loops share an index that decode_utf8 moves past good and bad parts alike, so they make
 * progress on broken input too. decode_utf8_at leaves the caller's index alone, which lets
 * map_case copy ill-formed bytes through. Counting code points looks at single bytes instead, and
 * the UTF-16 reader pairs surrogates itself.
 */
#include "core/unicode.h"

#include <cstdint>

namespace tl {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes the code point at text[i] and moves i past it. An ill-formed part
// gives false and moves i past the longest start of a valid sequence (at least
// one byte): overlong forms, surrogates and values past U+10FFFF are refused
// by the ranges of the second byte.
bool decode_utf8(std::string_view text, std::size_t& i, char32_t& cp) {
  auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  std::uint8_t b0 = byte(i++);
  if (b0 < 0x80) {
    cp = b0;
    return true;
  }
  int need;
  std::uint8_t lo = 0x80, hi = 0xBF;  // range of the first continuation byte
  // C0 and C1 could only start overlong forms, and F5 upwards would pass U+10FFFF. They reach the
  // last branch together with stray continuation bytes.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1, cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2, cp = b0 & 0x0F;
    // After E0 a second byte below A0 would encode a value under U+0800, which fits in two bytes;
    // after ED one above 9F would encode a surrogate.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3, cp = b0 & 0x07;
    // The same for four bytes: below 90 after F0 the value would fit in three bytes, and above 8F
    // after F4 it would pass U+10FFFF.
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return false;
  }
  for (int k = 0; k < need; ++k) {
    if (i >= text.size()) return false;
    std::uint8_t b = byte(i);
    // The offending byte is not consumed, as it may start the next character: E2 82 41 fails once
    // for E2 82, then 41 decodes as "A".
    if (b < lo || b > hi) return false;
    lo = 0x80, hi = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
    ++i;
  }
  return true;
}

// Expects a code point up to U+10FFFF that is no surrogate; it does not check. U+00E9 becomes C3
// A9: 0xC0 | 3, then 0x80 | 0x29.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// Case of the letters that have one within two-byte UTF-8 (Latin-1, Latin
// Extended-A, Greek, Cyrillic); the result keeps the byte length.
char32_t lower_code_point(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
  // U+00D7, the multiplication sign, sits among the capitals but has no case.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  // Here capitals are even and their small letters follow them; in the next two ranges capitals
  // are odd, so U+0139 gives U+013A.
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c % 2 == 0 ? c + 1 : c;
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return c % 2 == 1 ? c + 1 : c;
  if (c == 0x178) return 0xFF;
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return c + 0x20;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  return c;
}

char32_t upper_code_point(char32_t c) {
  if (c < 0x80) return c >= 'a' && c <= 'z' ? c - 0x20 : c;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177)) return c % 2 == 1 ? c - 1 : c;
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return c % 2 == 0 ? c - 1 : c;
  if (c == 0xFF) return 0x178;
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return c - 0x20;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  return c;
}

std::string map_case(std::string_view text, char32_t (*map)(char32_t), bool lower) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp;
    std::size_t n = decode_utf8_at(text, i, cp);
    if (n == 0) {
      // Ill-formed bytes pass through unchanged, one at a time, rather than becoming U+FFFD.
      out += text[i++];
      continue;
    }
    // Must come before the map, whose even/odd rule would turn U+0130 into U+0131. This is the one
    // case where the length changes, from two bytes to three.
    if (lower && cp == 0x130) {  // capital I with dot: "i" and a combining dot
      out += "i\xCC\x87";
    } else if (n == 1) {
      out += char(map(cp));
    } else if (n == 2) {
      // The two-byte form below holds only U+0080 to U+07FF, so a map must keep such letters in
      // that range.
      char32_t m = map(cp);
      out += char(0xC0 | (m >> 6));
      out += char(0x80 | (m & 0x3F));
    } else {
      out.append(text.substr(i, n));
    }
    i += n;
  }
  return out;
}

}  // namespace

std::size_t decode_utf8_at(std::string_view text, std::size_t i, char32_t& cp) {
  std::size_t end = i;
  return decode_utf8(text, end, cp) ? end - i : 0;
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

bool is_valid_utf8(std::string_view text) {
  char32_t cp;
  for (std::size_t i = 0; i < text.size();)
    if (!decode_utf8(text, i, cp)) return false;
  return true;
}

std::string text_from_bytes(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  char32_t cp;
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t start = i;
    if (decode_utf8(bytes, i, cp)) out.append(bytes.substr(start, i - start));
    else append_utf8(out, kReplacement);
  }
  return out;
}

std::string text_from_utf16(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
      // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
      append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (char32_t(units[i + 1]) - 0xDC00));
      ++i;
    } else {
      append_utf8(out, u >= 0xD800 && u <= 0xDFFF ? kReplacement : u);
    }
  }
  return out;
}

std::u16string utf16_from_text(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  char32_t cp;
  for (std::size_t i = 0; i < text.size();) {
    // A failed decode may leave a partial value in cp, so it is overwritten.
    if (!decode_utf8(text, i, cp)) cp = kReplacement;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += char16_t(0xD800 + (cp >> 10));
      out += char16_t(0xDC00 + (cp & 0x3FF));
    } else {
      out += char16_t(cp);
    }
  }
  return out;
}

std::optional<std::string> first_unicode_token(std::string_view text) {
  // With the whole text checked here, the loop can ignore the decoder's result.
  if (!is_valid_utf8(text)) return std::nullopt;
  std::size_t start = std::string_view::npos;
  char32_t cp;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t at = i;
    decode_utf8(text, i, cp);
    if (is_unicode_space(cp)) {
      if (start != std::string_view::npos) return std::string(text.substr(start, at - start));
    } else if (start == std::string_view::npos) {
      start = at;
    }
  }
  if (start == std::string_view::npos) return std::string();
  return std::string(text.substr(start));
}

std::string_view unicode_trim_end(std::string_view text) {
  // Scans forward and keeps the end of the last part that is not white space; empty or all-blank
  // text leaves 0.
  std::size_t end = 0;
  char32_t cp;
  for (std::size_t i = 0; i < text.size();) {
    // An ill-formed part is not white space.
    if (!decode_utf8(text, i, cp) || !is_unicode_space(cp)) end = i;
  }
  return text.substr(0, end);
}

std::string_view unicode_trim(std::string_view text) {
  char32_t cp;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t at = i;
    if (!decode_utf8(text, i, cp) || !is_unicode_space(cp)) {
      i = at;
      break;
    }
  }
  return unicode_trim_end(text.substr(i));
}

std::size_t code_point_count(std::string_view text) {
  std::size_t count = 0;
  // Continuation bytes have the form 10xxxxxx; counting the others counts the first byte of each
  // character.
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

std::string unicode_lower(std::string_view text) { return map_case(text, lower_code_point, true); }
std::string unicode_upper(std::string_view text) { return map_case(text, upper_code_point, false); }

}  // namespace tl
