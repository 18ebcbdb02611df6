#pragma once
// What differs between the systems the tests run on (Linux, and Windows
// under Wine), for the few tests whose expectations depend on it.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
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

// The text for a file that does not exist: the system's own on Windows, the
// player's words on Linux.
std::string missing_file_text();

// The same for a path whose folder does not exist, and for a
// folder opened as a file to write, as the launcher's file helpers give it.
std::string missing_folder_text();
std::string folder_as_file_text();

// Makes link a symbolic link to target (a folder or a file). Windows: a
// junction for a folder, a symbolic link for a file (which wants the
// developer mode); under Wine, whose links are the Unix side's, ln -s there.
// Throws when the system refuses.
void make_link(const std::filesystem::path& link, const std::filesystem::path& target);

// U+FFFD, as the text of a name that is not valid text shows it.
inline constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Makes in folder a file holding contents (a folder when contents is nullopt)
// whose name is not valid text: before, then a Latin-1 "é" byte on Linux or an
// unpaired UTF-16 surrogate on Windows, then after (ASCII). Returns the path a
// listing of folder gives for it; its text is before + U+FFFD + after. Wine
// cannot store an unpaired surrogate: there the entry is made from the Unix
// side with the Latin-1 byte, which Wine lists, and opens again, as U+FFFD
// (folder itself must then have a name that is text).
std::filesystem::path make_entry_not_text(const std::filesystem::path& folder, std::string_view before,
                                          std::string_view after, std::optional<std::string_view> contents);

// Hostile stand-ins for a file: a FIFO made at p (no writer ever opens it)
// and a link at p to the endless zero device. Linux only: both return false
// on Windows, whose folders hold neither.
bool make_fifo(const std::filesystem::path& p);
bool link_to_zero_device(const std::filesystem::path& p);

// The most memory the running process pid has held resident so far
// (Linux's VmHWM); nullopt where the system does not tell.
std::optional<std::uint64_t> peak_memory_bytes(std::uint32_t pid);

}  // namespace tl::test
