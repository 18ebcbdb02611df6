// clips.json, the engine's export queue, as the clip-audio pruning reads it:
// any bytes give spans whose start never lies after their end.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "clipaudio/segments.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  for (const auto& [lo, hi] : tl::queued_clip_spans(in))
    if (lo > hi) std::abort();
  return 0;
}
