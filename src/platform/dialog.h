#pragma once
// The system's folder picker.
#include <filesystem>
#include <optional>
#include <string_view>

namespace tl {

// Shows a pick-folders-only dialog with that title, no owner window, no preset
// folder; none when cancelled or when no dialog can be shown. Blocks the
// calling thread (never the window thread). Linux: zenity, when installed.
std::optional<std::filesystem::path> pick_folder(std::string_view title);

}  // namespace tl
