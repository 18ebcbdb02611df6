/*
 * Decompresses one bzip2 stream block by block through libbz2, keeping the decoder's state between
 * calls. The constructor sets up the decoder, feed returns what each block yields and lowers the
 * remaining output allowance, and finish, called after the last block, tells a complete stream
 * from a truncated one.
 */
#include "openh264/bzip2_stream.h"

#include <algorithm>

namespace tl {

namespace {
const char* bz_text(int code) {
  switch (code) {
    case BZ_DATA_ERROR: return "dados do bzip2 com erro de integridade";
    case BZ_DATA_ERROR_MAGIC: return "não é um fluxo bzip2";
    case BZ_MEM_ERROR: return "sem memória para o bzip2";
    case BZ_PARAM_ERROR: return "parâmetro inválido do bzip2";
    default: return "erro do bzip2";
  }
}
}  // namespace

Bzip2Stream::Bzip2Stream(std::uint64_t max_output) : left_(max_output) {
  ready_ = BZ2_bzDecompressInit(&s_, 0, 0) == BZ_OK;
}

Bzip2Stream::~Bzip2Stream() {
  if (ready_) BZ2_bzDecompressEnd(&s_);
}

Result<std::string> Bzip2Stream::feed(std::string_view block) {
  if (!ready_) return fail(bz_text(BZ_MEM_ERROR));
  if (!failed_.empty()) return fail(failed_);
  fed_ += block.size();
  std::string out;
  char buf[65536];
  // libbz2 counts its input in 32 bits: a larger block goes in pieces.
  constexpr std::size_t kPiece = std::size_t(1) << 30;
  while (!block.empty() && !ended_ && left_ > 0) {
    const std::string_view piece = block.substr(0, kPiece);
    block.remove_prefix(piece.size());
    s_.next_in = const_cast<char*>(piece.data());
    s_.avail_in = static_cast<unsigned>(piece.size());
    while (left_ > 0) {
      s_.next_out = buf;
      // Never offers more room than the allowance: with 100 bytes left avail_out is 100, so the
      // subtraction below cannot wrap.
      s_.avail_out = static_cast<unsigned>(std::min<std::uint64_t>(sizeof buf, left_));
      int rc = BZ2_bzDecompress(&s_);
      std::size_t made = static_cast<std::size_t>(s_.next_out - buf);
      out.append(buf, made);
      left_ -= made;
      if (rc == BZ_STREAM_END) {
        ended_ = true;
        break;
      }
      if (rc != BZ_OK) {
        // Output already decoded from this block is dropped with the error.
        failed_ = bz_text(rc);
        return fail(failed_);
      }
      // Used-up input alone is not enough to stop, since the decoder may still hold output that
      // did not fit buf.
      if (s_.avail_in == 0 && made == 0) break;  // needs more input
    }
  }
  return out;
}

Status Bzip2Stream::finish() {
  if (!ready_) return fail(bz_text(BZ_MEM_ERROR));
  if (!failed_.empty()) return fail(failed_);
  // Reaching the cap counts as success, because the stream's end may then never be seen.
  if (ended_ || left_ == 0) return {};
  return fail(fed_ == 0 ? "fluxo bzip2 vazio" : "fluxo bzip2 terminou antes do fim");
}

}  // namespace tl
