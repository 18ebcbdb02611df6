#include "records/game_records.h"

#include <algorithm>
#include <array>
#include <type_traits>

namespace tl {

namespace {

// The SHA-256 of the original files of build 11.00.36258 (two Steam files,
// one Ubisoft Connect file) have to be taken from those files; until they
// are, the rows match nothing.
constexpr std::array<KnownOriginalFile, 3> kKnownOriginals{{
    {"steam", "11.00.36258", ""},
    {"steam", "11.00.36258", ""},
    {"ubisoft", "11.00.36258", ""},
}};

}  // namespace

std::string_view store_word(bool is_ubisoft) { return is_ubisoft ? "ubisoft" : "steam"; }

std::span<const KnownOriginalFile> known_original_files() { return kKnownOriginals; }

bool is_known_original_digest(std::string_view sha256, std::span<const KnownOriginalFile> table) {
  return !sha256.empty() &&
         std::any_of(table.begin(), table.end(), [&](const KnownOriginalFile& r) { return r.sha256 == sha256; });
}

bool build_known_in_table(std::string_view store, std::string_view build, std::span<const KnownOriginalFile> table) {
  return std::any_of(table.begin(), table.end(), [&](const KnownOriginalFile& r) {
    return !r.sha256.empty() && r.store == store && r.build == build;
  });
}

bool launch_in_progress(const LaunchProgress& launch) {
  constexpr std::size_t kEnded = 3;
  static_assert(std::is_same_v<std::variant_alternative_t<kEnded, LaunchProgress::Stage>, LaunchProgress::Ended>);
  return launch.stage.index() < kEnded;
}

}  // namespace tl
