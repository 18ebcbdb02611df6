// Clip playback: the player's decoder thread on a 1080p60 Constrained
// Baseline clip (the engine's kind), the whole process on one core. The clip
// is made here with the OpenH264 library's own encoder at 10 Mbit/s from a
// moving, textured picture, stored as MP4, loaded with load_clip and fed
// through start_clip_decoder as the player feeds it; the pictures are taken
// off the queue as fast as they come. Prints the decoding speed as a
// multiple of real time (the goal is at least 2).
#include <sched.h>
#include <wels/codec_api.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "openh264/openh264.h"
#include "player/decode.h"
#include "player/loader.h"
#include "support/h264_encoder.h"
#include "support/mp4_writer.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kFps = 60, kFrames = 240;

// NAL units of an Annex-B stream (start codes of 3 or 4 bytes).
std::vector<std::string> nal_units(const std::string& s) {
  std::vector<std::string> out;
  std::size_t i = 0, start = std::string::npos;
  while (i + 3 <= s.size()) {
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
      if (start != std::string::npos) {
        std::size_t end = i;
        while (end > start && s[end - 1] == 0) --end;
        out.push_back(s.substr(start, end - start));
      }
      i += 3;
      start = i;
    } else {
      ++i;
    }
  }
  if (start != std::string::npos && start < s.size()) out.push_back(s.substr(start));
  return out;
}

// A picture with detail everywhere and motion: a scrolling texture, a
// moving gradient and two sliding blocks, as game footage has.
void paint(std::vector<unsigned char>& yuv, int f) {
  unsigned char* y = yuv.data();
  unsigned char* u = y + kWidth * kHeight;
  unsigned char* v = u + kWidth * kHeight / 4;
  for (int r = 0; r < kHeight; ++r)
    for (int c = 0; c < kWidth; ++c) {
      unsigned h = unsigned((c + 6 * f) / 3) * 2654435761u ^ unsigned(r / 3) * 40503u;
      int value = ((c + 2 * f) * 255 / kWidth + r * 128 / kHeight) / 2 + int(h >> 28) * 4;
      int bx = (200 + 9 * f) % kWidth, by = (300 + 4 * f) % kHeight;
      if (std::abs(c - bx) < 120 && std::abs(r - 400) < 90) value = 230;
      if (std::abs(c - 900) < 80 && std::abs(r - by) < 140) value = 30;
      y[r * kWidth + c] = static_cast<unsigned char>(std::clamp(value, 16, 235));
    }
  for (int r = 0; r < kHeight / 2; ++r)
    for (int c = 0; c < kWidth / 2; ++c) {
      u[r * kWidth / 2 + c] = static_cast<unsigned char>(96 + (c + f) % 64);
      v[r * kWidth / 2 + c] = static_cast<unsigned char>(160 - (r + 2 * f) % 64);
    }
}

// The clip as MP4 bytes, from the library's encoder.
std::string make_clip(const tl::OpenH264Library& lib) {
  tl::test::H264Encoder enc(lib, kWidth, kHeight, kFps, 10'000'000, RC_BITRATE_MODE);
  int idr_every = kFps * 2;
  if (enc.ok()) enc.get()->SetOption(ENCODER_OPTION_IDR_INTERVAL, &idr_every);
  tl::test::Mp4TrackPlan track;
  track.timescale = 15360;
  track.delta = 15360 / kFps;
  track.keys.emplace();
  std::vector<std::string> sps, pps;
  std::vector<unsigned char> yuv(kWidth * kHeight * 3 / 2);
  for (int f = 0; enc.ok() && f < kFrames; ++f) {
    paint(yuv, f);
    auto au = enc.encode(yuv, f * 1000 / kFps);
    if (!au) continue;
    std::string sample;
    for (const std::string& nal : nal_units(au->annexb)) {
      int type = nal.empty() ? 0 : nal[0] & 31;
      // The encoder numbers its parameter sets anew at each key picture:
      // the first go into the sample entry, all stay in their samples.
      if (type == 7 && sps.empty()) sps.push_back(nal);
      if (type == 8 && pps.empty()) pps.push_back(nal);
      sample += tl::test::be32(std::uint32_t(nal.size())) + nal;
    }
    if (au->idr) track.keys->push_back(std::uint32_t(track.samples.size() + 1));
    track.samples.push_back(std::move(sample));
  }
  track.sample_entry = tl::test::avc1_entry(kWidth, kHeight, sps, pps);
  return tl::test::mp4_file({track});
}

}  // namespace

int main() {
  // One core for everything: the decoder thread and whoever takes its pictures.
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(0, &one);
  sched_setaffinity(0, sizeof one, &one);

  auto lib_path = tl::system_openh264_library();
  if (!lib_path) {
    std::puts("player_decode: no OpenH264 library on this system");
    return 1;
  }
  auto lib = tl::load_openh264(*lib_path);
  if (!lib) {
    std::printf("player_decode: %s\n", lib.error().c_str());
    return 1;
  }
  auto dir = std::filesystem::temp_directory_path() / "tl-bench-player";
  std::filesystem::create_directories(dir);
  auto path = dir / "clip-1080p60.mp4";
  auto made = std::chrono::steady_clock::now();
  std::string mp4 = make_clip(*lib);
  std::ofstream(path, std::ios::binary).write(mp4.data(), std::streamsize(mp4.size()));
  double encode_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - made).count();

  auto clip = tl::load_clip(path, std::nullopt, nullptr);
  if (!clip) {
    std::printf("player_decode: %s\n", clip.error().c_str());
    return 1;
  }
  const tl::ClipTrack& video = *clip->video_track();
  const double seconds = double(video.samples.size()) / kFps;
  std::printf("player_decode: %zu pictures %dx%d (%.1f s at %d fps), %.1f Mbit/s, made in %.1f s\n",
              video.samples.size(), kWidth, kHeight, seconds, kFps, double(mp4.size()) * 8 / seconds / 1e6, encode_s);

  auto started = std::chrono::steady_clock::now();
  auto cpu_started = std::clock();
  auto d = tl::start_clip_decoder(path, video, std::move(clip->decoder));
  std::size_t pictures = 0;
  for (;;) {
    bool ended;
    {
      std::lock_guard lock(d.state->mu);
      pictures += d.state->queue.size();
      d.state->queue.clear();
      ended = d.state->ended;
    }
    d.state->wake.notify_all();
    if (ended) break;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  double cpu = double(std::clock() - cpu_started) / CLOCKS_PER_SEC;
  tl::stop_clip_decoder(d);
  if (!std::getenv("KEEP")) std::filesystem::remove_all(dir);
  std::printf("player_decode: %zu pictures decoded in %.2f s (%.2f s of CPU): %.2fx real time on one core\n",
              pictures, wall, cpu, seconds / wall);
  return pictures == video.samples.size() ? 0 : 1;
}
