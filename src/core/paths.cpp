/*
 * Converts between UTF-8 text and native path names, choosing the byte or UTF-16 branch at compile
 * time from the size of a path unit. Decoding replaces what it cannot read; encoding expects valid
 * UTF-8, which text_path checks first.
 */
#include "core/paths.h"

#include <fmt/format.h>

#include "core/unicode.h"

namespace tl {

namespace fs = std::filesystem;

namespace {

// Templates, so that only the branch of this system's name units is compiled.
template <class Native>
std::string native_text(const Native& name) {
  if constexpr (sizeof(typename Native::value_type) == 1) {
    return text_from_bytes(std::string_view(name.data(), name.size()));
  } else {
    static_assert(sizeof(typename Native::value_type) == 2);
    return text_from_utf16(std::u16string(name.begin(), name.end()));
  }
}

template <class Native>
Native native_name(std::string_view valid_utf8) {
  if constexpr (sizeof(typename Native::value_type) == 1) {
    return Native(valid_utf8.begin(), valid_utf8.end());
  } else {
    std::u16string units = utf16_from_text(valid_utf8);
    return Native(units.begin(), units.end());
  }
}

}  // namespace

std::string path_text(const fs::path& p) { return native_text(p.native()); }

std::optional<std::string> exact_path_text(const fs::path& p) {
  std::string text = path_text(p);
  // Encoding the text back reveals a replacement: a stray byte FF became U+FFFD, which returns as
  // EF BF BD and differs. A name that really holds U+FFFD still matches.
  if (native_name<fs::path::string_type>(text) != p.native()) return std::nullopt;
  return text;
}

Result<fs::path> text_path(std::string_view utf8) {
  if (!is_valid_utf8(utf8)) return fail(fmt::format(fmt::runtime(kNotUtf8Name), text_from_bytes(utf8)));
  return fs::path(native_name<fs::path::string_type>(utf8));
}

}  // namespace tl
