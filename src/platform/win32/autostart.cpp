// Implemented: the per-user Run value, written and read through the
// registry layer (REG_SZ, UTF-16 with its terminating zero).
#include "platform/autostart.h"

#include <fmt/format.h>

#include "core/paths.h"
#include "platform/registry.h"

namespace tl {

namespace {
constexpr const char* kRunKey = R"(Software\Microsoft\Windows\CurrentVersion\Run)";
constexpr const char* kRunValue = "Tamberlune";

std::string run_command(const std::filesystem::path& exe) { return fmt::format("\"{}\"", path_text(exe)); }
}  // namespace

Status register_start_with_system(const std::filesystem::path& exe) {
  if (!write_registry_string(RegistryRoot::CurrentUser, kRunKey, kRunValue, run_command(exe)))
    return fail(fmt::format(fmt::runtime(kAutostartWriteFailed), "o registro do Windows recusou"));
  return {};
}

Status unregister_start_with_system() {
  if (delete_registry_value(RegistryRoot::CurrentUser, kRunKey, kRunValue)) return {};
  if (!read_registry_string(RegistryRoot::CurrentUser, kRunKey, kRunValue)) return {};  // it was not there
  return fail(fmt::format(fmt::runtime(kAutostartRemoveFailed), "o registro do Windows recusou"));
}

bool start_with_system_registered(const std::filesystem::path& exe) {
  return read_registry_string(RegistryRoot::CurrentUser, kRunKey, kRunValue) == run_command(exe);
}

}  // namespace tl
