#include "openh264/openh264.h"

#include <fmt/format.h>
#include <wels/codec_ver.h>

#include <atomic>
#include <mutex>
#include <random>
#include <system_error>

#include "core/folders.h"
#include "core/unicode.h"
#include "net/download.h"
#include "openh264/bzip2_stream.h"
#include "patchlib/digest.h"
#include "platform/env.h"
#include "platform/file_io.h"
#include "platform/held_file.h"

namespace tl {

namespace {

// The digest of the vendor's openh264-2.7.0-win64.dll is a value of the
// release build; while it is not pinned here, no copy is trusted.
constexpr const char* kPinnedSha256 = "";

constexpr const char* kDefaultUrl = "http://ciscobinary.openh264.org/openh264-2.7.0-win64.dll.bz2";
constexpr unsigned kTimeoutSeconds = 120;
constexpr std::uint64_t kMaxBody = 16ull * 1024 * 1024;
constexpr std::uint64_t kMaxOutput = 16ull * 1024 * 1024;

constexpr const char* kErrDownload = "não deu pra baixar o OpenH264 da Cisco ({})";
constexpr const char* kErrBroken = "o arquivo do OpenH264 veio estragado ({})";
constexpr const char* kErrMismatch = "o OpenH264 baixado não confere";
constexpr const char* kErrNotLoaded = "o OpenH264 não carregou ({})";
constexpr const char* kErrLoadLibrary = "LoadLibrary falhou ({})";
constexpr const char* kErrVersion = "versão {}.{}.{}, precisa da {}.{}.{} ou mais nova da série {}";
constexpr const char* kErrSymbol = "símbolo {} não encontrado";
constexpr const char* kErrCreate = "o OpenH264 não criou o decodificador";
constexpr const char* kErrInit = "o OpenH264 não iniciou o decodificador";
constexpr const char* kStatusDownloading = "Baixando o decodificador de vídeo da Cisco (só na primeira vez)";

std::mutex g_digest_mu;
std::string g_digest = kPinnedSha256;
std::atomic<bool> g_hide_system{false};

bool verified_file(const std::filesystem::path& p) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(p, ec)) return false;
  std::string want = openh264_sha256();
  if (want.size() != 64) return false;
  auto got = sha256_file(p);
  return got && *got == want;
}

std::string url_from_env(const char* name) {
  if (auto v = env_get(name); v && is_valid_utf8(*v)) return *v;
  return kDefaultUrl;
}

// A temporary name of this download's own, so two downloads into one folder
// never write the same file.
std::filesystem::path unique_part_path(const std::filesystem::path& target) {
  static std::mutex mu;
  static std::mt19937_64 rng{std::random_device{}()};
  std::uint64_t tag;
  {
    std::lock_guard lock(mu);
    tag = rng();
  }
  std::filesystem::path part = target;
  part.replace_extension(fmt::format("{:016x}.part", tag));
  return part;
}

}  // namespace

std::string openh264_sha256() {
  std::lock_guard lock(g_digest_mu);
  return g_digest;
}

void set_openh264_sha256_for_tests(std::string digest) {
  std::lock_guard lock(g_digest_mu);
  g_digest = std::move(digest);
}

void hide_system_openh264_for_tests(bool hide) { g_hide_system = hide; }

std::filesystem::path openh264_dll_path() { return data_dir() / "codecs" / kOpenH264DllName; }

bool openh264_dll_ok(const std::filesystem::path& folder) { return verified_file(folder / kOpenH264DllName); }

std::optional<std::filesystem::path> player_openh264_path(const std::optional<std::filesystem::path>& folder) {
  if (!g_hide_system) {
    if (auto system = system_openh264_library()) return system;
  }
  if (auto own = openh264_dll_path(); verified_file(own)) return own;
  if (folder && openh264_dll_ok(*folder)) return *folder / kOpenH264DllName;
  return std::nullopt;
}

Status download_bz2_verified(const std::string& url, const std::filesystem::path& target) {
  auto bz = std::make_shared<Bzip2Stream>(kMaxOutput);
  DownloadRequest req;
  req.url = url;
  req.target = target;
  req.sha256 = openh264_sha256();
  req.max_bytes = kMaxBody;
  req.timeout_seconds = kTimeoutSeconds;
  req.part = unique_part_path(target);
  req.decode = [bz](std::string_view block, bool last) -> Result<std::string> {
    if (!last) return bz->feed(block);
    if (auto st = bz->finish(); !st) return fail(st.error());
    return std::string();
  };
  auto r = download_file(req);
  if (r) return {};
  const DownloadError& e = r.error();
  switch (e.kind) {
    case DownloadFailure::Decode: return fail(fmt::format(kErrBroken, e.description));
    case DownloadFailure::Digest: return fail(kErrMismatch);
    case DownloadFailure::File: return fail(e.description);
    default: return fail(fmt::format(kErrDownload, e.description));
  }
}

Result<std::filesystem::path> ensure_engine_openh264(const std::filesystem::path& folder) {
  std::filesystem::path target = folder / kOpenH264DllName;
  if (openh264_dll_ok(folder)) return target;
  if (auto st = download_bz2_verified(url_from_env("TAMBERLUNE_OPENH264_URL"), target); !st) {
    // A download beside this one may have put its verified copy in place
    // while this one's rename met that file open (Windows refuses to replace
    // a file being read).
    if (openh264_dll_ok(folder)) return target;
    return fail(st.error());
  }
  return target;
}

