/*
 * Captures sound from the default Windows device through WASAPI in shared mode, either from a
 * recording device or as a loopback of the output. default_audio_endpoint picks the device, the
 * endpoint reports its mix format, and build_capture accepts only that same format before handing
 * an initialised client to a stream. start() launches a thread that drains packets and calls
 * on_data there. A device error goes to on_error and ends that thread; otherwise it runs until the
 * destructor signals stop and joins it.
 */
#include "platform/audio.h"

#include <windows.h>
// windows.h first
#include <audioclient.h>
#include <mmdeviceapi.h>

#include <fmt/format.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/win32/wide.h"

namespace tl {

namespace {

// PKEY_Device_FriendlyName, defined here so no GUID library is needed for it.
const PROPERTYKEY kDeviceFriendlyName = {{0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}}, 14};

// KSDATAFORMAT_SUBTYPE_PCM and _IEEE_FLOAT, likewise.
const GUID kSubtypePcm = {0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};
const GUID kSubtypeFloat = {0x00000003, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// The system's text for an HRESULT, or its number when it has none.
std::string hr_text(HRESULT hr) {
  wchar_t* buf = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text itself and stores its address in buf, hence
  // the cast; LocalFree must give it back.
  DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  std::wstring text = n && buf ? std::wstring(buf, n) : std::wstring();
  if (buf) LocalFree(buf);
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) text.pop_back();
  if (text.empty()) return fmt::format("HRESULT 0x{:08X}", static_cast<unsigned>(hr));
  return narrow(text);
}

// Owns one COM reference and cannot be copied, so Release runs once per reference. Writing p
// directly takes over a reference without AddRef, and setting p to null gives it up without
// Release; build_capture uses both to pass ownership on.
template <class T>
struct ComPtr {
  T* p = nullptr;
  ComPtr() = default;
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ~ComPtr() { reset(); }
  void reset() {
    if (p) p->Release();
    p = nullptr;
  }
  // Releases what is held before exposing the slot, because a COM call overwrites the pointer
  // without looking at it.
  T** out() {
    reset();
    return &p;
  }
  T* operator->() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

// COM for the calling thread, undone at the end of the scope when we did it.
struct ComScope {
  ComScope() {
    // This fails when the thread already belongs to another kind of apartment; COM is then usable
    // but not ours to undo, so owned stays false.
    HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    owned = SUCCEEDED(hr);  // S_FALSE (already set up) must be balanced too
  }
  ~ComScope() {
    if (owned) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  bool owned = false;
};

std::chrono::nanoseconds qpc_now() {
  LARGE_INTEGER c, f;
  QueryPerformanceCounter(&c);
  QueryPerformanceFrequency(&f);
  // Whole seconds and the remainder are scaled apart to keep the product within 64 bits. At 10 MHz
  // a count of 25,000,000 gives secs 2 and rest 5,000,000, so 2,500,000,000 ns; multiplying the
  // full count by 1e9 would overflow after about 922 seconds.
  long long secs = c.QuadPart / f.QuadPart, rest = c.QuadPart % f.QuadPart;
  return std::chrono::nanoseconds(secs * 1'000'000'000LL + rest * 1'000'000'000LL / f.QuadPart);
}

std::optional<AudioStreamFormat> format_of(const WAVEFORMATEX* w) {
  AudioStreamFormat f;
  f.channels = w->nChannels;
  f.sample_rate = w->nSamplesPerSec;
  bool is_float = w->wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
  bool is_pcm = w->wFormatTag == WAVE_FORMAT_PCM;
  // The extensible header adds 22 bytes after WAVEFORMATEX, so SubFormat is read only when cbSize
  // says they are there. The real sample type then comes from the GUID instead of the tag.
  if (w->wFormatTag == WAVE_FORMAT_EXTENSIBLE && w->cbSize >= 22) {
    auto* x = reinterpret_cast<const WAVEFORMATEXTENSIBLE*>(w);
    is_float = IsEqualGUID(x->SubFormat, kSubtypeFloat);
    is_pcm = IsEqualGUID(x->SubFormat, kSubtypePcm);
  }
  if (is_float && w->wBitsPerSample == 32) f.sample_format = AudioSampleFormat::F32;
  else if (is_float && w->wBitsPerSample == 64) f.sample_format = AudioSampleFormat::F64;
  else if (is_pcm && w->wBitsPerSample == 8) f.sample_format = AudioSampleFormat::U8;
  else if (is_pcm && w->wBitsPerSample == 16) f.sample_format = AudioSampleFormat::I16;
  else if (is_pcm && w->wBitsPerSample == 24) f.sample_format = AudioSampleFormat::I24;
  else if (is_pcm && w->wBitsPerSample == 32) f.sample_format = AudioSampleFormat::I32;
  else return std::nullopt;
  return f;
}

// Zero marks the formats format_of can name but this capture does not deliver (U8, I24, F64).
// build_capture refuses them, so run() works with a non-zero sample size.
std::size_t sample_bytes(AudioSampleFormat f) {
  switch (f) {
    case AudioSampleFormat::I16: return 2;
    case AudioSampleFormat::I32:
    case AudioSampleFormat::F32: return 4;
    default: return 0;
  }
}

class WasapiCaptureStream final : public AudioCaptureStream {
public:
  // Takes over one reference to each interface and the data event handle; the destructor gives all
  // of them back.
  WasapiCaptureStream(IAudioClient* client, IAudioCaptureClient* capture, HANDLE data_event, AudioStreamFormat format,
                      AudioDataFn on_data, AudioErrorFn on_error)
      : format_(format), on_data_(std::move(on_data)), on_error_(std::move(on_error)) {
    client_.p = client;
    capture_.p = capture;
    data_event_ = data_event;
    // Manual-reset: once set it stays signalled, so the thread sees it even when it is busy with a
    // packet at that moment.
    stop_event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }

