#include "patch_fast.h"

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "deflate_blocks.h"
#include "inflate.h"
#include "parallel.h"
#include "patchlib/digest.h"
#include "patchlib/swf.h"

// Who does what, all at once:
//   inflate thread  the game file's stream, into a bounded read-ahead while
//                   the digest is checked, then into old, reporting as it
//                   goes;
//   this thread     the game file's digest; then the delta stream, inflated
//                   whole into new's buffer, block by block moved into place
//                   and summed onto old as old's bytes become final; between
//                   its steps and at the end, the deflated blocks joined in
//                   order over new's bytes no longer read;
//   workers         first the page faults of the big buffers, then the
//                   blocks of new, each as soon as its bytes are final.
namespace tl::detail {
namespace {

constexpr std::size_t kHeader = 8;
constexpr std::size_t kControl = 24;
constexpr std::size_t kStep = 256u << 10;  // bytes made final between two reports
constexpr std::size_t kWriterOwn = 4u << 20;  // of a buffer, faulted in by its writer
// Read ahead of the digest: about what the stream inflates to while a file
// of this size is hashed; small steps, so that the move to the buffer comes
// soon after the digest.
constexpr std::size_t kAheadPiece = 512u << 10;
constexpr std::size_t kAheadPieces = 16;
constexpr std::size_t kAheadStep = 64u << 10;

constexpr const char* kWrongGameFile = "o arquivo do jogo não é o esperado por este patch";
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

// Which deflate blocks are done, finished in any order and joined in order.
class Finished {
public:
  void resize(std::size_t n) { done_.assign(n, false); }
  void mark(std::size_t k) {
    {
      std::lock_guard lock(m_);
      done_[k] = true;
    }
    cv_.notify_all();
  }
  void wait(std::size_t k) {
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return done_[k]; });
  }
  bool done(std::size_t k) {
    std::lock_guard lock(m_);
    return done_[k];
  }
  // The first block from `from` on, below `limit`, not finished; limit if none.
  std::size_t first_undone(std::size_t from, std::size_t limit) {
    std::lock_guard lock(m_);
    while (from < limit && done_[from]) ++from;
    return from;
  }

private:
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<bool> done_;
};

// The first write to a fresh page costs a fault; on some virtual machines
// a buffer's faults cost as much as inflating into it. The workers take them
// side by side before there is anything to deflate; the writers wait for
// them, past the bytes they fault in themselves meanwhile.
class PreFault {
public:
  // The buffer's pages from `own` on (what its writer fills before waiting).
  void add(std::span<char> buffer, std::size_t own) {
    for (std::size_t at = own; at < buffer.size(); at += kChunk)
      chunks_.push_back(buffer.subspan(at, std::min(kChunk, buffer.size() - at)));
  }
  // Workers, before deflating; the last one done opens the way.
  void work() {
    if (chunks_.empty()) gate_.close(true);
    for (std::size_t c; !stopped_ && (c = next_.fetch_add(1)) < chunks_.size();) {
      volatile char* p = chunks_[c].data();
      for (std::size_t i = 0; i < chunks_[c].size(); i += kPage) p[i] = 0;
      if (done_.fetch_add(1) + 1 == chunks_.size()) gate_.close(true);
    }
  }
  void abort() {
    stopped_ = true;
    gate_.close(false);
  }
  // Writers; false once stopped.
  bool wait() { return gate_.wait_closed().has_value(); }

private:
  static constexpr std::size_t kChunk = 1u << 20;
  static constexpr std::size_t kPage = 4096;  // larger pages are just touched more than once

  std::vector<std::span<char>> chunks_;
  std::atomic<std::size_t> next_{0};
  std::atomic<std::size_t> done_{0};
  std::atomic<bool> stopped_{false};
  Progress gate_;
};

// Output buffers of blocks already joined, handed back to the workers:
// memory written before instead of fresh pages.
class BufferPool {
public:
  void clear() { std::vector<std::string>().swap(free_); }
  std::string take() {
    std::lock_guard lock(m_);
    if (free_.empty()) return {};
    std::string s = std::move(free_.back());
    free_.pop_back();
    return s;
  }
  void give(std::string s) {
    std::lock_guard lock(m_);
    free_.push_back(std::move(s));
  }

private:
  std::mutex m_;
  std::vector<std::string> free_;
};

// A buffer of fixed capacity written through its pointer, never moved while
// readers look at it.
std::string fixed_buffer(std::size_t n) {
  std::string s;
  s.resize_and_overwrite(n, [](char*, std::size_t len) { return len; });
  return s;
}

