#pragma once
// The game's records: one installation, the inspection of its game file with
// the built-in table of known original files, and the launch in progress.
// Plain values, copied whole in and out of WorkState.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tl {

// The game's app id in the Steam store, as its files and environment write
// it, and the file beside the game (or the engine) that names it.
inline constexpr std::string_view kSteamAppId = "291550";
inline constexpr std::string_view kSteamAppIdName = "steam_appid.txt";

struct GameInstall {
  std::filesystem::path folder;      // holds BrawlhallaAir.swf; kept exactly as built
  std::optional<std::string> label;  // Ubisoft Connect's install id (its "Installs" subkey), else none
  bool is_ubisoft = false;           // false: Steam
  bool user_chosen = false;          // made from a folder the user chose
  bool operator==(const GameInstall&) const = default;
};

// The store word that pack entries carry in `flavor`: "steam" or "ubisoft".
std::string_view store_word(bool is_ubisoft);
inline std::string_view store_word(const GameInstall& install) { return store_word(install.is_ubisoft); }

struct SwfInspection {
  std::string sha256;                          // of the file's bytes, 64 lower-case hex
  std::string build;                           // detected game build, "" when none
  std::optional<std::string> patched_variant;  // the launcher's own patched file of this variant
  bool original_from_pack = false;             // an orig_sha256 of a loaded pack entry
  bool known_original = false;                 // original_from_pack or a known_original_files digest
  bool other_mod = false;                      // a known build changed by another tool
  bool operator==(const SwfInspection&) const = default;
};

// One original game file the launcher recognises without any pack.
struct KnownOriginalFile {
  std::string_view store;   // "steam" or "ubisoft"
  std::string_view build;   // e.g. "11.00.36258"
  std::string_view sha256;  // 64 lower-case hex; empty while not supplied
};

// The built-in table, three rows in a fixed order.
std::span<const KnownOriginalFile> known_original_files();

// sha256 is the digest of a row of the table.
bool is_known_original_digest(std::string_view sha256,
                              std::span<const KnownOriginalFile> table = known_original_files());

// A row of the table has this store and build. Rows whose digest is not
// supplied do not count: they could not tell an original from a mod.
bool build_known_in_table(std::string_view store, std::string_view build,
                          std::span<const KnownOriginalFile> table = known_original_files());

// The state of the one launch in progress.
struct LaunchProgress {
  struct Working {
    bool operator==(const Working&) const = default;
  };
  struct WaitingForGame {
    bool operator==(const WaitingForGame&) const = default;
  };
  struct GameRunning {
    bool operator==(const GameRunning&) const = default;
  };
  struct Ended {
    std::string note;  // shown once as a toast
    bool operator==(const Ended&) const = default;
  };
  struct Failed {
    std::string text;
    bool reportable = true;  // false: an expected failure the automatic report skips
    bool operator==(const Failed&) const = default;
  };
  // In this order: a stage before Ended means the launch is still under way.
  using Stage = std::variant<Working, WaitingForGame, GameRunning, Ended, Failed>;

  std::vector<std::string> steps;  // the labels under the play button, 3 or 4
  Stage stage = Working{};
  std::uint64_t step = 0;  // index into steps
  bool official = false;
  bool operator==(const LaunchProgress&) const = default;
};

// The stage is Working, WaitingForGame or GameRunning.
bool launch_in_progress(const LaunchProgress& launch);

}  // namespace tl
