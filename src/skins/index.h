#pragma once
// The signed index of the game's skins that the maker's server publishes for
// each game build, and the lookups the community pages make over it. Pure
// functions: any thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace tl {

struct SkinRow {
  std::int64_t id = 0;
  std::int64_t legend = 0;
  std::string legend_name;         // "" when the row has none
  std::optional<std::string> skin;  // display name
  bool is_default = false;          // the legend's default skin
  std::int64_t size = 0;            // bytes of the skin file
  std::string sha256;               // of the skin file, as listed
};

// One build's index, shared read-only once built.
struct SkinsIndex {
  std::string build;
  std::string base;  // the skins address: ".../updates/skins/"
  std::filesystem::path folder;  // this build's cache folder
  std::vector<SkinRow> rows;     // in file order
  std::string key_label;         // the skin files' key-derivation label
};

inline constexpr std::string_view kSkinsIndexFormat = "plane1";

// One element of "skins": none when "id", "legend" or "size" is not an
// integer (fitting 64 bits) or "sha256" is not a text.
std::optional<SkinRow> parse_skin_row(const nlohmann::json& value);
// The rows of the index's "skins" array, in order (none without one).
std::vector<SkinRow> parse_skins_index(const nlohmann::json& index);

// The signature file's text (hex of 64 bytes, blanks around allowed) checks
// the exact index bytes against the publisher key.
bool verify_skins_index_signature(std::string_view index_bytes, std::string_view signature_text);

// Distinct legends with the name of their first row, sorted by name (bytes).
std::vector<std::pair<std::int64_t, std::string>> catalog_legends(const std::vector<SkinRow>& rows);
// The legend's rows: default ones first, then by skin id.
std::vector<SkinRow> catalog_skins_of_legend(const std::vector<SkinRow>& rows, std::int64_t legend);
std::optional<SkinRow> first_skin_of_legend(const std::vector<SkinRow>& rows, std::int64_t legend);
// A legend to show an item on, picked from n (an item id) so that it stays put.
std::optional<std::int64_t> pick_legend_for_item(const std::vector<SkinRow>& rows, std::int64_t n);
// The skin's name, or "SKIN PADRÃO" for a default row or one without a name.
std::string skin_display_name(const SkinRow& row);

}  // namespace tl