std::uint64_t le(const char* b, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[i]);
  return v;
}

// Where the game file's stream inflates to. While the digest is still being
// checked: bounded read-ahead pieces, none of them sized by the file's
// length field; once it holds, the old file's buffer, which is reserved only
// then. The inflate thread says how many bytes it left in the pieces.
class Handover {
public:
  // Main thread, digest checked: the buffer to go on in.
  void give(char* body) {
    {
      std::lock_guard lock(m_);
      body_ = body;
    }
    cv_.notify_all();
  }
  void cancel() {
    {
      std::lock_guard lock(m_);
      cancelled_ = true;
    }
    cv_.notify_all();
  }
  // Main thread: bytes in the pieces, once the inflate thread has moved on
  // to the buffer or stopped (it no longer touches the pieces then).
  std::size_t wait_ahead() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [&] { return ahead_.has_value(); });
    return *ahead_;
  }

  // Inflate thread: the buffer, if given yet; with `block`, waits for it
  // (none when cancelled).
  char* body(bool block) {
    std::unique_lock lock(m_);
    if (block) cv_.wait(lock, [&] { return body_ != nullptr || cancelled_; });
    return cancelled_ ? nullptr : body_;
  }
  void leave_ahead(std::size_t n) {
    {
      std::lock_guard lock(m_);
      if (!ahead_) ahead_ = n;
    }
    cv_.notify_all();
  }

private:
  std::mutex m_;
  std::condition_variable cv_;
  char* body_ = nullptr;
  bool cancelled_ = false;
  std::optional<std::size_t> ahead_;
};

// Inflates the CWS body: into the read-ahead pieces first (at most
// kAheadPieces of kAheadPiece bytes), then into old after its 8 header
// bytes, reporting as it goes. Succeeds only when the stream ends exactly
// at the claimed length.
void inflate_stage(std::string_view stream, std::size_t body_len, std::vector<std::string>& ahead, Handover& hand,
                   Progress& p, PreFault& faults, const std::atomic<bool>& cancel) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) {
    hand.leave_ahead(0);
    return p.close(false);
  }
  std::size_t produced = 0;
  std::size_t fed = 0;
  std::size_t own = 0;  // where the pages old's writer faults in itself end
  char* body = nullptr;
  bool faulted = false;
  bool ok = false;
  const std::size_t ahead_max = std::min(body_len, kAheadPieces * kAheadPiece);
  try {
    for (;;) {
      if (cancel) break;
      if (z.avail_in == 0 && fed < stream.size()) {
        const std::size_t n = std::min<std::size_t>(stream.size() - fed, UINT_MAX);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data() + fed));
        z.avail_in = static_cast<uInt>(n);
        fed += n;
      }
      if (body == nullptr && (body = hand.body(produced == ahead_max && produced < body_len)) != nullptr) {
        hand.leave_ahead(produced);
        own = kHeader + produced + kWriterOwn;
      }
      if (body == nullptr && produced == ahead_max && produced < body_len) break;  // cancelled
      unsigned char probe = 0;
      std::size_t space = 0;
      char* dst = nullptr;
      if (body == nullptr && produced < ahead_max) {
        const std::size_t piece = produced / kAheadPiece;
        if (piece == ahead.size()) ahead.push_back(fixed_buffer(kAheadPiece));
        space = std::min(kAheadStep, std::min(kAheadPiece, ahead_max - piece * kAheadPiece) - produced % kAheadPiece);
        dst = ahead[piece].data() + produced % kAheadPiece;
      } else {
        space = std::min(kStep, body_len - produced);
        if (space > 0 && !faulted && kHeader + produced + space > own) {
          if (!faults.wait()) break;
          faulted = true;
        }
        dst = space > 0 ? body + produced : nullptr;
      }
      z.next_out = dst != nullptr ? reinterpret_cast<Bytef*>(dst) : &probe;
      z.avail_out = static_cast<uInt>(space > 0 ? space : 1);
      const int ret = inflate(&z, Z_NO_FLUSH);
      if (space == 0 && z.avail_out == 0) break;  // more than claimed
      produced += space > 0 ? space - z.avail_out : 0;
      if (body != nullptr) p.publish(kHeader + produced);
      if (ret == Z_STREAM_END) {
        ok = produced == body_len;
        break;
      }
      if (ret != Z_OK && ret != Z_BUF_ERROR) break;
      if (z.avail_out > 0 && z.avail_in == 0 && fed == stream.size()) break;  // truncated
    }
  } catch (const std::exception&) {
    ok = false;  // no memory for a piece: the step-by-step path words it
  }
  inflateEnd(&z);
  hand.leave_ahead(produced);  // when it never moved on to the buffer
  if (ok) p.publish(kHeader + produced);
  p.close(ok);
}

