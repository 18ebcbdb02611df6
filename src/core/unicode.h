#pragma once
// UTF-8 and UTF-16 for texts from outside (file names, files, the builder,
// settings): the one decoder, its checks and the lossy conversions to text.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tl {

// Decodes the code point at text[i] into cp; returns its length in bytes, 0
// when the bytes there are ill-formed (overlong forms, surrogates and values
// past U+10FFFF included). i must be below text.size().
std::size_t decode_utf8_at(std::string_view text, std::size_t i, char32_t& cp);

// The Unicode White_Space property.
bool is_unicode_space(char32_t c);

bool is_valid_utf8(std::string_view text);

// Bytes as UTF-8 text. Valid sequences stay; each ill-formed part (a sequence
// cut short, an overlong form, an encoded surrogate, a value past U+10FFFF, a
// Latin-1 byte) becomes one U+FFFD, the longest start of a valid sequence
// counting as one part. Never fails.
std::string text_from_bytes(std::string_view bytes);

// UTF-16 units as UTF-8 text; each unpaired surrogate becomes U+FFFD. Never fails.
std::string text_from_utf16(std::u16string_view units);

// UTF-8 text as UTF-16 units; ill-formed parts become U+FFFD as above.
std::u16string utf16_from_text(std::string_view text);

// The first token of text between Unicode white space; nullopt when the text
// is not valid UTF-8. An all-blank text gives "".
std::optional<std::string> first_unicode_token(std::string_view text);

// text without Unicode white space at both ends / at its end. The text must be
// valid UTF-8 (check with is_valid_utf8 first).
std::string_view unicode_trim(std::string_view text);
std::string_view unicode_trim_end(std::string_view text);

// The text in lower / upper case: the letters of Latin-1, Latin Extended-A,
// Greek and Cyrillic, each keeping its byte length; everything else stays.
// Lower case turns capital I with dot into "i" and a combining dot.
std::string unicode_lower(std::string_view text);
std::string unicode_upper(std::string_view text);

// Number of code points of a valid UTF-8 text.
std::size_t code_point_count(std::string_view text);

}  // namespace tl
