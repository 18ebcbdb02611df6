/*
 * Reads, sets and removes variables of this process's environment, keeping an unset variable apart
 * from an empty one. env_path takes the UTF-16 units as they are, while env_get narrows them.
 */
#include "platform/env.h"

#include <windows.h>

#include <vector>

#include "platform/win32/wide.h"

namespace tl {

namespace {

std::optional<std::wstring> env_units(std::string_view name) {
  std::wstring wname = widen(name);
  // Without a buffer the call gives the size needed, terminator included: 4 for "abc", 1 for an
  // empty value.
  DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (n == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::wstring();
  }
  std::vector<wchar_t> buf(n);
  DWORD got = GetEnvironmentVariableW(wname.c_str(), buf.data(), n);
  // On success got leaves the terminator out and is below n; a value that grew between the two
  // calls gives a larger size and reads as empty.
  return std::wstring(buf.data(), got < n ? got : 0);
}

}  // namespace

std::optional<std::string> env_get(std::string_view name) {
  if (auto units = env_units(name)) return narrow(*units);
  return std::nullopt;
}

bool env_is_set(std::string_view name) { return env_get(name).has_value(); }

std::optional<std::filesystem::path> env_path(std::string_view name) {
  if (auto units = env_units(name)) return std::filesystem::path(std::move(*units));
  return std::nullopt;
}

void env_set(std::string_view name, std::string_view value) {
  SetEnvironmentVariableW(widen(name).c_str(), widen(value).c_str());
}

void env_unset(std::string_view name) { SetEnvironmentVariableW(widen(name).c_str(), nullptr); }

}  // namespace tl
