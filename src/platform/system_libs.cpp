#include "platform/system_libs.h"

#include "core/paths.h"

namespace tl {

std::filesystem::path windows_system_folder(const std::optional<std::string>& system_root) {
  return u8path(system_root.value_or("C:\\Windows") + "\\System32");
}

}  // namespace tl
