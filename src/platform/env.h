#pragma once
// Environment variables as UTF-8 text. "Set but empty" and "unset" differ:
// env_get gives "" for the first and nullopt for the second.
#include <optional>
#include <string>
#include <string_view>

namespace tl {

std::optional<std::string> env_get(std::string_view name);  // any thread
bool env_is_set(std::string_view name);
void env_set(std::string_view name, std::string_view value);
void env_unset(std::string_view name);

}  // namespace tl
