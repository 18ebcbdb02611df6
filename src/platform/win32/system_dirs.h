#pragma once
// The system's own folders, asked of the system (never of the environment),
// so that a tool is always started from where Windows keeps it.
#include <filesystem>

namespace tl {

std::filesystem::path system_directory();   // GetSystemDirectoryW: ...\System32
std::filesystem::path windows_directory();  // GetSystemWindowsDirectoryW: ...\Windows

}  // namespace tl
