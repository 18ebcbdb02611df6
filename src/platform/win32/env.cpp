#include "platform/env.h"

#include <windows.h>

#include <vector>

#include "platform/win32/wide.h"

namespace tl {

std::optional<std::string> env_get(std::string_view name) {
  std::wstring wname = widen(name);
  DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (n == 0) {
    if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::vector<wchar_t> buf(n);
  DWORD got = GetEnvironmentVariableW(wname.c_str(), buf.data(), n);
  return narrow(std::wstring_view(buf.data(), got));
}

bool env_is_set(std::string_view name) { return env_get(name).has_value(); }

void env_set(std::string_view name, std::string_view value) {
  SetEnvironmentVariableW(widen(name).c_str(), widen(value).c_str());
}

void env_unset(std::string_view name) { SetEnvironmentVariableW(widen(name).c_str(), nullptr); }

}  // namespace tl
