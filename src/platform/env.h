#pragma once
// Environment variables as UTF-8 text. "Set but empty" and "unset" differ:
// env_get gives "" for the first and nullopt for the second.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tl {

std::optional<std::string> env_get(std::string_view name);  // any thread
bool env_is_set(std::string_view name);
// The value as a path, taken in the system's own units (bytes on Linux, UTF-16
// on Windows) with no text in between, so every folder name survives.
std::optional<std::filesystem::path> env_path(std::string_view name);
void env_set(std::string_view name, std::string_view value);
void env_unset(std::string_view name);

}  // namespace tl
