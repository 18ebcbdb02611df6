#pragma once
// The file helpers of the problem reports: log tails held to a line count and
// a byte size, file ages, the engine-log filter and the recent crash files.
//
// Lines: a text is split at line feeds, a carriage return right before a line
// feed is dropped, and a final line feed does not start an empty last line.
// Joined lines are separated by one "\n", with none at the end.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tl {

using SystemTime = std::chrono::system_clock::time_point;

// Only the end of a log is read, and an excerpt stays below this size unless
// it is a single longer line.
inline constexpr std::uint64_t kLogTailReadBytes = 81920;
inline constexpr std::size_t kLogTailMaxBytes = 40960;

// The lines of a log for a report: core's text_lines, except that a last
// line ending in a CR (no LF after it) keeps that CR.
std::vector<std::string_view> split_lines(std::string_view text);
std::string join_lines(const std::vector<std::string_view>& lines);

// The last max_lines lines of the file's last 81,920 bytes (invalid UTF-8
// replaced by U+FFFD), then whole first lines dropped while the result is
// above 40,960 bytes. nullopt when the file can't be read or the result is
// empty or only white space. Any thread.
std::optional<std::string> read_log_tail(const std::filesystem::path& path, std::size_t max_lines);

// The last n lines of text, joined.
std::string keep_last_lines(std::string_view text, std::size_t n);

// The file's modification time, when its metadata can be read.
std::optional<SystemTime> modification_time(const std::filesystem::path& path);

// True when the file was modified at most `seconds` whole seconds before
// now; false when its metadata can't be read or it was modified after now.
bool modified_within(const std::filesystem::path& path, std::uint64_t seconds, SystemTime now);

// The lines of text in order, without those holding "boot-time:", and
// without those holding "gpu at frame" whose number (from 0) is not kept.
std::vector<std::string_view> filter_engine_log_lines(std::string_view text, const std::set<std::size_t>& kept_gpu_lines);

// Crash files are attached while they are at most three days old.
inline constexpr std::uint64_t kRecentCrashSeconds = 259200;

struct CrashFile {
  SystemTime modified;
  std::filesystem::path path;
};

// The next entry of the listing that can be read, is a regular file and was
// modified within three days of now; nullopt at the end. Unreadable entries
// are skipped.
std::optional<CrashFile> next_recent_crash_file(std::filesystem::directory_iterator& listing, SystemTime now);

}  // namespace tl
