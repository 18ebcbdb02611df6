#include "report/scrub.h"

#include <array>
#include <optional>

#include "core/unicode.h"
#include "net/transport.h"
#include "platform/env.h"
#include "report/scrub_parts.h"

// [SECTION] character classes shared by the passes
// [SECTION] pass 1: user folders
// [SECTION] pass 2: e-mail addresses
// [SECTION] what the environment gives, and the passes in order

namespace tl {

namespace scrub {

// ---- [SECTION] character classes shared by the passes ----

Char char_at(std::string_view text, std::size_t i) {
  Char c;
  c.len = decode_utf8_at(text, i, c.cp);
  if (c.len == 0) c = Char{0xFFFD, 1};
  return c;
}

Char char_before(std::string_view text, std::size_t end) {
  std::size_t start = end - 1;
  while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  Char c = char_at(text, start);
  if (start + c.len != end) return Char{0xFFFD, 1};
  return c;
}

// Without a character database at hand the punctuation, symbol, private-use
// and emoji blocks count as neither; every other non-ASCII character counts
// as a letter.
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

bool starts_with_nocase(std::string_view text, std::size_t at, std::string_view lower_word) {
  if (at > text.size() || text.size() - at < lower_word.size()) return false;
  for (std::size_t k = 0; k < lower_word.size(); ++k)
    if (ascii_lower(text[at + k]) != lower_word[k]) return false;
  return true;
}

std::size_t find_nocase(std::string_view text, std::string_view lower_word, std::size_t from) {
  if (lower_word.empty() || from > text.size()) return std::string_view::npos;
  const char first = lower_word[0];
  for (std::size_t i = from; i + lower_word.size() <= text.size(); ++i)
    if (ascii_lower(text[i]) == first && starts_with_nocase(text, i, lower_word)) return i;
  return std::string_view::npos;
}

bool is_percent_byte(std::string_view text, std::size_t at, unsigned char byte) {
  return at + 3 <= text.size() && text[at] == '%' && is_hex(text[at + 1]) && is_hex(text[at + 2]) &&
         hex_value(text[at + 1]) * 16 + hex_value(text[at + 2]) == byte;
}

std::size_t marker_at(std::string_view text, std::size_t at) {
  if (text[at] != '[') return 0;
  for (std::string_view marker : {kScrubRemoved, kScrubUser, kScrubEmail, kScrubIp})
    if (text.substr(at).starts_with(marker)) return marker.size();
  return 0;
}

// ---- [SECTION] pass 1: user folders ----

namespace {

constexpr std::size_t npos = std::string_view::npos;

// How a path writes its separators: as they are, JSON-escaped (every "\"
// doubled, or "/" written "\/"), or URL-encoded ("%5C", "%2F").
enum class Escape { Plain, Json, Url };

struct Separator {
  std::size_t len = 0;  // 0: none here
  Escape escape = Escape::Plain;
  std::size_t backslashes = 0;  // a run of backslashes: its length
};

// The separator at text[i]; a run of backslashes is taken whole.
Separator separator_at(std::string_view text, std::size_t i) {
  const char c = text[i];
  if (c == '/') return {1, Escape::Plain, 0};
  if (c == '\\') {
    std::size_t run = 1;
    while (i + run < text.size() && text[i + run] == '\\') ++run;
    if (run == 1 && i + 1 < text.size() && text[i + 1] == '/') return {2, Escape::Json, 0};
    return {run, run == 1 ? Escape::Plain : Escape::Json, run};
  }
  if (is_percent_byte(text, i, '\\') || is_percent_byte(text, i, '/')) return {3, Escape::Url, 0};
  return {};
}

// A blank of a folder word: " " or, URL-encoded, "%20". Its length, else 0.
std::size_t blank_at(std::string_view text, std::size_t at) {
  if (at < text.size() && text[at] == ' ') return 1;
  return is_percent_byte(text, at, ' ') ? 3 : 0;
}

// The index after "home", "users" (each also as a network share, "home$",
// "users$") or "documents and settings", in any letter case; else npos.
std::size_t after_folder_word(std::string_view text, std::size_t at) {
  for (std::string_view word : {"home", "users"}) {
    if (!starts_with_nocase(text, at, word)) continue;
    std::size_t end = at + word.size();
    if (end < text.size() && text[end] == '$') ++end;
    return end;
  }
  std::size_t end = at;
  for (std::string_view part : {"documents", "and", "settings"}) {
    if (end != at) {
      std::size_t blank = blank_at(text, end);
      if (blank == 0) return npos;
      end += blank;
    }
    if (!starts_with_nocase(text, end, part)) return npos;
    end += part.size();
  }
  return end;
}

// The separator after the folder word, written as the one before it: the
// index where the user name starts, else npos. A plain separator is one
// character, so "\Users\\x" has an empty name.
std::size_t name_start(std::string_view text, std::size_t at, const Separator& first) {
  if (at >= text.size()) return npos;
  const bool slash = text[at] == '/' || text[at] == '\\';
  switch (first.escape) {
    case Escape::Plain:
      return slash ? at + 1 : npos;
    case Escape::Json: {
      if (text[at] == '/') return at + 1;
      if (text.substr(at).starts_with("\\/")) return at + 2;
      const std::size_t want = first.backslashes > 0 ? first.backslashes : 2;
      for (std::size_t k = 0; k < want; ++k)
        if (at + k >= text.size() || text[at + k] != '\\') return npos;
      return at + want;
    }
    case Escape::Url:
      if (is_percent_byte(text, at, '\\') || is_percent_byte(text, at, '/')) return at + 3;
      return slash ? at + 1 : npos;
  }
  return npos;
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

// "\u" and four hex digits (a JSON escape) at text[at].
bool is_unicode_escape(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return false;
  for (std::size_t k = 2; k < 6; ++k)
    if (!is_hex(text[at + k])) return false;
  return true;
}

// The user name's first run: up to white space, a quote, a bracket or
// another separator. An escaped letter ("\u00e9", "%C3%A9", "%20") belongs
// to the name in an escaped path.
std::size_t name_run_end(std::string_view text, std::size_t start, Escape escape) {
  std::size_t i = start;
  while (i < text.size()) {
    if (escape == Escape::Json && is_unicode_escape(text, i)) {
      i += 6;
      continue;
    }
    if (escape == Escape::Url && text[i] == '%' && i + 3 <= text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])) {
      const int byte = hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]);
      if (byte != ' ' && byte < 0x80 && ends_user_name(char32_t(byte))) break;
      i += 3;
      continue;
    }
    Char c = char_at(text, i);
    if (ends_user_name(c.cp)) break;
    i += c.len;
  }
  return i;
}