  // The thread is joined before anything is stopped or released, because run() uses capture_, both
  // events and the callbacks. It follows that the stream must not be destroyed from inside its own
  // callbacks.
  ~WasapiCaptureStream() override {
    if (thread_.joinable()) {
      SetEvent(stop_event_);
      thread_.join();
    }
    if (started_) client_->Stop();
    capture_.reset();
    client_.reset();
    if (data_event_) CloseHandle(data_event_);
    if (stop_event_) CloseHandle(stop_event_);
  }

  Status start() override {
    if (started_) return {};
    if (!stop_event_) return fail(hr_text(HRESULT_FROM_WIN32(GetLastError())));
    HRESULT hr = client_->Start();
    if (FAILED(hr)) return fail(hr_text(hr));
    // Set before the thread is created, so that the destructor still stops the client if
    // std::thread throws.
    started_ = true;
    try {
      thread_ = std::thread([this] { run(); });
    } catch (const std::system_error& e) {
      return fail(e.what());
    }
    return {};
  }

private:
  void run() {
    ComScope com;
    std::vector<unsigned char> zeros;
    std::size_t frame_bytes = sample_bytes(format_.sample_format) * format_.channels;
    HANDLE waits[2] = {stop_event_, data_event_};
    for (;;) {
      // Loopback streams do not signal the event on every system: poll too.
      DWORD w = WaitForMultipleObjects(2, waits, FALSE, 10);
      // Index 0 is the stop event, and the lowest signalled index is reported, so stop wins over
      // data. A data signal and a timeout both go on to drain the queue.
      if (w == WAIT_OBJECT_0) return;
      // One wake-up may cover several packets, so the queue is emptied before waiting again.
      for (;;) {
        UINT32 packet = 0;
        HRESULT hr = capture_->GetNextPacketSize(&packet);
        if (FAILED(hr)) return fail_with(hr);
        if (packet == 0) break;
        BYTE* data = nullptr;
        UINT32 frames = 0;
        DWORD flags = 0;
        UINT64 qpc = 0;
        hr = capture_->GetBuffer(&data, &frames, &flags, nullptr, &qpc);
        if (FAILED(hr)) return fail_with(hr);
        // This is a success code, so FAILED lets it through; no buffer was handed out and there is
        // none to release.
        if (hr == AUDCLNT_S_BUFFER_EMPTY) break;
        auto now = qpc_now();
        const void* samples = data;
        // With this flag the contents of data are to be ignored, so a zeroed block takes their
        // place. Zero bytes mean silence in the accepted formats (I16, I32, F32); 480 stereo F32
        // frames take 480 * 8 = 3840 bytes.
        if (flags & AUDCLNT_BUFFERFLAGS_SILENT) {
          zeros.assign(std::size_t(frames) * frame_bytes, 0);
          samples = zeros.data();
        }
        // qpc is the first frame's capture instant in 100 ns units.
        AudioCaptureBuffer b{samples, frames, now, std::chrono::nanoseconds(static_cast<long long>(qpc) * 100)};
        // Runs on the capture thread. The samples belong to the device until ReleaseBuffer below,
        // so the callback must copy what it wants to keep.
        if (frames > 0 && on_data_) on_data_(b);
        hr = capture_->ReleaseBuffer(frames);
        if (FAILED(hr)) return fail_with(hr);
      }
    }
  }

  void fail_with(HRESULT hr) {
    if (on_error_) on_error_(hr_text(hr));
  }

  AudioStreamFormat format_;
  AudioDataFn on_data_;
  AudioErrorFn on_error_;
  ComPtr<IAudioClient> client_;
  ComPtr<IAudioCaptureClient> capture_;
  HANDLE data_event_ = nullptr;
  HANDLE stop_event_ = nullptr;
  bool started_ = false;
  std::thread thread_;
};

class WasapiEndpoint final : public AudioEndpoint {
public:
  WasapiEndpoint(IMMDevice* device, bool loopback) : loopback_(loopback) { device_.p = device; }

