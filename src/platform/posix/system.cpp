#include "platform/system.h"

#include <execinfo.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <fmt/format.h>

#include "platform/env.h"

namespace tl {

std::vector<std::string> process_arguments(int argc, char** argv) { return {argv, argv + argc}; }

std::vector<std::string> current_process_arguments() {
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

std::string capture_backtrace() {
  void* frames[64];
  int n = ::backtrace(frames, 64);
  char** names = ::backtrace_symbols(frames, n);
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += fmt::format("{:4}: {}\n", i, names ? names[i] : fmt::format("{}", frames[i]));
  }
  std::free(names);
  return out;
}

void end_process(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(code);
}

}  // namespace tl
