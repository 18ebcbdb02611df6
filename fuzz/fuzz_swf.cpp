// swf_decompress on any bytes; what it accepts must survive a round trip
// through swf_compress, and detect_build must cope with it. A CWS body it
// accepts (inflated in one pass when the length field fits) must be what the
// streaming inflate makes of it, when that one takes it too: the one-pass
// inflater also takes a few Huffman codes that zlib counts as invalid.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "inflate.h"
#include "patchlib/swf.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const auto fws = tl::swf_decompress(in);
  if (!fws) return 0;
  (void)tl::detect_build(*fws);
  if (in.starts_with("CWS")) {  // its length field was checked, so the round trip is exact
    const auto streamed = tl::detail::inflate_capped(in.substr(8), tl::detail::Wrapper::Zlib, tl::kInflateCap);
    if (streamed && std::string_view(*fws).substr(8) != *streamed) std::abort();
    const auto cws = tl::swf_compress(*fws);
    if (!cws) std::abort();
    const auto back = tl::swf_decompress(*cws);
    if (!back || *back != *fws) std::abort();
  }
  return 0;
}
