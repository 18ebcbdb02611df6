// The scrubber's last passes: network and account identifiers (IPv6 and MAC
// addresses, Steam IDs, Windows SIDs), then IPv4 addresses.
#include <string>
#include <string_view>

#include "report/scrub.h"
#include "report/scrub_parts.h"

namespace tl::scrub {

namespace {

struct Found {
  std::size_t len = 0;  // 0: nothing here
  bool keep = false;    // an address that names no one ("::1", ff:ff:ff:ff:ff:ff)
  std::string_view marker = kScrubRemoved;
};

std::size_t digits_at(std::string_view text, std::size_t at, std::size_t most) {
  std::size_t n = 0;
  while (at + n < text.size() && n <= most && is_digit(text[at + n])) ++n;
  return n;
}

// "[U:1:12345678]": a Steam ID in its third form (any account letter).
Found steam_id3_at(std::string_view text, std::size_t i) {
  if (text[i] != '[' || i + 6 > text.size() || !is_ascii_letter(text[i + 1]) || text[i + 2] != ':' ||
      !is_digit(text[i + 3]) || text[i + 4] != ':')
    return {};
  std::size_t p = i + 5;
  std::size_t n = digits_at(text, p, 10);
  if (n == 0 || n > 10) return {};
  p += n;
  if (p < text.size() && text[p] == ':') {  // an instance number
    n = digits_at(text, p + 1, 10);
    if (n == 0 || n > 10) return {};
    p += 1 + n;
  }
  if (p >= text.size() || text[p] != ']') return {};
  return {p + 1 - i};
}

// "STEAM_0:1:12345678": a Steam ID in its second form.
Found steam_id2_at(std::string_view text, std::size_t i) {
  if (!starts_with_nocase(text, i, "steam_")) return {};
  if (i > 0 && (is_ascii_alnum_byte(text[i - 1]) || text[i - 1] == '_')) return {};
  std::size_t p = i + 6;
  if (p + 4 > text.size() || !is_digit(text[p]) || text[p + 1] != ':' || (text[p + 2] != '0' && text[p + 2] != '1') ||
      text[p + 3] != ':')
    return {};
  p += 4;
  std::size_t n = digits_at(text, p, 10);
  if (n == 0 || n > 10) return {};
  return {p + n - i};
}

// 7656119 and ten more digits: a 64-bit Steam ID, not part of a longer number.
Found steam_id64_at(std::string_view text, std::size_t i) {
  constexpr std::string_view kPrefix = "7656119";
  constexpr std::size_t kLength = 17;
  if (i > 0 && is_digit(text[i - 1])) return {};
  if (!text.substr(i).starts_with(kPrefix)) return {};
  if (digits_at(text, i, kLength) != kLength) return {};
  return {kLength};
}

// "S-1-5-21-1004336348-1177238915-682003330-1001": a Windows security ID
// of a machine, a domain or an account (four sub-authorities or more). The
// well-known ones ("S-1-5-18", "S-1-5-32-544") name no one and stay.
Found sid_at(std::string_view text, std::size_t i) {
  if (text[i] != 'S' && text[i] != 's') return {};
  if (i > 0 && is_ascii_alnum_byte(text[i - 1])) return {};
  if (i + 4 > text.size() || text.substr(i + 1, 3) != "-1-") return {};
  std::size_t p = i + 4;
  int parts = 0;
  while (true) {
    std::size_t n = digits_at(text, p, 13);
    if (n == 0 || n > 13) return {};
    ++parts;
    p += n;
    if (p + 1 < text.size() && text[p] == '-' && is_digit(text[p + 1])) {
      ++p;
      continue;
    }
    break;
  }
  if (parts < 5 || (p < text.size() && is_ascii_alnum_byte(text[p]))) return {};
  return {p - i};
}

// Two hex digits and a separator before text[i] that themselves follow no
// letter or digit: text[i] is inside a longer run of pairs.
bool follows_pair(std::string_view text, std::size_t i) {
  return i >= 3 && (text[i - 1] == ':' || text[i - 1] == '-') && is_hex(text[i - 2]) && is_hex(text[i - 3]) &&
         (i == 3 || !is_ascii_alnum_byte(text[i - 4]));
}

// "00:1A:2B:3C:4D:5E" or "00-1A-2B-3C-4D-5E": a network card's address.
Found mac_at(std::string_view text, std::size_t i) {
  constexpr std::size_t kLength = 17;
  if (i + kLength > text.size() || !is_hex(text[i])) return {};
  if (i > 0 && is_ascii_alnum_byte(text[i - 1])) return {};
  if (follows_pair(text, i)) return {};
  const char sep = text[i + 2];
  if (sep != ':' && sep != '-') return {};
  bool zeros = true, ones = true;
  for (std::size_t k = 0; k < kLength; ++k) {
    const char c = text[i + k];
    if (k % 3 == 2) {
      if (c != sep) return {};
      continue;
    }
    if (!is_hex(c)) return {};
    zeros = zeros && c == '0';
    ones = ones && (c == 'f' || c == 'F');
  }
  const std::size_t end = i + kLength;
  if (end < text.size() && is_ascii_alnum_byte(text[end])) return {};
  if (end + 1 < text.size() && text[end] == sep && is_hex(text[end + 1])) return {};
  return {kLength, zeros || ones};
}

// "a.b.c.d" with four numbers of 0 to 255 written without leading zeros: its
// length, else 0.
std::size_t dotted_quad_at(std::string_view text, std::size_t at) {
  std::size_t p = at;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (p >= text.size() || text[p] != '.') return 0;
      ++p;
    }
    std::size_t n = digits_at(text, p, 3);
    if (n == 0 || n > 3 || (n > 1 && text[p] == '0')) return 0;
    int value = 0;
    for (std::size_t k = 0; k < n; ++k) value = value * 10 + (text[p + k] - '0');
    if (value > 255) return 0;
    p += n;
  }
  return p - at;
}

