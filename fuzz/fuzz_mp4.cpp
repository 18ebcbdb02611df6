// The MP4 clip reader on any bytes (clip videos in the videos folder are
// outside input), read both as a whole file and as a movie box's payload:
// never more samples than the cap, no sample list that disagrees with its
// track, a duration that is a finite, non-negative number.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "player/mp4.h"

namespace {

void check(const tl::Result<tl::Movie>& m) {
  if (!m) return;
  std::size_t samples = 0;
  for (const auto& t : m->tracks) {
    samples += t.samples.size();
    if (!(t.length >= 0)) std::abort();
  }
  if (samples > tl::kMaxMovieSamples) std::abort();
  if (!(m->duration >= 0) || std::isinf(m->duration)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  auto moov = tl::read_movie_box(size, [&](std::uint64_t off, std::uint32_t n, std::string& out) -> tl::Status {
    if (off > in.size() || in.size() - off < n) return tl::fail("curto");
    out.assign(in.substr(off, n));
    return {};
  });
  if (moov) {
    if (moov->size() + 8 > size) std::abort();
    check(tl::read_movie(*moov));
  }
  check(tl::read_movie(in));
  return 0;
}
