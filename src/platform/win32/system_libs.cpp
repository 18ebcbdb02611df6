/*
 * Tells whether certain runtime libraries are present by looking for their files in the system
 * folder; nothing is loaded, and a lookup error counts as absent.
 */
#include "platform/system_libs.h"

#include <system_error>

#include "platform/env.h"

namespace tl {

namespace {
bool in_system_folder(const char* name) {
  std::error_code ec;
  return std::filesystem::is_regular_file(windows_system_folder(env_get("SystemRoot")) / name, ec);
}
}  // namespace

bool system_has_vc2013_runtime() { return in_system_folder("msvcr120.dll"); }
bool system_has_vulkan_driver() { return in_system_folder("vulkan-1.dll"); }

}  // namespace tl