// One to four hex digits and ":" before text[i], themselves after no letter
// or digit, or "::": text[i] is inside an address begun before it.
bool follows_group(std::string_view text, std::size_t i) {
  if (i == 0 || text[i - 1] != ':') return false;
  if (i >= 2 && text[i - 2] == ':') return true;
  std::size_t j = i - 1, n = 0;
  while (j > 0 && n < 5 && is_hex(text[j - 1])) --j, ++n;
  return n >= 1 && n <= 4 && (j == 0 || !is_ascii_alnum_byte(text[j - 1]));
}

// An IPv6 address: eight groups of hex digits, or fewer around one "::",
// the last two possibly written as an IPv4 address, with a zone ("%eth0")
// after it. One with no decimal digit at all is taken for a C++ name
// ("Abc::Def"). The loopback "::1" and the empty "::" stay.
Found ipv6_at(std::string_view text, std::size_t i) {
  const char c = text[i];
  if (!is_hex(c) && c != ':') return {};
  if (i > 0 && (is_ascii_alnum_byte(text[i - 1]) || text[i - 1] == '_' || text[i - 1] == '.')) return {};
  if (follows_group(text, i)) return {};
  std::size_t p = i;
  int groups = 0;
  bool compressed = false, digit = false;
  if (c == ':') {
    if (i + 1 >= text.size() || text[i + 1] != ':') return {};
    compressed = true;
    p += 2;
  }
  while (groups < 8) {
    if (groups <= 6) {
      if (std::size_t quad = dotted_quad_at(text, p)) {
        groups += 2;
        p += quad;
        digit = true;
        break;
      }
    }
    std::size_t n = 0;
    while (p + n < text.size() && n < 5 && is_hex(text[p + n])) ++n;
    if (n == 0) break;
    if (n > 4) return {};
    for (std::size_t k = 0; k < n; ++k) digit = digit || is_digit(text[p + k]);
    ++groups;
    p += n;
    if (p + 1 < text.size() && text[p] == ':' && text[p + 1] == ':') {
      if (compressed) return {};
      compressed = true;
      p += 2;
      continue;
    }
    if (p + 1 < text.size() && text[p] == ':' && is_hex(text[p + 1])) {
      ++p;
      continue;
    }
    break;
  }
  if (compressed ? groups > 7 : groups != 8) return {};
  if (p < text.size()) {
    const char next = text[p];
    if (is_ascii_alnum_byte(next) || next == '_') return {};
    if (next == '.' && p + 1 < text.size() && is_digit(text[p + 1])) return {};
    if (next == ':' && p + 1 < text.size() && (is_ascii_alnum_byte(text[p + 1]) || text[p + 1] == ':')) return {};
  }
  const std::string_view address = text.substr(i, p - i);
  if (address == "::" || address == "::1") return {address.size(), true, kScrubIp};
  if (!digit) return {};
  if (p < text.size() && text[p] == '%') {  // the zone: an interface name or number
    std::size_t z = p + 1;
    while (z < text.size() && z - p <= 32 && (is_ascii_alnum_byte(text[z]) || text[z] == '_' || text[z] == '-')) ++z;
    if (z > p + 1) p = z;
  }
  return {p - i, false, kScrubIp};
}

Found identifier_at(std::string_view text, std::size_t i) {
  const char c = text[i];
  Found f;
  if (c == '[') return steam_id3_at(text, i);
  if (c == 'S' || c == 's') {
    if ((f = steam_id2_at(text, i)).len) return f;
    return sid_at(text, i);
  }
  if (c == '7' && (f = steam_id64_at(text, i)).len) return f;
  if ((f = mac_at(text, i)).len) return f;
  return ipv6_at(text, i);
}

bool is_ipv4(std::string_view run) { return run.size() == dotted_quad_at(run, 0) && !run.empty(); }

}  // namespace

std::string identifiers(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const Found f = identifier_at(text, i);
    if (f.len == 0) {
      out += text[i++];
      continue;
    }
    if (f.keep) {
      out.append(text.substr(i, f.len));
    } else {
      out += f.marker;
    }
    i += f.len;
  }
  return out;
}

// A run of digits and dots that starts after no dot, letter or digit is an
// address when it is exactly four numbers of 0 to 255 (a part with a leading
// zero makes it a version such as "8.03.1.2") and no letter or digit is
// glued to its end.
std::string ipv4_addresses(std::string_view text, std::string_view maker_prefix) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    const bool starts_run = is_digit(c) && (i == 0 || (text[i - 1] != '.' && !is_ascii_alnum_byte(text[i - 1])));
    if (!starts_run) {
      out += c;
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && (is_digit(text[end]) || text[end] == '.')) ++end;
    std::size_t addr_end = end;
    while (addr_end > i && text[addr_end - 1] == '.') --addr_end;
    const std::string_view run = text.substr(i, addr_end - i);
    const bool glued = end < text.size() && is_ascii_alnum_byte(text[end]);
    if (!glued && is_ipv4(run)) {
      const bool keep =
          run.starts_with("127.") || run == "0.0.0.0" || (!maker_prefix.empty() && run.starts_with(maker_prefix));
      out += keep ? run : kScrubIp;
      i = addr_end;  // trailing dots are copied as ordinary characters
    } else {
      out.append(text.substr(i, end - i));
      i = end;
    }
  }
  return out;
}

}  // namespace tl::scrub
