// The manifest reader and the release-list reader (same record rules).
#include <cstdint>
#include <string_view>

#include "patchlib/manifest.h"
#include "patchlib/release_notes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  (void)tl::read_manifest(in);
  (void)tl::read_release_list(in);
  return 0;
}
