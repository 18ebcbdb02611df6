#pragma once
#include <gtest/gtest.h>

#include "support/env_guard.h"
#include "support/temp_dir.h"

// The committed clip fixtures (made by fixtures/make-fixtures.sh with
// Debian's ffmpeg) and what ffprobe and ffmpeg's decoder said about them.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tl::test {

std::filesystem::path player_fixture(const std::string& name);

// One line of <clip>.packets.csv.
struct ProbedPacket {
  int stream = 0;
  double pts = 0;
  std::uint64_t pos = 0;
  std::uint32_t size = 0;
  bool key = false;
};
std::vector<ProbedPacket> probed_packets(const std::string& clip);

// <clip>.framemd5: the MD5 (hex) of each picture ffmpeg decodes, with its
// presentation time in seconds, in presentation order.
struct ProbedFrame {
  double time = 0;
  std::string md5;
};
std::vector<ProbedFrame> probed_frames(const std::string& clip);

}  // namespace tl::test

namespace tl {
struct YuvFrame;
}

namespace tl::test {

// MD5 (hex) of the picture's planes one after another, as ffmpeg's framemd5
// hashes a planar 4:2:0 picture.
std::string frame_md5(const YuvFrame& f);

// 4 x 4 box averages of each plane (a 128 x 72 picture gives 32 x 18 and
// twice 16 x 9 values), and <clip>.means.yuv: ffmpeg's pictures shrunk the
// same way, one after another.
std::vector<double> box_means(const YuvFrame& f);
std::vector<std::vector<double>> probed_means(const std::string& clip, std::size_t per_frame);
double mean_abs_difference(const std::vector<double>& a, const std::vector<double>& b);

// A sound server with a default output is reachable.
bool have_sound_output();

// The decoder library this machine can give the player: Debian's own on
// Linux; under Wine the test build's DLL, put in the data folder as the
// player's copy (call it with the test's TAMBERLUNE_DATA set). Tests that
// decode skip without one.
bool have_codec();

}  // namespace tl::test

namespace tl::test {

// A data folder of its own, and a codec address on this machine that
// answers nothing: no test reaches the vendor's server.
class PlayerTest : public ::testing::Test {
protected:
  PlayerTest() {
    env.set("TAMBERLUNE_DATA", data.path().string());
    env.set("TAMBERLUNE_OPENH264_PLAYER_URL", "http://127.0.0.1:9/openh264-2.7.0-win64.dll.bz2");
  }
  TempDir data;
  EnvGuard env;
};

}  // namespace tl::test