// The deflated blocks joined in order into new's own buffer, each once it is
// finished and the bytes it lands on are read by nobody any more: those
// below the 32 KiB before the first block not finished. So the result takes
// no buffer of its own, and the blocks' buffers go back to the workers
// early. Main thread only; between the delta's steps and at the end.
class Joiner {
public:
  Joiner(std::string& buffer, const std::size_t& block, std::vector<DeflateBlock>& blocks, Finished& finished,
         BufferPool& pool)
      : buffer_(buffer), block_(block), blocks_(blocks), finished_(finished), pool_(pool) {}

  // Joins what it can of the blocks below `used`; with `wait`, all of them.
  // False when a block failed or new is not an uncompressed SWF.
  bool run(std::size_t used, bool wait) {
    while (joined_ < used) {
      if (!finished_.done(joined_)) {
        if (!wait) return true;
        finished_.wait(joined_);
      }
      const DeflateBlock& b = blocks_[joined_];
      if (!b.ok) return false;
      if (!cws_) {
        // Block 0 is done: new's header is final and read by nobody.
        if (!std::string_view(buffer_).starts_with("FWS")) return false;
        const char version = buffer_[3];
        cws_.emplace(version, 0, std::move(buffer_));
      }
      const std::size_t k = finished_.first_undone(joined_ + 1, used);
      if (k < used && cws_->size() + b.out.size() > kHeader + k * block_ - std::min(k * block_, kDeflateWindow)) {
        if (!wait) return true;
        finished_.wait(k);
        continue;
      }
      cws_->add(b);
      pool_.give(std::move(blocks_[joined_].out));
      ++joined_;
    }
    return true;
  }

  // The CWS file, once every block is joined.
  std::string finish(std::uint32_t total_len) {
    std::string out = cws_->finish(std::string_view("\x03\x00", 2));
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<char>((total_len >> (8 * i)) & 0xFF);
    return out;
  }

private:
  std::string& buffer_;
  const std::size_t& block_;
  std::vector<DeflateBlock>& blocks_;
  Finished& finished_;
  BufferPool& pool_;
  std::optional<CwsBuilder> cws_;
  std::size_t joined_ = 0;
};

