#include "platform/audio_out.h"

#include <pulse/error.h>
#include <pulse/simple.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

namespace tl {

namespace {

// A short device queue keeps the picture's clock close to what is heard.
constexpr std::uint32_t kQueueMs = 60;
constexpr std::uint32_t kBlockMs = 10;

// The connection and the writing thread share this; whichever lets go last
// frees the connection. A write may block for as long as the server makes
// it (a sink waking up takes a second), so stopping never waits for one:
// the thread ends after it on its own.
struct PulsePlayback {
  pa_simple* s = nullptr;
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;
  AudioRenderFn render;
  AudioOutputErrorFn on_error;
  std::mutex mu;  // held while the callbacks run; stop is set under it
  bool stop = false;
  ~PulsePlayback() {
    if (s) pa_simple_free(s);
  }
};

void play(const std::shared_ptr<PulsePlayback>& p) {
  std::size_t frames = std::max<std::size_t>(p->rate * kBlockMs / 1000, 1);
  std::vector<float> block(frames * p->channels);
  for (;;) {
    int err = 0;
    pa_usec_t latency = pa_simple_get_latency(p->s, &err);
    if (latency == pa_usec_t(-1)) latency = 0;
    {
      std::lock_guard lock(p->mu);
      if (p->stop) return;
      auto now = std::chrono::steady_clock::now();
      AudioRenderBuffer b{block.data(), frames, now, now + std::chrono::microseconds(latency)};
      p->render(b);
    }
    // Blocks while the queue is full: the loop runs at the device's pace.
    if (pa_simple_write(p->s, block.data(), block.size() * sizeof(float), &err) < 0) {
      std::lock_guard lock(p->mu);
      if (!p->stop && p->on_error) p->on_error(pa_strerror(err));
      return;
    }
  }
}

class PulseOutputStream final : public AudioOutputStream {
public:
  explicit PulseOutputStream(std::shared_ptr<PulsePlayback> p) : p_(std::move(p)) {}

  ~PulseOutputStream() override {
    std::lock_guard lock(p_->mu);
    p_->stop = true;
  }

  Status start() override {
    if (started_) return {};
    try {
      std::thread([p = p_] { play(p); }).detach();
    } catch (const std::system_error& e) {
      return fail(e.what());
    }
    started_ = true;
    return {};
  }

private:
  std::shared_ptr<PulsePlayback> p_;
  bool started_ = false;
};

}  // namespace

Result<std::unique_ptr<AudioOutputStream>> open_default_audio_output(std::uint16_t channels, std::uint32_t rate,
                                                                     AudioRenderFn render, AudioOutputErrorFn on_error) {
  pa_sample_spec format{PA_SAMPLE_FLOAT32NE, rate, static_cast<std::uint8_t>(channels)};
  if (!pa_sample_spec_valid(&format)) return fail("formato de som inválido");
  pa_buffer_attr attr;
  attr.maxlength = static_cast<std::uint32_t>(-1);
  attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kQueueMs * 1000, &format));
  attr.prebuf = static_cast<std::uint32_t>(-1);
  attr.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(kBlockMs * 1000, &format));
  attr.fragsize = static_cast<std::uint32_t>(-1);
  int err = 0;
  pa_simple* s = pa_simple_new(nullptr, "tamberlune", PA_STREAM_PLAYBACK, nullptr, "clipe", &format, nullptr, &attr, &err);
  if (!s) return fail(pa_strerror(err));
  auto p = std::make_shared<PulsePlayback>();
  p->s = s;
  p->channels = channels;
  p->rate = rate;
  p->render = std::move(render);
  p->on_error = std::move(on_error);
  return std::unique_ptr<AudioOutputStream>(std::make_unique<PulseOutputStream>(std::move(p)));
}

}  // namespace tl
