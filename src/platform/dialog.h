#pragma once
// The system's folder picker and file-open dialog.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace tl {

// When the system has no dialog program to show (Linux without zenity or kdialog).
inline constexpr std::string_view kNoFolderPicker =
    "Não achei um seletor de pastas neste sistema. Instale o zenity (ou o kdialog) e tente de novo.";

// A dialog's answer: the chosen path, none when cancelled or when the dialog
// could not be shown; the error kNoFolderPicker when no dialog program exists.
using Picked = Result<std::optional<std::filesystem::path>>;

// Shows a pick-folders-only dialog with that title, no owner window, no preset
// folder. Blocks the calling thread (never the window thread). Linux: zenity,
// else kdialog.
Picked pick_folder(std::string_view title);

// Shows a single-file open dialog with one filter (its name and extensions
// without dots), no owner window. Windows: enters and leaves a single-threaded
// COM apartment itself. Blocks the calling thread (never the window thread).
// Linux: zenity, else kdialog.
Picked pick_file(std::string_view filter_name, const std::vector<std::string>& extensions);

}  // namespace tl
