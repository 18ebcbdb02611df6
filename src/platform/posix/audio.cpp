/*
 * Records from PulseAudio's default output or microphone, in two stages with separate connections.
 * First a short-lived query on a private main loop, run by the calling thread, finds the default
 * device and copies its name, description and sample format into an endpoint. The endpoint then
 * builds capture streams, which own a threaded main loop and return connected but corked, so no
 * sound arrives before start(). From there the loop's thread hands timestamped buffers to the data
 * callback and a later failure to the error callback, both under the loop lock that also guards
 * the stream's state.
 */
#include "platform/audio.h"

#include <pulse/pulseaudio.h>

#include <vector>

namespace tl {

namespace {

constexpr const char* kClientName = "tamberlune";
// Applies to one wait, not to the whole lookup: connecting, the server query and the device query
// get 3 s apiece, so find_device can block for about 9 s.
constexpr auto kQueryTimeout = std::chrono::seconds(3);

std::chrono::nanoseconds monotonic_now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

struct DeviceFacts {
  std::string record_from;  // the source to record (a sink's monitor for the loopback)
  std::string description;
  pa_sample_spec sample{};
};

// One blocking introspection round trip on a private main loop.
class PaQuery {
public:
  // Every failure just returns with ready_ still false, and the destructor copes with whichever of
  // the two handles exist. NOAUTOSPAWN keeps a mere query from starting a sound server.
  PaQuery() {
    loop_ = pa_mainloop_new();
    if (!loop_) return;
    ctx_ = pa_context_new(pa_mainloop_get_api(loop_), kClientName);
    if (!ctx_) return;
    if (pa_context_connect(ctx_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return;
    auto deadline = std::chrono::steady_clock::now() + kQueryTimeout;
    for (;;) {
      pa_context_state_t st = pa_context_get_state(ctx_);
      if (st == PA_CONTEXT_READY) {
        ready_ = true;
        return;
      }
      if (!PA_CONTEXT_IS_GOOD(st) || std::chrono::steady_clock::now() > deadline) return;
      iterate();
    }
  }
  // The context goes before the loop, because it was created on the loop's API and still uses it
  // while disconnecting.
  ~PaQuery() {
    if (ctx_) {
      pa_context_disconnect(ctx_);
      pa_context_unref(ctx_);
    }
    if (loop_) pa_mainloop_free(loop_);
  }
  PaQuery(const PaQuery&) = delete;
  PaQuery& operator=(const PaQuery&) = delete;

  bool ready() const { return ready_; }
  pa_context* ctx() { return ctx_; }

  // Runs the loop until op is done; false on time-out.
  bool wait(pa_operation* op) {
    // The library gives a null operation when the request could not be sent. Otherwise wait()
    // takes over the caller's reference and releases it on both outcomes.
    if (!op) return false;
    auto deadline = std::chrono::steady_clock::now() + kQueryTimeout;
    bool ok = true;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING) {
      if (std::chrono::steady_clock::now() > deadline || !PA_CONTEXT_IS_GOOD(pa_context_get_state(ctx_))) {
        // Once cancelled, the operation no longer calls back, so a late answer cannot write into
        // the caller's locals, which are gone after it returns.
        pa_operation_cancel(op);
        ok = false;
        break;
      }
      iterate();
    }
    pa_operation_unref(op);
    return ok;
  }

private:
  // Polls for at most 100 ms (the argument is in microseconds), so that the callers' loops get to
  // check their deadline even when the server stays silent.
  void iterate() {
    if (pa_mainloop_prepare(loop_, 100'000) < 0) return;
    pa_mainloop_poll(loop_);
    pa_mainloop_dispatch(loop_);
  }

  pa_mainloop* loop_ = nullptr;
  pa_context* ctx_ = nullptr;
  bool ready_ = false;
};

// Asks in two steps, since the server info gives only the names of the defaults and the details
// need a second query by name. The callbacks run inside q.wait() on this thread, so they can fill
// locals without a lock.
std::optional<DeviceFacts> find_device(AudioCaptureSource source) {
  PaQuery q;
  if (!q.ready()) return std::nullopt;

  struct Names {
    std::string sink, source;
  } names;
  auto on_server = [](pa_context*, const pa_server_info* i, void* u) {
    auto* n = static_cast<Names*>(u);
    if (i && i->default_sink_name) n->sink = i->default_sink_name;
    if (i && i->default_source_name) n->source = i->default_source_name;
  };
  if (!q.wait(pa_context_get_server_info(q.ctx(), on_server, &names))) return std::nullopt;

  std::optional<DeviceFacts> facts;
  if (source == AudioCaptureSource::OutputLoopback) {
    if (names.sink.empty()) return std::nullopt;
    auto on_sink = [](pa_context*, const pa_sink_info* i, int eol, void* u) {
      // A list query calls once per entry and once more with eol set and no entry; that last call
      // must not overwrite the result.
      if (eol || !i) return;
      auto* f = static_cast<std::optional<DeviceFacts>*>(u);
      *f = DeviceFacts{i->monitor_source_name ? i->monitor_source_name : "", i->description ? i->description : "",
                       i->sample_spec};
    };
    if (!q.wait(pa_context_get_sink_info_by_name(q.ctx(), names.sink.c_str(), on_sink, &facts))) return std::nullopt;
  } else {
    if (names.source.empty()) return std::nullopt;
    auto on_source = [](pa_context*, const pa_source_info* i, int eol, void* u) {
      if (eol || !i) return;
      auto* f = static_cast<std::optional<DeviceFacts>*>(u);
      *f = DeviceFacts{i->name ? i->name : "", i->description ? i->description : "", i->sample_spec};
    };
    if (!q.wait(pa_context_get_source_info_by_name(q.ctx(), names.source.c_str(), on_source, &facts)))
      return std::nullopt;
  }
  // A sink without a monitor source yields an empty name here and counts as no device. If the name
  // was unknown to the server, facts itself is empty.
  if (facts && facts->record_from.empty()) return std::nullopt;
  return facts;
}

std::optional<pa_sample_format_t> pa_format_of(AudioSampleFormat f) {
  switch (f) {
    case AudioSampleFormat::I16: return PA_SAMPLE_S16NE;
    case AudioSampleFormat::I32: return PA_SAMPLE_S32NE;
    case AudioSampleFormat::F32: return PA_SAMPLE_FLOAT32NE;
    default: return std::nullopt;
  }
}

// Knows just two sizes, which is enough because build_capture refuses formats other than I16, I32
// and F32 before a stream exists.
std::size_t sample_bytes(AudioSampleFormat f) { return f == AudioSampleFormat::I16 ? 2 : 4; }

// A record stream on its own threaded main loop. The loop's thread runs the
// callbacks under the loop lock; the destructor disconnects under that lock
// and stops the loop, so no callback runs after it.
class PulseCaptureStream final : public AudioCaptureStream {
public:
  PulseCaptureStream(AudioStreamFormat format, AudioDataFn on_data, AudioErrorFn on_error)
      : format_(format), on_data_(std::move(on_data)), on_error_(std::move(on_error)) {}

  ~PulseCaptureStream() override {
    // running_ is false when connect() failed before the loop's thread started; then there is no
    // thread to lock out or stop. Neither the lock nor the stop may be called from that thread, so
    // the stream must not be destroyed inside its own callbacks.
    if (loop_ && running_) pa_threaded_mainloop_lock(loop_);
    if (stream_) {
      // The callbacks are cleared first, so the state change caused by disconnecting is not
      // reported as a failure.
      pa_stream_set_state_callback(stream_, nullptr, nullptr);
      pa_stream_set_read_callback(stream_, nullptr, nullptr);
      pa_stream_disconnect(stream_);
      pa_stream_unref(stream_);
    }
    if (ctx_) {
      pa_context_set_state_callback(ctx_, nullptr, nullptr);
      pa_context_disconnect(ctx_);
      pa_context_unref(ctx_);
    }
    if (loop_ && running_) {
      // Unlocked before stopping, because stop waits for the loop's thread, which needs the lock
      // to finish.
      pa_threaded_mainloop_unlock(loop_);
      pa_threaded_mainloop_stop(loop_);
    }
    if (loop_) pa_threaded_mainloop_free(loop_);
  }

  // Connects to the server and the device; the error is the server's text.
  Status connect(const std::string& device, const char* stream_name) {
    loop_ = pa_threaded_mainloop_new();
    if (!loop_) return fail("sem memória para o PulseAudio");
    ctx_ = pa_context_new(pa_threaded_mainloop_get_api(loop_), kClientName);
    if (!ctx_) return fail("sem memória para o PulseAudio");
    pa_context_set_state_callback(ctx_, &PulseCaptureStream::on_context_state, this);
    if (pa_context_connect(ctx_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
      return fail(pa_strerror(pa_context_errno(ctx_)));
    if (pa_threaded_mainloop_start(loop_) < 0) return fail("o PulseAudio não iniciou");
    running_ = true;

    Lock lock(loop_);
    // The state is read under the lock before any wait, so a change that came before the lock was
    // taken is not missed. The wait releases the lock while it sleeps, and on_context_state wakes
    // it.
    for (;;) {
      pa_context_state_t st = pa_context_get_state(ctx_);
      if (st == PA_CONTEXT_READY) break;
      if (!PA_CONTEXT_IS_GOOD(st)) return fail(pa_strerror(pa_context_errno(ctx_)));
      pa_threaded_mainloop_wait(loop_);
    }
    // The dereference relies on build_capture having checked the format.
    pa_sample_spec sample{*pa_format_of(format_.sample_format), format_.sample_rate,
                        static_cast<std::uint8_t>(format_.channels)};
    stream_ = pa_stream_new(ctx_, stream_name, &sample, nullptr);
    if (!stream_) return fail(pa_strerror(pa_context_errno(ctx_)));
    pa_stream_set_state_callback(stream_, &PulseCaptureStream::on_stream_state, this);
    pa_stream_set_read_callback(stream_, &PulseCaptureStream::on_read, this);
    pa_buffer_attr attr;
    // The value -1 leaves a field to the server; for recording, fragsize is the one chosen here.
    attr.maxlength = attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
    // Asks for 10 ms fragments: at 48000 Hz, stereo F32, that is 480 frames of 8 bytes, 3840
    // bytes.
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(10'000, &sample));
    // Corked until start().
    auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                                PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_START_CORKED);
    // The timing flags keep latency data up to date locally, so on_read can ask for it without a
    // round trip to the server, which the loop's thread could not wait for.
    if (pa_stream_connect_record(stream_, device.c_str(), &attr, flags) < 0)
      return fail(pa_strerror(pa_context_errno(ctx_)));
    for (;;) {
      pa_stream_state_t st = pa_stream_get_state(stream_);
      if (st == PA_STREAM_READY) break;
      if (!PA_STREAM_IS_GOOD(st)) return fail(pa_strerror(pa_context_errno(ctx_)));
      pa_threaded_mainloop_wait(loop_);
    }
    // Set last and under the lock: until here a failure is connect()'s return value, afterwards it
    // goes to on_error_.
    connected_ = true;
    return {};
  }

  Status start() override {
    Lock lock(loop_);
    // Zero uncorks. The operation is released without waiting, so success means the request was
    // sent; a later failure arrives through on_error_.
    pa_operation* op = pa_stream_cork(stream_, 0, nullptr, nullptr);
    if (!op) return fail(pa_strerror(pa_context_errno(ctx_)));
    pa_operation_unref(op);
    return {};
  }

private:
  struct Lock {
    explicit Lock(pa_threaded_mainloop* l) : loop(l) { pa_threaded_mainloop_lock(loop); }
    ~Lock() { pa_threaded_mainloop_unlock(loop); }
    pa_threaded_mainloop* loop;
  };

  // Runs under the loop lock. A lost connection can fail both the context and the stream, and
  // failed_ reduces that to one report.
  void report_failure() {
    if (failed_) return;
    failed_ = true;
    if (on_error_) on_error_(pa_strerror(pa_context_errno(ctx_)));
  }

  static void on_context_state(pa_context* c, void* self_) {
    auto* self = static_cast<PulseCaptureStream*>(self_);
    if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(c)) && self->connected_) self->report_failure();
    pa_threaded_mainloop_signal(self->loop_, 0);
  }

  static void on_stream_state(pa_stream* s, void* self_) {
    auto* self = static_cast<PulseCaptureStream*>(self_);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(s)) && self->connected_) self->report_failure();
    pa_threaded_mainloop_signal(self->loop_, 0);
  }

  // Drains all that is buffered, since one call may cover several fragments.
  static void on_read(pa_stream* s, size_t, void* self_) {
    auto* self = static_cast<PulseCaptureStream*>(self_);
    std::size_t frame_bytes = sample_bytes(self->format_.sample_format) * self->format_.channels;
    for (;;) {
      const void* data = nullptr;
      size_t bytes = 0;
      if (pa_stream_peek(s, &data, &bytes) < 0) {
        self->report_failure();
        return;
      }
      if (bytes == 0) return;  // nothing buffered
      auto now = monotonic_now();
      // The peeked fragment is the oldest data: its first frame was captured
      // the stream's whole record latency ago.
      pa_usec_t latency = 0;
      int negative = 0;
      // Latency may be unknown at first, or negative; both count as zero, which makes the capture
      // time equal to now. With a latency of 15000 µs the first frame is dated 15 ms before now.
      if (pa_stream_get_latency(s, &latency, &negative) < 0 || negative) latency = 0;
      if (!data) {  // a hole: silence
        // Zero bytes are silence in all three accepted formats. Passing the hole on keeps the
        // frame count in step with time.
        self->zeros_.assign(bytes, 0);
        data = self->zeros_.data();
      }
      if (self->on_data_ && !self->failed_) {
        // The data pointer is valid only until the drop below, so the callback must copy what it
        // keeps. 3840 bytes of stereo F32 give 480 frames.
        AudioCaptureBuffer b{data, bytes / frame_bytes, now, now - std::chrono::microseconds(latency)};
        if (b.frames > 0) self->on_data_(b);
      }
      pa_stream_drop(s);
    }
  }

  AudioStreamFormat format_;
  AudioDataFn on_data_;
  AudioErrorFn on_error_;
  pa_threaded_mainloop* loop_ = nullptr;
  pa_context* ctx_ = nullptr;
  pa_stream* stream_ = nullptr;
  bool running_ = false;
  bool connected_ = false;
  bool failed_ = false;
  std::vector<unsigned char> zeros_;
};

// Holds the device as it was at lookup; a later change of the system's default is not followed,
// and a new endpoint is needed to see it.
class PulseEndpoint final : public AudioEndpoint {
public:
  PulseEndpoint(DeviceFacts facts, bool loopback) : facts_(std::move(facts)), loopback_(loopback) {}

