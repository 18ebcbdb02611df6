/*
 * Locates a folder with both DXVK libraries, or downloads and installs them. The find functions
 * only look at the disk. ensure_dxvk_with returns early when the install folder is complete;
 * otherwise it checks the archive and each library in memory before writing anything, then fills a
 * staging folder and renames it into place. The pins and the fetch function are parameters, and
 * ensure_dxvk supplies the usual ones.
 */
#include "dxvk/dxvk.h"

#include <fmt/format.h>

#include <system_error>

#include "core/files.h"
#include "core/folders.h"
#include "core/paths.h"
#include "dxvk/archive.h"
#include "dxvk/license.h"
#include "net/http.h"
#include "net/transport.h"
#include "patchlib/digest.h"
#include "platform/env.h"
#include "platform/file_io.h"
#include "platform/fs.h"
#include "records/engine_records.h"

namespace tl {

namespace fs = std::filesystem;

namespace {
constexpr std::size_t kDownloadLimit = 64u * 1024u * 1024u;
constexpr int kDownloadSeconds = 300;

bool is_file(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

bool has_both(const fs::path& dir) { return is_file(dir / "d3d11.dll") && is_file(dir / "dxgi.dll"); }
}  // namespace

fs::path dxvk_dir() { return data_dir() / "dxvk" / kDxvkVersion; }

std::optional<fs::path> find_dxvk_dlls_in(const fs::path& bin, const fs::path& root) {
  // The order is the priority: the data folder, then the folders beside bin, then the one inside
  // it.
  std::vector<fs::path> candidates{dxvk_dir()};
  // A file system root is its own parent and has no siblings to search.
  if (bin.has_parent_path() && bin.parent_path() != bin) {
    candidates.push_back(bin.parent_path() / "bin-vulkan");
    candidates.push_back(bin.parent_path() / "dxvk");
  }
  candidates.push_back(bin / "dxvk");
  const fs::path run_folder = root / "bin-vulkan";
  for (const auto& c : candidates) {
    // The Vulkan run folder is filled from these libraries, never a source.
    if (c.compare(run_folder) == 0) continue;
    if (has_both(c)) return c;
  }
  return std::nullopt;
}

std::optional<fs::path> find_dxvk_dlls(const EngineInstall& engine) { return find_dxvk_dlls_in(engine.bin, engine.root); }

Result<fs::path> ensure_dxvk() { return ensure_dxvk_with(kDxvkPins, default_fetch_body()); }

Result<fs::path> ensure_dxvk_with(const DxvkPins& pins, const FetchBody& fetch) {
  const fs::path dir = dxvk_dir();
  if (has_both(dir)) return dir;

  std::string url = kDxvkArchiveUrl;
  // The variable changes only where the archive comes from; the pinned hashes still apply.
  if (auto v = env_get("TAMBERLUNE_DXVK_URL")) url = *v;
  auto body = fetch(url, kDownloadSeconds, kDownloadLimit);
  if (!body) return fail(fmt::format("não deu pra baixar o DXVK ({})", body.error()));
  // Comparing before unpacking means only the pinned bytes reach the gzip and tar readers.
  if (sha256_hex(*body) != pins.archive) return fail("o DXVK baixado não confere (arquivo diferente do oficial)");

  auto tar = gunzip_member(*body);
  if (!tar) return fail("o DXVK baixado está corrompido");

  struct Wanted {
    const char* name;
    const char* pin;
    std::string data;
  };
  Wanted wanted[] = {{"d3d11.dll", pins.d3d11, {}}, {"dxgi.dll", pins.dxgi, {}}};
  for (auto& w : wanted) {
    auto found = tar_find(*tar, fmt::format("dxvk-{}/x64/{}", kDxvkVersion, w.name));
    if (!found) return fail(fmt::format("{} não está no DXVK baixado", w.name));
    if (sha256_hex(*found) != w.pin) return fail(fmt::format("{} do DXVK não confere", w.name));
    w.data = std::string(*found);
  }

  // Staging folder: the DXVK folder's name with its last extension replaced.
  fs::path staging = dir;
  // For a folder "2.7.1" this gives "2.7.part" beside it, so the final rename stays within one
  // parent folder.
  staging.replace_extension("part");
  std::error_code ec;
  (void)remove_tree(staging);
  // create_directories also returns false when the folder exists, so only false with an error set
  // counts as failure.
  if (!fs::create_directories(staging, ec) && ec) return fail(error_code_text(ec));
  for (const auto& w : wanted) {
    if (auto st = write_file_atomic(staging / w.name, w.data); !st) return fail(st.error());
  }
  if (auto st = write_file_atomic(staging / "LICENSE-dxvk.txt", kDxvkLicense); !st) return fail(st.error());
  (void)remove_tree(dir);
  // The old folder goes first because renaming onto a non-empty one fails. The new one appears
  // with its files already written, so has_both can serve as the test for a finished install.
  fs::rename(staging, dir, ec);
  if (ec) return fail(error_code_text(ec));
  return dir;
}

}  // namespace tl

namespace tl {

// The reader is created per call, so the returned function keeps no state between downloads. The
// timeout is cast to unsigned and must not be negative.
FetchBody default_fetch_body() {
  return [](const std::string& url, int timeout_s, std::size_t limit) -> Result<std::string> {
    BodyReader reader;
    reader.limit = limit;
    HttpResult got = get_with_http_fallback(url, unsigned(timeout_s), reader);
    if (!got) return fail(got.error().description);
    return std::move(got->body);
  };
}

}  // namespace tl