// Inflates the delta whole into new's buffer (faulted in first: libdeflate
// writes it in one pass), then applies it there: each block's add and copy
// bytes move down over the control parts before them, the add bytes are
// summed onto old as old becomes final, and new's final bytes are reported
// and fed to the digest. Moving down never reaches a control part not read
// yet: block i's bytes land 24 (i + 1) bytes before where they were. False
// on anything the step-by-step path must judge (errors, a result outgrowing
// the room).
bool delta_stage(std::string_view stream, const char* old, Progress& old_p, char* out, std::size_t capacity,
                 std::size_t room, Progress& new_p, std::size_t& new_len, Sha256& digest, PreFault& faults,
                 const std::function<bool()>& between) {
  if (!faults.wait()) return false;
  const auto size = inflate_into(stream, Wrapper::Raw, out, capacity);
  if (!size || *size > kInflateCap) return false;
  std::size_t hashed = 0;
  bool joined_ok = true;
  const auto publish = [&](std::size_t n) {
    new_p.publish(n);
    digest.update({out + hashed, n - hashed});
    hashed = n;
    joined_ok = joined_ok && between();
  };
  // Moves n bytes of the block down into place, in steps; then(done) runs
  // after each step.
  const auto move_down = [&](std::size_t to, std::size_t from, std::uint64_t n, auto&& then) {
    for (std::uint64_t done = 0; done < n;) {
      const std::uint64_t step = std::min<std::uint64_t>(kStep, n - done);
      std::memmove(out + to + done, out + from + done, step);
      if (!then(done, step)) return false;
      done += step;
    }
    return true;
  };
  std::size_t at = 0;
  std::size_t len = 0;
  std::uint64_t pos = 0;
  while (at < *size) {
    if (*size - at < kControl) return false;
    const std::uint64_t add = le(out + at, 8);
    const std::uint64_t copy = le(out + at + 8, 8);
    const std::uint64_t seek_raw = le(out + at + 16, 8);
    at += kControl;
    std::uint64_t both = 0;
    std::uint64_t end = 0;
    if (__builtin_add_overflow(add, copy, &both) || *size - at < both || both > room - len ||
        __builtin_add_overflow(pos, add, &end))
      return false;
    const bool added = move_down(len, at, add, [&](std::uint64_t done, std::uint64_t n) {
      if (!old_p.wait_for(pos + done + n)) return false;
      auto* dst = reinterpret_cast<unsigned char*>(out + len + done);
      const auto* src = reinterpret_cast<const unsigned char*>(old + pos + done);
      for (std::uint64_t i = 0; i < n; ++i) dst[i] = static_cast<unsigned char>(dst[i] + src[i]);
      publish(len + done + n);
      return true;
    });
    if (!added || (add == 0 && !old_p.wait_for(pos))) return false;  // the latter: position past the old end
    move_down(len + add, at + add, copy, [&](std::uint64_t done, std::uint64_t n) {
      publish(len + add + done + n);
      return true;
    });
    at += both;
    len += both;
    const auto magnitude = static_cast<std::int64_t>(seek_raw & 0x7FFF'FFFF'FFFF'FFFFull);
    const std::int64_t seek = (seek_raw >> 63) ? -magnitude : magnitude;
    std::int64_t next = 0;
    if (end > static_cast<std::uint64_t>(INT64_MAX) ||
        __builtin_add_overflow(static_cast<std::int64_t>(end), seek, &next) || next < 0)
      return false;
    pos = static_cast<std::uint64_t>(next);
  }
  publish(len);
  new_len = len;
  return joined_ok;
}

// Deflates body blocks of new as they become final.
void deflate_stage(const char* out, std::size_t block, std::vector<DeflateBlock>& blocks, std::atomic<std::size_t>& next,
                   Progress& new_p, Finished& finished, BufferPool& pool, const std::atomic<bool>& cancel) {
  for (;;) {
    if (cancel) return;
    const std::size_t k = next.fetch_add(1);
    if (k >= blocks.size()) return;
    const std::size_t start = kHeader + k * block;
    std::size_t stop = start + block;
    if (!new_p.wait_for(stop)) {
      const auto final_len = new_p.wait_closed();
      if (!final_len || *final_len <= start) return;  // failed, or no such block (nor any later one)
      stop = *final_len;
    }
    DeflateBlock& b = blocks[k];
    const std::size_t dict = std::min(k * block, kDeflateWindow);
    b.dict = std::string_view(out + start - dict, dict);
    b.data = std::string_view(out + start, stop - start);
    b.out = pool.take();
    deflate_block(b);
    finished.mark(k);
  }
}

}  // namespace

std::size_t delta_room(std::string_view game) {
  if (game.size() < kHeader) return 0;
  const std::size_t claimed = le(game.data() + 4, 4);
  const std::size_t room = claimed + claimed / 8;
  return std::max(room, std::min(room + room / 8, kInflateCap));
}

