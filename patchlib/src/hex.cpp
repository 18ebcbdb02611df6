/*
 * Turns bytes into lowercase hex and hex text back into bytes. Decoding first strips Unicode white
 * space from both ends, one whole UTF-8 code point at a time, then reads digit pairs of either
 * case; any other character, a space between digits included, or an odd digit count gives no
 * result. Text that is empty after the strip decodes to an empty string, not to nullopt.
 */
#include "patchlib/hex.h"

#include <cstdint>

namespace tl {
namespace {

// Unicode White_Space code points.
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// Length of the white-space code point that starts the text, or 0.
std::size_t space_at_front(std::string_view s) {
  const auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  if (s.empty()) return 0;
  if (b(0) < 0x80) return is_unicode_space(b(0)) ? 1 : 0;
  const std::size_t n = b(0) >= 0xF0 ? 4 : b(0) >= 0xE0 ? 3 : b(0) >= 0xC0 ? 2 : 0;
  if (n == 0 || s.size() < n) return 0;
  // Keeps the lead byte's payload bits: for E3 80 80, n is 3 and the mask 0x0F, so c goes from 0x3
  // to 0xC0 to 0x3000, a white-space code point.
  char32_t c = b(0) & (0x7F >> n);
  for (std::size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return 0;
    c = (c << 6) | (b(i) & 0x3F);
  }
  return is_unicode_space(c) ? n : 0;
}

// Length of the white-space code point that ends the text, or 0.
std::size_t space_at_back(std::string_view s) {
  for (std::size_t n = 1; n <= 4 && n <= s.size(); ++n) {
    const auto lead = static_cast<std::uint8_t>(s[s.size() - n]);
    if ((lead & 0xC0) == 0x80) continue;  // continuation byte: the lead is further back
    // The code point must fill all n bytes up to the end: a space followed by a stray continuation
    // byte gives 1 where n is 2, so nothing is stripped.
    return space_at_front(s.substr(s.size() - n)) == n ? n : 0;
  }
  return 0;
}

int nibble(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string hex_encode(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 0x0F]);
  }
  return out;
}

std::optional<std::string> hex_decode(std::string_view text) {
  while (std::size_t n = space_at_front(text)) text.remove_prefix(n);
  while (std::size_t n = space_at_back(text)) text.remove_suffix(n);
  if (text.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = nibble(text[i]);
    const int lo = nibble(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>((hi << 4) | lo));
  }
  return out;
}

}  // namespace tl
