/*
 * Walks the pack folders, reads the files with a .tlp extension, drops repeated contents by digest
 * and keeps what parses. Each load builds a fresh list; only the count of refusals outlives it,
 * stored once after the walk so that other threads do not see a half-made figure. The check for a
 * known original asks the built-in digests first, because its fallback is a full load with its
 * disk reads and log lines.
 */
#include "game/packs.h"

#include <fmt/format.h>
#include <patchlib/digest.h>
#include <patchlib/manifest.h>

#include <atomic>
#include <set>
#include <string>
#include <system_error>

#include "core/folders.h"
#include "core/paths.h"
#include "core/settings.h"
#include "platform/env.h"
#include "platform/file_io.h"
#include "platform/system.h"
#include "records/game_records.h"

namespace tl {
namespace fs = std::filesystem;
namespace {

constexpr std::uint64_t kPackFileMax = 128u * 1024u * 1024u;  // the largest download of a pack or engine package

std::atomic<std::uint64_t> g_refused{0};

bool is_pack_name(const fs::path& p) {
  std::string name = path_text(p.filename());
  // The last dot decides, so "a.tlp.tmp" is no pack while "A.TLP" and even ".tlp" are.
  size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  std::string_view ext = std::string_view(name).substr(dot + 1);
  if (ext.size() != 3) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  return lower(ext[0]) == 't' && lower(ext[1]) == 'l' && lower(ext[2]) == 'p';
}

std::string joined_dirs(const std::vector<fs::path>& dirs) {
  std::string out;
  for (const auto& d : dirs) {
    if (!out.empty()) out += ", ";
    out += path_text(d);
  }
  return out;
}

}  // namespace

std::vector<fs::path> pack_dirs() {
  std::vector<fs::path> dirs{data_dir() / "packs"};
  if (auto exe = current_exe_path()) dirs.push_back(exe->parent_path());
  if (auto appimage = env_path("APPIMAGE")) {
    // A bare file name has no parent and a root is its own parent; neither names a folder worth
    // searching.
    if (appimage->has_parent_path() && appimage->parent_path() != *appimage) dirs.push_back(appimage->parent_path());
  }
  return dirs;
}

std::vector<Pack> load_patch_packs() {
  std::vector<Pack> loaded;
  // Shared by all the folders, so a pack present in two of them is loaded once, from the earlier
  // folder in the search order.
  std::set<std::string> seen;
  std::uint64_t refused = 0;
  for (const auto& dir : pack_dirs()) {
    std::error_code ec;
    // A folder that is missing or cannot be opened sets ec, so the loop is skipped and the next
    // folder gets its turn.
    fs::directory_iterator it(dir, ec), end;
    // An entry that cannot be read is skipped; the listing goes on.
    for (; !ec && it != end; it.increment(ec)) {
      const fs::path& path = it->path();
      if (!is_pack_name(path)) continue;
      auto bytes = read_whole_file(path, kPackFileMax);
      // A file that cannot be read is passed over without a log line and stays out of the refused
      // count.
      if (!bytes) continue;
      // Digest before parsing: a copy costs a read and a hash, no signature check.
      if (!seen.insert(sha256_hex(*bytes)).second) continue;
      auto pack = parse_pack(*bytes);
      if (pack) {
        loaded.push_back(std::move(*pack));
      } else {
        // The digest of a refused file is already in seen, so its copies are neither parsed nor
        // counted again.
        ++refused;
        append_launcher_log(fmt::format("pack recusado {}: {}", path_text(path), pack.error()));
      }
    }
  }
  g_refused.store(refused);

  auto listed = read_manifest_stat();
  append_launcher_log(fmt::format("packs: {} carregado(s), {} recusado(s) de {} — manifesto {}, {} pacote(s) listado(s)",
                                  loaded.size(), refused, joined_dirs(pack_dirs()), manifest_url(load_settings()),
                                  listed ? fmt::format("{}", *listed) : std::string("não lido ainda")));
  return loaded;
}

std::uint64_t refused_pack_count() { return g_refused.load(); }

bool is_known_original(std::string_view sha) {
  if (sha.empty()) return false;
  if (is_known_original_digest(sha)) return true;
  for (const auto& pack : load_patch_packs())
    for (const auto& entry : pack.header.entries)
      if (entry.orig_sha256 == sha) return true;
  return false;
}

}  // namespace tl
