#include "patchlib/patch.h"

#include <fmt/format.h>

#include <cstdint>

#include "delta.h"
#include "inflate.h"
#include "parallel.h"
#include "patch_fast.h"
#include "patchlib/digest.h"
#include "patchlib/swf.h"

namespace tl {
namespace {

constexpr const char* kWrongGameFile = "o arquivo do jogo não é o esperado por este patch";
constexpr const char* kDeltaError = "delta: {}";
constexpr const char* kResultMismatch = "o resultado do patch não confere (hash): nada foi alterado";
constexpr const char* kPackCut = "pacote cortado";

constexpr const char* kEof = "unexpected end of file";
constexpr const char* kInvalid = "invalid data";
constexpr const char* kNoMemory = "out of memory";

constexpr std::size_t kControl = 24;

std::uint64_t le64(std::string_view b, std::size_t at) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

std::unexpected<std::string> delta_error(std::string_view what) {
  return std::unexpected(fmt::format(fmt::runtime(kDeltaError), what));
}

}  // namespace

namespace detail {

// Each block: add length, copy length, seek (sign-magnitude), add bytes, copy
// bytes. Add bytes are summed onto the old bytes at the old position; the
// position then moves by add length plus seek.
std::expected<std::string, std::string> apply_delta(std::string_view old, std::string_view delta) {
  std::string out;
  try {
    out.reserve(old.size() + old.size() / 8);  // one reservation covers a patch that grows a little
  } catch (const std::exception&) {
    return delta_error(kNoMemory);
  }
  std::size_t at = 0;
  std::uint64_t pos = 0;  // never negative, checked at each seek
  while (at < delta.size()) {
    if (delta.size() - at < kControl) return delta_error(kEof);
    const std::uint64_t add = le64(delta, at);
    const std::uint64_t copy = le64(delta, at + 8);
    const std::uint64_t seek_raw = le64(delta, at + 16);
    at += kControl;

    std::uint64_t both = 0;
    if (__builtin_add_overflow(add, copy, &both)) return delta_error(kInvalid);
    if (delta.size() - at < both) return delta_error(kEof);
    const std::size_t start = out.size();
    try {
      out.append(delta.substr(at, both));
    } catch (const std::exception&) {
      return delta_error(kNoMemory);
    }
    at += both;

    std::uint64_t end = 0;
    if (__builtin_add_overflow(pos, add, &end)) return delta_error(kInvalid);
    if (end > old.size()) return delta_error(kEof);
    auto* dst = reinterpret_cast<unsigned char*>(out.data() + start);
    const auto* src = reinterpret_cast<const unsigned char*>(old.data() + pos);
    for (std::uint64_t i = 0; i < add; ++i) dst[i] = static_cast<unsigned char>(dst[i] + src[i]);

    const auto magnitude = static_cast<std::int64_t>(seek_raw & 0x7FFF'FFFF'FFFF'FFFFull);
    const std::int64_t seek = (seek_raw >> 63) ? -magnitude : magnitude;
    std::int64_t next = 0;
    // end <= old length, so it fits a signed 64-bit value.
    if (__builtin_add_overflow(static_cast<std::int64_t>(end), seek, &next) || next < 0) return delta_error(kInvalid);
    pos = static_cast<std::uint64_t>(next);  // may lie past the old end; the next block checks
  }
  return out;
}

}  // namespace detail

const Entry* find_entry(std::span<const Entry> entries, std::string_view orig_sha256, std::string_view variant) {
  for (const Entry& e : entries)
    if (e.orig_sha256 == orig_sha256 && e.variant == variant) return &e;
  return nullptr;
}

std::expected<std::string, std::string> apply_entry(std::string_view payload, const Entry& entry, std::string_view game) {
  // The digest comes first: nothing sized by the file's length field is
  // reserved for a file this patch is not for. The pipelined path checks it
  // itself, while its read-ahead starts.
  bool checked = false;
  if (auto fast = detail::apply_entry_pipelined(payload, entry, game, checked)) return std::move(*fast);
  if (!checked && sha256_hex(game) != entry.orig_sha256) return std::unexpected(kWrongGameFile);

  // Step by step. The steps are pure, so independent ones run side by side (this sits
  // between pressing JOGAR and the game starting); their failures are still
  // reported in the order of the steps.
  std::expected<std::string, std::string> delta = std::unexpected(std::string());
  std::expected<std::string, std::string> old = std::unexpected(std::string());
  // parse_pack has checked the range against this payload; anything else is
  // not this pack's entry.
  const bool in_range = entry.offset <= payload.size() && entry.len <= payload.size() - entry.offset;
  if (!in_range) return std::unexpected(kPackCut);
  const bool first_ok = detail::run_together({
      [&] {
        delta = detail::inflate_capped(payload.substr(entry.offset, entry.len), detail::Wrapper::Raw, kInflateCap, 0,
                                       detail::delta_room(game));
      },
      [&] { old = swf_decompress(game); },
  });
  if (!first_ok) return delta_error(kNoMemory);
  if (!delta) return delta_error(delta.error());
  if (!old) return std::unexpected(old.error());
  delta = detail::apply_delta(*old, *delta);
  if (!delta) return std::unexpected(delta.error());
  old = std::string();  // no longer needed: frees its memory before compressing
  const std::string& fresh = *delta;

  std::string fresh_sha;
  std::expected<std::string, std::string> cws = std::unexpected(std::string());
  if (!detail::run_together({
          [&] { fresh_sha = sha256_hex(fresh); },
          [&] { cws = swf_compress(fresh); },
      }))
    return delta_error(kNoMemory);
  if (fresh_sha != entry.out_fws_sha256) return std::unexpected(kResultMismatch);
  return cws;
}

}  // namespace tl
