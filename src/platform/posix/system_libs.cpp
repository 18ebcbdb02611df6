#include "platform/system_libs.h"

#include <dlfcn.h>

namespace tl {

bool system_has_vc2013_runtime() { return true; }

bool system_has_vulkan_driver() {
  // Only looked up, never used: RTLD_LAZY and closed again at once.
  void* h = dlopen("libvulkan.so.1", RTLD_LAZY | RTLD_LOCAL);
  if (!h) return false;
  dlclose(h);
  return true;
}

}  // namespace tl
