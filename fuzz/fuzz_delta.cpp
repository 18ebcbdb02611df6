// apply_entry's delta reader: the input as an uncompressed delta stream on a
// fixed old file, and as the raw DEFLATE payload of an entry end to end.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "delta.h"
#include "patch_fast.h"
#include "patchlib/digest.h"
#include "patchlib/patch.h"
#include "patchlib/swf.h"

namespace {

const std::string& game() {
  static const std::string g = [] {
    std::string fws = "FWS\x0e";
    std::string body(2000, '\0');
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>(i * 7);
    const auto n = static_cast<std::uint32_t>(8 + body.size());
    for (int i = 0; i < 4; ++i) fws.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
    return tl::swf_compress(fws + body).value();
  }();
  return g;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  static const std::string old = tl::swf_decompress(game()).value();
  (void)tl::detail::apply_delta(old, in);

  static const std::string game_sha = tl::sha256_hex(game());
  const tl::Entry entry{"steam", "11.00.36258", game_sha, "v", std::string(64, '0'), 0, size};
  const auto plain = tl::apply_entry(in, entry, game());  // small game file: the step-by-step path

  // For some inputs also the pipelined path, which must agree whenever it decides.
  if (size % 8 == 0) {
    if (plain) std::abort();  // the expected digest is all zeros: never met
    bool checked = false;
    if (const auto fast = tl::detail::apply_entry_pipelined(in, entry, game(), checked, 0); fast && *fast != plain)
      std::abort();
  }
  return 0;
}
