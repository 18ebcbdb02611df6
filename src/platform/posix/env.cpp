/*
 * Reads and changes the process environment; env_is_set and env_path go through env_get, so a
 * variable set to nothing counts as present.
 */
#include "platform/env.h"

#include <cstdlib>

namespace tl {

std::optional<std::string> env_get(std::string_view name) {
  const char* v = std::getenv(std::string(name).c_str());
  if (!v) return std::nullopt;
  // Copied because a later env_set or env_unset may invalidate getenv's pointer.
  return std::string(v);
}

bool env_is_set(std::string_view name) { return env_get(name).has_value(); }

std::optional<std::filesystem::path> env_path(std::string_view name) {
  if (auto v = env_get(name)) return std::filesystem::path(*v);
  return std::nullopt;
}

void env_set(std::string_view name, std::string_view value) {
  ::setenv(std::string(name).c_str(), std::string(value).c_str(), 1);
}

void env_unset(std::string_view name) { ::unsetenv(std::string(name).c_str()); }

}  // namespace tl
