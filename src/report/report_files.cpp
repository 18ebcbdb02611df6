/*
 * Cuts log files down to excerpts and picks files by age. read_log_tail reads the end of a file
 * and applies the line limit, then the byte limit; the line helpers under it pass views into the
 * caller's text, which must outlive them. The age checks all go through modification_time, and a
 * file whose date can't be read never counts as recent.
 */
#include "report/report_files.h"

#include <system_error>

#include "core/files.h"
#include "core/text.h"
#include "core/unicode.h"

namespace tl {

namespace fs = std::filesystem;

std::vector<std::string_view> split_lines(std::string_view text) {
  // A text ending in a CR is not empty, so back() exists, and the CR lies right behind that last
  // view: "a\r\nb\r" gives "a" and "b\r".
  std::vector<std::string_view> lines = text_lines(text);
  // A report shows a log as it is: a last line cut after its CR keeps it.
  if (text.ends_with('\r')) lines.back() = std::string_view(lines.back().data(), lines.back().size() + 1);
  return lines;
}

std::string join_lines(const std::vector<std::string_view>& lines) {
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += '\n';
    out += lines[i];
  }
  return out;
}

std::string keep_last_lines(std::string_view text, std::size_t n) {
  auto lines = split_lines(text);
  // The size check keeps the subtraction from reaching before begin().
  if (lines.size() > n) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(n));
  return join_lines(lines);
}

std::optional<std::string> read_log_tail(const fs::path& path, std::size_t max_lines) {
  auto bytes = read_file_tail(path, kLogTailReadBytes);
  if (!bytes) return std::nullopt;
  std::string text = keep_last_lines(text_from_bytes(*bytes), max_lines);
  std::size_t cut = 0;
  // Moves an offset and erases once at the end. 500 lines of 99 characters join to 49,999 bytes;
  // 91 lines go and 40,899 bytes stay.
  while (text.size() - cut > kLogTailMaxBytes) {
    std::size_t nl = text.find('\n', cut);
    if (nl == std::string::npos) break;  // one long line stays whole
    cut = nl + 1;
  }
  text.erase(0, cut);
  if (unicode_trim(text).empty()) return std::nullopt;
  return text;
}

std::optional<SystemTime> modification_time(const fs::path& path) {
  std::error_code ec;
  auto t = fs::last_write_time(path, ec);
  if (ec) return std::nullopt;
  return std::chrono::time_point_cast<SystemTime::duration>(std::chrono::file_clock::to_sys(t));
}

bool modified_within(const fs::path& path, std::uint64_t seconds, SystemTime now) {
  auto t = modification_time(path);
  // Future times are refused first: half a second ahead would otherwise truncate to 0 and pass as
  // recent.
  if (!t || *t > now) return false;
  auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - *t).count();
  return static_cast<std::uint64_t>(elapsed) <= seconds;
}

std::vector<std::string_view> filter_engine_log_lines(std::string_view text, const std::set<std::size_t>& kept_gpu_lines) {
  std::vector<std::string_view> out;
  auto lines = split_lines(text);
  // Dropped lines still use up a number, so kept_gpu_lines must be counted over this same text.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (line.find("boot-time:") != std::string_view::npos) continue;
    if (line.find("gpu at frame") != std::string_view::npos && !kept_gpu_lines.contains(i)) continue;
    out.push_back(line);
  }
  return out;
}

std::optional<CrashFile> next_recent_crash_file(fs::directory_iterator& listing, SystemTime now) {
  std::error_code ec;
  while (listing != fs::directory_iterator()) {
    // Copied before the increment, which moves the iterator off the entry. A failed increment ends
    // the listing, but this entry is still examined.
    fs::directory_entry entry = *listing;
    listing.increment(ec);
    if (ec) listing = fs::directory_iterator();
    std::error_code kind;
    if (!entry.is_regular_file(kind) || kind) continue;
    if (!modified_within(entry.path(), kRecentCrashSeconds, now)) continue;
    auto t = modification_time(entry.path());
    if (!t) continue;
    return CrashFile{*t, entry.path()};
  }
  return std::nullopt;
}

}  // namespace tl
