// Passes 3 to 5 of the scrubber: values after secret keywords and keys, the
// extra words (the account token) and the login name.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/unicode.h"
#include "report/scrub.h"
#include "report/scrub_parts.h"

namespace tl::scrub {

namespace {

constexpr std::size_t npos = std::string_view::npos;

bool is_blank_or_tab(char c) { return c == ' ' || c == '\t'; }

// Where a value after a keyword ends: at white space, a double quote, "&" or
// ",", or at a backslash that escapes a quote (the value sits in a JSON string).
std::size_t value_end(std::string_view text, std::size_t start) {
  std::size_t end = start;
  while (end < text.size()) {
    if (text[end] == '\\' && end + 1 < text.size() && text[end + 1] == '"') break;
    Char c = char_at(text, end);
    if (is_unicode_space(c.cp) || c.cp == '"' || c.cp == '&' || c.cp == ',') break;
    end += c.len;
  }
  return end;
}

// The value consists of markers and blanks only: it has been removed already.
bool only_markers(std::string_view value) {
  bool any = false;
  std::size_t i = 0;
  while (i < value.size()) {
    if (is_blank_or_tab(value[i])) {
      ++i;
    } else if (std::size_t m = marker_at(value, i)) {
      i += m;
      any = true;
    } else {
      return false;
    }
  }
  return any;
}

// ---- pass 3: values after keywords ----

// "Basic" names a credential right after an Authorization header or key.
bool after_authorization(std::string_view text, std::size_t at) {
  constexpr std::string_view kHeader = "authorization";
  std::size_t k = at;
  for (int n = 0; n < 6 && k > 0 && std::string_view(" \t:=\"'\\").find(text[k - 1]) != npos; ++n) --k;
  return k >= kHeader.size() && starts_with_nocase(text, k - kHeader.size(), kHeader);
}

// A Basic credential on its own: Base64 (padding optional) of printable
// text holding a colon, "name:password". An ordinary word after "basic"
// ("basic settings") decodes to bytes that are not text.
bool is_basic_credential(std::string_view value) {
  for (int n = 0; n < 2 && !value.empty() && value.back() == '='; ++n) value.remove_suffix(1);
  if (value.size() < 3 || value.size() % 4 == 1) return false;
  std::string bytes;
  unsigned acc = 0;
  int bits = 0;
  for (char c : value) {
    int d = c >= 'A' && c <= 'Z'   ? c - 'A'
            : c >= 'a' && c <= 'z' ? c - 'a' + 26
            : is_digit(c)          ? c - '0' + 52
            : c == '+'             ? 62
            : c == '/'             ? 63
                                   : -1;
    if (d < 0) return false;
    acc = ((acc << 6) | unsigned(d)) & 0xFFFF;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += char((acc >> bits) & 0xFF);
    }
  }
  if (bytes.find(':') == std::string::npos) return false;
  for (unsigned char b : bytes)
    if (b < 0x20 || b == 0x7F) return false;
  return is_valid_utf8(bytes);
}

struct Keyword {
  std::string_view word;  // lower case
  bool scheme;            // an authorization scheme: blanks or tabs, then the value
};

// The keywords in their order: "authorization: " comes after the schemes,
// so "Authorization: Bearer x" keeps a marker for the scheme word and one
// for its value.
constexpr std::array<Keyword, 7> kKeywords{{
    {"bearer", true},
    {"basic", true},
    {"token=", false},
    {"token: ", false},
    {"senha=", false},
    {"password=", false},
    {"authorization: ", false},
}};

// Every value after one keyword becomes "[removido]", in one walk.
std::string replace_after(std::string_view text, const Keyword& kw) {
  std::string out;
  std::size_t copied = 0;
  std::size_t from = 0;
  while (true) {
    const std::size_t at = find_nocase(text, kw.word, from);
    if (at == npos) break;
    std::size_t start = at + kw.word.size();
    if (kw.scheme) {
      if (start >= text.size() || !is_blank_or_tab(text[start])) {
        from = start;
        continue;
      }
      while (start < text.size() && is_blank_or_tab(text[start])) ++start;
    }
    const std::size_t end = value_end(text, start);
    const std::string_view value = text.substr(start, end - start);
    // A value in single quotes is the key pass's, which keeps the quotes.
    bool secret = !value.empty() && value != kScrubRemoved && value.front() != '\'';
    if (secret && kw.word == "basic")
      secret = (at == 0 || !is_ascii_alnum_byte(text[at - 1])) &&
               (after_authorization(text, at) || is_basic_credential(value));
    if (secret) {
      out.append(text, copied, start - copied);
      out += kScrubRemoved;
      copied = end;
    }
    from = end;
  }
  if (copied == 0) return std::string(text);
  out.append(text, copied);
  return out;
}

// ---- pass 3, keys: "key=value", "key: value", "key": "value" ----

// Keys whose value is a secret. A key may carry anything before these
// endings ("access_token", "x-api-key", "client_secret", "set-cookie").
constexpr std::array<std::string_view, 17> kSecretKeys{
    "token",   "senha",   "password", "passwd",    "pwd",        "secret",     "api_key",  "apikey",        "api-key",
    "cookie",  "session", "sessionid", "session_id", "session-id", "sessid", "authorization", "credential",
};

struct Key {
  std::string_view name;  // empty: no secret key here
  bool quoted = false;    // a JSON key ("token": ...)
};

// The secret key that ends before a separator at `sep`, past blanks and a
// closing quote (plain or JSON-escaped), not reaching back before `floor`.
Key key_before(std::string_view text, std::size_t sep, std::size_t floor) {
  std::size_t k = sep;
  bool quoted = false;
  for (int n = 0; n < 4 && k > floor && is_blank_or_tab(text[k - 1]); ++n) --k;
  if (k > floor && (text[k - 1] == '"' || text[k - 1] == '\'')) {
    --k;
    quoted = true;
    if (k > floor && text[k - 1] == '\\') --k;
  }
  for (std::string_view key : kSecretKeys)
    if (k >= floor + key.size() && starts_with_nocase(text, k - key.size(), key)) return {key, quoted};
  return {};
}

enum class Quote { None, Double, Single, EscapedDouble };

Quote quote_at(std::string_view text, std::size_t at) {
  if (at >= text.size()) return Quote::None;
  if (text[at] == '"') return Quote::Double;
  if (text[at] == '\'') return Quote::Single;
  if (text[at] == '\\' && at + 1 < text.size() && text[at + 1] == '"') return Quote::EscapedDouble;
  return Quote::None;
}

// The end of a quoted value that starts at `start`: its closing quote, else
// the end of the line (a line cut inside the value still loses it).
std::size_t quoted_end(std::string_view text, std::size_t start, Quote quote) {
  std::size_t i = start;
  while (i < text.size() && text[i] != '\n') {
    switch (quote) {
      case Quote::Double:
        if (text[i] == '"') return i;
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] != '\n') ++i;  // an escaped character
        break;
      case Quote::Single:
        if (text[i] == '\'') return i;
        break;
      case Quote::EscapedDouble:
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '"') return i;
        break;
      case Quote::None:
        return i;
    }
    ++i;
  }
  if (i > start && text[i - 1] == '\r') --i;
  return std::min(i, text.size());
}

