#pragma once
// The one pair of conversions between texts (UTF-8) and paths, whose names are
// bytes on Linux and UTF-16 units on Windows. Neither throws.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace tl {

inline constexpr std::string_view kNotUtf8Name = "nome que não é texto UTF-8: {}";

// The path's text for logs, messages, comparisons and child processes: what
// the system's name does not decode to becomes U+FFFD (an unpaired surrogate
// on Windows, bytes that are not UTF-8 on Linux).
std::string path_text(const std::filesystem::path& p);

// The text of a name that is valid text in full; nullopt when path_text would
// have to replace anything (a listing that skips such names).
std::optional<std::string> exact_path_text(const std::filesystem::path& p);

// A path from UTF-8 text, refused (kNotUtf8Name with the text made readable)
// when the text is not valid UTF-8: a cut line, an overlong form, an encoded
// surrogate or a Latin-1 byte names no file of ours.
Result<std::filesystem::path> text_path(std::string_view utf8);

}  // namespace tl
