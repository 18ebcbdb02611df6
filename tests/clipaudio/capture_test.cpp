/*
 * Runs the recorder against the machine's real sound system, in this process and through the
 * program's own test mode. A live.json in the storage folder says what to record; the tests write
 * or remove it, start the capture, and judge the result by the files in clip-audio and the lines
 * in launcher.log. The log is also how they wait: streams open and stop on another thread, so a
 * test polls for the line before going on. Tests that need sound skip themselves where none is
 * reachable, and one hides the sound server first.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <thread>

#include "clipaudio/capture.h"
#include "clipaudio/segments.h"
#include "sound.h"
#include "support/env_guard.h"
#include "support/platform.h"
#include "support/run.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string live_json(double since, const char* audio, bool mic) {
  return fmt::format(R"({{"since": {:.0f}, "audio": "{}", "mic": {}}})", since, audio, mic ? "true" : "false");
}

TEST(LiveJson, WhatItAsksFor) {
  const double threshold = 1'000'000;
  struct Case {
    const char* text;
    LiveWish want;
  };
  // A since equal to the threshold still counts, and half a millisecond less turns both wishes
  // off. audio must be exactly "pc" and mic a JSON true: "PC", 1, "true" and a list are all read
  // as off. One bad field leaves the other in force, as "game" with mic true shows.
  const Case cases[] = {
      {R"({"since": 1000000, "audio": "pc", "mic": false})", {true, false}},
      {R"({"since": 999999.5, "audio": "pc", "mic": true})", {}},  // stale
      {R"({"since": 2e6, "audio": "pc", "mic": true})", {true, true}},
      {R"({"audio": "pc", "mic": true})", {true, true}},            // no since: obeyed
      {R"({"since": "old", "audio": "pc"})", {true, false}},        // not a number: obeyed
      {R"({"since": 1000000, "audio": "game", "mic": true})", {false, true}},
      {R"({"audio": "off"})", {}},
      {R"({"audio": "PC", "mic": 1})", {}},
      {R"({"audio": ["pc"], "mic": "true"})", {}},
      {R"([{"audio": "pc"}])", {}},
      {R"({"audio": "pc",)", {}},
      {"", {}},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read_live_json(dir.write("live.json", c.text), threshold), c.want);
  }
  EXPECT_EQ(read_live_json(dir / "missing.json", threshold), LiveWish{});
}

// The recordings' names and sync lines, for failure messages.
std::string describe_folder(const fs::path& dir) {
  std::string out;
  for (const auto& p : test::files_like(dir, "", ""))
    out += p.filename().string() + (p.extension() == ".sync" ? ":\n" + test::read_all(p) : "\n");
  return out;
}

// Waits until pred holds, up to limit.
template <class Pred>
bool eventually(Pred pred, std::chrono::milliseconds limit = 5000ms) {
  // steady_clock keeps the wait right if the system time is changed. pred is tried before the
  // deadline is looked at, so it runs at least once even with a limit of zero.
  auto until = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

class Capture : public ::testing::Test {
protected:
  // Must be set before a capture starts, since log() reads launcher.log from this folder.
  void SetUp() override { env.set("TAMBERLUNE_DATA", (data / "data").string()); }
  std::string log() { return test::read_all(data / "data" / "launcher.log"); }
  // pattern is regex text matched against the whole rest of a line, so literal brackets need
  // escaping, and ".*" counts every line the recorder logged.
  int log_count(const std::string& pattern) {
    // Kept in a named variable because the regex iterators point into it while they count.
    std::string text = log();
    std::regex re("^\\d+ som dos clipes: " + pattern + "$", std::regex::multiline);
    return static_cast<int>(std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator()));
  }
  fs::path audio_dir() const { return storage / "clip-audio"; }

  test::TempDir data, storage;
  test::EnvGuard env;
};

TEST_F(Capture, RecordsTheToneAndTheMicrophoneThenStopsWhenLiveJsonGoes) {
  if (!test::have_sound()) GTEST_SKIP() << "no sound system reachable";
  if (!test::TonePlayer::available()) GTEST_SKIP() << "no tone player";
  fs::path tone = data.write("tone.wav", test::tone_wav(2.5));
  storage.write("clip-audio/live.json", live_json(wall_clock_ms(), "pc", true));

  ClipAudioCapture capture = start_clip_audio_capture(storage.path());
  ASSERT_TRUE(capture.has_thread());
  // Both streams must be open before the tone starts, or the part played earlier would be missing
  // from the recordings.
  ASSERT_TRUE(eventually([&] { return log_count("gravando pc \\(.+, \\d+ canais a \\d+ Hz\\)") == 1; })) << log();
  ASSERT_TRUE(eventually([&] { return log_count("gravando mic \\(.+, \\d+ canais a \\d+ Hz\\)") == 1; })) << log();
  { test::TonePlayer play(tone); }
  std::this_thread::sleep_for(300ms);

  // Removing live.json closes both streams at the next check.
  fs::remove(audio_dir() / "live.json");
  ASSERT_TRUE(eventually([&] { return log_count("pc parado") == 1 && log_count("mic parado") == 1; }, 2000ms)) << log();

  for (const char* prefix : {"pc-", "mic-"}) {
    SCOPED_TRACE(prefix);
    auto wavs = test::files_like(audio_dir(), prefix, ".wav");
    ASSERT_EQ(wavs.size(), 1u) << describe_folder(audio_dir()) << log();
    fs::path sync = wavs[0];
    sync.replace_extension(".sync");
    ASSERT_TRUE(fs::exists(sync));
    // The name carries the start time: for pc-1700000000124 the sync file must begin with "0
    // 1700000000124", frame 0 at that millisecond.
    std::string stem = wavs[0].stem().string();
    EXPECT_TRUE(test::read_all(sync).starts_with("0 " + stem.substr(stem.find('-') + 1) + "\n"));

    test::WavFile w = test::read_wav(wavs[0]);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.rate, 48000u);
    EXPECT_EQ(w.bits, 16u);
    EXPECT_EQ(w.channels, prefix == std::string("pc-") ? 2u : 1u);
    EXPECT_EQ(w.data_size, w.samples.size() * 2);  // closed: real sizes
    // The RIFF size leaves out the first 8 bytes of the 44-byte header, hence data plus 36.
    EXPECT_EQ(w.riff_size, w.data_size + 36);
    // samples counts every channel, so it is divided to get frames; 24000 frames are half a
    // second.
    EXPECT_GT(w.samples.size() / w.channels, 24000u);  // the null sink may start late, see below
    EXPECT_GT(test::loudest_rms(w), 3000.0);
  }

  stop_clip_audio_capture(std::move(capture));
  // Two opening and two stopping lines: ending the capture after both streams have closed logs
  // nothing more.
  EXPECT_EQ(log_count(".*"), 4) << log();
}

TEST_F(Capture, StaleOrMissingLiveJsonRecordsNothing) {
  if (!test::have_sound()) GTEST_SKIP() << "no sound system reachable";
  // A since 20 seconds in the past is too old to be obeyed, so both wishes count as off.
  storage.write("clip-audio/live.json", live_json(wall_clock_ms() - 20000, "pc", true));
  {
    ClipAudioCapture capture = start_clip_audio_capture(storage.path());
    std::this_thread::sleep_for(800ms);
  }  // dropping the handle stops it
  EXPECT_TRUE(test::files_like(audio_dir(), "", ".wav").empty());
  EXPECT_EQ(log(), "");

  test::TempDir empty;
  { ClipAudioCapture capture = start_clip_audio_capture(empty.path()); }
  EXPECT_FALSE(fs::exists(empty / "clip-audio"));
}

TEST_F(Capture, WithoutASoundSystemBothStreamsFailOnceAndRetryLater) {
  // Points the sound client at a socket that does not exist. This has to come before have_sound(),
  // which then tells whether hiding worked.
  env.set("PULSE_SERVER", "unix:" + (data / "no-server").string());
  if (test::have_sound()) GTEST_SKIP() << "the sound system cannot be hidden here";
  storage.write("clip-audio/live.json", live_json(wall_clock_ms(), "pc", true));
  auto started = std::chrono::steady_clock::now();
  ClipAudioCapture capture = start_clip_audio_capture(storage.path());
  ASSERT_TRUE(eventually([&] { return log_count("mic não abriu: nenhum microfone") == 1; })) << log();
  std::this_thread::sleep_for(1200ms);
  stop_clip_audio_capture(std::move(capture));
  EXPECT_LT(std::chrono::steady_clock::now() - started, 8s);  // well inside the 10 s retry
  EXPECT_EQ(log_count("pc não abriu: nenhuma saída de som"), 1) << log();
  EXPECT_EQ(log_count("mic não abriu: nenhum microfone"), 1) << log();
  EXPECT_TRUE(test::files_like(audio_dir(), "", ".wav").empty());
}

TEST_F(Capture, LinuxRunsOnANamedThreadBelowNormalPriority) {
  if (test::on_windows()) GTEST_SKIP() << "Linux only: reads the thread's name and priority from /proc";
  if (!fs::exists("/proc/self/task")) GTEST_SKIP() << "no /proc";
  ClipAudioCapture capture = start_clip_audio_capture(storage.path());
  std::optional<std::string> stat;
  ASSERT_TRUE(eventually([&] {
    for (const auto& t : fs::directory_iterator("/proc/self/task")) {
      // Linux cuts thread names at 15 characters; this one has 14 and so appears whole, followed
      // by the newline of comm.
      if (test::read_all(t.path() / "comm") == "clip-audio-rec\n") {
        stat = test::read_all(t.path() / "stat");
        // Field 19 (nice) of the stat line, counted after the ")" of the name.
        std::istringstream in(stat->substr(stat->rfind(')') + 2));
        std::string f;
        // The text after ") " starts at field 3, so 17 reads leave field 19 in f. rfind is used
        // because a name may itself contain a bracket.
        for (int i = 3; i <= 19; ++i) in >> f;
        // Above zero means below normal priority. A thread caught before its value is set gives
        // false here and is looked at again 20 ms later.
        if (std::stoi(f) > 0) return true;
      }
    }
    return false;
  })) << stat.value_or("no thread named clip-audio-rec");
}

// The launcher's own test mode, end to end.
class ClipAudioTestMode : public Capture {
protected:
  test::RunResult run(const std::string& seconds) {
    // The child process gets the same data folder, so log() reads the lines it writes.
    return test::run_program(TAMBERLUNE_EXE, {"--clip-audio-test", storage.path().string(), seconds},
                             {{"TAMBERLUNE_DATA", (data / "data").string()}});
  }
};

TEST_F(ClipAudioTestMode, RecordsPcAndMicrophoneSegments) {
  if (!test::have_sound()) GTEST_SKIP() << "no sound system reachable";
  if (!test::TonePlayer::available()) GTEST_SKIP() << "no tone player";
  fs::path tone = data.write("tone.wav", test::tone_wav(4));
  storage.write("clip-audio/live.json", live_json(wall_clock_ms(), "pc", true));
  test::RunResult r;
  {
    // run() blocks until the program exits, so it has its own thread while the tone plays here. r
    // is read after join().
    std::thread mode([&] { r = run("3"); });
    std::this_thread::sleep_for(200ms);
    // The 4 s tone outlasts the 3 s recording, and play stays alive until the program has ended.
    test::TonePlayer play(tone);
    mode.join();
  }
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_GE(r.took, 3s);
  EXPECT_LT(r.took, 6s);
  for (const char* prefix : {"pc-", "mic-"}) {
    SCOPED_TRACE(prefix);
    auto wavs = test::files_like(audio_dir(), prefix, ".wav");
    ASSERT_EQ(wavs.size(), 1u);
    EXPECT_EQ(test::files_like(audio_dir(), prefix, ".sync").size(), 1u);
    test::WavFile w = test::read_wav(wavs[0]);
    EXPECT_EQ(w.rate, 48000u);
    EXPECT_EQ(w.bits, 16u);
    EXPECT_EQ(w.data_size, w.samples.size() * 2);
    // The test server's null sink can take up to one of its 2 s blocks to
    // start feeding a new monitor stream.
    EXPECT_GT(w.samples.size() / w.channels, 24000u);
    EXPECT_GT(test::loudest_rms(w), 3000.0);
  }
  EXPECT_EQ(log_count("gravando pc \\(.+\\)"), 1) << log();
  EXPECT_EQ(log_count("gravando mic \\(.+\\)"), 1) << log();
}

TEST_F(ClipAudioTestMode, WithoutLiveJsonRecordsNothing) {
  auto r = run("1");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_GE(r.took, 1s);
  EXPECT_TRUE(test::files_like(audio_dir(), "", ".wav").empty());
  EXPECT_EQ(log(), "");
}

}  // namespace
}  // namespace tl
