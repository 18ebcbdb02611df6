#pragma once
// The system's folder picker and file-open dialog.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tl {

// Shows a pick-folders-only dialog with that title, no owner window, no preset
// folder; none when cancelled or when no dialog can be shown. Blocks the
// calling thread (never the window thread). Linux: zenity, when installed.
std::optional<std::filesystem::path> pick_folder(std::string_view title);

// Shows a single-file open dialog with one filter (its name and extensions
// without dots), no owner window; none when cancelled or when no dialog can
// be shown. Windows: enters and leaves a single-threaded COM apartment itself.
// Blocks the calling thread (never the window thread). Linux: zenity.
std::optional<std::filesystem::path> pick_file(std::string_view filter_name,
                                               const std::vector<std::string>& extensions);

}  // namespace tl
