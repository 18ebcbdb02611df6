#include "updates/update_downloads.h"

#include <fmt/format.h>
#include <patchlib/digest.h>
#include <patchlib/pack.h>

#include <filesystem>
#include <memory>
#include <set>
#include <system_error>
#include <vector>

#include "core/folders.h"
#include "core/paths.h"
#include "engine/builder.h"
#include "game/inspection.h"
#include "game/packs.h"
#include "net/download.h"
#include "platform/file_io.h"
#include "winreg/text.h"

namespace tl {

namespace fs = std::filesystem;

DownloadProgress::DownloadProgress(WorkStateRef work, Repaint repaint, Clock& clock, std::string what,
                                   std::chrono::milliseconds interval)
    : work_(std::move(work)),
      repaint_(std::move(repaint)),
      clock_(clock),
      what_(std::move(what)),
      interval_(interval),
      last_(clock.now()) {}

bool DownloadProgress::report(std::uint64_t done, std::uint64_t total) {
  const auto now = clock_.now();
  if (now - last_ <= interval_) return true;
  last_ = now;
  {
    auto w = lock_work_state(work_);
    w->update_status = UpdateStatus{UpdateStatus::Downloading{what_, done, total}};
  }
  repaint_.request();
  return true;
}

DownloadRequest reported_download(std::string url, fs::path target, std::string sha256, std::uint64_t max_bytes,
                                  unsigned timeout_seconds, DownloadProgress& progress) {
  DownloadRequest req;
  req.url = std::move(url);
  req.target = std::move(target);
  req.sha256 = std::move(sha256);
  req.max_bytes = max_bytes;
  req.timeout_seconds = timeout_seconds;
  req.progress = [&progress](std::uint64_t done, std::uint64_t total) { return progress.report(done, total); };
  return req;
}

namespace {

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool starts_with_16_hex(std::string_view s) {
  if (s.size() < 16) return false;
  for (size_t i = 0; i < 16; ++i) {
    if (!is_hex_digit(s[i])) return false;
  }
  return true;
}

// "0123456789abcdef.tlp": the name every pack the launcher stores has.
bool is_stored_pack_name(std::string_view name) {
  return name.size() == 20 && name.ends_with(".tlp") && starts_with_16_hex(name);
}

bool file_has_digest(const fs::path& p, std::string_view sha256) {
  auto digest = sha256_file(p);
  return digest && *digest == sha256;
}

void set_checking_after_download(const WorkStateRef& work) {
  auto w = lock_work_state(work);
  if (w->update_status && std::holds_alternative<UpdateStatus::Downloading>(w->update_status->state)) {
    w->update_status = UpdateStatus{UpdateStatus::Checking{}};
  }
}

void clear_packs_updating(const WorkStateRef& work) {
  auto w = lock_work_state(work);
  w->packs_updating = false;
}

enum class PackTurn { Current, Skipped, Stop };

// One pack reference: already current, fetched now, skipped (logged), or a
// file error that stops the phase (logged).
PackTurn fetch_pack(const PackRef& ref, const fs::path& target, const std::string& manifest_address,
                    DownloadProgress& progress, bool& changed) {
  if (file_has_digest(target, ref.sha256)) return PackTurn::Current;
  auto lock = lock_download(part_path_for(target));
  if (!lock && lock.error() == DownloadLockFailure::Held) {
    append_launcher_log(fmt::format(fmt::runtime(kLogPackHeld), ref.url));
    return PackTurn::Skipped;
  }
  DownloadRequest req = reported_download(resolve_url(manifest_address, ref.url), target, ref.sha256, kPackMaxBytes,
                                          kPackDownloadSeconds, progress);
  req.verify = [](const fs::path& part) -> Status {
    auto bytes = read_whole_file(part, kPackMaxBytes);
    if (!bytes) return fail(error_code_text(bytes.error()));
    if (auto pack = parse_pack(*bytes); !pack) return fail(pack.error());
    return {};
  };
  auto got = download_file(req);
  if (got) {
    if (lock) lock->release();
    changed = true;
    return PackTurn::Current;
  }
  switch (got.error().kind) {
    case DownloadFailure::NoDigest:
    case DownloadFailure::Digest:
      append_launcher_log(fmt::format(fmt::runtime(kLogPackWrongHash), ref.url));
      return PackTurn::Skipped;
    case DownloadFailure::Verify:
      append_launcher_log(fmt::format(fmt::runtime(kLogPackRefused), ref.url, got.error().description));
      return PackTurn::Skipped;
    case DownloadFailure::File:
      append_launcher_log(fmt::format(fmt::runtime(kLogPacksStopped), got.error().description));
      return PackTurn::Stop;
    case DownloadFailure::Http:
    case DownloadFailure::Cancelled:
    case DownloadFailure::Decode:
      break;
  }
  append_launcher_log(fmt::format(fmt::runtime(kLogPackFailed), ref.url, got.error().description));
  return PackTurn::Skipped;
}

// Deletes stored packs the manifest no longer lists; the count of deletions,
// or none when the folder cannot be listed (logged).
std::optional<std::uint64_t> delete_stale_packs(const fs::path& dir, const std::set<std::string>& listed,
                                                const std::vector<fs::path>& targets) {
  std::uint64_t deleted = 0;
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  if (ec) {
    append_launcher_log(fmt::format(fmt::runtime(kLogPacksStopped), ec.message()));
    return std::nullopt;
  }
  std::vector<fs::path> stale;
  for (; !ec && it != end; it.increment(ec)) {
    const std::string name = path_text(it->path().filename());
    if (!is_stored_pack_name(name) || listed.contains(name)) continue;
    // A name that differs only in letter case is the listed file itself where
    // the file system ignores case.
    bool is_listed_file = false;
    for (const auto& t : targets) {
      std::error_code eq;
      if (fs::equivalent(it->path(), t, eq)) is_listed_file = true;
    }
    if (!is_listed_file) stale.push_back(it->path());
  }
  if (ec) {
    append_launcher_log(fmt::format(fmt::runtime(kLogPacksStopped), ec.message()));
    return std::nullopt;
  }
  for (const auto& p : stale) {
    std::error_code rm;
    if (fs::remove(p, rm)) ++deleted;
  }
  return deleted;
}

}  // namespace

std::string bundle_file_name(std::string_view address) {
  size_t slash = address.rfind('/');
  std::string_view last = slash == std::string_view::npos ? address : address.substr(slash + 1);
  // Only a plain file name: a segment that could climb out of the pack
  // folder on Windows (a backslash or a drive colon) takes the default name.
  const bool plain = last.find_first_of("\\:") == std::string_view::npos && last.find('\0') == std::string_view::npos &&
                     !is_windows_device_name(last);  // "NUL.tle" would open the device
  if (last.size() >= 4 && last.ends_with(".tle") && plain) return std::string(last);
  return kDefaultBundleName;
}

void update_packs_phase(const WorkStateRef& work, const Manifest& manifest, const std::string& manifest_address,
                        bool want_steam, Clock& clock, const Repaint& repaint) {
  std::size_t packs_before = 0;
  {
    auto w = lock_work_state(work);
    packs_before = w->loaded_packs ? w->loaded_packs->size() : 0;
  }
  DownloadProgress progress(work, repaint, clock, kWhatPacks, kPackReportInterval);
  const fs::path dir = data_dir() / "packs";

  [&] {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) {
      append_launcher_log(fmt::format(fmt::runtime(kLogPacksStopped), ec.message()));
      return;
    }

    std::uint64_t changes = 0;
    bool any_listed = false;
    bool all_current = true;
    std::set<std::string> listed;
    std::vector<fs::path> targets;
    for (const auto& ref : manifest.packs) {
      if (ref.sha256.size() < 16) continue;
      any_listed = true;
      if (!starts_with_16_hex(ref.sha256)) {
        // Cannot name a file, and no download can match a digest that is not hex.
        append_launcher_log(fmt::format(fmt::runtime(kLogPackWrongHash), ref.url));
        all_current = false;
        continue;
      }
      const std::string name = ref.sha256.substr(0, 16) + ".tlp";
      listed.insert(name);
      targets.push_back(dir / name);
      bool changed = false;
      PackTurn turn = fetch_pack(ref, dir / name, manifest_address, progress, changed);
      if (changed) ++changes;
      if (turn == PackTurn::Stop) return;
      if (turn != PackTurn::Current) all_current = false;
    }

    // Stale packs go only once every listed pack is in place and verified:
    // a failed replacement must not leave the player with no pack at all.
    if (any_listed && all_current) {
      auto deleted = delete_stale_packs(dir, listed, targets);
      if (!deleted) return;
      changes += *deleted;
    }

    set_checking_after_download(work);

    if (changes > 0) {
      append_launcher_log(fmt::format(fmt::runtime(kLogPacksChanged), changes));
      auto packs = std::make_shared<const std::vector<Pack>>(load_patch_packs());
      {
        auto w = lock_work_state(work);
        w->loaded_packs = std::move(packs);
        if (packs_before > 0) w->notice = kPacksUpdatedNotice;
      }
      refresh_game_inspection(work, want_steam);
    }
  }();

