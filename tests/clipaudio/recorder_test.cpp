// The recorder loop against stand-in devices: what a real device cannot be
// made to do on demand (fail mid-stream, deliver faster than real time, go
// quiet, offer an odd format).
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <thread>

#include "clipaudio/capture.h"
#include "clipaudio/segments.h"
#include "sound.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Shared by reference between a test, its endpoints and their streams. The atomics may be changed
// or read while a stream runs; the plain fields are read on other threads without a lock, so they
// must be set before the capture starts.
struct FakeDevice {
  AudioStreamFormat format{2, 48000, AudioSampleFormat::F32};
  std::chrono::microseconds every{10000};  // one buffer of `frames` per period
  std::size_t frames = 480;
  int buffers_then_quiet = -1;             // stop delivering after this many (-1: never)
  int flush_on_stop = 0;                   // buffers still delivered while the stream stops
  std::atomic<bool> fail_now{false};       // the stream reports an error once
  std::atomic<int> opened{0};
};

// Plays the device from its own thread: start() launches it, and the destructor stops and joins
// it. Both callbacks run on that thread, so what they use must live until the destructor returns.
class FakeStream final : public AudioCaptureStream {
public:
  FakeStream(FakeDevice& dev, AudioDataFn on_data, AudioErrorFn on_error)
      : dev_(dev), on_data_(std::move(on_data)), on_error_(std::move(on_error)) {}
  ~FakeStream() override {
    stop_ = true;
    // The buffers of flush_on_stop arrive during this join, so the recorder still gets audio while
    // it is closing the stream. joinable() covers a stream that was not started.
    if (thread_.joinable()) thread_.join();
  }
  Status start() override {
    thread_ = std::thread([this] {
      std::vector<float> buf(dev_.frames * dev_.format.channels, 0.5f);
      for (int n = 0; !stop_; ++n) {
        // exchange clears the flag, so one request gives one error; the loop then goes on as
        // before.
        if (dev_.fail_now.exchange(false)) on_error_("o dispositivo sumiu");
        if (dev_.buffers_then_quiet < 0 || n < dev_.buffers_then_quiet) {
          auto now = std::chrono::steady_clock::now().time_since_epoch();
          // The same instant for callback and capture: the audio has no delay to take off its
          // time.
          on_data_(AudioCaptureBuffer{buf.data(), dev_.frames, now, now});
        }
        std::this_thread::sleep_for(dev_.every);
      }
      // No pause between these: 20 buffers put 200 ms of audio in the queue almost at once.
      for (int i = 0; i < dev_.flush_on_stop; ++i) {
        auto now = std::chrono::steady_clock::now().time_since_epoch();
        on_data_(AudioCaptureBuffer{buf.data(), dev_.frames, now, now});
      }
    });
    return {};
  }

private:
  FakeDevice& dev_;
  AudioDataFn on_data_;
  AudioErrorFn on_error_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Hands out a new stream at each opening, so a reopened device starts again with its buffer count
// at zero.
class FakeEndpoint final : public AudioEndpoint {
public:
  explicit FakeEndpoint(FakeDevice& dev) : dev_(dev) {}
  std::optional<std::string> display_name() override { return "Falso"; }
  Result<AudioStreamFormat> default_format() override { return dev_.format; }
  Result<std::unique_ptr<AudioCaptureStream>> build_capture(const AudioStreamFormat&, AudioDataFn d,
                                                            AudioErrorFn e) override {
    ++dev_.opened;
    return std::unique_ptr<AudioCaptureStream>(std::make_unique<FakeStream>(dev_, std::move(d), std::move(e)));
  }

private:
  FakeDevice& dev_;
};

class Recorder : public ::testing::Test {
protected:
  void SetUp() override {
    env.set("TAMBERLUNE_DATA", (data / "data").string());
    // Replaces the device lookup before a capture starts. The function holds this fixture, so
    // TearDown takes it out before the fixture goes.
    set_clip_audio_endpoints_for_tests([this](AudioCaptureSource s) -> std::unique_ptr<AudioEndpoint> {
      if (s == AudioCaptureSource::OutputLoopback) return std::make_unique<FakeEndpoint>(pc);
      if (has_mic) return std::make_unique<FakeEndpoint>(mic);
      return nullptr;
    });
  }
  void TearDown() override { set_clip_audio_endpoints_for_tests(nullptr); }

  // Leaves since out, so the wish does not go stale however long the test runs.
  void want(bool want_pc, bool want_mic) {
    storage.write("clip-audio/live.json",
                  fmt::format(R"({{"audio": "{}", "mic": {}}})", want_pc ? "pc" : "off", want_mic ? "true" : "false"));
  }
  std::string log() { return test::read_all(data / "data" / "launcher.log"); }
  int log_count(const std::string& pattern) {
    std::string text = log();
    std::regex re("^\\d+ som dos clipes: " + pattern + "$", std::regex::multiline);
    return static_cast<int>(std::distance(std::sregex_iterator(text.begin(), text.end(), re), std::sregex_iterator()));
  }
  template <class Pred>
  bool eventually(Pred pred, std::chrono::milliseconds limit = 6000ms) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(10ms);
    }
    return true;
  }
  std::vector<fs::path> wavs(std::string_view prefix) { return test::files_like(storage / "clip-audio", prefix, ".wav"); }

  FakeDevice pc, mic;
  bool has_mic = true;
  test::TempDir data, storage;
  test::EnvGuard env;
};

