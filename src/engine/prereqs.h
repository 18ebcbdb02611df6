#pragma once
// The engine's prerequisites on the system: the Visual C++ 2013 x64 run time
// (installed silently when missing) and a Vulkan driver.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"
#include "dxvk/dxvk.h"
#include "dxvk/pins.h"

namespace tl {

bool has_vc2013_runtime();
bool has_vulkan_driver();

// <folder>/vcredist_x64.exe, downloaded when missing or not the pinned file.
Result<std::filesystem::path> install_vcredist(const std::filesystem::path& folder);
Result<std::filesystem::path> install_vcredist_with(const std::filesystem::path& folder, const char* pin,
                                                    const FetchBody& fetch);
// Runs the installer silently and waits; an error handed in is handed on.
// The file is held against writers from its check to its end: its digest
// must be the pinned one and (Windows) its signature valid, read through
// that handle.
Status run_vcredist_installer(const Result<std::filesystem::path>& installer);
struct InstallerChecks {
  std::string sha256;      // 64 lower-case hex digits
  bool signature = true;   // tests run an unsigned stand-in
};
Status run_vcredist_installer_with(const Result<std::filesystem::path>& installer, const InstallerChecks& checks);

inline constexpr const char* kVcredistMismatch = "o instalador do Visual C++ 2013 baixado não confere";
inline constexpr const char* kVcredistUnsigned = "o instalador do Visual C++ não tem assinatura válida ({})";

// 0 and 3010 are success; any other code is the user's text.
Status vcredist_exit_verdict(std::uint32_t code);

// Logs "engine: DXVK 2.7.1 baixado em {}" on success; errors come back unchanged.
Status log_dxvk_installed(const Result<std::filesystem::path>& dxvk);

}  // namespace tl
