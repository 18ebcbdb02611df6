#include "patch_fast.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "deflate_blocks.h"
#include "inflate.h"
#include "parallel.h"
#include "patchlib/digest.h"
#include "patchlib/swf.h"

namespace tl::detail {
namespace {

constexpr std::size_t kHeader = 8;
constexpr std::size_t kControl = 24;
constexpr std::size_t kStep = 1u << 20;  // bytes made final between two reports

constexpr const char* kResultMismatch = "o resultado do patch não confere (hash): nada foi alterado";

// How many bytes of a buffer one writer has made final; readers wait on it.
class Progress {
public:
  void publish(std::size_t n) {
    {
      std::lock_guard lock(m_);
      ready_ = n;
    }
    cv_.notify_all();
  }
  void close(bool ok) {
    {
      std::lock_guard lock(m_);
      closed_ = true;
      ok_ = ok;
    }
    cv_.notify_all();
  }
  // True once n bytes are final; false when the writer closed short of n.
  bool wait_for(std::size_t n) {
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return ready_ >= n || closed_; });
    return ready_ >= n;
  }
  // Waits for the close; the final count, or none when the writer failed.
  std::optional<std::size_t> wait_closed() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return closed_; });
    return ok_ ? std::optional(ready_) : std::nullopt;
  }

private:
  std::mutex m_;
  std::condition_variable cv_;
  std::size_t ready_ = 0;
  bool closed_ = false;
  bool ok_ = false;
};

// A buffer of fixed capacity written through its pointer, never moved while
// readers look at it.
std::string fixed_buffer(std::size_t n) {
  std::string s;
  s.resize_and_overwrite(n, [](char*, std::size_t len) { return len; });
  return s;
}

std::uint64_t le(std::string_view b, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
  return v;
}

// Inflates the CWS body into old (after its 8 header bytes), reporting as it
// goes. Succeeds only when the stream ends exactly at the claimed length.
void inflate_stage(std::string_view stream, char* body, std::size_t body_len, Progress& p,
                   const std::atomic<bool>& cancel) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return p.close(false);
  std::size_t produced = 0;
  std::size_t fed = 0;
  bool ok = false;
  for (;;) {
    if (cancel) break;
    if (z.avail_in == 0 && fed < stream.size()) {
      const std::size_t n = std::min<std::size_t>(stream.size() - fed, UINT_MAX);
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data() + fed));
      z.avail_in = static_cast<uInt>(n);
      fed += n;
    }
    unsigned char probe = 0;
    const std::size_t space = std::min(kStep, body_len - produced);
    z.next_out = space > 0 ? reinterpret_cast<Bytef*>(body + produced) : &probe;
    z.avail_out = static_cast<uInt>(space > 0 ? space : 1);
    const int ret = inflate(&z, Z_NO_FLUSH);
    if (space == 0 && z.avail_out == 0) break;  // more than claimed
    produced += space > 0 ? space - z.avail_out : 0;
    p.publish(kHeader + produced);
    if (ret == Z_STREAM_END) {
      ok = produced == body_len;
      break;
    }
    if (ret != Z_OK && ret != Z_BUF_ERROR) break;
    if (z.avail_out > 0 && z.avail_in == 0 && fed == stream.size()) break;  // truncated
  }
  inflateEnd(&z);
  p.close(ok);
}

// Applies the delta to old as old becomes final, writing new into a buffer
// of fixed capacity and reporting its final bytes. False on anything the
// step-by-step path must judge (errors, a result outgrowing the room).
bool delta_stage(std::string_view delta, const char* old, Progress& old_p, char* out, std::size_t room,
                 Progress& new_p, std::size_t& new_len) {
  std::size_t at = 0;
  std::size_t len = 0;
  std::uint64_t pos = 0;
  while (at < delta.size()) {
    if (delta.size() - at < kControl) return false;
    const std::uint64_t add = le(delta, at, 8);
    const std::uint64_t copy = le(delta, at + 8, 8);
    const std::uint64_t seek_raw = le(delta, at + 16, 8);
    at += kControl;
    std::uint64_t both = 0;
    if (__builtin_add_overflow(add, copy, &both) || delta.size() - at < both || both > room - len) return false;
    std::memcpy(out + len, delta.data() + at, both);
    at += both;
    std::uint64_t end = 0;
    if (__builtin_add_overflow(pos, add, &end)) return false;
    for (std::uint64_t done = 0; done < add;) {
      const std::uint64_t n = std::min<std::uint64_t>(kStep, add - done);
      if (!old_p.wait_for(pos + done + n)) return false;
      auto* dst = reinterpret_cast<unsigned char*>(out + len + done);
      const auto* src = reinterpret_cast<const unsigned char*>(old + pos + done);
      for (std::uint64_t i = 0; i < n; ++i) dst[i] = static_cast<unsigned char>(dst[i] + src[i]);
      done += n;
      new_p.publish(len + done);
    }
    if (add == 0 && !old_p.wait_for(pos)) return false;  // position past the old end
    len += both;
    new_p.publish(len);
    const auto magnitude = static_cast<std::int64_t>(seek_raw & 0x7FFF'FFFF'FFFF'FFFFull);
    const std::int64_t seek = (seek_raw >> 63) ? -magnitude : magnitude;
    std::int64_t next = 0;
    if (end > static_cast<std::uint64_t>(INT64_MAX) ||
        __builtin_add_overflow(static_cast<std::int64_t>(end), seek, &next) || next < 0)
      return false;
    pos = static_cast<std::uint64_t>(next);
  }
  new_len = len;
  return true;
}

// Deflates body blocks of new as they become final.
void deflate_stage(const char* out, std::size_t block, std::vector<DeflateBlock>& blocks, std::atomic<std::size_t>& next,
                   Progress& new_p) {
  for (;;) {
    const std::size_t k = next.fetch_add(1);
    if (k >= blocks.size()) return;
    const std::size_t start = kHeader + k * block;
    std::size_t stop = start + block;
    if (!new_p.wait_for(stop)) {
      const auto final_len = new_p.wait_closed();
      if (!final_len || *final_len <= start) return;  // failed, or no such block
      stop = *final_len;
    }
    DeflateBlock& b = blocks[k];
    const std::size_t dict = std::min(k * block, kDeflateWindow);
    b.dict = std::string_view(out + start - dict, dict);
    b.data = std::string_view(out + start, stop - start);
    deflate_block(b);
  }
}

}  // namespace

