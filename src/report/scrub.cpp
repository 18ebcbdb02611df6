#include "report/scrub.h"

#include <array>
#include <optional>

#include "core/unicode.h"
#include "net/transport.h"
#include "platform/env.h"

namespace tl {

namespace {

// One character of the text: its code point and its length in bytes. An
// ill-formed byte reads as a character of its own that matches no class.
struct Char {
  char32_t cp = 0;
  std::size_t len = 1;
};

Char char_at(std::string_view text, std::size_t i) {
  Char c;
  c.len = decode_utf8_at(text, i, c.cp);
  if (c.len == 0) c = Char{0xFFFD, 1};
  return c;
}

bool is_ascii_alnum(char32_t c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool starts_with_nocase(std::string_view text, std::size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k)
    if (ascii_lower(text[at + k]) != word[k]) return false;
  return true;
}

std::size_t find_nocase(std::string_view text, std::string_view word, std::size_t from) {
  for (std::size_t i = from; i + word.size() <= text.size(); ++i)
    if (starts_with_nocase(text, i, word)) return i;
  return std::string_view::npos;
}

// Letters and digits of any script. Without a character database at hand the
// punctuation, symbol, private-use and emoji blocks count as neither; every
// other non-ASCII character counts as a letter.
bool is_unicode_alnum(char32_t c) {
  if (c < 0x80) return is_ascii_alnum(c);
  if (is_unicode_space(c)) return false;
  if (c <= 0xBF) {
    // Latin-1: the ordinal indicators, micro sign and the small-number signs.
    constexpr std::array<char32_t, 9> kLatin1{0xAA, 0xB2, 0xB3, 0xB5, 0xB9, 0xBA, 0xBC, 0xBD, 0xBE};
    for (char32_t k : kLatin1)
      if (c == k) return true;
    return false;
  }
  if (c == 0xD7 || c == 0xF7) return false;
  struct Range {
    char32_t first, last;
  };
  constexpr std::array<Range, 11> kNotAlnum{{
      {0x2000, 0x206F},    // general punctuation
      {0x20A0, 0x20CF},    // currency
      {0x2190, 0x245F},    // arrows, mathematical and technical signs
      {0x2500, 0x2BFF},    // box drawing, shapes, symbols, dingbats
      {0x3000, 0x3004},    // CJK punctuation
      {0x3008, 0x303F},
      {0xE000, 0xF8FF},    // private use
      {0xFE30, 0xFE4F},    // compatibility forms
      {0xFF00, 0xFF0F},    // full-width punctuation
      {0xFFF0, 0xFFFF},    // specials, U+FFFD included
      {0x1F000, 0x1FAFF},  // emoji and pictographs
  }};
  for (const auto& r : kNotAlnum)
    if (c >= r.first && c <= r.last) return false;
  return true;
}

// The last character of an UTF-8 text that ends at `end`.
Char char_before(std::string_view text, std::size_t end) {
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  Char c = char_at(text, start);
  if (start + c.len != end) return Char{0xFFFD, 1};
  return c;
}

// ---- pass 1: user folders ----

bool is_slash(char c) { return c == '/' || c == '\\'; }

// After a slash at text[at - 1]: the index after "home/" or "users/" (either
// slash), or npos.
std::size_t after_folder_word(std::string_view text, std::size_t at) {
  for (std::string_view word : {std::string_view("home"), std::string_view("users")}) {
    std::size_t end = at + word.size();
    if (starts_with_nocase(text, at, word) && end < text.size() && is_slash(text[end])) return end + 1;
  }
  return std::string_view::npos;
}

bool ends_user_name(char32_t c) {
  if (is_unicode_space(c)) return true;
  switch (c) {
    case '"': case '\'': case '(': case ')': case ',': case '/': case ':': case ';':
    case '<': case '>': case '\\': case '|':
      return true;
    default:
      return false;
  }
}

// Where the user name that starts at `start` ends.
std::size_t user_name_end(std::string_view text, std::size_t start) {
  std::size_t i = start;
  while (i < text.size()) {
    Char c = char_at(text, i);
    if (ends_user_name(c.cp)) break;
    i += c.len;
  }
  if (i >= text.size() || text[i] != ' ') return i;
  // A folder name with blanks ("John Smith"): taken whole when a slash comes
  // within 40 characters before anything that ends a quoted path or a line.
  constexpr int kLookAhead = 40;
  std::size_t k = i + 1;
  for (int n = 0; n < kLookAhead && k < text.size(); ++n) {
    Char c = char_at(text, k);
    switch (c.cp) {
      case '/': case '\\':
        return k;
      case '"': case '\'': case '(': case ')': case '>': case '\n':
        return i;
      default:
        break;
    }
    k += c.len;
  }
  return i;
}

// Drops a drive prefix ("C:") that ends the output and starts it or follows
// something other than a letter or digit.
void drop_drive_prefix(std::string& out) {
  std::size_t n = out.size();
  if (n < 2 || out[n - 1] != ':' || !is_ascii_letter(out[n - 2])) return;
  if (n == 2 || !is_unicode_alnum(char_before(out, n - 2).cp)) out.resize(n - 2);
}

std::string scrub_user_folders(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (is_slash(c)) {
      std::size_t name = after_folder_word(text, i + 1);
      if (name != std::string_view::npos) {
        std::size_t end = user_name_end(text, name);
        if (end > name) {
          drop_drive_prefix(out);
          out += kScrubHome;
          i = end;  // the character that ended the name is walked as usual
          continue;
        }
      }
    }
    out += c;
    ++i;
  }
  return out;
}

// ---- pass 2: e-mail addresses ----

bool is_local_part_char(char c) {
  return is_ascii_alnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
}
bool is_domain_char(char c) { return is_ascii_alnum(static_cast<unsigned char>(c)) || c == '.' || c == '-'; }

std::string scrub_emails(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t floor = 0;  // a local part never reaches back into a replacement
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '@') {
      out += text[i++];
      continue;
    }
    std::size_t local = out.size();
    while (local > floor && is_local_part_char(out[local - 1])) --local;
    std::size_t end = i + 1;
    while (end < text.size() && is_domain_char(text[end])) ++end;
    while (end > i + 1 && text[end - 1] == '.') --end;  // a sentence's final dot stays
    std::string_view domain = text.substr(i + 1, end - i - 1);
    if (local < out.size() && !domain.empty() && domain.front() != '.' &&
        domain.find('.') != std::string_view::npos) {
      out.resize(local);
      out += kScrubEmail;
      floor = out.size();
      i = end;
    } else {
      out += '@';
      ++i;
    }
  }
  return out;
}

