/*
 * Runs a worker loop that feeds H.264 samples from a clip file to the decoder and queues the
 * finished pictures with their times. The loop takes stop and seek requests under the state's
 * lock, waits while the queue is full, then reads and decodes one sample with the lock released. A
 * picture is copied out of the decoder's planes into a pooled frame, which goes back to the pool
 * when its last holder drops it. Stopping sets a flag, wakes the thread and joins it.
 */
#include "player/decode.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>

#include "player/loader.h"

namespace tl {

namespace {

// There is no terminating zero, so appends must pass the length 4.
constexpr char kStartCode[] = {0, 0, 0, 1};
// Samples fed with no picture out before the stream counts as undecodable.
constexpr std::size_t kFeedsWithoutPicture = 90;
// A flush gives the held pictures one by one; a decoder holds a few at most.
constexpr int kMaxFlushPictures = 32;

std::string profile_name(std::uint8_t idc) {
  switch (idc) {
    case 66: return "Baseline";
    case 77: return "Main";
    case 88: return "Extended";
    case 100: return "High";
    default: return fmt::format("perfil {}", idc);
  }
}

// Pictures the player has let go of come back here, planes and all, so a
// 1080p picture is neither allocated nor cleared anew for every frame.
struct FramePool {
  std::mutex mu;
  std::vector<std::unique_ptr<YuvFrame>> free;

  // With a queue of 8 this keeps up to 12 idle frames; a surplus one is freed.
  static constexpr std::size_t kKeep = kMaxQueuedFrames + 4;

  static std::unique_ptr<YuvFrame> take(const std::shared_ptr<FramePool>& pool) {
    std::lock_guard lock(pool->mu);
    if (pool->free.empty()) return std::make_unique<YuvFrame>();
    auto f = std::move(pool->free.back());
    pool->free.pop_back();
    return f;
  }
  static std::shared_ptr<const YuvFrame> share(const std::shared_ptr<FramePool>& pool, std::unique_ptr<YuvFrame> f) {
    // The deleter holds the pool itself, so a frame dropped after the decoder thread has ended
    // still has a pool to return to. As back is declared before lock, a surplus frame is freed
    // after the mutex is released.
    return std::shared_ptr<const YuvFrame>(f.release(), [pool](const YuvFrame* p) {
      std::unique_ptr<YuvFrame> back(const_cast<YuvFrame*>(p));
      std::lock_guard lock(pool->mu);
      if (pool->free.size() < kKeep) pool->free.push_back(std::move(back));
    });
  }
};

struct Job {
  std::filesystem::path path;
  std::vector<ClipSample> samples;
  H264Codec codec;
  double length = 0;
  std::unique_ptr<H264Decoder> decoder;
  std::shared_ptr<VideoDecodeState> state;
  std::shared_ptr<FramePool> pool = std::make_shared<FramePool>();

  // Decoding from here: what the last seek asked.
  std::uint64_t generation = 0;
  double skip_before = 0;  // f: pictures earlier than this (less the tolerance) are not queued
  double tolerance = 0;    // d
  std::size_t fed_without_picture = 0;
  bool any_picture = false;

  double time_of(std::uint64_t index) const {
    return index < samples.size() ? samples[std::size_t(index)].time : skip_before;
  }

  // A picture out of the decoder: queued unless the seek since made it stale.
  void offer(const SBufferInfo& info, unsigned char* planes[3], bool keep_all) {
    if (info.iBufferStatus != 1) return;
    any_picture = true;
    fed_without_picture = 0;
    // run() passes the sample index in as the timestamp, so the index that comes back finds the
    // picture's own time even when pictures leave in another order than their samples went in.
    std::uint64_t i = info.uiOutYuvTimeStamp;
    // With a target of 2.0 and a tolerance of 0.0167, a picture at 1.99 is queued and one at 1.96
    // is dropped.
    if (!keep_all && i < samples.size() && !(skip_before <= samples[std::size_t(i)].time + tolerance)) return;
    auto frame = FramePool::take(pool);
    if (!repack_yuv_frame_into(info, planes, *frame)) return;
    auto shared = FramePool::share(pool, std::move(frame));
    std::lock_guard lock(state->mu);
    // Decoding ran unlocked, so a seek may have been asked meanwhile and this picture would belong
    // to the old place.
    if (state->seek_requested || state->generation != generation) return;
    state->queue.push_back({std::move(shared), time_of(i)});
  }

