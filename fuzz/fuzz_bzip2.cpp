// The codec download's bzip2 stream, fed in pieces whose size the first byte
// picks, with a small output cap: a broken stream fails and stays failed,
// and no feed ever produces more than the cap.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "openh264/bzip2_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::size_t piece = 1;
  if (!in.empty()) {
    piece = 1 + std::uint8_t(in[0]) * 13;
    in.remove_prefix(1);
  }
  constexpr std::uint64_t kCap = 1 << 20;
  tl::Bzip2Stream z(kCap);
  std::uint64_t made = 0;
  std::string error;
  while (!in.empty()) {
    const std::string_view block = in.substr(0, piece);
    in.remove_prefix(block.size());
    auto out = z.feed(block);
    if (!out) {
      if (!error.empty() && out.error() != error) std::abort();
      error = out.error();
      continue;  // fed on after the failure, as a careless caller would
    }
    if (!error.empty()) std::abort();  // a failed stream answered with bytes
    made += out->size();
  }
  if (made > kCap) std::abort();
  auto done = z.finish();
  if (!error.empty() && done) std::abort();
  return 0;
}