  std::optional<std::string> display_name() override {
    if (facts_.description.empty()) return std::nullopt;
    return facts_.description;
  }

  // Keeps the device's channel count and rate. A 24-bit device, for example, is offered as F32.
  Result<AudioStreamFormat> default_format() override {
    if (!pa_sample_spec_valid(&facts_.sample)) return fail("formato de som inválido");
    AudioStreamFormat f;
    f.channels = facts_.sample.channels;
    f.sample_rate = facts_.sample.rate;
    switch (facts_.sample.format) {
      case PA_SAMPLE_S16NE: f.sample_format = AudioSampleFormat::I16; break;
      case PA_SAMPLE_S32NE: f.sample_format = AudioSampleFormat::I32; break;
      default: f.sample_format = AudioSampleFormat::F32; break;  // the server converts
    }
    return f;
  }

  Result<std::unique_ptr<AudioCaptureStream>> build_capture(const AudioStreamFormat& format, AudioDataFn on_data,
                                                            AudioErrorFn on_error) override {
    auto pf = pa_format_of(format.sample_format);
    if (!pf) return fail(std::string("formato de som ") + sample_format_name(format.sample_format) + " não suportado");
    pa_sample_spec sample{*pf, format.sample_rate, static_cast<std::uint8_t>(format.channels)};
    if (!pa_sample_spec_valid(&sample)) return fail("formato de som inválido");
    auto stream = std::make_unique<PulseCaptureStream>(format, std::move(on_data), std::move(on_error));
    // On failure the half-connected stream is destroyed on return, and its destructor releases
    // whatever connect() had created.
    if (auto st = stream->connect(facts_.record_from, loopback_ ? "som do PC" : "microfone"); !st)
      return fail(st.error());
    return std::unique_ptr<AudioCaptureStream>(std::move(stream));
  }

private:
  DeviceFacts facts_;
  bool loopback_;
};

}  // namespace

// Blocks during the queries. Null covers an unreachable server, a time-out and a missing default
// device alike.
std::unique_ptr<AudioEndpoint> default_audio_endpoint(AudioCaptureSource source) {
  auto facts = find_device(source);
  if (!facts) return nullptr;
  return std::make_unique<PulseEndpoint>(std::move(*facts), source == AudioCaptureSource::OutputLoopback);
}

}  // namespace tl
