/*
 * Wraps dlopen and dlsym, and looks for the OpenH264 library at fixed paths without loading it.
 */
#include "platform/dynlib.h"

#include <dlfcn.h>

#include <system_error>

namespace tl {

Result<LibraryHandle> load_library(const std::filesystem::path& path) {
  // RTLD_NOW resolves functions here, so a missing one fails the load and not a later call.
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* e = dlerror();
    return fail(e ? e : "dlopen falhou");
  }
  return h;
}

void* library_symbol(LibraryHandle library, const char* name) { return dlsym(library, name); }

std::optional<std::filesystem::path> system_openh264_library() {
  // Debian and Ubuntu (multiarch), then the usual other layouts.
  static const char* const kCandidates[] = {
      "/usr/lib/x86_64-linux-gnu/libopenh264.so.7",
      "/usr/lib64/libopenh264.so.7",
      "/usr/lib/libopenh264.so.7",
  };
  for (const char* c : kCandidates) {
    // The error_code overload turns an unreadable path into "not found" instead of an exception.
    std::error_code ec;
    if (std::filesystem::is_regular_file(c, ec)) return std::filesystem::path(c);
  }
  return std::nullopt;
}

}  // namespace tl
