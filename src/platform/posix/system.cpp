/*
 * Describes the running process and its host from /proc, the environment, uname and os-release,
 * and ends the process on request. The two data folder lookups try a Windows-style variable first,
 * then share one XDG fallback that ends at HOME.
 */
#include "platform/system.h"

#include <execinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <fmt/format.h>

#include "platform/env.h"

namespace tl {

void restrict_library_search() {}

std::vector<std::string> process_arguments(int argc, char** argv) { return {argv, argv + argc}; }

std::vector<std::string> current_process_arguments() {
  // Each argument there ends in a zero byte, so splitting on it keeps spaces and empty arguments
  // intact. An unreadable file gives an empty list.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> out;
  std::string arg;
  while (std::getline(in, arg, '\0')) out.push_back(arg);
  return out;
}

bool self_update_replaces_executable() { return false; }

std::optional<std::filesystem::path> current_exe_path() {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return p;
}

namespace {
std::optional<std::filesystem::path> xdg(const char* var, const char* home_rel) {
  // An empty variable counts as unset and falls through to HOME.
  if (auto v = env_get(var); v && !v->empty()) return std::filesystem::path(*v);
  if (auto home = env_get("HOME"); home && !home->empty()) return std::filesystem::path(*home) / home_rel;
  return std::nullopt;
}
}  // namespace

std::optional<std::filesystem::path> local_app_data() {
  if (auto v = env_get("LOCALAPPDATA")) return std::filesystem::path(*v);
  return xdg("XDG_DATA_HOME", ".local/share");
}

std::optional<std::filesystem::path> roaming_app_data() {
  if (auto v = env_get("APPDATA")) return std::filesystem::path(*v);
  return xdg("XDG_CONFIG_HOME", ".config");
}

std::optional<std::string> non_windows_system_line() {
  utsname u{};
  if (uname(&u) != 0) return "Linux";
  // PRETTY_NAME="Debian GNU/Linux 12 (bookworm)", in /etc or, by the same
  // rules, /usr/lib.
  std::string pretty;
  for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
    std::ifstream in(file);
    // Testing pretty first stops at the first non-empty name; an empty one lets the search
    // continue, into the second file if need be.
    for (std::string line; pretty.empty() && std::getline(in, line);) {
      if (!line.starts_with("PRETTY_NAME=")) continue;
      std::string v = line.substr(12);
      // The size test keeps a lone quote from matching itself as both ends.
      if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
      pretty = v;
    }
    if (!pretty.empty()) break;
  }
  // Release 6.1.0 on x86_64 gives "Linux 6.1.0 (Debian GNU/Linux 12 (bookworm), x86_64)", or
  // "Linux 6.1.0 (x86_64)" without a pretty name.
  std::string line = fmt::format("{} {} (", u.sysname, u.release);
  if (!pretty.empty()) line += pretty + ", ";
  return line + u.machine + ")";
}

std::string capture_backtrace() {
  void* frames[64];
  int n = ::backtrace(frames, 64);
  char** names = ::backtrace_symbols(frames, n);
  std::string out;
  for (int i = 0; i < n; ++i) {
    // backtrace_symbols returns null when it cannot allocate; raw addresses are printed then.
    out += fmt::format("{:4}: {}\n", i, names ? names[i] : fmt::format("{}", frames[i]));
  }
  // The array and its strings are one allocation, so the entries must not be freed singly.
  std::free(names);
  return out;
}

void end_process(int code) {
  // _exit skips stdio flushing, atexit handlers and static destructors, so buffered output would
  // be lost without these calls.
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(code);
}

std::uint32_t current_process_id() { return std::uint32_t(::getpid()); }

}  // namespace tl
