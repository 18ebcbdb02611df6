/*
 * Runs load_clip on the committed clips, on small MP4 files built in memory and with the codec out
 * of reach, and checks the sound, the error texts and the status messages it reports. Clips that
 * load are judged by sample rate, length and pitch rather than by exact samples, because MP3
 * length varies by whole frames. The load helper gathers the statuses of one call at a time.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "fixtures.h"
#include "player/loader.h"
#include "support/mp4_writer.h"

namespace tl {
namespace {

// Sign changes per second of one channel: twice the tone's frequency.
double crossings_per_second(const std::vector<std::int16_t>& pcm, std::uint32_t rate, int channel) {
  int changes = 0;
  // Samples are interleaved in pairs, so a step of 2 stays on one channel, and starting at 2 +
  // channel makes pcm[i - 2] that channel's first sample. Zero counts as positive.
  for (std::size_t i = 2 + std::size_t(channel); i < pcm.size(); i += 2)
    changes += (pcm[i - 2] < 0) != (pcm[i] < 0);
  // Half the sample count over the rate is the length in seconds: a 440 Hz tone of 2 s changes
  // sign about 1760 times, which gives 880 per second.
  return changes / (double(pcm.size() / 2) / rate);
}

class ClipLoad : public test::PlayerTest {
protected:
  void SetUp() override {
    if (!test::have_codec()) GTEST_SKIP() << "no OpenH264 library here";
  }
  Result<LoadedClip> load(const std::filesystem::path& p) {
    // One test calls load several times, so old messages must go or the exact comparison of
    // statuses would fail from the second clip on.
    statuses.clear();
    return load_clip(p, std::nullopt, [&](std::string_view s) { statuses.emplace_back(s); });
  }
  std::vector<std::string> statuses;
};

TEST_F(ClipLoad, TheFixturesLoadWithTheirSound) {
  struct Case {
    const char* clip;
    std::uint32_t rate;
    double sound_seconds;  // 0: no playable sound
    double tone_hz;
    std::optional<std::string> note;
  };
  const Case cases[] = {
      {"baseline-mp3", 44100, 2.0, 440, std::nullopt},
      {"high-aac", 48000, 0, 0, "o som desse clipe está num formato que o player não toca (Other(\"mp4a 0x40\"))"},
      {"late-sound", 48000, 1.5, 880, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.clip);
    auto clip = load(test::player_fixture(std::string(c.clip) + ".mp4"));
    ASSERT_TRUE(clip) << clip.error();
    EXPECT_EQ(statuses, (std::vector<std::string>{"Abrindo o clipe"}));
    ASSERT_NE(clip->video_track(), nullptr);
    EXPECT_NE(clip->decoder, nullptr);
    // Checked before the early continue below: high-aac must report 48000 even though it yields no
    // samples.
    EXPECT_EQ(clip->audio_rate, c.rate);
    EXPECT_EQ(clip->audio_note, c.note);
    if (c.sound_seconds == 0) {
      EXPECT_TRUE(clip->audio_pcm.empty());
      continue;
    }
    // Whole MP3 frames: up to one frame (1152) more or less than the track.
    double seconds = double(clip->audio_pcm.size() / 2) / c.rate;
    // One MP3 frame lasts about 26 ms at 44100 Hz and 24 ms at 48000 Hz, so 0.06 s leaves room for
    // two.
    EXPECT_NEAR(seconds, c.sound_seconds, 0.06);
    // For 440 Hz this expects 880 changes per second, give or take 26.4.
    EXPECT_NEAR(crossings_per_second(clip->audio_pcm, c.rate, 0), 2 * c.tone_hz, 2 * c.tone_hz * 0.03);
    EXPECT_NEAR(crossings_per_second(clip->audio_pcm, c.rate, 1), 2 * c.tone_hz, 2 * c.tone_hz * 0.03);
  }
  // The mono track is stored twice: left = right.
  auto mono = load(test::player_fixture("baseline-mp3.mp4"));
  ASSERT_TRUE(mono);
  // ASSERT stops at the first unequal pair instead of reporting thousands.
  for (std::size_t i = 0; i + 1 < mono->audio_pcm.size(); i += 2) ASSERT_EQ(mono->audio_pcm[i], mono->audio_pcm[i + 1]) << i;
}

TEST_F(ClipLoad, FilesThatCannotPlayGiveTheirTexts) {
  auto video = [](std::uint8_t profile) {
    test::Mp4TrackPlan t;
    // The second byte of an SPS is its profile, which is what the cases below vary. The explicit
    // lengths keep the zero byte that a plain literal would end at.
    std::string sps = std::string("\x67", 1) + char(profile) + std::string("\x00\x1E", 2);
    t.sample_entry = test::avc1_entry(64, 36, {sps}, {std::string("\x68\xCE", 2)});
    t.samples = {"abc"};
    return t;
  };
  auto hevc = video(66);
  hevc.sample_entry = test::avc1_entry(64, 36, {}, {}, 4, "hev1");
  // An MP3 track whose sample lies past the end of the file.
  test::Mp4TrackPlan sound;
  sound.video = false;
  sound.sample_entry = test::mp3_entry(2, 48000);
  sound.samples = {std::string(400, '\xFF')};
  std::string cut = test::mp4_file({video(66), sound});
  // The last stco belongs to the sound, the second track. From its name, 4 bytes of name, 4 of
  // version and flags and 4 of entry count lead to the first chunk offset, hence + 12. Replacing 4
  // bytes with 4 leaves every box size valid.
  std::size_t stco = cut.rfind("stco");
  cut.replace(stco + 12, 4, test::be32(0x7FFFFFF0));
  std::string moov_only = test::box("ftyp", "isom") + test::box("moov", test::box("free", ""));
  struct Case {
    const char* name;
    std::optional<std::string> bytes;  // nullopt: no file
    std::string error;                 // empty: any system text
  };
  const Case cases[] = {
      {"no file", std::nullopt, ""},
      {"four bytes", std::string("1234"), kErrNoMovieBox},
      {"no mvhd", moov_only, kErrNoMovieHeader},
      {"only HEVC video", test::mp4_file({hevc}), kErrNoH264},
      {"High 10", test::mp4_file({video(110)}), "esse vídeo é H.264 High 10, que o decodificador não toca"},
      {"High 4:4:4", test::mp4_file({video(244)}), "esse vídeo é H.264 High 4:4:4, que o decodificador não toca"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto path = data / "clip.mp4";
    // Clears the file of the previous case; removing one that does not exist is not an error.
    std::filesystem::remove(path);
    if (c.bytes) data.write("clip.mp4", *c.bytes);
    auto clip = load(path);
    ASSERT_FALSE(clip);
    if (c.error.empty()) { EXPECT_FALSE(clip.error().empty()); }
    else EXPECT_EQ(clip.error(), c.error);
  }
  // The sound's samples are read whole at load time.
  data.write("cut.mp4", cut);
  auto short_clip = load(data / "cut.mp4");
  ASSERT_FALSE(short_clip);
  EXPECT_EQ(short_clip.error(), kErrShortFile);
}

// Has no skip for a missing codec, unlike ClipLoad, because its test needs the codec to be
// unavailable.
class CodecRoad : public test::PlayerTest {};

TEST_F(CodecRoad, ACodecThatCannotBeHadEndsTheLoad) {
  // The system's library hidden and the download address dead: the road
  // says it is downloading, then fails with the download's text.
  hide_system_openh264_for_tests(true);
  std::vector<std::string> statuses;
  auto clip = load_clip(test::player_fixture("baseline-mp3.mp4"), std::nullopt,
                        [&](std::string_view s) { statuses.emplace_back(s); });
  // Restored before the assertions: a failing ASSERT leaves the test at once, and the library
  // would stay hidden for later tests in the same process.
  hide_system_openh264_for_tests(false);
  ASSERT_FALSE(clip);
  // Only the start is compared, since the text in the parentheses depends on how the download
  // failed.
  EXPECT_TRUE(clip.error().starts_with("não deu pra baixar o OpenH264 da Cisco (")) << clip.error();
  // "Abrindo o clipe" must be absent: the load gives up on the codec before it reports opening the
  // clip.
  EXPECT_EQ(statuses, (std::vector<std::string>{"Baixando o decodificador de vídeo da Cisco (só na primeira vez)"}));
}

}  // namespace
}  // namespace tl
