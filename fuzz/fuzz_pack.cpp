// parse_pack on the raw input, and on the input signed as the bytes from
// offset 70 on (header length, header, payload) so the header reader and the
// range checks are reached.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "patchlib/pack.h"
#include "support/signer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  (void)tl::parse_pack(in);

  std::string pack(tl::kPackMagic);
  pack += tl::test::test_sign(in);
  pack += in;
  const auto p = tl::parse_pack(pack);
  if (p) {
    for (const tl::Entry& e : p->header.entries)
      if (e.offset > p->payload.size() || e.len > p->payload.size() - e.offset) std::abort();  // range check missed
  }
  return 0;
}
