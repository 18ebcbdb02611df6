// Clip playback: the player's decoder thread on a 1080p60 clip, fed through
// start_clip_decoder as the player feeds it, the pictures taken off the
// queue as fast as they come. Prints the decoding speed as a multiple of
// real time (the goal is at least 2), the minimum and median of 5 runs,
// twice: the whole process on one core, then on the cores it was given, as
// the player runs.
//
// The library's own decoding threads stay off. In Debian's 2.3.1 they
// deblock each macroblock as soon as it is rebuilt, before the macroblocks
// to its right and below have used its edge for intra prediction
// (WelsDecodeAndConstructSlice in decode_slice.cpp, taken only with more
// than one thread), so every picture comes out a few levels off from the
// first key picture on, Baseline and High alike; and Uninitialize frees the
// contexts while those threads still decode, which crashes in them.
//
//   bench_player_decode [clip.mp4]
//
// Without a clip: a High-profile clip with B-frames made by ffmpeg with
// x264's defaults (kept in the temp folder for the next run), or, without
// ffmpeg, a Constrained Baseline clip made with the library's own encoder
// at 10 Mbit/s (the engine's kind).
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <wels/codec_api.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "openh264/openh264.h"
#include "player/decode.h"
#include "player/loader.h"
#include "support/h264_encoder.h"
#include "support/mp4_writer.h"

extern char** environ;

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


// Runs a program found on PATH with stdout and stderr thrown away; its exit code.
int run_quiet(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int st = 0;
  waitpid(pid, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// A High-profile 1080p60 clip with B-frames, as x264 makes it by default,
// from a moving test picture with grain over it; false without ffmpeg.
bool make_high_clip(const std::filesystem::path& path) {
  if (std::filesystem::exists(path)) return true;
  auto part = path;
  part += ".part.mp4";
  int rc = run_quiet({"ffmpeg", "-y", "-f", "lavfi", "-i", "testsrc2=s=1920x1080:r=60:d=4,noise=alls=12:allf=t+u",
                      "-c:v", "libx264", "-profile:v", "high", "-pix_fmt", "yuv420p", part.string()});
  if (rc != 0) return false;
  std::filesystem::rename(part, path);
  return true;
}

// The first core the process may use, alone.
cpu_set_t one_core(const cpu_set_t& given) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int c = 0; c < CPU_SETSIZE; ++c)
    if (CPU_ISSET(c, &given)) {
      CPU_SET(c, &set);
      break;
    }
  return set;
}

struct Run {
  std::size_t pictures = 0;
  double wall = 0, cpu = 0;
};

Run decode(const std::filesystem::path& path, const tl::ClipTrack& video, const tl::OpenH264Library& lib) {
  Run r;
  auto decoder = tl::create_h264_decoder(lib);
  if (!decoder) {
    std::printf("player_decode: %s\n", decoder.error().c_str());
    std::exit(1);
  }
  auto started = std::chrono::steady_clock::now();
  auto cpu_started = std::clock();
  auto d = tl::start_clip_decoder(path, video, std::move(*decoder));
  std::deque<tl::QueuedFrame> taken;
  for (;;) {
    bool ended;
    {
      std::lock_guard lock(d.state->mu);
      taken.swap(d.state->queue);
      ended = d.state->ended;
    }
    d.state->wake.notify_all();
    r.pictures += taken.size();
    taken.clear();
    if (ended) break;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  r.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  r.cpu = double(std::clock() - cpu_started) / CLOCKS_PER_SEC;
  tl::stop_clip_decoder(d);
  return r;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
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
  std::filesystem::path path;
  const char* kind = "given";
  if (argc > 1) {
    path = argv[1];
  } else if (make_high_clip(path = dir / "high-1080p60.mp4")) {
    kind = "High profile with B-frames (x264 defaults)";
  } else {
    kind = "Constrained Baseline (the library's encoder)";
    path = dir / "clip-1080p60.mp4";
    std::string mp4 = make_clip(*lib);
    std::ofstream(path, std::ios::binary).write(mp4.data(), std::streamsize(mp4.size()));
  }

  auto clip = tl::load_clip(path, std::nullopt, nullptr);
  if (!clip) {
    std::printf("player_decode: %s\n", clip.error().c_str());
    return 1;
  }
  const tl::ClipTrack& video = *clip->video_track();
  const double seconds = video.length > 0 ? video.length : double(video.samples.size()) / kFps;
  const auto& codec = std::get<tl::H264Codec>(video.codec);
  std::printf("player_decode: %s, %zu pictures, profile %d, %.2f s, %.1f Mbit/s\n", kind, video.samples.size(),
              int(codec.profile), seconds, double(std::filesystem::file_size(path)) * 8 / seconds / 1e6);

  cpu_set_t given;
  CPU_ZERO(&given);
  sched_getaffinity(0, sizeof given, &given);
  struct Setting {
    const char* name;
    cpu_set_t cores;
  };
  const Setting settings[] = {{"on one core", one_core(given)}, {"as the player runs, on the process's cores", given}};
  bool all = true;
  for (const Setting& setting : settings) {
    sched_setaffinity(0, sizeof setting.cores, &setting.cores);
    std::vector<double> speed;
    std::size_t pictures = 0;
    for (int round = 0; round < 5; ++round) {
      Run a = decode(path, video, *lib);
      pictures = a.pictures;
      all = all && pictures == video.samples.size();
      speed.push_back(seconds / a.wall);
    }
    std::printf("player_decode: %zu pictures decoded %s (%d): %.2fx real time (min %.2fx), goal >= 2\n", pictures,
                setting.name, CPU_COUNT(&setting.cores), median(speed), *std::min_element(speed.begin(), speed.end()));
  }
  if (argc <= 1 && !std::getenv("KEEP")) std::filesystem::remove(dir / "clip-1080p60.mp4");
  return all ? 0 : 1;
}
