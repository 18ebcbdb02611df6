#pragma once
// Hex text of digests and signatures. Bytes travel in std::string(_view).
#include <optional>
#include <string>
#include <string_view>

namespace tl {

// 64 lower-case hex characters of a 32-byte digest (any length works: two per byte).
std::string hex_encode(std::string_view bytes);

// Bytes spelt by the text after trimming white space at both ends; none on an
// odd length or any non-hex byte. An empty (or blank) text gives no bytes.
std::optional<std::string> hex_decode(std::string_view text);

}  // namespace tl
