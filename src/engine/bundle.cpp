/*
 * Chooses the single engine package to use from a list of folders. A package named by the settings
 * wins as soon as one folder holds it, with no version compared. Otherwise a scan walks the
 * folders one after another, collects the files whose extension fits, and a sort by version puts
 * the newest last. Filesystem errors are taken as "not there", so one bad folder does not end the
 * search.
 */
#include "engine/bundle.h"

#include <algorithm>
#include <system_error>

#include "core/paths.h"
#include "game/packs.h"
#include "patchlib/version_order.h"
#include "winreg/text.h"

namespace tl {

namespace fs = std::filesystem;

namespace {

bool has_tle_extension(const fs::path& p) {
  std::string ext = path_text(p.extension());
  // The extension includes its dot, so ".tle" has exactly four bytes; this check also keeps the
  // indexing below in range.
  if (ext.size() != 4 || ext[0] != '.') return false;
  static constexpr char kTle[] = "tle";
  for (int i = 0; i < 3; ++i) {
    char c = ext[std::size_t(i) + 1];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != kTle[i]) return false;
  }
  return true;
}

// The setting's last address segment, when it may name a package file.
std::optional<fs::path> accepted_bundle_name(const std::string& url) {
  // Without a slash the whole value is the name: both "a/b/1.4.2.tle" and "1.4.2.tle" give
  // "1.4.2.tle". A query after the name fails the suffix test.
  std::size_t slash = url.rfind('/');
  std::string name = slash == std::string::npos ? url : url.substr(slash + 1);
  if (name.size() <= 3 || !name.ends_with(".tle")) return std::nullopt;
  // Only a plain file name: on Windows a drive colon ("C:x.tle") or a
  // backslash would lead out of the pack folder.
  static constexpr std::string_view kRefused("\\?#:\0", 5);
  // The explicit length 5 above keeps the NUL in the set; a view made from the bare literal would
  // stop before it.
  if (name.find_first_of(kRefused) != std::string::npos) return std::nullopt;
  if (is_windows_device_name(name)) return std::nullopt;  // "NUL.tle" opens the device
  auto file = text_path(name);
  if (!file) return std::nullopt;
  return std::move(*file);
}

}  // namespace

std::optional<fs::path> find_bundle_file_in_dir(fs::directory_iterator& listing) {
  std::error_code ec;
  while (listing != fs::directory_iterator()) {
    // The path is copied first because incrementing changes the entry it refers to. A failed
    // increment ends this listing, yet the entry already read is still tested.
    fs::path p = listing->path();
    listing.increment(ec);
    if (ec) listing = fs::directory_iterator();
    if (has_tle_extension(p)) return p;
  }
  return std::nullopt;
}

std::optional<fs::path> BundleScan::next_bundle_file() {
  while (true) {
    if (auto found = find_bundle_file_in_dir(listing_)) return found;
    if (next_dir_ >= dirs_.size()) return std::nullopt;
    std::error_code ec;
    // The index moves on before the result is known, so a folder that fails to open is not tried
    // again.
    listing_ = fs::directory_iterator(dirs_[next_dir_++], ec);
    if (ec) listing_ = fs::directory_iterator();
  }
}

std::string bundle_name_key(const fs::path& path) {
  std::string stem = path_text(path.stem());
  // With no '-', find gives npos and substr keeps the whole stem.
  return stem.substr(0, stem.find('-'));
}

bool compare_bundle_candidates(const fs::path& a, const fs::path& b) {
  std::string ka = bundle_name_key(a), kb = bundle_name_key(b);
  if (is_newer_version(kb, ka)) return true;
  if (is_newer_version(ka, kb)) return false;
  // Text of each component, so the order is the same on every system.
  auto ia = a.begin(), ib = b.begin();
  for (; ia != a.end() && ib != b.end(); ++ia, ++ib) {
    int c = path_text(*ia).compare(path_text(*ib));
    if (c != 0) return c < 0;
  }
  // When every shared component is equal, the shorter path comes first. Equal paths give false, as
  // a sort comparison must.
  return ia == a.end() && ib != b.end();
}

std::optional<fs::path> find_engine_bundle_in(const Settings& settings, const std::vector<fs::path>& dirs) {
  if (auto url = get_setting(settings, "engine_bundle_url")) {
    if (auto name = accepted_bundle_name(*url)) {
      for (const auto& dir : dirs) {
        std::error_code ec;
        fs::path candidate = dir / *name;
        if (fs::is_regular_file(candidate, ec)) return candidate;
      }
    }
  }
  std::vector<fs::path> found;
  BundleScan scan(dirs);
  while (auto p = scan.next_bundle_file()) found.push_back(std::move(*p));
  if (found.empty()) return std::nullopt;
  std::stable_sort(found.begin(), found.end(), compare_bundle_candidates);
  return found.back();
}

std::optional<fs::path> find_engine_bundle() { return find_engine_bundle_in(load_settings(), pack_dirs()); }

}  // namespace tl
