// The DXVK archive reader: gzip member, then the tar walk, on outside bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dxvk/archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  constexpr std::string_view kWanted = "dxvk-2.7.1/x64/d3d11.dll";
  // Both as a tar on its own and through the gzip wrapper (small output cap).
  (void)tl::tar_find(in, kWanted);
  if (auto tar = tl::gunzip_member(in, 1u << 20)) (void)tl::tar_find(*tar, kWanted);
  return 0;
}