// A header's whole value (cookies: "a=1; b=2"), to the end of its line or string.
std::size_t line_value_end(std::string_view text, std::size_t start) {
  std::size_t i = start;
  while (i < text.size() && text[i] != '\n' && text[i] != '\r' && text[i] != '"' &&
         !(text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '"'))
    ++i;
  return i;
}

bool is_json_literal(std::string_view value) { return value == "null" || value == "true" || value == "false"; }

}  // namespace

std::string keyword_values(std::string_view text) {
  std::string out(text);
  for (const auto& kw : kKeywords) out = replace_after(out, kw);
  return out;
}

std::string key_values(std::string_view text) {
  std::string out;
  std::size_t copied = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t sep = 0;
    bool colon = false;
    if (text[i] == '=') {
      sep = 1;
    } else if (text[i] == ':') {
      sep = 1;
      colon = true;
    } else if (is_percent_byte(text, i, '=')) {
      sep = 3;
    } else if (is_percent_byte(text, i, ':')) {
      sep = 3;
      colon = true;
    }
    if (sep == 0) {
      ++i;
      continue;
    }
    const Key key = key_before(text, i, copied);
    std::size_t v = i + sep;
    if (key.name.empty() || (colon && v < text.size() && text[v] == ':')) {  // "Session::start" is a C++ name
      i = v;
      continue;
    }
    std::size_t w = v;
    while (w < text.size() && is_blank_or_tab(text[w])) ++w;
    const Quote quote = quote_at(text, w);
    // After "=" a blank ends the value ("token= depois"), unless a quoted one follows.
    if (!colon && w != v && quote == Quote::None) {
      i = v;
      continue;
    }
    std::size_t start = w, end = w;
    if (quote != Quote::None) {
      start = w + (quote == Quote::EscapedDouble ? 2 : 1);
      end = quoted_end(text, start, quote);
    } else if (key.name == "cookie") {
      end = line_value_end(text, start);
      while (end > start && is_blank_or_tab(text[end - 1])) --end;
    } else {
      end = value_end(text, start);
      if (key.quoted)  // a JSON number or literal ends at the object's or array's end
        for (std::size_t k = start; k < end; ++k)
          if (text[k] == '}' || text[k] == ']') {
            end = k;
            break;
          }
      if (sep == 3)  // a URL-encoded pair ends at an encoded "&"
        for (std::size_t k = start; k < end; ++k)
          if (is_percent_byte(text, k, '&')) {
            end = k;
            break;
          }
    }
    const std::string_view value = text.substr(start, end - start);
    const bool kept = value.empty() || only_markers(value) || (quote == Quote::None && is_json_literal(value));
    if (!kept) {
      out.append(text, copied, start - copied);
      out += kScrubRemoved;
      copied = end;
    }
    i = std::max(end, v);
  }
  if (copied == 0) return std::string(text);
  out.append(text, copied);
  return out;
}