  // Takes every picture the decoder still holds; offered, or dropped when
  // they belong to the stream before a restart.
  void flush(bool offer_them) {
    for (int i = 0; i < kMaxFlushPictures; ++i) {
      unsigned char* planes[3] = {};
      SBufferInfo info{};
      decoder->get()->FlushFrame(planes, &info);
      if (info.iBufferStatus != 1) return;
      if (offer_them) offer(info, planes, false);
    }
  }

  void note_undecodable() {
    std::lock_guard lock(state->mu);
    if (!state->failure) state->failure = fmt::format(kErrUndecoded, profile_name(codec.profile));
  }

  void run() {
    auto file = RandomReadFile::open(path);
    if (!file) return;
    const std::size_t n = samples.size();
    // Half the mean sample spacing: 10 s with 300 samples gives about 0.0167 s.
    tolerance = n >= 2 ? 0.5 * std::max(length / double(n), 0.001) : 1.0 / 120;
    std::size_t k = 0;
    bool sets_due = true;
    std::string sample, unit;
    for (;;) {
      {
        std::unique_lock lock(state->mu);
        for (;;) {
          if (state->stop) return;
          if (state->seek_requested) {
            // Cleared before the lock is let go for the flush, so a second seek made during it
            // sets the flag again and is taken on the next pass.
            state->seek_requested = false;
            generation = ++state->generation;
            double t = state->seek_target;
            std::size_t key = 0;
            for (std::size_t i = n; i-- > 0;)
              if (samples[i].keyframe && samples[i].time <= t + 0.000001) {
                key = i;
                break;
              }
            // Decoding simply goes on when the target lies ahead and no keyframe at or after k
            // leads to it. With keyframes at samples 0 and 60 and k at 30, a seek to sample 45
            // continues from 30 and offer() drops the pictures on the way; a seek to 70 restarts
            // at 60, and one to 10 restarts at 0.
            bool go_on = k < n && key < k && k > 0 && t > samples[k - 1].time;
            if (!go_on) {
              // Pictures the decoder holds from before belong to the old place.
              lock.unlock();
              flush(false);
              lock.lock();
              k = key;
              sets_due = true;
            }
            state->queue.clear();
            state->ended = false;
            skip_before = t;
            continue;
          }
          if (state->queue.size() < kMaxQueuedFrames && k < n) break;
          // The feed is over. The held pictures are offered without a check for room, so the queue
          // may pass kMaxQueuedFrames here.
          if (k >= n && !state->ended) {
            lock.unlock();
            flush(true);
            lock.lock();
            // A seek that came during the unlocked flush will restart the feed, so the end must
            // not be announced.
            if (!state->seek_requested) state->ended = true;
            if (!any_picture) {
              lock.unlock();
              note_undecodable();
              lock.lock();
            }
            continue;
          }
          state->wake.wait_for(lock, std::chrono::milliseconds(100));
        }
      }

      // Feed sample k.
      unit.clear();
      // After a restart the parameter sets go in front of the first sample, because the codec
      // description holds them apart from the samples.
      if (sets_due) {
        for (const auto& s : codec.sps) unit.append(kStartCode, 4).append(s);
        for (const auto& s : codec.pps) unit.append(kStartCode, 4).append(s);
      }
      if (!read_at(*file, samples[k].offset, samples[k].size, sample)) {
        k = n;  // the feed ends here; the decoder is flushed
        continue;
      }
      append_annexb(sample, codec.nal_len, unit);
      unsigned char* planes[3] = {};
      SBufferInfo info{};
      info.uiInBsTimeStamp = k;
      decoder->get()->DecodeFrameNoDelay(reinterpret_cast<const unsigned char*>(unit.data()), int(unit.size()), planes,
                                         &info);
      offer(info, planes, false);
      // The increment runs only when no picture came out. Testing for equality reports once, at
      // the 90th sample, and feeding goes on afterwards.
      if (info.iBufferStatus != 1 && ++fed_without_picture == kFeedsWithoutPicture && !any_picture) note_undecodable();
      sets_due = false;
      ++k;
    }
  }
};

}  // namespace

// The checks come before f is touched, so a refused picture leaves it as it was. A 1921x1081
// picture gets chroma planes of 961x541, and resizing a reused frame of the same size neither
// allocates nor clears.
bool repack_yuv_frame_into(const SBufferInfo& info, unsigned char* const planes[3], YuvFrame& f) {
  const auto& b = info.UsrData.sSystemBuffer;
  if (!planes[0] || !planes[1] || !planes[2] || b.iWidth <= 0 || b.iHeight <= 0) return false;
  const std::size_t w = std::size_t(b.iWidth), h = std::size_t(b.iHeight);
  const std::size_t cw = (w + 1) / 2, ch = (h + 1) / 2;
  // A chroma row is ceil(w/2) bytes: the stride must hold all of them.
  if (b.iStride[0] < 0 || std::size_t(b.iStride[0]) < w || b.iStride[1] < 0 || std::size_t(b.iStride[1]) < cw)
    return false;
  f.width = std::uint32_t(w);
  f.height = std::uint32_t(h);
  f.y.resize(w * h);
  f.u.resize(cw * ch);
  f.v.resize(cw * ch);
  for (std::size_t r = 0; r < h; ++r) std::copy_n(planes[0] + r * std::size_t(b.iStride[0]), w, f.y.data() + r * w);
  for (std::size_t r = 0; r < ch; ++r) {
    std::copy_n(planes[1] + r * std::size_t(b.iStride[1]), cw, f.u.data() + r * cw);
    std::copy_n(planes[2] + r * std::size_t(b.iStride[1]), cw, f.v.data() + r * cw);
  }
  return true;
}

std::optional<YuvFrame> repack_yuv_frame(const SBufferInfo& info, unsigned char* const planes[3]) {
  YuvFrame f;
  if (!repack_yuv_frame_into(info, planes, f)) return std::nullopt;
  return f;
}

// With nal_len 4, the bytes 0 0 0 5 and five more become a start code and those five bytes. A
// length of 9 with 3 bytes left takes the 3, and a tail shorter than a length field is dropped.
// Existing content of out stays, which lets run() put parameter sets first.
void append_annexb(std::string_view sample, int nal_len, std::string& out) {
  const std::size_t len_bytes = std::size_t(std::clamp(nal_len, 1, 4));
  for (std::size_t p = 0; p + len_bytes <= sample.size();) {
    std::size_t len = 0;
    for (std::size_t i = 0; i < len_bytes; ++i) len = (len << 8) | static_cast<unsigned char>(sample[p + i]);
    std::size_t from = p + len_bytes;
    std::size_t to = from + std::min(len, sample.size() - from);
    out.append(kStartCode, 4).append(sample.substr(from, to - from));
    p = to;
  }
}

ClipDecoder start_clip_decoder(const std::filesystem::path& clip, const ClipTrack& video,
                               std::unique_ptr<H264Decoder> decoder) {
  auto job = std::make_shared<Job>();
  job->path = clip;
  job->samples = video.samples;
  // The track must hold H264Codec, or std::get throws.
  job->codec = std::get<H264Codec>(video.codec);
  job->length = video.length;
  job->decoder = std::move(decoder);
  job->state = std::make_shared<VideoDecodeState>();
  ClipDecoder d;
  d.state = job->state;
  d.thread = spawn_joinable_worker(
      [job]() mutable {
        job->run();
        job.reset();  // decoder, samples and file go with the thread
      },
      "clip-video");
  return d;
}

void stop_clip_decoder(ClipDecoder& d) {
  if (!d.state) return;
  {
    std::lock_guard lock(d.state->mu);
    d.state->stop = true;
  }
  d.state->wake.notify_all();
  // The flag is read between samples, so this waits for a decode in progress. A second call finds
  // no thread and does nothing more.
  if (d.thread) d.thread->join();
  d.thread.reset();
}

}  // namespace tl
