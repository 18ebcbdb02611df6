#pragma once
// Pinned addresses and digests of the outside downloads of the engine's
// prerequisites, in one place. A download whose digest differs is refused.
//
// The digests must be those of the official files. They are set when a
// release of the launcher is prepared from the files it ships against; a
// placeholder of zeros matches nothing, so an unverified file is never used.
namespace tl {

inline constexpr const char* kDxvkVersion = "2.7.1";
inline constexpr const char* kDxvkArchiveUrl =
    "https://github.com/doitsujin/dxvk/releases/download/v2.7.1/dxvk-2.7.1.tar.gz";

struct DxvkPins {
  const char* archive;  // dxvk-2.7.1.tar.gz
  const char* d3d11;    // dxvk-2.7.1/x64/d3d11.dll
  const char* dxgi;     // dxvk-2.7.1/x64/dxgi.dll
};

inline constexpr DxvkPins kDxvkPins = {
    "0000000000000000000000000000000000000000000000000000000000000000",
    "0000000000000000000000000000000000000000000000000000000000000000",
    "0000000000000000000000000000000000000000000000000000000000000000",
};

inline constexpr const char* kVcredistUrl = "https://aka.ms/highdpimfc2013x64enu";
inline constexpr const char* kVcredistSha256 =
    "0000000000000000000000000000000000000000000000000000000000000000";

}  // namespace tl
