#pragma once
// DXVK for the engine's Vulkan renderer: find the two libraries, or download
// the pinned release once and install them in the data folder.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/result.h"
#include "dxvk/pins.h"

namespace tl {

struct EngineInstall;

std::filesystem::path dxvk_dir();  // <data>/dxvk/2.7.1, not created

// The first candidate folder holding both d3d11.dll and dxgi.dll.
std::optional<std::filesystem::path> find_dxvk_dlls(const EngineInstall& engine);
std::optional<std::filesystem::path> find_dxvk_dlls_in(const std::filesystem::path& bin,
                                                       const std::filesystem::path& root);

// GET of a whole body with a time limit and a size cap; the error is the
// HTTP client's description.
using FetchBody = std::function<Result<std::string>(const std::string& url, int timeout_s, std::size_t limit)>;
FetchBody default_fetch_body();  // through the server transport with its HTTP fall-back

// The DXVK folder, or the user text of what went wrong. Play-job thread.
Result<std::filesystem::path> ensure_dxvk();
Result<std::filesystem::path> ensure_dxvk_with(const DxvkPins& pins, const FetchBody& fetch);

}  // namespace tl