// text[start...] is one of the known folder names (any letter case), whole.
std::size_t known_name_end(std::string_view text, std::size_t start, const std::vector<std::string>& known) {
  for (const auto& name : known) {
    if (text.size() - start < name.size()) continue;
    std::size_t end = start + name.size();
    if (unicode_lower(text.substr(start, name.size())) != name) continue;
    if (end == text.size() || ends_user_name(char_at(text, end).cp)) return end;
  }
  return npos;
}

// The end of `text` before `end`, less its trailing blanks and tabs.
std::size_t trim_blanks(std::string_view text, std::size_t from, std::size_t end) {
  while (end > from && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
  return end;
}

// Where the user name that starts at `start` ends. `opener` is the character
// before the whole path (a quote that may close it), 0 when none.
std::size_t user_name_end(std::string_view text, std::size_t start, Escape escape, char32_t opener,
                          const std::vector<std::string>& known) {
  const std::size_t blank = name_run_end(text, start, escape);
  if (blank >= text.size() || text[blank] != ' ') return blank;
  constexpr int kLookAhead = 40;
  // A folder name with blanks ("John Smith") is taken whole when a slash
  // comes within 40 characters before anything that ends a quoted path or a line.
  std::size_t k = blank + 1;
  for (int n = 0; n < kLookAhead && k < text.size(); ++n) {
    Char c = char_at(text, k);
    if (c.cp == '/' || c.cp == '\\') return k;
    if (c.cp == '"' || c.cp == '\'' || c.cp == '(' || c.cp == ')' || c.cp == '>' || c.cp == '\n') break;
    k += c.len;
  }
  // With no slash after it, a name the environment knows is taken whole...
  if (std::size_t end = known_name_end(text, start, known); end != npos) return end;
  // ...and otherwise the name runs to where the path ends: a closing quote
  // or parenthesis that matches the one before the path, or the end of the
  // line or of a field, when that comes within 40 characters.
  k = blank + 1;
  for (int n = 0; n < kLookAhead; ++n) {
    if (k >= text.size()) return trim_blanks(text, blank, k);
    Char c = char_at(text, k);
    switch (c.cp) {
      case '"': case '\'':
        return opener == c.cp ? trim_blanks(text, blank, k) : blank;
      case ')':
        return opener == '(' ? trim_blanks(text, blank, k) : blank;
      case '(':
        return blank;
      case ',': case ':': case ';': case '<': case '>': case '|': case '\n': case '\r': case '\t':
        return trim_blanks(text, blank, k);
      default:
        break;
    }
    k += c.len;
  }
  return blank;
}

bool is_host_char(char c) { return is_ascii_alnum_byte(c) || c == '-' || c == '_' || c == '.'; }

// Where the path begins in `out` (what the pass has written so far): before
// a drive ("C:", URL-encoded "C%3A") or a network server ("\\SERVER", its
// backslashes doubled in JSON) that starts the output or follows something
// other than a letter or digit; else the end of `out`.
std::size_t path_start(const std::string& out, const Separator& first) {
  const std::size_t n = out.size();
  auto standalone = [&](std::size_t at) { return at == 0 || !is_unicode_alnum(char_before(out, at).cp); };
  if (n >= 2 && out[n - 1] == ':' && is_ascii_letter(out[n - 2]) && standalone(n - 2)) return n - 2;
  if (first.escape == Escape::Url) {
    if (n >= 4 && is_percent_byte(out, n - 3, ':') && is_ascii_letter(out[n - 4]) &&
        (standalone(n - 4) || (n >= 7 && out[n - 7] == '%' && is_hex(out[n - 6]) && is_hex(out[n - 5]))))
      return n - 4;
    return n;
  }
  if (first.backslashes == 0) return n;
  constexpr std::size_t kLongestHost = 255;
  std::size_t host = n;
  while (host > 0 && n - host < kLongestHost && is_host_char(out[host - 1])) --host;
  if (host == n) return n;
  std::size_t run = host;
  while (run > 0 && out[run - 1] == '\\') --run;
  if (host - run == 2 * first.backslashes && standalone(run)) return run;
  return n;
}

// A user folder at text[at], whose separator is `sep`: writes "~" in place
// of the drive, the folder and the name, and gives where the walk goes on.
bool replace_user_folder(std::string_view text, std::size_t at, const Separator& sep,
                         const std::vector<std::string>& known, std::string& out, std::size_t& next) {
  const std::size_t word_end = after_folder_word(text, at + sep.len);
  if (word_end == npos) return false;
  const std::size_t start = name_start(text, word_end, sep);
  if (start == npos) return false;
  const std::size_t keep = path_start(out, sep);
  const char32_t opener = keep > 0 ? char_before(out, keep).cp : 0;
  const std::size_t end = user_name_end(text, start, sep.escape, opener, known);
  if (end == start) return false;
  out.resize(keep);
  out += kScrubHome;
  next = end;  // the character that ended the name is walked as usual
  return true;
}

}  // namespace

