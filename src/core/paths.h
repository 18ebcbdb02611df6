#pragma once
// UTF-8 text <-> std::filesystem::path, in one place (Windows paths are UTF-16).
#include <filesystem>
#include <string>
#include <string_view>

namespace tl {

std::filesystem::path u8path(std::string_view utf8);
std::string path_text(const std::filesystem::path& p);

}  // namespace tl
