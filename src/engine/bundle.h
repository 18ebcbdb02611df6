#pragma once
// The one engine package (".tle" file) the builder is given.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/settings.h"

namespace tl {

// The package path: the file that engine_bundle_url names when a pack folder
// has it, else the newest package of the pack folders; nullopt when none.
// Reads the settings file afresh; any thread.
std::optional<std::filesystem::path> find_engine_bundle();

// The same over given settings and folders.
std::optional<std::filesystem::path> find_engine_bundle_in(const Settings& settings,
                                                           const std::vector<std::filesystem::path>& dirs);

// The next entry of the listing whose extension is "tle" (ASCII case
// ignored); unreadable entries are skipped, the entry's kind is not looked at.
std::optional<std::filesystem::path> find_bundle_file_in_dir(std::filesystem::directory_iterator& listing);

// Every package of the folders, in folder order; unlistable folders skipped.
class BundleScan {
public:
  explicit BundleScan(std::vector<std::filesystem::path> dirs) : dirs_(std::move(dirs)) {}
  std::optional<std::filesystem::path> next_bundle_file();

private:
  std::vector<std::filesystem::path> dirs_;
  std::size_t next_dir_ = 0;
  std::filesystem::directory_iterator listing_;
};

// The file's stem up to its first '-' (1.4.2-win64.tle gives 1.4.2).
std::string bundle_name_key(const std::filesystem::path& path);

// Whether a comes before b: by name key as versions, then by full path,
// component by component, as case-sensitive text.
bool compare_bundle_candidates(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace tl