std::string user_folders(std::string_view text, const std::vector<std::string>& known_names) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const Separator sep = separator_at(text, i);
    if (sep.len == 0) {
      out += text[i++];
      continue;
    }
    if (replace_user_folder(text, i, sep, known_names, out, i)) continue;
    if (sep.backslashes >= 2) {
      // Not an escaped path; the run's last backslash may still start a plain one.
      out.append(sep.backslashes - 1, '\\');
      const std::size_t last = i + sep.backslashes - 1;
      if (replace_user_folder(text, last, Separator{1, Escape::Plain, 1}, known_names, out, i)) continue;
      out += '\\';
      i = last + 1;
      continue;
    }
    out.append(text.substr(i, sep.len));
    i += sep.len;
  }
  return out;
}

// ---- [SECTION] pass 2: e-mail addresses ----

namespace {

// An at sign at text[i]: "@", URL-encoded "%40" or JSON-escaped "\u0040";
// its length, else 0.
std::size_t at_sign(std::string_view text, std::size_t i) {
  if (text[i] == '@') return 1;
  if (is_percent_byte(text, i, '@')) return 3;
  if (is_unicode_escape(text, i) && text.substr(i + 2, 4) == "0040") return 6;
  return 0;
}

// Letters of any script may stand before the at sign ("joão.silva@...").
bool is_local_part_char(char32_t c) {
  if (c < 0x80) return is_ascii_alnum(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
  return is_unicode_alnum(c);
}
bool is_domain_char(char c) { return is_ascii_alnum_byte(c) || c == '.' || c == '-'; }

}  // namespace

std::string emails(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // A local part never reaches back into a replacement or past an earlier
  // at sign (so each part of the text is walked back at most once).
  std::size_t floor = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t at = at_sign(text, i);
    if (at == 0) {
      out += text[i++];
      continue;
    }
    std::size_t local = out.size();
    while (local > floor) {
      Char c = char_before(out, local);
      if (!is_local_part_char(c.cp)) break;
      local -= c.len;
    }
    std::size_t end = i + at;
    while (end < text.size() && is_domain_char(text[end])) ++end;
    while (end > i + at && text[end - 1] == '.') --end;  // a sentence's final dot stays
    std::string_view domain = text.substr(i + at, end - i - at);
    if (local < out.size() && !domain.empty() && domain.front() != '.' && domain.find('.') != npos) {
      out.resize(local);
      out += kScrubEmail;
      i = end;
    } else {
      out.append(text.substr(i, at));
      i += at;
    }
    floor = out.size();
  }
  return out;
}

}  // namespace scrub

