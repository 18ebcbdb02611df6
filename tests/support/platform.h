#pragma once
// What differs between the systems the tests run on (Linux, and Windows
// under Wine), for the few tests whose expectations depend on it.
#include <filesystem>
#include <string>
#include <system_error>

namespace tl::test {

bool on_windows();
// Running on Wine rather than on Windows itself.
bool under_wine();

// The error that opening a folder as a file gives: EISDIR on Linux, access
// denied on Windows.
std::errc folder_as_file_error();

// Sets the last-write time of a file or a folder (Windows' C runtime, under
// std::filesystem, refuses folders).
void set_write_time(const std::filesystem::path& p, std::filesystem::file_time_type t);

// The system's own text for a file that does not exist.
std::string missing_file_text();

// The system's own text for a path whose folder does not exist, and for a
// folder opened as a file to write, as the launcher's file helpers give it.
std::string missing_folder_text();
std::string folder_as_file_text();

}  // namespace tl::test
