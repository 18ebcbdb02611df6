// The conversions between texts and paths on any bytes (file names, the lines
// of bh-boot-files.txt, state.conf, registry values): nothing throws, every
// lossy result is valid UTF-8, valid text goes to a path and back unchanged,
// and exactly the bytes that are not UTF-8 are refused as a path. The same
// bytes read as UTF-16 units stand for Windows names.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/paths.h"
#include "core/unicode.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool has_unpaired_surrogate(std::u16string_view units) {
  for (std::size_t i = 0; i < units.size(); ++i) {
    char16_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) ++i;
    else if (u >= 0xD800 && u <= 0xDFFF) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const bool valid = tl::is_valid_utf8(bytes);

  const std::string text = tl::text_from_bytes(bytes);
  check(tl::is_valid_utf8(text));
  check(valid == (text == bytes));
  check(tl::text_from_bytes(text) == text);
  check(tl::text_from_utf16(tl::utf16_from_text(bytes)) == text);

  auto path = tl::text_path(bytes);
  check(path.has_value() == valid);
  if (path) {
    check(tl::path_text(*path) == bytes);
    check(tl::exact_path_text(*path) == std::string(bytes));
  } else {
    check(tl::is_valid_utf8(path.error()));
  }

  std::u16string units(size / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) units[i] = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
  const std::string from_units = tl::text_from_utf16(units);
  check(tl::is_valid_utf8(from_units));
  check(has_unpaired_surrogate(units) == (tl::utf16_from_text(from_units) != units));

  if (valid) {
    (void)tl::first_unicode_token(bytes);
    check(tl::unicode_trim(bytes).size() <= bytes.size());
  }
  return 0;
}