// ---- passes 4 and 5: words in every form a log writes them ----

namespace {

// The text as the matcher sees it, with where each byte came from. Letters
// are folded to lower case (ASCII and Latin-1); with `decode`, "%XX",
// JSON's escapes and "+" (a URL's blank) stand for what they encode. A
// marker reads as a single 0 byte, so no word is found inside one.
struct View {
  std::string bytes;
  std::vector<std::uint32_t> from, to;  // the source bytes of bytes[k]

  void push(char b, std::size_t start, std::size_t end) {
    bytes += b;
    from.push_back(std::uint32_t(start));
    to.push_back(std::uint32_t(end));
  }
};

void push_utf8(View& view, char32_t cp, std::size_t start, std::size_t end) {
  char buf[4];
  std::size_t n = 0;
  if (cp < 0x80) {
    buf[n++] = char(cp);
  } else if (cp < 0x800) {
    buf[n++] = char(0xC0 | (cp >> 6));
    buf[n++] = char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    buf[n++] = char(0xE0 | (cp >> 12));
    buf[n++] = char(0x80 | ((cp >> 6) & 0x3F));
    buf[n++] = char(0x80 | (cp & 0x3F));
  } else {
    buf[n++] = char(0xF0 | (cp >> 18));
    buf[n++] = char(0x80 | ((cp >> 12) & 0x3F));
    buf[n++] = char(0x80 | ((cp >> 6) & 0x3F));
    buf[n++] = char(0x80 | (cp & 0x3F));
  }
  for (std::size_t k = 0; k < n; ++k) view.push(buf[k], start, end);
}

// "\uXXXX" at text[at]: its value, else -1.
long unicode_escape_at(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return -1;
  long v = 0;
  for (std::size_t k = 2; k < 6; ++k) {
    if (!is_hex(text[at + k])) return -1;
    v = v * 16 + hex_value(text[at + k]);
  }
  return v;
}

// Lower case of ASCII and Latin-1 letters, byte for byte (both cases of a
// Latin-1 letter are two bytes long).
void fold_case(std::string& bytes) {
  for (std::size_t k = 0; k < bytes.size(); ++k) {
    unsigned char b = static_cast<unsigned char>(bytes[k]);
    if (b >= 'A' && b <= 'Z') {
      bytes[k] = char(b + 32);
    } else if (b == 0xC3 && k + 1 < bytes.size()) {
      unsigned char next = static_cast<unsigned char>(bytes[k + 1]);
      if (next >= 0x80 && next <= 0x9E && next != 0x97) {
        bytes[k + 1] = char(next + 32);
        ++k;
      }
    }
  }
}

View make_view(std::string_view text, bool decode) {
  View view;
  view.bytes.reserve(text.size());
  view.from.reserve(text.size());
  view.to.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (std::size_t m = marker_at(text, i)) {
      view.push('\0', i, i + m);
      i += m;
      continue;
    }
    if (decode) {
      if (c == '%' && i + 3 <= text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])) {
        view.push(char(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])), i, i + 3);
        i += 3;
        continue;
      }
      if (c == '+') {
        view.push(' ', i, i + 1);
        ++i;
        continue;
      }
      if (c == '\\' && i + 1 < text.size()) {
        if (long u = unicode_escape_at(text, i); u >= 0) {
          std::size_t end = i + 6;
          char32_t cp = char32_t(u);
          if (u >= 0xD800 && u <= 0xDBFF) {
            long low = unicode_escape_at(text, end);
            if (low >= 0xDC00 && low <= 0xDFFF) {
              cp = 0x10000 + ((char32_t(u) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
              end += 6;
            } else {
              cp = 0xFFFD;
            }
          } else if (u >= 0xDC00 && u <= 0xDFFF) {
            cp = 0xFFFD;
          }
          push_utf8(view, cp, i, end);
          i = end;
          continue;
        }
        const char e = text[i + 1];
        const std::string_view kEscaped = "\\/\"ntrbf";
        const std::string_view kMeans = "\\/\"\n\t\r\b\f";
        if (std::size_t k = kEscaped.find(e); k != npos) {
          view.push(kMeans[k], i, i + 2);
          i += 2;
          continue;
        }
      }
    }
    view.push(c, i, i + 1);
    ++i;
  }
  fold_case(view.bytes);
  return view;
}