Result<std::filesystem::path> ensure_player_openh264(const std::optional<std::filesystem::path>& folder,
                                                     const std::function<void(std::string_view)>& set_status) {
  if (auto p = player_openh264_path(folder)) return *p;
  if (set_status) set_status(kStatusDownloading);
  if (auto p = player_openh264_path(folder)) return *p;
  std::filesystem::path target = openh264_dll_path();
  std::error_code ec;
  std::filesystem::create_directories(target.parent_path(), ec);
  if (ec) return fail(error_code_text(ec));
  if (auto st = download_bz2_verified(url_from_env("TAMBERLUNE_OPENH264_PLAYER_URL"), target); !st) {
    if (auto p = player_openh264_path(folder)) return *p;  // as above
    return fail(st.error());
  }
  return target;
}

Result<void*> openh264_symbol(LibraryHandle module, const char* name) {
  void* p = library_symbol(module, name);
  if (!p) return fail(fmt::format(kErrSymbol, name));
  return p;
}

namespace {

Result<OpenH264Library> load_once(const std::filesystem::path& path) {
  // A downloaded copy is checked again through a handle that denies writers
  // until the loader has mapped it: what was verified is what loads. The
  // system's own library (Linux) is the distribution's, not a download.
  std::optional<HeldFile> held;
  if (auto system = system_openh264_library(); !system || *system != path) {
    auto opened = HeldFile::open(path);
    if (!opened) return fail(fmt::format(kErrNotLoaded, fmt::format(kErrLoadLibrary, opened.error())));
    auto digest = opened->sha256_hex();
    if (!digest) return fail(fmt::format(kErrNotLoaded, fmt::format(kErrLoadLibrary, digest.error())));
    if (*digest != openh264_sha256()) return fail(fmt::format(kErrNotLoaded, kErrMismatch));
    held.emplace(std::move(*opened));
  }
  auto module = load_library(path);
  held.reset();
  if (!module) return fail(fmt::format(kErrNotLoaded, fmt::format(kErrLoadLibrary, module.error())));
  OpenH264Library lib;
  lib.module = *module;
  auto create = openh264_symbol(lib.module, "WelsCreateDecoder");
  if (!create) return fail(create.error());
  auto destroy = openh264_symbol(lib.module, "WelsDestroyDecoder");
  if (!destroy) return fail(destroy.error());
  // The decoder's interface must be the one of the header we build with:
  // the same series, not older.
  auto version = openh264_symbol(lib.module, "WelsGetCodecVersionEx");
  if (!version) return fail(version.error());
  OpenH264Version v{};
  reinterpret_cast<void (*)(OpenH264Version*)>(*version)(&v);
  bool fits = v.uMajor == OPENH264_MAJOR &&
              (v.uMinor > OPENH264_MINOR || (v.uMinor == OPENH264_MINOR && v.uRevision >= OPENH264_REVISION));
  if (!fits)
    return fail(fmt::format(kErrNotLoaded, fmt::format(kErrVersion, v.uMajor, v.uMinor, v.uRevision, OPENH264_MAJOR,
                                                       OPENH264_MINOR, OPENH264_REVISION, OPENH264_MAJOR)));
  lib.create = reinterpret_cast<long (*)(ISVCDecoder**)>(*create);
  lib.destroy = reinterpret_cast<void (*)(ISVCDecoder*)>(*destroy);
  return lib;
}

}  // namespace

Result<OpenH264Library> load_openh264(const std::filesystem::path& path) {
  static std::once_flag once;
  static Result<OpenH264Library> loaded = fail("");
  std::call_once(once, [&] { loaded = load_once(path); });
  return loaded;
}

H264Decoder::~H264Decoder() {
  decoder_->Uninitialize();
  destroy_(decoder_);
}

Result<std::unique_ptr<H264Decoder>> create_h264_decoder(const OpenH264Library& library) {
  ISVCDecoder* d = nullptr;
  if (library.create(&d) != 0 || !d) return fail(kErrCreate);
  int trace = 0;  // no trace output
  d->SetOption(DECODER_OPTION_TRACE_LEVEL, &trace);
  // No DECODER_OPTION_NUM_OF_THREADS: with more than one thread, Debian's
  // 2.3.1 deblocks each macroblock before its neighbours have predicted from
  // its unfiltered edge, so every picture differs from the one-thread
  // decode. Its threads would also need waiting for (the frames-remaining
  // query) before Uninitialize, which frees what they still decode with.
  SDecodingParam param{};
  param.pFileNameRestructed = nullptr;
  param.uiCpuLoad = 0;
  param.uiTargetDqLayer = 255;
  param.eEcActiveIdc = ERROR_CON_SLICE_COPY;
  param.bParseOnly = false;
  param.sVideoProperty.size = sizeof(param.sVideoProperty);
  param.sVideoProperty.eVideoBsType = VIDEO_BITSTREAM_AVC;
  if (d->Initialize(&param) != 0) {
    library.destroy(d);
    return fail(kErrInit);
  }
  int concealment = ERROR_CON_SLICE_COPY;
  d->SetOption(DECODER_OPTION_ERROR_CON_IDC, &concealment);
  return std::make_unique<H264Decoder>(d, library.destroy);
}

}  // namespace tl
