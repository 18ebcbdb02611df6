/*
 * The Linux answers to the platform questions the tests ask, with fixed texts and error codes, and
 * file helpers built on std::filesystem and POSIX calls. Some helpers throw on failure, while
 * those for special files and process memory report it in their return value.
 */
#include "support/platform.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <fstream>
#include <string>

namespace tl::test {

bool on_windows() { return false; }
bool under_wine() { return false; }
std::errc folder_as_file_error() { return std::errc::is_a_directory; }
void set_write_time(const std::filesystem::path& p, std::filesystem::file_time_type t) {
  std::filesystem::last_write_time(p, t);
}
// Linux gives the player's words, not the system's English ones.
std::string missing_file_text() { return "arquivo ou pasta não encontrado"; }

void make_link(const std::filesystem::path& link, const std::filesystem::path& target) {
  // A target that doesn't exist counts as a file, so a dangling link can be made.
  if (std::filesystem::is_directory(target)) std::filesystem::create_directory_symlink(target, link);
  else std::filesystem::create_symlink(target, link);
}

std::string missing_folder_text() { return "arquivo ou pasta não encontrado"; }
std::string folder_as_file_text() { return "é uma pasta"; }

std::filesystem::path make_entry_not_text(const std::filesystem::path& folder, std::string_view before,
                                          std::string_view after, std::optional<std::string_view> contents) {
  // A lone 0xE9 byte followed by ASCII or by the end is not valid UTF-8: "a" and "b" give the
  // bytes 61 E9 62.
  std::filesystem::path p = folder / std::filesystem::path(std::string(before) + "\xE9" + std::string(after));
  // Empty contents still make an empty file; only nullopt makes a folder.
  if (!contents) {
    std::filesystem::create_directories(p);
  } else {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(contents->data(), std::streamsize(contents->size()));
  }
  return p;
}

// Also false when something already exists at p, since mkfifo doesn't replace it.
bool make_fifo(const std::filesystem::path& p) { return ::mkfifo(p.c_str(), 0644) == 0; }

bool link_to_zero_device(const std::filesystem::path& p) {
  std::error_code ec;
  std::filesystem::create_symlink("/dev/zero", p, ec);
  return !ec;
}

std::optional<std::uint64_t> peak_memory_bytes(std::uint32_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (!line.starts_with("VmHWM:")) continue;
    try {
      // stoull skips the padding and stops at the unit, so 123456 kB gives 126418944 bytes.
      return std::stoull(line.substr(6)) * 1024;  // "VmHWM:   123456 kB"
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  // Reached when the process is gone, as the file then doesn't open, or when it has no such line.
  return std::nullopt;
}

}  // namespace tl::test
