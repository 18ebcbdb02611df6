#pragma once
// Libraries loaded at run time by path (dlopen / LoadLibraryW). A loaded
// library is never unloaded: its entry points stay valid for the process.
#include <filesystem>
#include <optional>

#include "core/result.h"

namespace tl {

using LibraryHandle = void*;

// Loads the library at path; the error is the system's text. Any thread.
Result<LibraryHandle> load_library(const std::filesystem::path& path);

// The exported entry point of that name; null when there is none.
void* library_symbol(LibraryHandle library, const char* name);

// The system's own OpenH264 library when the system provides one (Linux:
// the distribution's libopenh264.so.7); none on Windows.
std::optional<std::filesystem::path> system_openh264_library();

}  // namespace tl
