#include "platform/audio_out.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tl {

namespace {

// A short device queue keeps the picture's clock close to what is heard.
constexpr std::uint32_t kQueueMs = 60;
constexpr std::uint32_t kBlockMs = 10;

class PulseOutputStream final : public AudioOutputStream {
public:
  PulseOutputStream(pa_simple* s, std::uint16_t channels, std::uint32_t rate, AudioRenderFn render,
                    AudioOutputErrorFn on_error)
      : s_(s), channels_(channels), rate_(rate), render_(std::move(render)), on_error_(std::move(on_error)) {}

  ~PulseOutputStream() override {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    pa_simple_free(s_);
  }

  Status start() override {
    if (thread_.joinable()) return {};
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error& e) {
      return fail(e.what());
    }
    return {};
  }

private:
  void run() {
    std::size_t frames = std::max<std::size_t>(rate_ * kBlockMs / 1000, 1);
    std::vector<float> block(frames * channels_);
    while (!stop_) {
      int err = 0;
      pa_usec_t latency = pa_simple_get_latency(s_, &err);
      if (latency == pa_usec_t(-1)) latency = 0;
      auto now = std::chrono::steady_clock::now();
      AudioRenderBuffer b{block.data(), frames, now, now + std::chrono::microseconds(latency)};
      render_(b);
      // Blocks while the queue is full: the loop runs at the device's pace.
      if (pa_simple_write(s_, block.data(), block.size() * sizeof(float), &err) < 0) {
        if (on_error_) on_error_(pa_strerror(err));
        return;
      }
    }
  }

  pa_simple* s_;
  std::uint16_t channels_;
  std::uint32_t rate_;
  AudioRenderFn render_;
  AudioOutputErrorFn on_error_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace

Result<std::unique_ptr<AudioOutputStream>> open_default_audio_output(std::uint16_t channels, std::uint32_t rate,
                                                                     AudioRenderFn render, AudioOutputErrorFn on_error) {
  pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, rate, static_cast<std::uint8_t>(channels)};
  if (!pa_sample_spec_valid(&spec)) return fail("formato de som inválido");
  pa_buffer_attr attr;
  attr.maxlength = static_cast<std::uint32_t>(-1);
  attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kQueueMs * 1000, &spec));
  attr.prebuf = static_cast<std::uint32_t>(-1);
  attr.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(kBlockMs * 1000, &spec));
  attr.fragsize = static_cast<std::uint32_t>(-1);
  int err = 0;
  pa_simple* s = pa_simple_new(nullptr, "tamberlune", PA_STREAM_PLAYBACK, nullptr, "clipe", &spec, nullptr, &attr, &err);
  if (!s) return fail(pa_strerror(err));
  return std::unique_ptr<AudioOutputStream>(
      std::make_unique<PulseOutputStream>(s, channels, rate, std::move(render), std::move(on_error)));
}

}  // namespace tl