std::optional<std::expected<std::string, std::string>> apply_entry_pipelined(std::string_view payload,
                                                                             const Entry& entry, std::string_view game,
                                                                             bool& checked, std::size_t min_bytes) {
  if (game.size() < kHeader || !game.starts_with("CWS")) return std::nullopt;
  if (entry.offset > payload.size() || entry.len > payload.size() - entry.offset) return std::nullopt;
  const std::string_view stream = game.substr(kHeader);
  const std::size_t claimed = le(game.data() + 4, 4);
  // A claim the stream cannot hold is the step-by-step path's to refuse.
  if (claimed < kHeader || claimed < min_bytes || claimed - kHeader > inflated_at_most(stream.size(), kInflateCap))
    return std::nullopt;

  try {
    // Everything the stages touch outlives them; what is sized by the length
    // field is reserved once the digest holds.
    std::vector<std::string> ahead;
    std::string old;
    std::string fresh;
    std::vector<DeflateBlock> blocks;
    Finished finished;
    BufferPool pool;
    Sha256 digest;
    PreFault first;
    PreFault faults;
    Handover hand;
    Progress old_p;
    Progress new_p;
    old_p.publish(kHeader);
    std::atomic<bool> cancel{false};
    std::atomic<std::size_t> next{0};
    std::size_t block = 0;  // set with the buffers
    Joiner joiner(fresh, block, blocks, finished, pool);
    // Every way out of this scope stops and joins the stages first.
    struct Stages {
      std::atomic<bool>& cancel;
      Handover& hand;
      Progress& new_p;
      PreFault& first;
      PreFault& faults;
      std::vector<std::thread> threads;
      void join() {
        for (auto& t : threads) t.join();
        threads.clear();
      }
      void stop() {
        cancel = true;
        hand.cancel();
        new_p.close(false);
        first.abort();
        faults.abort();
        join();
      }
      ~Stages() {
        if (!threads.empty()) stop();
      }
    } stages{cancel, hand, new_p, first, faults, {}};

    // The stream starts inflating into the read-ahead while the digest is
    // computed here; a file this patch is not for stops it there.
    bool inflating = true;
    char* deflater_buf = nullptr;  // new's buffer, set before the inflate thread is handed old's
    try {
      // Once the old file is whole, the inflate thread deflates blocks too:
      // one deflate worker fewer competes with it for the cores meanwhile.
      stages.threads.emplace_back([&] {
        inflate_stage(stream, claimed - kHeader, ahead, hand, old_p, faults, cancel);
        if (char* const buf = hand.body(false); buf != nullptr && old_p.wait_closed())
          deflate_stage(deflater_buf, block, blocks, next, new_p, finished, pool, cancel);
      });
    } catch (const std::exception&) {
      inflating = false;
    }
    if (sha256_hex(game) != entry.orig_sha256)
      return std::expected<std::string, std::string>(std::unexpect, kWrongGameFile);
    checked = true;
    if (!inflating) return std::nullopt;

    // The old file as swf_decompress makes it when the length field is right.
    old = fixed_buffer(claimed);
    old.replace(0, 3, "FWS");
    old[3] = game[3];
    for (int i = 0; i < 4; ++i) old[4 + i] = game[4 + i];
    // One reservation covers a patch that grows the file a little; the
    // delta, inflated into the same buffer first, also has its control parts.
    const std::size_t room = claimed + claimed / 8;
    const std::size_t capacity = delta_room(game);
    fresh = fixed_buffer(capacity);
    block = deflate_block_size(room, 32);
    blocks.resize((room - kHeader + block - 1) / block);
    finished.resize(blocks.size());
    deflater_buf = fresh.data();
    hand.give(old.data() + kHeader);
    const std::size_t read_ahead = hand.wait_ahead();
    // What will be written if the length field tells the truth: the delta
    // about as long as old (first: all of it is written at once), then old
    // whole past what this thread copies in and its writer faults in itself.
    first.add(std::span(fresh).first(claimed), 0);
    faults.add(old, kHeader + read_ahead + kWriterOwn);
    char* const new_buf = fresh.data();  // stays put when the joiner takes the string
    try {
      for (unsigned i = 0, n = std::max(1u, worker_count() - 1); i < n; ++i)
        // new_buf by value: it goes out of scope before the stages are joined.
        stages.threads.emplace_back([&, new_buf] {
          first.work();
          faults.work();
          deflate_stage(new_buf, block, blocks, next, new_p, finished, pool, cancel);
        });
    } catch (const std::exception&) {
      return std::nullopt;
    }
    for (std::size_t at = 0; at < read_ahead; at += kAheadPiece)
      std::memcpy(old.data() + kHeader + at, ahead[at / kAheadPiece].data(), std::min(kAheadPiece, read_ahead - at));
    ahead = {};

    std::size_t new_len = 0;
    if (!delta_stage(payload.substr(entry.offset, entry.len), old.data(), old_p, new_buf, capacity, room, new_p,
                     new_len, digest, first, [&] { return joiner.run(blocks.size(), false); }))
      return std::nullopt;
    new_p.close(true);
    // The old file must have inflated whole, as the step-by-step path would
    // have found, before the result is judged.
    if (!old_p.wait_closed() || new_len < kHeader) return std::nullopt;
    if (digest.hex() != entry.out_fws_sha256)
      return std::expected<std::string, std::string>(std::unexpect, kResultMismatch);

    // Each block ends on a sync flush, and an empty final block closes the
    // stream. Old is freed while the last blocks are deflated, once no
    // worker faults it in any more.
    const std::size_t used = (new_len - kHeader + block - 1) / block;
    if (!joiner.run(used, false) || !faults.wait()) return std::nullopt;
    std::string().swap(old);
    if (used == 0 || !joiner.run(used, true)) return std::nullopt;
    stages.join();
    return joiner.finish(static_cast<std::uint32_t>(new_len));
  } catch (const std::exception&) {
    return std::nullopt;  // out of memory here: the plain path tries with less at once
  }
}

}  // namespace tl::detail