// A neighbour that makes the match part of a longer word: a letter, a digit
// or "_", or "." or "-" with a letter or digit beyond it ("game-dx11", "ana.txt").
bool joins_before(std::string_view bytes, std::size_t at) {
  if (at == 0) return false;
  Char c = char_before(bytes, at);
  if (c.cp == '_' || is_unicode_alnum(c.cp)) return true;
  if ((c.cp == '.' || c.cp == '-') && at > c.len) return is_unicode_alnum(char_before(bytes, at - c.len).cp);
  return false;
}
bool joins_after(std::string_view bytes, std::size_t at) {
  if (at >= bytes.size()) return false;
  Char c = char_at(bytes, at);
  if (c.cp == '_' || is_unicode_alnum(c.cp)) return true;
  if ((c.cp == '.' || c.cp == '-') && at + c.len < bytes.size()) return is_unicode_alnum(char_at(bytes, at + c.len).cp);
  return false;
}

// Every place where `word` ends in `bytes` (overlapping ones too), in
// order: Knuth-Morris-Pratt, so a long word costs no more than a short one.
template <class Visit>
void each_match(std::string_view bytes, std::string_view word, Visit visit) {
  std::vector<std::size_t> fail(word.size(), 0);
  for (std::size_t k = 1, len = 0; k < word.size();) {
    if (word[k] == word[len]) {
      fail[k++] = ++len;
    } else if (len > 0) {
      len = fail[len - 1];
    } else {
      fail[k++] = 0;
    }
  }
  for (std::size_t i = 0, len = 0; i < bytes.size();) {
    if (bytes[i] == word[len]) {
      ++i;
      if (++len == word.size()) {
        visit(i);
        len = fail[len - 1];
      }
    } else if (len > 0) {
      len = fail[len - 1];
    } else {
      ++i;
    }
  }
}

std::string replace_in_view(std::string_view text, std::string_view word, std::string_view marker, bool whole,
                            bool decode) {
  const View view = make_view(text, decode);
  std::string folded(word);
  if (decode)
    for (char& c : folded)
      if (c == '+') c = ' ';
  fold_case(folded);
  std::string out;
  std::size_t copied = 0;   // source bytes written so far
  std::size_t taken = 0;    // view bytes covered by the last match
  each_match(view.bytes, folded, [&](std::size_t end) {
    const std::size_t start = end - folded.size();
    if (start < taken) return;  // overlaps the last replacement
    if (whole && (joins_before(view.bytes, start) || joins_after(view.bytes, end))) return;
    const std::size_t src_start = view.from[start], src_end = view.to[end - 1];
    if (src_start < copied) return;
    // A word that begins or ends inside a character (bytes of any value may
    // be passed) would leave half of it behind.
    auto continues = [&](std::size_t at) {
      return at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80;
    };
    if (continues(src_start) ||
        (continues(src_end) && static_cast<unsigned char>(text[src_end - 1]) >= 0x80))
      return;
    out.append(text, copied, src_start - copied);
    out += marker;
    copied = src_end;
    taken = end;
  });
  if (copied == 0 && out.empty()) return std::string(text);
  out.append(text, copied);
  return out;
}

}  // namespace

std::string replace_word(std::string_view text, std::string_view word, std::string_view marker, bool whole) {
  if (word.empty()) return std::string(text);
  // First as written (in either case), then in its encoded forms: a word
  // cut by what looks like an escape ("%4ABCDEFGH") is still found whole.
  std::string out = replace_in_view(text, word, marker, whole, /*decode=*/false);
  return replace_in_view(out, word, marker, whole, /*decode=*/true);
}

}  // namespace tl::scrub
