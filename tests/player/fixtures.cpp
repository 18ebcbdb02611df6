/*
 * Reads the ffprobe and ffmpeg results stored beside each clip and reduces decoded pictures to the
 * same forms, so tests can compare the two. Pictures are compared by MD5 where they must be
 * identical, otherwise by 4 x 4 averages scored with mean_abs_difference. have_codec stands apart:
 * it may write a library into the data folder and pin its digest, so the test's environment has to
 * be set before it is called.
 */
#include "fixtures.h"

#include <openssl/evp.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "openh264/openh264.h"
#include "patchlib/digest.h"
#include "platform/audio.h"
#include "platform/dynlib.h"
#include "player/decode.h"

#include "support/temp_dir.h"

namespace tl::test {

namespace {
std::vector<std::string> split(const std::string& line, char sep) {
  // getline gives no last field after a trailing separator: "a,b," yields two fields, while "a,,b"
  // yields three with an empty one in the middle.
  std::vector<std::string> out;
  std::stringstream ss(line);
  for (std::string f; std::getline(ss, f, sep);) out.push_back(f);
  return out;
}
std::string trim(std::string s) {
  while (!s.empty() && (s.front() == ' ')) s.erase(s.begin());
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
  return s;
}
}  // namespace

std::filesystem::path player_fixture(const std::string& name) {
  return std::filesystem::path(TAMBERLUNE_SOURCE_DIR) / "tests" / "player" / "fixtures" / name;
}

std::vector<ProbedPacket> probed_packets(const std::string& clip) {
  std::vector<ProbedPacket> out;
  std::stringstream in(read_all(player_fixture(clip + ".packets.csv")));
  for (std::string line; std::getline(in, line);) {
    auto f = split(trim(line), ',');
    // Blank and short lines are dropped here, before f[5] is read; a field that is not a number
    // would still make stoi or stod throw.
    if (f.size() < 6) continue;
    // stream_index, pts_time, dts_time, size, pos, flags
    out.push_back({std::stoi(f[0]), std::stod(f[1]), std::stoull(f[4]), std::uint32_t(std::stoul(f[3])),
                   !f[5].empty() && f[5][0] == 'K'});
  }
  return out;
}

std::vector<ProbedFrame> probed_frames(const std::string& clip) {
  std::vector<ProbedFrame> out;
  std::stringstream in(read_all(player_fixture(clip + ".framemd5")));
  double tb = 1.0 / 30;  // "#tb 0: 1/30"
  for (std::string line; std::getline(in, line);) {
    // This has to come before the skip of '#' lines, since the time base is itself such a line.
    // The prefix is 9 characters long, so substr(9) starts at the denominator.
    if (line.rfind("#tb 0: 1/", 0) == 0) tb = 1.0 / std::stod(line.substr(9));
    if (line.empty() || line[0] == '#') continue;
    auto f = split(line, ',');
    if (f.size() < 6) continue;
    // Field 2 is the presentation time in ticks: 45 with a time base of 1/30 becomes 1.5 s.
    out.push_back({std::stod(trim(f[2])) * tb, trim(f[5])});
  }
  return out;
}

std::string frame_md5(const YuvFrame& f) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_md5(), nullptr);
  EVP_DigestUpdate(ctx, f.y.data(), f.y.size());
  EVP_DigestUpdate(ctx, f.u.data(), f.u.size());
  EVP_DigestUpdate(ctx, f.v.data(), f.v.size());
  unsigned char md[16];
  unsigned len = 0;
  EVP_DigestFinal_ex(ctx, md, &len);
  EVP_MD_CTX_free(ctx);
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < len; ++i) {
    out += hex[md[i] >> 4];
    out += hex[md[i] & 15];
  }
  return out;
}

std::vector<double> box_means(const YuvFrame& f) {
  std::vector<double> out;
  auto plane = [&](const std::vector<std::uint8_t>& p, std::size_t w, std::size_t h) {
    // Only whole boxes count: a plane 38 rows high gives 9 rows of boxes and its last two rows are
    // left out.
    for (std::size_t by = 0; by + 4 <= h; by += 4)
      for (std::size_t bx = 0; bx + 4 <= w; bx += 4) {
        double sum = 0;
        for (std::size_t r = 0; r < 4; ++r)
          for (std::size_t c = 0; c < 4; ++c) sum += p[(by + r) * w + bx + c];
        out.push_back(sum / 16);
      }
  };
  plane(f.y, f.width, f.height);
  // Chroma sizes round up as in the repacked frame, and w is also the row step, so rounding down
  // would shear the planes of an odd width.
  plane(f.u, (f.width + 1) / 2, (f.height + 1) / 2);
  plane(f.v, (f.width + 1) / 2, (f.height + 1) / 2);
  return out;
}

std::vector<std::vector<double>> probed_means(const std::string& clip, std::size_t per_frame) {
  std::string bytes = read_all(player_fixture(clip + ".means.yuv"));
  std::vector<std::vector<double>> out;
  // A per_frame of 0 would never advance, so it ends the loop at once; a partial picture at the
  // end is dropped.
  for (std::size_t at = 0; per_frame && at + per_frame <= bytes.size(); at += per_frame) {
    out.emplace_back();
    for (std::size_t i = 0; i < per_frame; ++i) out.back().push_back(static_cast<unsigned char>(bytes[at + i]));
  }
  return out;
}

double mean_abs_difference(const std::vector<double>& a, const std::vector<double>& b) {
  // Lists that cannot be compared score as hugely different, so a "less than" check fails instead
  // of passing or dividing by zero.
  if (a.size() != b.size() || a.empty()) return 1e9;
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(a[i] - b[i]);
  return sum / double(a.size());
}

bool have_sound_output() { return default_audio_endpoint(AudioCaptureSource::OutputLoopback) != nullptr; }

bool have_codec() {
  if (system_openh264_library()) return true;
#ifdef TAMBERLUNE_TEST_OPENH264_DLL
  // Where the system has none: the test build's DLL as the player's copy,
  // its digest pinned as the vendor's would be.
  std::string dll = read_all(TAMBERLUNE_TEST_OPENH264_DLL);
  if (dll.empty()) return false;
  std::error_code ec;
  std::filesystem::create_directories(openh264_dll_path().parent_path(), ec);
  // The temporary stream closes at the end of this statement, so the file is fully written before
  // the path is looked up below.
  std::ofstream(openh264_dll_path(), std::ios::binary).write(dll.data(), std::streamsize(dll.size()));
  set_openh264_sha256_for_tests(sha256_hex(dll));
  return player_openh264_path(std::nullopt).has_value();
#else
  return false;
#endif
}

}  // namespace tl::test
