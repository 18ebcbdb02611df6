/*
 * Reads a game SWF, hashes it and classifies it by looking that digest up in the backup state, the
 * given packs and the built-in table. The refresh takes its inputs from the shared work state
 * under the lock, inspects with the lock released, then locks again to store the result or the
 * error. A separate directory walk picks out files whose name, type and size fit the game file,
 * one per call.
 */
#include "game/inspection.h"

#include <patchlib/digest.h>
#include <patchlib/swf.h>

#include <string>
#include <system_error>

#include "core/paths.h"
#include "game/detection.h"
#include "patcher/backup.h"
#include "patcher/game_io.h"

namespace tl {
namespace fs = std::filesystem;
namespace {

constexpr std::uintmax_t kMaxGameFileBytes = 64ull * 1024 * 1024;

// The names compared with are ASCII and no non-ASCII character lower-cases to
// an ASCII letter of theirs, so ASCII lower-casing decides as full Unicode
// lower-casing would.
std::string ascii_lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

bool can_be_game_file_name(const std::string& lower) {
  return lower == "brawlhallaair.swf" ||
         (lower.starts_with("brawlhallaair") && lower.ends_with(".tamberlune-tmp"));
}

}  // namespace

Result<SwfInspection> inspect_game_swf(const GameInstall& install, const std::vector<Pack>& packs) {
  auto bytes = game_read(install.folder / kGameSwfName);
  if (!bytes) return fail(io_error_message(bytes.error()));

  SwfInspection out;
  out.sha256 = sha256_hex(*bytes);
  // A file that does not decompress or shows no build is still classified; its build stays empty,
  // which keeps other_mod false below.
  if (auto fws = swf_decompress(*bytes))
    if (auto build = detect_build(*fws)) out.build = *build;

  // The recorded variant counts only while the file still has the digest recorded with it; once
  // the file has been replaced, the record is ignored.
  if (auto state = read_backup_state(install.folder); state && state->patched_sha256 == out.sha256)
    out.patched_variant = state->variant;

  for (const auto& pack : packs) {
    for (const auto& entry : pack.header.entries) {
      if (entry.orig_sha256 == out.sha256) {
        out.original_from_pack = out.known_original = true;
        break;
      }
    }
    if (out.original_from_pack) break;
  }
  if (!out.known_original) out.known_original = is_known_original_digest(out.sha256);

  const std::string_view store = store_word(install);
  // The build must be known for this store: the same build listed under the other flavor does not
  // count.
  bool build_known = false;
  for (const auto& pack : packs)
    for (const auto& entry : pack.header.entries)
      if (entry.flavor == store && entry.build == out.build) build_known = true;
  if (!build_known) build_known = build_known_in_table(store, out.build);

  // For an unlisted build an unknown digest proves nothing, so another tool is named only when the
  // build is known and the digest is not.
  out.other_mod = build_known && !out.patched_variant && !out.known_original && !out.build.empty();
  return out;
}

void refresh_game_inspection(const WorkStateRef& work, bool want_steam) {
  std::optional<GameInstall> install;
  PackList packs;
  {
    auto locked = lock_work_state(work);
    install = selected_game_install(*locked, want_steam);
    packs = locked->loaded_packs;
  }
  GameFileState result = GameFileNotInspected{};
  if (install) {
    // Used while no pack list is loaded, so the backup state and the built-in table can still
    // decide.
    static const std::vector<Pack> kNoPacks;
    auto inspected = inspect_game_swf(*install, packs ? *packs : kNoPacks);
    if (inspected)
      result = std::move(*inspected);
    else
      result = std::move(inspected.error());
  }
  // Stored whatever the outcome: with no install selected, an earlier result is replaced by the
  // not-inspected state.
  auto locked = lock_work_state(work);
  locked->game_file = std::move(result);
}

// The caller's iterator is advanced, so calling again with it resumes after the file last
// returned.
std::optional<fs::path> find_game_swf_file(fs::directory_iterator& listing) {
  // Each entry is taken and the listing moved on before the entry is judged,
  // so an entry whose name or metadata cannot be had only skips itself.
  std::error_code ec;
  while (listing != fs::directory_iterator()) {
    fs::path p = listing->path();
    listing.increment(ec);
    // A failed step ends the listing for later calls too, but the entry already copied to p is
    // still judged.
    if (ec) listing = fs::directory_iterator();
    if (!can_be_game_file_name(ascii_lower(path_text(p.filename())))) continue;
    std::error_code sec;
    auto st = fs::status(p, sec);
    if (sec || !fs::is_regular_file(st)) continue;
    auto size = fs::file_size(p, sec);
    if (sec || size >= kMaxGameFileBytes) continue;
    return p;
  }
  return std::nullopt;
}

}  // namespace tl
