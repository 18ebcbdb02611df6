/*
 * Plays 32-bit float sound on the default Windows output through WASAPI in shared mode. open()
 * starts a thread that sets up the device and passes the result back through a promise, so set-up
 * errors reach the caller directly. The thread then waits for start(), fills the first buffer,
 * starts the client and calls render whenever the device has room. Later errors go to on_error.
 * The destructor sets the stop event and joins, while the thread itself releases the device.
 */
#include "platform/audio_out.h"

#include <windows.h>
// windows.h first
#include <audioclient.h>
#include <mmdeviceapi.h>

#include <fmt/format.h>

#include <future>
#include <thread>

#include "platform/win32/error_text.h"

namespace tl {

namespace {

const GUID kSubtypeFloat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

std::string hr_text(HRESULT hr) { return fmt::format("{} (HRESULT 0x{:08X})", win32_error_text(DWORD(hr)), unsigned(hr)); }

// Clears the pointer as well, so tear_down() can run after a set_up() that stopped at any step.
template <class T>
void release(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// The client, its event and the render loop live on one thread, which
// initialises COM for itself: the caller's apartment does not matter.
class WasapiOutputStream final : public AudioOutputStream {
public:
  WasapiOutputStream(std::uint16_t channels, std::uint32_t rate, AudioRenderFn render, AudioOutputErrorFn on_error)
      : channels_(channels), rate_(rate), render_(std::move(render)), on_error_(std::move(on_error)) {
    // Both events are manual-reset: a start() or stop that comes before the thread waits for it is
    // still seen.
    start_event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    stop_event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }

  ~WasapiOutputStream() override {
    if (thread_.joinable()) {
      SetEvent(stop_event_);
      thread_.join();
    }
    if (start_event_) CloseHandle(start_event_);
    if (stop_event_) CloseHandle(stop_event_);
  }

  // Sets the stream up on its thread; the error is the system's text.
  Status open() {
    if (!start_event_ || !stop_event_) return fail(win32_error_text(GetLastError()));
    std::promise<Status> ready;
    auto opened = ready.get_future();
    try {
      thread_ = std::thread([this, &ready] { run(ready); });
    } catch (const std::system_error& e) {
      return fail(e.what());
    }
    // Blocks until set_up() has ended either way. After a failure the thread has only its clean-up
    // left, so the join below is short.
    Status st = opened.get();
    if (!st) {
      thread_.join();
      return st;
    }
    return {};
  }

  Status start() override {
    SetEvent(start_event_);
    return {};
  }

private:
  struct Com {
    bool owned = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    ~Com() {
      if (owned) CoUninitialize();
    }
  };

  // Returns at the first failure and leaves what it has acquired in the members; run() then calls
  // tear_down() to release it.
  Status set_up() {
    IMMDeviceEnumerator* devices = nullptr;
    HRESULT hr = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                  reinterpret_cast<void**>(&devices));
    if (FAILED(hr)) return fail(hr_text(hr));
    hr = devices->GetDefaultAudioEndpoint(eRender, eConsole, &device_);
    release(devices);
    if (FAILED(hr) || !device_) return fail(hr_text(hr));
    hr = device_->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&client_));
    if (FAILED(hr)) return fail(hr_text(hr));