  std::optional<std::string> display_name() override {
    ComPtr<IPropertyStore> store;
    if (FAILED(device_->OpenPropertyStore(STGM_READ, store.out()))) return std::nullopt;
    PROPVARIANT pv;
    PropVariantInit(&pv);
    std::optional<std::string> name;
    if (SUCCEEDED(store->GetValue(kDeviceFriendlyName, &pv)) && pv.vt == VT_LPWSTR && pv.pwszVal)
      name = narrow(pv.pwszVal);
    // Frees the string inside pv, which is why the name is converted first.
    PropVariantClear(&pv);
    return name;
  }

  Result<AudioStreamFormat> default_format() override {
    ComPtr<IAudioClient> client;
    HRESULT hr = device_->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(client.out()));
    if (FAILED(hr)) return fail(hr_text(hr));
    WAVEFORMATEX* mix = nullptr;
    hr = client->GetMixFormat(&mix);
    if (FAILED(hr)) return fail(hr_text(hr));
    auto f = format_of(mix);
    // Kept aside because mix is freed before the error text is built.
    WORD bits = mix->wBitsPerSample, tag = mix->wFormatTag;
    CoTaskMemFree(mix);
    if (!f) return fail(fmt::format("formato de som {} bits (0x{:04X}) desconhecido", bits, tag));
    return *f;
  }

  Result<std::unique_ptr<AudioCaptureStream>> build_capture(const AudioStreamFormat& format, AudioDataFn on_data,
                                                            AudioErrorFn on_error) override {
    if (sample_bytes(format.sample_format) == 0)
      return fail(std::string("formato de som ") + sample_format_name(format.sample_format) + " não suportado");
    ComPtr<IAudioClient> client;
    HRESULT hr = device_->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(client.out()));
    if (FAILED(hr)) return fail(hr_text(hr));
    // Shared mode takes the mix format; the caller asked for exactly that.
    WAVEFORMATEX* mix = nullptr;
    hr = client->GetMixFormat(&mix);
    if (FAILED(hr)) return fail(hr_text(hr));
    auto got = format_of(mix);
    // The device may have been reconfigured since default_format() was called; the caller's
    // buffers are laid out for the old format, so a difference is an error.
    if (!got || got->channels != format.channels || got->sample_rate != format.sample_rate ||
        got->sample_format != format.sample_format) {
      CoTaskMemFree(mix);
      return fail("o formato do dispositivo mudou");
    }
    // The loopback flag is what lets a render device be opened for capture.
    DWORD flags = AUDCLNT_STREAMFLAGS_EVENTCALLBACK | (loopback_ ? AUDCLNT_STREAMFLAGS_LOOPBACK : 0);
    hr = client->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, 0, 0, mix, nullptr);
    CoTaskMemFree(mix);
    if (FAILED(hr)) return fail(hr_text(hr));
    // Auto-reset, so each signal is used up by one wait. The client needs the handle before Start
    // because it is initialised with EVENTCALLBACK.
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!event) return fail(hr_text(HRESULT_FROM_WIN32(GetLastError())));
    hr = client->SetEventHandle(event);
    if (FAILED(hr)) {
      CloseHandle(event);
      return fail(hr_text(hr));
    }
    ComPtr<IAudioCaptureClient> capture;
    hr = client->GetService(__uuidof(IAudioCaptureClient), reinterpret_cast<void**>(capture.out()));
    if (FAILED(hr)) {
      CloseHandle(event);
      return fail(hr_text(hr));
    }
    // From here the stream owns both references; the locals are cleared so that their destructors
    // do not release them too.
    IAudioClient* c = client.p;
    IAudioCaptureClient* cc = capture.p;
    client.p = nullptr;
    capture.p = nullptr;
    return std::unique_ptr<AudioCaptureStream>(
        std::make_unique<WasapiCaptureStream>(c, cc, event, format, std::move(on_data), std::move(on_error)));
  }

private:
  ComScope com_;  // released last: the device below is released first
  ComPtr<IMMDevice> device_;
  bool loopback_;
};

}  // namespace

// Returns null when COM or the default device is not available. The endpoint sets up COM in its
// own com_ member before this scope's com is undone, so COM stays up in between. That member
// undoes COM for the thread it is destroyed on, so the endpoint should be destroyed on the thread
// that called this.
std::unique_ptr<AudioEndpoint> default_audio_endpoint(AudioCaptureSource source) {
  ComScope com;
  ComPtr<IMMDeviceEnumerator> devices;
  if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                              reinterpret_cast<void**>(devices.out()))))
    return nullptr;
  ComPtr<IMMDevice> device;
  // Loopback records what an output device plays, so it starts from the render side.
  EDataFlow flow = source == AudioCaptureSource::OutputLoopback ? eRender : eCapture;
  if (FAILED(devices->GetDefaultAudioEndpoint(flow, eConsole, device.out())) || !device) return nullptr;
  IMMDevice* d = device.p;
  device.p = nullptr;
  return std::make_unique<WasapiEndpoint>(d, source == AudioCaptureSource::OutputLoopback);
}

}  // namespace tl