// A stream stopped with chunks still queued (here: delivered while it
// stops): they end up in the closed segment, not in a new one.
TEST_F(Recorder, QueuedChunksOfAStoppedStreamGoToItsOwnSegment) {
  pc.flush_on_stop = 20;
  want(true, false);
  ClipAudioCapture capture = start_clip_audio_capture(storage.path());
  ASSERT_TRUE(eventually([&] { return log_count("gravando pc \\(Falso, 2 canais a 48000 Hz\\)") == 1; })) << log();
  std::this_thread::sleep_for(300ms);
  want(false, false);
  ASSERT_TRUE(eventually([&] { return log_count("pc parado") == 1; })) << log();
  // Longer than the recorder's 500 ms check, so a second file opened by late chunks would be there
  // by now.
  std::this_thread::sleep_for(600ms);
  auto files = wavs("pc-");
  ASSERT_EQ(files.size(), 1u);
  // Read while the capture is still running: the sizes must be real once the stream has stopped,
  // not just at the end.
  test::WavFile w = test::read_wav(files[0]);
  EXPECT_EQ(w.data_size, w.samples.size() * 2);
  EXPECT_EQ(w.riff_size, w.data_size + 36);
  stop_clip_audio_capture(std::move(capture));
  EXPECT_EQ(wavs("pc-").size(), 1u);
}

TEST_F(Recorder, AStreamErrorEndsTheSegmentQuietlyAndReopensThreeSecondsLater) {
  want(true, false);
  ClipAudioCapture capture = start_clip_audio_capture(storage.path());
  // Waits for the file and not just for the stream, so the error hits a segment that exists.
  ASSERT_TRUE(eventually([&] { return !wavs("pc-").empty(); })) << log();
  std::this_thread::sleep_for(200ms);
  auto failed_at = std::chrono::steady_clock::now();
  pc.fail_now = true;
  ASSERT_TRUE(eventually([&] { return pc.opened == 2; }, 6000ms)) << log();
  auto reopened_after = std::chrono::steady_clock::now() - failed_at;
  // The wait is 3 s, with 100 ms of slack below and room above for the recorder's check interval.
  EXPECT_GE(reopened_after, 2900ms);
  EXPECT_LT(reopened_after, 4500ms);
  ASSERT_TRUE(eventually([&] { return wavs("pc-").size() == 2; })) << log();
  test::WavFile first = test::read_wav(wavs("pc-")[0]);
  EXPECT_EQ(first.data_size, first.samples.size() * 2);  // finished with its real sizes
  EXPECT_GT(first.samples.size(), 0u);
  stop_clip_audio_capture(std::move(capture));
  EXPECT_EQ(log_count("gravando pc \\(Falso, 2 canais a 48000 Hz\\)"), 2) << log();
  // Two openings and nothing else: stopping the capture with a stream open writes no line either.
  EXPECT_EQ(log_count(".*"), 2) << log();  // the error itself is not logged
}

TEST_F(Recorder, DevicesThatCannotOpenAreLoggedAndRetriedTenSecondsLater) {
  // F64 is refused from the reported format alone; no stream is built, hence opened stays 0.
  pc.format.sample_format = AudioSampleFormat::F64;
  has_mic = false;
  want(true, true);
  ClipAudioCapture capture = start_clip_audio_capture(storage.path());
  ASSERT_TRUE(eventually([&] { return log_count("mic não abriu: nenhum microfone") == 1; })) << log();
  // Well under the 10 s retry, so one line for each device is the right count.
  std::this_thread::sleep_for(1500ms);
  stop_clip_audio_capture(std::move(capture));
  EXPECT_EQ(log_count("pc não abriu: formato de som F64 não suportado"), 1) << log();
  EXPECT_EQ(log_count("mic não abriu: nenhum microfone"), 1) << log();
  EXPECT_EQ(pc.opened, 0);
  EXPECT_TRUE(wavs("").empty());
}

// A loopback delivers nothing while the PC is silent: the recording is kept
// in step with the clock by silence, up to 100 ms behind it.
TEST_F(Recorder, AQuietDeviceIsFilledWithSilenceToTheClock) {
  // One buffer of 10 ms, then nothing: the rest of the file must be silence put in by the
  // recorder.
  pc.buffers_then_quiet = 1;
  want(true, false);
  ClipAudioCapture capture = start_clip_audio_capture(storage.path());
  ASSERT_TRUE(eventually([&] { return !wavs("pc-").empty(); })) << log();
  double first_ms = std::stod(wavs("pc-")[0].stem().string().substr(3));
  std::this_thread::sleep_for(2000ms);
  stop_clip_audio_capture(std::move(capture));
  double stopped_ms = wall_clock_ms();
  test::WavFile w = test::read_wav(wavs("pc-")[0]);
  // Stereo, so half the samples are frames. A run of about 2 s must leave at least some 800 ms,
  // where the device gave 10; the 600 in the bound is slack.
  double recorded_ms = static_cast<double>(w.samples.size() / 2) * 1000.0 / 48000.0;
  // The last fill came at most one 500 ms check before the stop.
  EXPECT_GT(recorded_ms, stopped_ms - first_ms - 100 - 500 - 600);
  // The fill must stay behind the clock: silence ahead of it would push later audio out of place.
  EXPECT_LT(recorded_ms, stopped_ms - first_ms);
  EXPECT_EQ(wavs("pc-").size(), 1u);
}

}  // namespace
}  // namespace tl
