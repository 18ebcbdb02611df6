#pragma once
// The OpenH264 decoder (Cisco's 2.7.0 build for 64-bit Windows), which the
// launcher does not carry: downloaded on demand as bzip2, checked against its
// pinned SHA-256, loaded once per process by path. Two copies: the player's,
// in <data>/codecs, and the engine's, beside the engine's program.
#include <wels/codec_api.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "platform/dynlib.h"

namespace tl {

inline constexpr const char* kOpenH264DllName = "openh264-2.7.0-win64.dll";
inline constexpr const char* kOpenH264Attribution = "OpenH264 Video Codec provided by Cisco Systems, Inc.";

// The pinned digest of the vendor's DLL (64 lower-case hex digits; empty
// while the build has none, which refuses every copy and every download).
std::string openh264_sha256();
// Test seam: replaces the pinned digest for this process (tests only).
void set_openh264_sha256_for_tests(std::string digest);

// Test seam: the player then ignores the system's own library (tests only).
void hide_system_openh264_for_tests(bool hide);

// <data>/codecs/openh264-2.7.0-win64.dll; creates nothing.
std::filesystem::path openh264_dll_path();

// The folder's DLL is a regular file whose digest is the pinned one. Any thread.
bool openh264_dll_ok(const std::filesystem::path& folder);

// A usable copy for the player: the system's own library (Linux), else the
// player's copy, else the folder's engine copy when verified; else none.
std::optional<std::filesystem::path> player_openh264_path(const std::optional<std::filesystem::path>& folder);

// The folder's verified DLL, downloading it (TAMBERLUNE_OPENH264_URL, else the
// vendor's address) when it is missing or differs. Blocks; a worker thread.
Result<std::filesystem::path> ensure_engine_openh264(const std::filesystem::path& folder);

// The player's road: a usable copy, else the download into <data>/codecs
// (TAMBERLUNE_OPENH264_PLAYER_URL, else the vendor's address). set_status
// receives the "downloading" status text. Blocks; the clip loader's thread.
Result<std::filesystem::path> ensure_player_openh264(const std::optional<std::filesystem::path>& folder,
                                                     const std::function<void(std::string_view)>& set_status);

// Fetches url, unpacks its bzip2 stream, checks the digest and renames it
// onto target through a temporary file of its own in target's folder.
Status download_bz2_verified(const std::string& url, const std::filesystem::path& target);

struct OpenH264Library {
  long (*create)(ISVCDecoder**) = nullptr;
  void (*destroy)(ISVCDecoder*) = nullptr;
  LibraryHandle module = nullptr;
};

// The process's library: the first call loads path, every later call returns
// that first result (whatever path it passes). Any thread.
Result<OpenH264Library> load_openh264(const std::filesystem::path& path);

// An export by name; the error is "símbolo {} não encontrado".
Result<void*> openh264_symbol(LibraryHandle module, const char* name);

// One initialised decoder; dropping it calls Uninitialize, then destroy.
class H264Decoder {
public:
  H264Decoder(ISVCDecoder* d, void (*destroy)(ISVCDecoder*)) : decoder_(d), destroy_(destroy) {}
  ~H264Decoder();
  H264Decoder(const H264Decoder&) = delete;
  H264Decoder& operator=(const H264Decoder&) = delete;
  ISVCDecoder* get() const { return decoder_; }
  ISVCDecoder* operator->() const { return decoder_; }

private:
  ISVCDecoder* decoder_;
  void (*destroy_)(ISVCDecoder*);
};

Result<std::unique_ptr<H264Decoder>> create_h264_decoder(const OpenH264Library& library);

}  // namespace tl