  clear_packs_updating(work);
}

void update_builder_phase(const WorkStateRef& work, const Manifest& manifest, const std::string& manifest_address,
                          Clock& clock, const Repaint& repaint) {
  if (!manifest.engine_builder) return;
  const LauncherRelease& entry = *manifest.engine_builder;
  if (entry.windows_url.empty() || entry.windows_sha256.size() != 64) return;

  DownloadProgress progress(work, repaint, clock, kWhatBuilder, kSlowReportInterval);
  const fs::path target = default_builder_path();
  if (file_has_digest(target, entry.windows_sha256)) return;
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);  // the lock lives there; a failure shows in the download
  auto lock = lock_download(part_path_for(target));
  if (!lock && lock.error() == DownloadLockFailure::Held) {
    append_launcher_log(kLogBuilderHeld);
    return;
  }
  auto got = download_file(reported_download(resolve_url(manifest_address, entry.windows_url), target,
                                             entry.windows_sha256, kBuilderMaxBytes, kBuilderDownloadSeconds, progress));
  if (!got) {
    const bool wrong_hash = got.error().kind == DownloadFailure::Digest;
    append_launcher_log(
        fmt::format(fmt::runtime(kLogBuilderFailed), wrong_hash ? kBuilderWrongHash : got.error().description));
    return;
  }
  if (lock) lock->release();
  append_launcher_log(kLogBuilderDone);
}

