#pragma once
// One bzip2 stream decompressed while its bytes arrive, with a cap on the
// output: bytes past the cap are not produced (the caller's digest check then
// fails). Errors are the decoder's text.
#include <bzlib.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

namespace tl {

class Bzip2Stream {
public:
  explicit Bzip2Stream(std::uint64_t max_output);
  ~Bzip2Stream();
  Bzip2Stream(const Bzip2Stream&) = delete;
  Bzip2Stream& operator=(const Bzip2Stream&) = delete;

  // The bytes this block decodes to; input after the stream's end is ignored.
  // After a failure every later call fails with the same text: the decoder is
  // never run again on a broken stream.
  Result<std::string> feed(std::string_view block);
  // Fails when the stream did not end, or an earlier feed failed.
  Status finish();

private:
  bz_stream s_{};
  bool ready_ = false;
  bool ended_ = false;
  std::uint64_t left_;
  std::uint64_t fed_ = 0;
  std::string failed_;  // the error that stopped the stream; empty while it is sound
};

}  // namespace tl