    WAVEFORMATEXTENSIBLE f{};
    f.Format.wFormatTag = WAVE_FORMAT_EXTENSIBLE;
    f.Format.nChannels = channels_;
    f.Format.nSamplesPerSec = rate_;
    f.Format.wBitsPerSample = 32;
    // One frame holds a 4-byte float per channel: stereo gives 8 bytes, and at 48,000 Hz that
    // makes 384,000 bytes a second.
    f.Format.nBlockAlign = WORD(channels_ * 4);
    f.Format.nAvgBytesPerSec = rate_ * f.Format.nBlockAlign;
    f.Format.cbSize = sizeof(WAVEFORMATEXTENSIBLE) - sizeof(WAVEFORMATEX);
    f.Samples.wValidBitsPerSample = 32;
    f.dwChannelMask = channels_ == 2 ? (SPEAKER_FRONT_LEFT | SPEAKER_FRONT_RIGHT) : SPEAKER_FRONT_CENTER;
    f.SubFormat = kSubtypeFloat;
    // The system converts our rate and layout to the device's mix format.
    DWORD flags = AUDCLNT_STREAMFLAGS_EVENTCALLBACK | AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM |
                  AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY;
    hr = client_->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, 0, 0, &f.Format, nullptr);
    if (FAILED(hr)) return fail(hr_text(hr));
    data_event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!data_event_) return fail(win32_error_text(GetLastError()));
    if (FAILED(hr = client_->SetEventHandle(data_event_))) return fail(hr_text(hr));
    if (FAILED(hr = client_->GetBufferSize(&buffer_frames_))) return fail(hr_text(hr));
    if (FAILED(hr = client_->GetService(__uuidof(IAudioRenderClient), reinterpret_cast<void**>(&render_client_))))
      return fail(hr_text(hr));
    REFERENCE_TIME latency = 0;
    // REFERENCE_TIME counts 100 ns units, so 100,000 becomes 10 ms. On failure the latency stays
    // zero and only the queued frames count.
    if (SUCCEEDED(client_->GetStreamLatency(&latency))) stream_latency_ = std::chrono::nanoseconds(latency * 100);
    return {};
  }

  void tear_down() {
    if (started_) client_->Stop();
    release(render_client_);
    release(client_);
    release(device_);
    if (data_event_) CloseHandle(data_event_);
    data_event_ = nullptr;
  }

  // Fills what the device has room for; false on a device error.
  bool fill() {
    UINT32 padding = 0;
    HRESULT hr = client_->GetCurrentPadding(&padding);
    if (FAILED(hr)) return report(hr);
    // Padding is what is still queued: a buffer of 1056 frames with 480 waiting has room for 576.
    UINT32 room = buffer_frames_ - padding;
    if (room == 0) return true;
    BYTE* data = nullptr;
    if (FAILED(hr = render_client_->GetBuffer(room, &data))) return report(hr);
    auto now = std::chrono::steady_clock::now();
    // What is queued ahead plays first.
    auto ahead = std::chrono::nanoseconds(std::int64_t(padding) * 1'000'000'000 / rate_) + stream_latency_;
    AudioRenderBuffer b{reinterpret_cast<float*>(data), room, now, now + ahead};
    // The callback must write all room frames: ReleaseBuffer below submits the full count without
    // the silent flag.
    render_(b);
    if (FAILED(hr = render_client_->ReleaseBuffer(room, 0))) return report(hr);
    return true;
  }

  // The result is false in each case, so fill() can report and fail in one return.
  bool report(HRESULT hr) {
    if (on_error_) on_error_(hr_text(hr));
    return false;
  }

  void run(std::promise<Status>& ready) {
    // Declared first so that it is destroyed last, after tear_down() has released the interfaces.
    Com com;
    Status st = set_up();
    // Read before st is moved into the promise.
    bool ok = bool(st);
    ready.set_value(std::move(st));  // `ready` is gone after this
    if (!ok) {
      tear_down();
      return;
    }
    HANDLE begin[2] = {stop_event_, start_event_};
    // Stop is at index 0 and wins when both are set, so a stream destroyed before start() ends
    // without playing.
    if (WaitForMultipleObjects(2, begin, FALSE, INFINITE) == WAIT_OBJECT_0) {
      tear_down();
      return;
    }
    // The first buffer goes in before the device starts.
    if (fill()) {
      HRESULT hr = client_->Start();
      started_ = SUCCEEDED(hr);
      if (!started_) report(hr);
    }
    HANDLE waits[2] = {stop_event_, data_event_};
    while (started_) {
      // The timeout also leads to fill(), so a missing signal delays a refill by at most 100 ms.
      DWORD w = WaitForMultipleObjects(2, waits, FALSE, 100);
      if (w == WAIT_OBJECT_0) break;
      if (!fill()) break;
    }
    // After a device error the thread waits here, holding the device, until the destructor
    // signals. On a normal stop the event is still set and this returns at once.
    if (started_) WaitForSingleObject(stop_event_, INFINITE);
    tear_down();
  }

  std::uint16_t channels_;
  std::uint32_t rate_;
  AudioRenderFn render_;
  AudioOutputErrorFn on_error_;
  HANDLE start_event_ = nullptr, stop_event_ = nullptr, data_event_ = nullptr;
  IMMDevice* device_ = nullptr;
  IAudioClient* client_ = nullptr;
  IAudioRenderClient* render_client_ = nullptr;
  UINT32 buffer_frames_ = 0;
  std::chrono::nanoseconds stream_latency_{0};
  bool started_ = false;
  std::thread thread_;
};

}  // namespace

Result<std::unique_ptr<AudioOutputStream>> open_default_audio_output(std::uint16_t channels, std::uint32_t rate,
                                                                     AudioRenderFn render, AudioOutputErrorFn on_error) {
  // The rate is also a divisor in fill(), so zero must not get through.
  if (channels == 0 || rate == 0) return fail("formato de som inválido");
  auto stream = std::make_unique<WasapiOutputStream>(channels, rate, std::move(render), std::move(on_error));
  if (auto st = stream->open(); !st) return fail(st.error());
  return std::unique_ptr<AudioOutputStream>(std::move(stream));
}

}  // namespace tl
