// clip-audio/live.json, which the engine rewrites while it runs: any bytes
// give a wish (nothing, PC sound, microphone) without failing.
#include <cstdint>
#include <string_view>

#include "clipaudio/capture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  (void)tl::live_wish_from_text(in, 0);
  (void)tl::live_wish_from_text(in, 1.7e12);
  return 0;
}
