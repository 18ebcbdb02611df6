/*
 * Checks the files a recording leaves on disk and their later removal. A writer opens a wav and
 * sync pair at its first chunk, named after that chunk's time, fills gaps with silence, starts a
 * new pair after 60 s of audio and puts the real sizes into the header on closing. Pruning then
 * deletes old files by name and last write, except where a clip queued in clips.json covers their
 * time. Chunk times come from the tests and not from a clock, so names, frame counts and sync
 * lines can be compared exactly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <vector>

#include <fmt/format.h>

#include "clipaudio/segments.h"
#include "core/paths.h"
#include "support/platform.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

// Puts together four little-endian bytes, highest first: 00 EE 02 00 is 192000. The cast stops a
// byte from 0x80 up from being sign-extended.
std::uint32_t u32_at(const std::string& s, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
  return v;
}

// Takes everything after the 44-byte header. The string must be at least that long, since the
// unsigned subtraction would wrap.
std::vector<std::int16_t> samples_of(const std::string& wav) {
  std::vector<std::int16_t> out((wav.size() - 44) / 2);
  std::memcpy(out.data(), wav.data() + 44, out.size() * 2);
  return out;
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// Counts up so that a lost, doubled or moved sample shows; from + n - 1 must stay within 32767.
std::vector<std::int16_t> ramp(std::size_t n, std::int16_t from = 1) {
  std::vector<std::int16_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::int16_t>(from + i);
  return v;
}

TEST(WavHeader, Layout) {
  std::string h = wav_header(2, 192000);
  ASSERT_EQ(h.size(), 44u);
  EXPECT_EQ(h.substr(0, 4), "RIFF");
  EXPECT_EQ(u32_at(h, 4), 192036u);
  EXPECT_EQ(h.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(u32_at(h, 16), 16u);
  // Two 16-bit fields read as one number: the lower half is the one that comes first in the file.
  EXPECT_EQ(u32_at(h, 20), 1u | (2u << 16));  // PCM, 2 channels
  EXPECT_EQ(u32_at(h, 24), 48000u);
  EXPECT_EQ(u32_at(h, 28), 192000u);
  EXPECT_EQ(u32_at(h, 32), 4u | (16u << 16));  // block align, bits
  EXPECT_EQ(h.substr(36, 4), "data");
  EXPECT_EQ(u32_at(h, 40), 192000u);

  // The largest value marks a file still being written. Adding 36 would wrap to 35, so the RIFF
  // size stays at the maximum; 0xFFFFFFDB is the largest data size whose sum still fits.
  std::string writing = wav_header(1, 0xFFFFFFFF);
  EXPECT_EQ(u32_at(writing, 4), 0xFFFFFFFFu);
  EXPECT_EQ(u32_at(writing, 40), 0xFFFFFFFFu);
  EXPECT_EQ(u32_at(writing, 28), 96000u);
  EXPECT_EQ(u32_at(wav_header(1, 0xFFFFFFDB), 4), 0xFFFFFFFFu);
}

TEST(WavSegments, FirstChunkOpensANamedPairWithSyncLineZero) {
  test::TempDir storage;
  fs::path dir = storage / "clip-audio";
  {
    WavSegmentWriter pc(dir, false), mic(dir, true);
    auto stereo = ramp(960);
    write_audio_at(pc, stereo, 1700000000123.5);  // halves round away from zero
    EXPECT_EQ(pc.segment_frames(), 480u);
    // 10 ms after the exact time given, not after the rounded 124 of the name.
    EXPECT_DOUBLE_EQ(pc.segment_end_ms(), 1700000000133.5);
    write_audio_at(mic, ramp(480), 1700000000200.4);
    EXPECT_EQ(mic.segment_frames(), 480u);

    // While written, the header carries 0xFFFFFFFF and the sync line is on disk.
    EXPECT_EQ(test::read_all(dir / "pc-1700000000124.sync"), "0 1700000000124\n");
    std::string wav = test::read_all(dir / "pc-1700000000124.wav");
    ASSERT_GE(wav.size(), 44u);
    EXPECT_EQ(u32_at(wav, 40), 0xFFFFFFFFu);
    close_wav_segment(pc);
    EXPECT_FALSE(pc.has_segment());
    close_wav_segment(pc);  // nothing open: nothing happens
  }  // the writer's end closes the microphone segment
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"mic-1700000000200.sync", "mic-1700000000200.wav",
                                                      "pc-1700000000124.sync", "pc-1700000000124.wav"}));
  std::string pc = test::read_all(dir / "pc-1700000000124.wav");
  // 480 frames at 4 bytes for stereo; the microphone's 480 below take 2 bytes each.
  EXPECT_EQ(pc.substr(0, 44), wav_header(2, 1920));
  EXPECT_EQ(samples_of(pc), ramp(960));
  std::string mic = test::read_all(dir / "mic-1700000000200.wav");
  EXPECT_EQ(mic.substr(0, 44), wav_header(1, 960));
  EXPECT_EQ(samples_of(mic), ramp(480));
}

TEST(WavSegments, OneSecondOfStereoHasItsRealSizesAfterClose) {
  test::TempDir storage;
  WavSegmentWriter pc(storage / "clip-audio", false);
  std::vector<std::int16_t> chunk(960, 7);
  for (int i = 0; i < 100; ++i) write_audio_at(pc, chunk, 1000.0 + i * 10);
  close_wav_segment(pc);
  std::string wav = test::read_all(storage / "clip-audio/pc-1000.wav");
  EXPECT_EQ(u32_at(wav, 4), 192036u);
  EXPECT_EQ(u32_at(wav, 40), 192000u);
  EXPECT_EQ(wav.size(), 44u + 192000u);
}

TEST(WavSegments, GapsOverThreeHundredMsAreFilledWithSilence) {
  struct Case {
    double next_ms;  // the first segment ends at 1010
    std::uint64_t want_frames;
  };
  // Silence comes in only above 300 ms and covers the whole gap, not just the part over the limit.
  // Audio that starts before the segment's end is neither cut nor mixed.
  const Case cases[] = {
      {1310, 480 + 480},          // exactly 300 ms: appended as is
      {1311, 480 + 14448 + 480},  // 301 ms: 301 x 48 frames of silence first
      {900, 480 + 480},           // overlapping audio is appended at once
      {1010, 480 + 480},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.next_ms);
    test::TempDir storage;
    WavSegmentWriter mic(storage / "clip-audio", true);
    write_audio_at(mic, ramp(480), 1000);
    write_audio_at(mic, ramp(480, 1000), c.next_ms);
    EXPECT_EQ(mic.segment_frames(), c.want_frames);
    close_wav_segment(mic);
    auto s = samples_of(test::read_all(storage / "clip-audio/mic-1000.wav"));
    ASSERT_EQ(s.size(), c.want_frames);
    std::size_t silence = c.want_frames - 960;
    EXPECT_TRUE(std::all_of(s.begin() + 480, s.begin() + 480 + silence, [](auto v) { return v == 0; }));
    // The last sample, 1479, shows that the second chunk is there to its end, after any silence.
    EXPECT_EQ(s.back(), 1000 + 479);
  }
}

TEST(WavSegments, ALongGapGetsSixtySecondsOfSilenceThenRotates) {
  test::TempDir storage;
  fs::path dir = storage / "clip-audio";
  WavSegmentWriter pc(dir, false);
  write_audio_at(pc, ramp(960), 1000);  // ends at 1010
  write_audio_at(pc, ramp(960), 1010 + 120000);
  // 600 chunks of 4,800 frames of silence brought the segment over 60 s, so
  // the chunk itself opened a new pair named after its own time.
  EXPECT_EQ(pc.segment_frames(), 480u);
  close_wav_segment(pc);
  EXPECT_EQ(names_in(dir), (std::vector<std::string>{"pc-1000.sync", "pc-1000.wav", "pc-121010.sync", "pc-121010.wav"}));

  std::string first = test::read_all(dir / "pc-1000.wav");
  EXPECT_EQ(u32_at(first, 40), (480u + 2880000u) * 4);
  // Sync lines: frame 0, then the first silence chunk 48,000 frames or more
  // after the previous line, at its computed time.
  std::string sync = test::read_all(dir / "pc-1000.sync");
  std::string want = "0 1000\n";
  // Silence chunk k starts at frame 480 + 4800k. k = 9 gives 43680, still too few; k = 10 gives
  // the line "48480 2010". The last is k = 590, as the audio after the silence belongs to the next
  // pair.
  for (int k = 10; k < 600; k += 10) want += fmt::format("{} {}\n", 480 + 4800 * k, 1010 + 100 * k);
  EXPECT_EQ(sync, want);
  EXPECT_EQ(test::read_all(dir / "pc-121010.sync"), "0 121010\n");
}

TEST(WavSegments, SyncLinesComeAtTheFirstChunkPastFortyEightThousandFrames) {
  test::TempDir storage;
  WavSegmentWriter mic(storage / "clip-audio", true);
  // 700-frame chunks, 14.5 ms apart (no gaps): lines at 0, 48,300, 96,600.
  for (int i = 0; i < 140; ++i) write_audio_at(mic, ramp(700), 5000.0 + i * 14.5);
  close_wav_segment(mic);
  // Chunk 69 starts at frame 48300 and at 5000 + 69 x 14.5 = 6000.5 ms, rounded to 6001; chunk 68
  // at 47600 was too early. Chunk 138 is the first one 48000 frames or more past that line.
  EXPECT_EQ(test::read_all(storage / "clip-audio/mic-5000.sync"), "0 5000\n48300 6001\n96600 7001\n");
}

TEST(WavSegments, RotationKeepsTheCrossingChunkWhole) {
  test::TempDir storage;
  fs::path dir = storage / "clip-audio";
  WavSegmentWriter mic(dir, true);
  std::vector<std::int16_t> chunk(48000, 1);
  double t = 0;
  for (int i = 0; i < 60; ++i, t += 1000) write_audio_at(mic, chunk, 10000 + t);
  // Exactly 60 s and still the same segment: the new pair is opened when the next chunk comes, so
  // no chunk is split.
  EXPECT_EQ(mic.segment_frames(), 2880000u);
  std::vector<std::int16_t> odd(700, 2);
  write_audio_at(mic, odd, 10000 + t);  // opens the next pair
  EXPECT_EQ(mic.segment_frames(), 700u);
  close_wav_segment(mic);
  EXPECT_TRUE(fs::exists(dir / "mic-70000.wav"));
  EXPECT_EQ(u32_at(test::read_all(dir / "mic-10000.wav"), 40), 2880000u * 2);
}

TEST(WavSegments, SilenceIsCappedAndEmptyChunksDoNothing) {
  test::TempDir storage;
  fs::path dir = storage / "clip-audio";
  WavSegmentWriter mic(dir, true);
  append_wav_samples(mic, {}, 1000);
  write_silence(mic, 0, 1000);
  // Empty input must not even create the folder, let alone a segment.
  EXPECT_FALSE(fs::exists(dir));
  // About 208 s are asked for and 60 s, 2880000 frames, are written.
  write_silence(mic, 10'000'000, 1000);
  EXPECT_EQ(mic.segment_frames(), 2880000u);
  EXPECT_DOUBLE_EQ(mic.segment_end_ms(), 1000 + 60000);
}

TEST(WavSegments, AFolderThatCannotBeMadeDropsTheChunkOnly) {
  test::TempDir storage;
  // A plain file takes the folder's name, so the folder cannot be created. The chunk is lost but
  // the same writer stays usable for the next one.
  storage.write("clip-audio", "a file in the way");
  WavSegmentWriter pc(storage / "clip-audio", false);
  write_audio_at(pc, ramp(960), 1000);
  EXPECT_FALSE(pc.has_segment());
  fs::remove(storage / "clip-audio");
  write_audio_at(pc, ramp(960), 2000);  // the next chunk tries again under its own time
  EXPECT_TRUE(pc.has_segment());
  close_wav_segment(pc);
  EXPECT_TRUE(fs::exists(storage / "clip-audio/pc-2000.wav"));
}

TEST(WavSegments, ASyncFileThatCannotBeMadeLeavesTheHeaderOnly) {
  test::TempDir storage;
  // A folder with the sync file's name makes opening it fail. The wav is there by then and keeps
  // its unfinished header, with no samples.
  fs::create_directories(storage / "clip-audio/pc-1000.sync");
  WavSegmentWriter pc(storage / "clip-audio", false);
  write_audio_at(pc, ramp(960), 1000);
  EXPECT_FALSE(pc.has_segment());
  EXPECT_EQ(test::read_all(storage / "clip-audio/pc-1000.wav"), wav_header(2, 0xFFFFFFFF));
}

TEST(WallTimes, PairsWithANumberSecond) {
  struct Case {
    const char* wall;
    std::vector<double> want;
  };
  // Only the second element is looked at: extra ones are ignored and the first may be anything, as
  // ["a", -4] shows. Bad entries are skipped and do not end the walk.
  const Case cases[] = {
      {"[]", {}},
      {"[[0, 1000], [5, 3000]]", {1000, 3000}},
      {"[[0, \"1000\"], [1], 7, [0, 2.5, 9], null, [\"a\", -4]]", {2.5, -4}},
      {"[[0, null]]", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.wall);
    auto j = nlohmann::json::parse(c.wall);
    WallTimeCursor cursor(j);
    std::vector<double> got;
    while (auto t = next_wall_time(cursor)) got.push_back(*t);
    EXPECT_EQ(got, c.want);
  }
}

class Pruning : public ::testing::Test {
protected:
  // Passed to pruning as the current time, so ages are exact and do not depend on when the test
  // runs.
  static constexpr double kNow = 1'700'000'000'000.0;

  // A file under clip-audio last written `age_ms` before kNow.
  void file(const std::string& name, double age_ms) {
    fs::last_write_time(storage.write("clip-audio/" + name, "x"), at_age(age_ms));
  }
  // Goes through the system clock because file_clock may count from another epoch.
  static fs::file_time_type at_age(double age_ms) {
    auto when = std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::duration<double, std::milli>(kNow - age_ms)));
    return std::chrono::file_clock::from_sys(when);
  }
  bool kept(const std::string& name) { return fs::exists(storage / "clip-audio" / name); }

  test::TempDir storage;
};

TEST_F(Pruning, AgeAndNameRules) {
  const double old = 20 * 60 * 1000.0;
  struct Case {
    const char* name;
    double age_ms;
    bool kept;
  };
  // The limit is 15 minutes: 900000 ms goes, less stays. A name needs pc- or mic-, a number and
  // .wav or .sync in exactly that case; 1.5e3 passes as a number, an empty one does not.
  const Case cases[] = {
      // Windows' C runtime keeps file times in whole seconds.
      {"pc-100.wav", test::on_windows() ? 899'000.0 : 899'999.0, true},  {"pc-101.wav", 900'000, false}, {"pc-102.sync", old, false},
      {"mic-5.sync", old, false},     {"mic-6.wav", old, false},      {"pc-1.5e3.wav", old, false},
      {"pc-abc.wav", old, true},      {"PC-1.wav", old, true},        {"pc-1.txt", old, true},
      {"pc-1.WAV", old, true},        {"live.json", old, true},       {"other-1.wav", old, true},
      {"pc-.wav", old, true},         {"mic-7.wav.bak", old, true},
  };
  for (const auto& c : cases) file(c.name, c.age_ms);
  // An old recording in a subfolder stays: pruning does not go into folders.
  fs::create_directories(storage / "clip-audio/keep");
  file("keep/pc-1.wav", old);
  prune_clip_audio_at(storage.path(), kNow);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kept(c.name), c.kept);
  }
  EXPECT_TRUE(kept("keep/pc-1.wav"));
}

TEST_F(Pruning, QueuedClipsProtectTheirSpans) {
  const double old = 20 * 60 * 1000.0;
  const double last = kNow - old;  // every file below was last written then
  // Only the first clip gives a span: its times 4000 and 6000, widened by 5 s each way. The others
  // have no usable wall and must not spoil the first.
  storage.write("clips.json", nlohmann::json{{"clips",
                                              {{{"wall", {{0, last + 4000}, {5, last + 6000}}}},
                                               {{"wall", nlohmann::json::array()}},
                                               {{"wall", {{0, "x"}}}},
                                               {{"name", "no wall"}},
                                               7}}}
                                  .dump());
  // Span [last - 1000, last + 11000]; a file's range is [start ms, last write].
  file(fmt::format("pc-{}.wav", last - 60000), old);     // ends at last: meets the span
  file(fmt::format("pc-{}.sync", last + 11000), old);    // starts on the span's end
  file(fmt::format("mic-{}.wav", last + 11001), old);    // starts after it
  // Last written at last - 1001, one millisecond before the span starts. The last write counts as
  // the file's end, so its early start alone does not decide.
  file(fmt::format("mic-{}.sync", last - 90000), old + 1001);  // ended before it began
  prune_clip_audio_at(storage.path(), kNow);
  EXPECT_TRUE(kept(fmt::format("pc-{}.wav", last - 60000)));
  EXPECT_TRUE(kept(fmt::format("pc-{}.sync", last + 11000)));
  EXPECT_FALSE(kept(fmt::format("mic-{}.wav", last + 11001)));
  EXPECT_FALSE(kept(fmt::format("mic-{}.sync", last - 90000)));
}

TEST_F(Pruning, BrokenQueueProtectsNothingAndMissingFolderIsFine) {
  const double old = 20 * 60 * 1000.0;
  // Text that does not parse, a list at the top, clips as an object, and a time far out of range.
  // With each of them the old file must still be removed.
  const char* queues[] = {"{not json", "[]", R"({"clips": {}})", R"({"clips": [{"wall": [[0, 1e99]]}]})"};
  for (const char* q : queues) {
    SCOPED_TRACE(q);
    storage.write("clips.json", q);
    file(fmt::format("pc-{}.wav", kNow - old), old);
    prune_clip_audio_at(storage.path(), kNow);
    EXPECT_FALSE(kept(fmt::format("pc-{}.wav", kNow - old)));
  }
  test::TempDir empty;
  prune_clip_audio_at(empty.path(), kNow);  // no clip-audio folder: nothing to do
}

// Names that are not valid text are not recordings of ours: kept, and the
// listing goes on past them.
TEST_F(Pruning, NamesThatAreNotTextAreKeptAndTheRestPruned) {
  const double old = 20 * 60 * 1000.0;
  fs::create_directories(storage / "clip-audio");
  std::vector<fs::path> odd{test::make_entry_not_text(storage / "clip-audio", "pc-1", ".wav", "x"),
                            test::make_entry_not_text(storage / "clip-audio", "mic-2", ".sync", "x"),
                            test::make_entry_not_text(storage / "clip-audio", "pc-3", ".wav", std::nullopt)};
  // Made old, so age cannot be the reason they are kept.
  for (const auto& p : odd) test::set_write_time(p, at_age(old));
  for (int i = 0; i < 3; ++i) file(fmt::format("pc-{}.wav", 10 + i), old);
  prune_clip_audio_at(storage.path(), kNow);
  for (const auto& p : odd) EXPECT_TRUE(fs::exists(p)) << path_text(p);
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(kept(fmt::format("pc-{}.wav", 10 + i)));
}

TEST(WallClock, MatchesTheSystemClock) {
  double before = std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
  double now = wall_clock_ms();
  double after = std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
  // The two readings enclose the value; 0.001 ms allows for rounding in doubles of this size.
  EXPECT_LE(before, now + 0.001);
  EXPECT_GE(after + 0.001, now);
}

}  // namespace
}  // namespace tl