// ---- pass 3: values after keywords ----

bool ends_keyword_value(char32_t c) { return is_unicode_space(c) || c == '"' || c == '&' || c == ','; }

void scrub_keyword(std::string& text, std::string_view keyword) {
  std::size_t from = 0;
  while (true) {
    std::size_t at = find_nocase(text, keyword, from);
    if (at == std::string_view::npos) return;
    std::size_t start = at + keyword.size();
    std::size_t end = start;
    while (end < text.size()) {
      Char c = char_at(text, end);
      if (ends_keyword_value(c.cp)) break;
      end += c.len;
    }
    std::string_view value = std::string_view(text).substr(start, end - start);
    if (!value.empty() && value != kScrubRemoved) text.replace(start, end - start, kScrubRemoved);
    from = std::min(start + kScrubRemoved.size(), text.size());
  }
}

// ---- passes 4 and 5: whole words ----

void replace_all(std::string& text, std::string_view word, std::string_view marker) {
  if (word.empty()) return;
  std::string out;
  std::size_t from = 0;
  while (true) {
    std::size_t at = text.find(word, from);
    if (at == std::string::npos) break;
    out.append(text, from, at - from);
    out += marker;
    from = at + word.size();
  }
  if (from == 0) return;
  out.append(text, from, std::string::npos);
  text = std::move(out);
}

// The login name to remove, when there is one worth removing.
std::optional<std::string> login_name() {
  for (const char* name : {"USER", "USERNAME", "LOGNAME"}) {
    auto value = env_get(name);
    if (!value || !is_valid_utf8(*value)) continue;
    std::string login(unicode_trim(*value));
    if (code_point_count(login) < 3 || login == "steamuser" || login == "root" || login == "user")
      return std::nullopt;
    return login;
  }
  return std::nullopt;
}

// ---- pass 6: IPv4 addresses ----

// "a.b.c." of the maker's server when its host is an IPv4 address; else "".
std::string maker_network_prefix() {
  std::string base = maker_https_base_url();
  std::size_t start = base.find("://");
  start = start == std::string::npos ? 0 : start + 3;
  std::size_t end = base.find_first_of(":/", start);
  std::string host = base.substr(start, end == std::string::npos ? std::string::npos : end - start);
  std::size_t dots = 0, last = 0;
  for (std::size_t i = 0; i < host.size(); ++i) {
    if (host[i] == '.') {
      if (++dots == 3) last = i;
    } else if (!is_digit(host[i])) {
      return {};
    }
  }
  return dots == 3 ? host.substr(0, last + 1) : std::string();
}

bool is_ipv4(std::string_view run) {
  int parts = 0;
  std::size_t at = 0;
  while (true) {
    std::size_t dot = run.find('.', at);
    std::string_view part = run.substr(at, dot == std::string_view::npos ? std::string_view::npos : dot - at);
    if (part.empty() || part.size() > 3) return false;
    int value = 0;
    for (char c : part) value = value * 10 + (c - '0');
    if (value > 255) return false;
    ++parts;
    if (dot == std::string_view::npos) break;
    at = dot + 1;
  }
  return parts == 4;
}

std::string scrub_ipv4(std::string_view text) {
  const std::string maker = maker_network_prefix();
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    bool starts_run =
        is_digit(c) && (i == 0 || (text[i - 1] != '.' && !is_ascii_alnum(static_cast<unsigned char>(text[i - 1]))));
    if (!starts_run) {
      out += c;
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && (is_digit(text[end]) || text[end] == '.')) ++end;
    std::size_t addr_end = end;
    while (addr_end > i && text[addr_end - 1] == '.') --addr_end;
    std::string_view run = text.substr(i, addr_end - i);
    bool glued = end < text.size() && is_ascii_alnum(static_cast<unsigned char>(text[end]));
    if (!glued && is_ipv4(run)) {
      bool keep = run.starts_with("127.") || run == "0.0.0.0" || (!maker.empty() && run.starts_with(maker));
      out += keep ? run : kScrubIp;
      i = addr_end;  // trailing dots are copied as ordinary characters
    } else {
      out.append(text.substr(i, end - i));
      i = end;
    }
  }
  return out;
}

}  // namespace

std::string scrub_personal_data(std::string_view text, const std::vector<std::string>& extra_words) {
  std::string out = scrub_user_folders(text);
  out = scrub_emails(out);
  for (std::string_view keyword : {"bearer ", "token=", "token: ", "senha=", "password=", "authorization: "})
    scrub_keyword(out, keyword);
  constexpr std::size_t kShortestExtraWord = 8;
  for (const auto& word : extra_words)
    if (word.size() >= kShortestExtraWord) replace_all(out, word, kScrubRemoved);
  if (auto login = login_name()) replace_all(out, *login, kScrubUser);
  return scrub_ipv4(out);
}

}  // namespace tl
