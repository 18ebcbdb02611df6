// swf.sha256 beside the engine's bin folder: any bytes give a 64-character
// token or nothing.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/unicode.h"
#include "engine/folders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  auto digest = tl::swf_sha256_from_text(in);
  if (digest && tl::code_point_count(*digest) != 64) std::abort();
  return 0;
}
