#pragma once
// Whether the system has the run-time pieces the engine needs.
//
// Windows: the files the loader would take from the system folder.
// Linux: the engine's Visual C++ run time is not a system matter there (the
// launcher has no installer to run), so it counts as present; a Vulkan driver
// is present when the Vulkan loader library can be found.
#include <filesystem>
#include <optional>
#include <string>

namespace tl {

// %SystemRoot%\System32, with C:\Windows when SystemRoot is unset.
std::filesystem::path windows_system_folder(const std::optional<std::string>& system_root);

bool system_has_vc2013_runtime();  // msvcr120.dll in the system folder
bool system_has_vulkan_driver();   // vulkan-1.dll in the system folder

}  // namespace tl
