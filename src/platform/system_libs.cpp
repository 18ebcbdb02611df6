/*
 * Joins System32 onto the given root; text that text_path rejects yields C:\Windows\System32
 * instead.
 */
#include "platform/system_libs.h"

#include "core/paths.h"

namespace tl {

std::filesystem::path windows_system_folder(const std::optional<std::string>& system_root) {
  return text_path(system_root.value_or("C:\\Windows") + "\\System32").value_or(std::filesystem::path("C:\\Windows\\System32"));
}

}  // namespace tl
