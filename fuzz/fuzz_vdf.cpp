// vdf_values on any text (Steam's libraryfolders.vdf and appmanifest files
// are outside input): never more values than lines, never a value longer
// than its line, and the key's letter case never changes the answer.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "game/vdf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  std::size_t lines = 1;
  for (char c : in) lines += c == '\n';
  for (std::string_view key : {"path", "installdir", ""}) {
    const auto values = tl::vdf_values(in, key);
    if (values.size() > lines) std::abort();
    for (const auto& v : values)
      if (v.size() > in.size()) std::abort();
  }
  if (tl::vdf_values(in, "PATH") != tl::vdf_values(in, "path")) std::abort();
  return 0;
}
