/*
 * Records a variable's value the first time it is touched, so repeated changes in one scope still
 * restore what was there before the guard.
 */
#include "support/env_guard.h"

#include <algorithm>

#include "platform/env.h"

namespace tl::test {

void EnvGuard::remember(std::string_view name) {
  bool known = std::any_of(saved_.begin(), saved_.end(), [&](const auto& s) { return s.first == name; });
  if (!known) saved_.emplace_back(std::string(name), env_get(name));
}

EnvGuard& EnvGuard::set(std::string_view name, std::string_view value) {
  remember(name);
  env_set(name, value);
  return *this;
}

EnvGuard& EnvGuard::unset(std::string_view name) {
  remember(name);
  env_unset(name);
  return *this;
}

EnvGuard::~EnvGuard() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    // An empty optional is restored by unsetting the variable, not by setting it to an empty
    // string.
    if (it->second) env_set(it->first, *it->second);
    else env_unset(it->first);
  }
}

}  // namespace tl::test