void update_bundle_phase(const WorkStateRef& work, const Manifest& manifest, const std::string& manifest_address,
                         const Settings& settings, Clock& clock, const Repaint& repaint) {
  std::string address;
  std::string digest;
  bool own = false;  // the user's own address: the one download without a digest
  if (auto setting = get_setting(settings, "engine_bundle_url")) {
    address = *setting;
    own = true;
  } else if (manifest.engine_bundle) {
    address = resolve_url(manifest_address, manifest.engine_bundle->url);
    digest = manifest.engine_bundle->sha256;
  } else {
    return;
  }

  DownloadProgress progress(work, repaint, clock, kWhatBundle, kSlowReportInterval);
  const fs::path dir = data_dir() / "packs";
  const fs::path target = dir / text_path(bundle_file_name(address)).value_or(fs::path(kDefaultBundleName));
  std::error_code ec;
  if (fs::is_regular_file(target, ec)) {
    if (own || file_has_digest(target, digest)) return;
  }
  fs::create_directories(dir, ec);  // the lock lives there; a failure shows in the download
  auto lock = lock_download(part_path_for(target));
  if (!lock && lock.error() == DownloadLockFailure::Held) {
    append_launcher_log(kLogBundleHeld);
    return;
  }
  DownloadRequest req = reported_download(address, target, digest, kBundleMaxBytes, kBundleDownloadSeconds, progress);
  req.users_own_address = own;
  auto got = download_file(req);
  if (!got) {
    const bool wrong_hash = got.error().kind == DownloadFailure::Digest || got.error().kind == DownloadFailure::NoDigest;
    append_launcher_log(
        fmt::format(fmt::runtime(kLogBundleFailed), wrong_hash ? kBundleWrongHash : got.error().description));
    return;
  }
  if (lock) lock->release();

  if (!own) {
    // Only a pinned package replaces the older ones beside it.
    fs::directory_iterator it(dir, ec), end;
    std::vector<fs::path> older;
    for (; !ec && it != end; it.increment(ec)) {
      const std::string name = path_text(it->path().filename());
      if (name.size() >= 17 && name.starts_with("tamberlune-engine") && name.ends_with(".tle") &&
          it->path().filename() != target.filename()) {
        older.push_back(it->path());
      }
    }
    for (const auto& p : older) {
      std::error_code rm;
      fs::remove(p, rm);
    }
  }
  size_t slash = address.rfind('/');
  append_launcher_log(fmt::format(fmt::runtime(kLogBundleDone),
                                  slash == std::string::npos ? address : address.substr(slash + 1)));
}

}  // namespace tl