std::optional<std::expected<std::string, std::string>> apply_entry_pipelined(std::string_view payload,
                                                                             const Entry& entry, std::string_view game,
                                                                             std::size_t min_bytes) {
  if (game.size() < kHeader || !game.starts_with("CWS")) return std::nullopt;
  if (entry.offset > payload.size() || entry.len > payload.size() - entry.offset) return std::nullopt;
  const std::size_t claimed = le(game, 4, 4);
  if (claimed < kHeader || claimed < min_bytes || claimed - kHeader > kInflateCap) return std::nullopt;

  try {
    // The old file as swf_decompress makes it when the length field is right.
    std::string old = fixed_buffer(claimed);
    old.replace(0, 3, "FWS");
    old[3] = game[3];
    for (int i = 0; i < 4; ++i) old[4 + i] = game[4 + i];
    const std::size_t room = claimed + claimed / 8;
    std::string fresh = fixed_buffer(room);
    const std::size_t block = deflate_block_size(room);
    std::vector<DeflateBlock> blocks((room - kHeader + block - 1) / block + 1);

    Progress old_p;
    Progress new_p;
    old_p.publish(kHeader);
    std::atomic<bool> cancel{false};
    std::atomic<std::size_t> next{0};
    // Every way out of this scope stops and joins the stages first.
    struct Stages {
      std::atomic<bool>& cancel;
      Progress& new_p;
      std::vector<std::thread> threads;
      void join() {
        for (auto& t : threads) t.join();
        threads.clear();
      }
      void stop() {
        cancel = true;
        new_p.close(false);
        join();
      }
      ~Stages() {
        if (!threads.empty()) stop();
      }
    } stages{cancel, new_p, {}};
    try {
      stages.threads.emplace_back(inflate_stage, game.substr(kHeader), old.data() + kHeader, claimed - kHeader,
                                  std::ref(old_p), std::cref(cancel));
      for (unsigned i = 1; i < worker_count(); ++i)
        stages.threads.emplace_back(deflate_stage, fresh.data(), block, std::ref(blocks), std::ref(next),
                                    std::ref(new_p));
    } catch (const std::exception&) {
      return std::nullopt;
    }

    const auto delta = inflate_capped(payload.substr(entry.offset, entry.len), Wrapper::Raw, kInflateCap);
    std::size_t new_len = 0;
    if (!delta || !delta_stage(*delta, old.data(), old_p, fresh.data(), room, new_p, new_len)) return std::nullopt;
    new_p.close(true);
    const std::string_view result(fresh.data(), new_len);
    const std::string result_sha = sha256_hex(result);
    deflate_stage(fresh.data(), block, blocks, next, new_p);  // help with the rest
    stages.join();

    if (!old_p.wait_closed() || new_len < kHeader || !result.starts_with("FWS")) return std::nullopt;
    const std::size_t used = (new_len - kHeader + block - 1) / block;
    for (std::size_t k = 0; k < used; ++k)
      if (!blocks[k].ok) return std::nullopt;
    if (result_sha != entry.out_fws_sha256) return std::expected<std::string, std::string>(std::unexpect, kResultMismatch);
    // Every block ends on a sync flush; an empty final block closes the stream.
    return cws_from_blocks(result[3], static_cast<std::uint32_t>(new_len), std::span(blocks).first(used),
                           std::string_view("\x03\x00", 2));
  } catch (const std::exception&) {
    return std::nullopt;  // out of memory here: the plain path tries with less at once
  }
}

}  // namespace tl::detail
