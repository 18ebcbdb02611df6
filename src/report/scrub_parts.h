#pragma once
// The scrubber's passes and the character classes they share; only
// scrub.cpp and its sibling files include this. Each pass is one walk over
// its input that builds a new text, so a pass costs time in proportion to
// the text (and, for a word, to the word).
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tl::scrub {

// One character of a text: its code point and its length in bytes. An
// ill-formed byte reads as a character of its own (U+FFFD) that matches no class.
struct Char {
  char32_t cp = 0;
  std::size_t len = 1;
};
Char char_at(std::string_view text, std::size_t i);
// The character that ends at `end` (end > 0).
Char char_before(std::string_view text, std::size_t end);

inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
inline bool is_ascii_alnum(char32_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
inline bool is_ascii_alnum_byte(char c) { return is_ascii_alnum(static_cast<unsigned char>(c)); }
inline bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
inline int hex_value(char c) { return is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10; }
inline char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
// Letters and digits of any script (see scrub.cpp for what counts).
bool is_unicode_alnum(char32_t c);

// text[at...] begins with `lower_word` (given in lower case), ignoring the
// case of ASCII letters.
bool starts_with_nocase(std::string_view text, std::size_t at, std::string_view lower_word);
// The first such place at or after `from`, or npos.
std::size_t find_nocase(std::string_view text, std::string_view lower_word, std::size_t from);
// "%XX" at text[at] that stands for `byte` (either case of hex digits).
bool is_percent_byte(std::string_view text, std::size_t at, unsigned char byte);
// One of the markers ("[removido]", "[usuario]", "[email]", "[ip]") starts at
// text[at]: its length, else 0.
std::size_t marker_at(std::string_view text, std::size_t at);

// The passes, in the order scrub_personal_data runs them.
// `known_names`: folder names with a blank that the environment gives (the
// login name, the home folder's name), in lower case.
std::string user_folders(std::string_view text, const std::vector<std::string>& known_names);
std::string emails(std::string_view text);
std::string keyword_values(std::string_view text);
std::string key_values(std::string_view text);
// Every occurrence of `word` (ASCII and Latin-1 letters in either case, also
// URL-encoded or JSON-escaped) becomes `marker`; with `whole`, only where it
// stands as a word of its own (not inside "banana" or "game-dx11").
std::string replace_word(std::string_view text, std::string_view word, std::string_view marker, bool whole);
std::string identifiers(std::string_view text);
std::string ipv4_addresses(std::string_view text, std::string_view maker_prefix);

}  // namespace tl::scrub
