/*
 * Fetches the pinned Visual C++ 2013 installer, runs it silently and turns its exit code into a
 * status; the runtime and driver probes just ask the platform layer. Download and run are separate
 * steps joined by a Result: the path or error from the first goes into the second, which hands an
 * error on without starting anything. Both steps compare the file with a digest. The short-named
 * functions call the _with ones with the built-in pin, the default fetch and the signature check
 * filled in.
 */
#include "engine/prereqs.h"

#include <fmt/format.h>

#include <system_error>

#include "core/files.h"
#include "core/folders.h"
#include "core/paths.h"
#include "engine/builder_protocol.h"
#include "patchlib/digest.h"
#include "platform/env.h"
#include "platform/file_io.h"
#include "platform/held_file.h"
#include "platform/process.h"
#include "platform/system_libs.h"

namespace tl {

namespace fs = std::filesystem;

namespace {
constexpr std::size_t kInstallerLimit = 64u * 1024u * 1024u;
constexpr int kInstallerSeconds = 300;
}  // namespace

bool has_vc2013_runtime() { return system_has_vc2013_runtime(); }
bool has_vulkan_driver() { return system_has_vulkan_driver(); }

Result<fs::path> install_vcredist(const fs::path& folder) {
  return install_vcredist_with(folder, kVcredistSha256, default_fetch_body());
}

Result<fs::path> install_vcredist_with(const fs::path& folder, const char* pin, const FetchBody& fetch) {
  fs::path installer = folder / "vcredist_x64.exe";
  std::error_code ec;
  if (fs::is_regular_file(installer, ec)) {
    // A digest that cannot be read counts as a mismatch here, so the file is fetched again instead
    // of ending in an error.
    if (auto digest = sha256_file(installer); digest && *digest == pin) return installer;
  }
  auto body = fetch(kVcredistUrl, kInstallerSeconds, kInstallerLimit);
  if (!body) return fail(body.error());
  // Compared in memory before the folder is made or a byte is written, so a wrong download leaves
  // the disk as it was.
  if (sha256_hex(*body) != pin) return fail(kVcredistMismatch);
  // This call sets ec afresh, so an error left by the lookup of a missing file does not count; a
  // folder that already exists is no error.
  fs::create_directories(folder, ec);
  if (ec) return fail(error_code_text(ec));
  if (auto st = write_file_atomic(installer, *body); !st) return fail(st.error());
  return installer;
}

Status run_vcredist_installer(const Result<fs::path>& installer) {
  return run_vcredist_installer_with(installer, {kVcredistSha256, true});
}

Status run_vcredist_installer_with(const Result<fs::path>& installer, const InstallerChecks& checks) {
  if (!installer) return fail(installer.error());
  // Checked again through the handle that stays open until the installer
  // ends: a file swapped in since the download (it asks for elevation) is refused.
  auto held = HeldFile::open(*installer);
  if (!held) return fail(held.error());
  auto digest = held->sha256_hex();
  if (!digest) return fail(digest.error());
  if (*digest != checks.sha256) return fail(kVcredistMismatch);
  // The digest is judged first, so wrong bytes get the mismatch text and the signature is read
  // only for bytes that match.
  if (checks.signature) {
    if (auto st = check_program_signature(*held); !st)
      return fail(fmt::format(fmt::runtime(kVcredistUnsigned), st.error()));
  }
  ProcessSpec req;
  req.program = *installer;
  req.args = {"/install", "/quiet", "/norestart"};
  req.console = ConsoleMode::NoWindow;
  req.in = StreamTarget::null();
  req.out = StreamTarget::null();
  req.err = StreamTarget::null();
  auto proc = start_process(req);
  if (!proc) return fail(proc.error());
  auto code = proc->wait();
  if (!code) return fail(code.error());
  return vcredist_exit_verdict(*code);
}

Status vcredist_exit_verdict(std::uint32_t code) {
  if (code == 0 || code == 3010) return {};  // 3010: done, a restart is wanted
  return fail(fmt::format("o instalador do Visual C++ saiu com {}", exit_status_text(code)));
}

Status log_dxvk_installed(const Result<fs::path>& dxvk) {
  if (!dxvk) return fail(dxvk.error());
  append_launcher_log(fmt::format("engine: DXVK {} baixado em {}", kDxvkVersion, path_text(*dxvk)));
  return {};
}

}  // namespace tl
