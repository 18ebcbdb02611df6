/*
 * Resolves the launcher's folders, with environment overrides winning over the system's own, and
 * appends to its log. Paths are worked out again on every call and the log is reopened for each
 * message, so calls share no state in memory.
 */
#include "core/folders.h"

#include <fmt/format.h>

#include <chrono>
#include <fstream>
#include <system_error>

#include "platform/env.h"
#include "platform/system.h"

namespace tl {

namespace fs = std::filesystem;

fs::path data_dir() {
  if (auto v = env_path("TAMBERLUNE_DATA")) return *v;
  if (auto local = local_app_data()) return *local / "tamberlune-launcher";
  std::error_code ec;
  fs::path tmp = fs::temp_directory_path(ec);
  // If the temp lookup fails, tmp is empty and the result is a relative folder name.
  return tmp / "tamberlune-launcher";
}

std::optional<fs::path> settings_file_path() {
  if (auto v = env_path("TAMBERLUNE_CONF")) return *v;
  if (auto roaming = roaming_app_data()) return *roaming / "tamberlune" / "launcher.conf";
  return std::nullopt;
}

fs::path launcher_crash_path() { return data_dir() / "launcher-crash.txt"; }

unsigned long long unix_seconds_now() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  // A clock before 1970 would become a huge number in the cast.
  return secs < 0 ? 0 : static_cast<unsigned long long>(secs);
}

void append_launcher_log(std::string_view message) {
  fs::path dir = data_dir();
  std::error_code ec;
  if (!dir.empty()) fs::create_directories(dir, ec);
  std::ofstream f(dir / "launcher.log", std::ios::binary | std::ios::app);
  if (!f) return;
  std::string line = fmt::format("{} {}\n", unix_seconds_now(), message);
  f.write(line.data(), std::streamsize(line.size()));
}

}  // namespace tl
