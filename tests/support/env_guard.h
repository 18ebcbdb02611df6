#pragma once
// Sets or unsets environment variables for one scope and restores them after.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tl::test {

class EnvGuard {
public:
  EnvGuard() = default;
  ~EnvGuard();
  EnvGuard(const EnvGuard&) = delete;
  EnvGuard& operator=(const EnvGuard&) = delete;

  EnvGuard& set(std::string_view name, std::string_view value);
  EnvGuard& unset(std::string_view name);

private:
  void remember(std::string_view name);
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace tl::test