// ---- [SECTION] what the environment gives, and the passes in order ----

namespace {

std::optional<std::string> env_text(const char* name) {
  auto value = env_get(name);
  if (!value || !is_valid_utf8(*value)) return std::nullopt;
  return value;
}

// The login name to remove, when there is one worth removing. It is matched
// in any letter case, so the generic names are left alone in any case too.
std::optional<std::string> login_name() {
  for (const char* name : {"USER", "USERNAME", "LOGNAME"}) {
    auto value = env_text(name);
    if (!value) continue;
    std::string login(unicode_trim(*value));
    const std::string lower = unicode_lower(login);
    if (code_point_count(login) < 3 || lower == "steamuser" || lower == "root" || lower == "user") return std::nullopt;
    return login;
  }
  return std::nullopt;
}

// Folder names with a blank ("Joana Silva") that this machine's paths hold:
// the login names and the last part of the home folder, in lower case.
std::vector<std::string> folder_names_with_blanks() {
  std::vector<std::string> names;
  auto add = [&](std::string_view name) {
    name = unicode_trim(name);
    if (name.find(' ') != std::string_view::npos) names.push_back(unicode_lower(name));
  };
  for (const char* var : {"USER", "USERNAME", "LOGNAME"})
    if (auto value = env_text(var)) add(*value);
  for (const char* var : {"USERPROFILE", "HOME"}) {
    auto value = env_text(var);
    if (!value) continue;
    std::string_view home = *value;
    while (!home.empty() && (home.back() == '/' || home.back() == '\\')) home.remove_suffix(1);
    const std::size_t cut = home.find_last_of("/\\");
    add(home.substr(cut == std::string_view::npos ? 0 : cut + 1));
    break;
  }
  return names;
}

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
    } else if (!scrub::is_digit(host[i])) {
      return {};
    }
  }
  return dots == 3 ? host.substr(0, last + 1) : std::string();
}

}  // namespace

std::string scrub_personal_data(std::string_view text, const std::vector<std::string>& extra_words) {
  std::string out = scrub::user_folders(text, folder_names_with_blanks());
  out = scrub::emails(out);
  out = scrub::keyword_values(out);
  out = scrub::key_values(out);
  constexpr std::size_t kShortestExtraWord = 8;
  for (const auto& word : extra_words)
    if (word.size() >= kShortestExtraWord) out = scrub::replace_word(out, word, kScrubRemoved, /*whole=*/false);
  if (auto login = login_name()) out = scrub::replace_word(out, *login, kScrubUser, /*whole=*/true);
  out = scrub::identifiers(out);
  return scrub::ipv4_addresses(out, maker_network_prefix());
}

}  // namespace tl
