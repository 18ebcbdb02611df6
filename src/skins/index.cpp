/*
 * Turns the skins index JSON into SkinRow values, checks the index's signature and answers lookups
 * over the rows. Parsing is lenient by row: parse_skins_index drops a row that parse_skin_row
 * rejects and keeps the rest. The lookups take the whole row list on each call and build on one
 * another, from catalog_legends and catalog_skins_of_legend up to the single picks. They return
 * copies, so results don't depend on the list's lifetime.
 */
#include "skins/index.h"

#include <algorithm>

#include "patchlib/hex.h"
#include "patchlib/signature.h"

namespace tl {

namespace {

std::optional<std::int64_t> integer(const nlohmann::json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) return std::nullopt;
  if (it->is_number_unsigned()) {
    const std::uint64_t u = it->get<std::uint64_t>();
    // JSON integers above INT64_MAX arrive as unsigned; they are turned away here instead of
    // wrapping to a negative number.
    if (u > std::uint64_t(INT64_MAX)) return std::nullopt;
    return std::int64_t(u);
  }
  if (it->is_number_integer()) return it->get<std::int64_t>();
  return std::nullopt;
}

}  // namespace

std::optional<SkinRow> parse_skin_row(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  auto id = integer(value, "id");
  auto legend = integer(value, "legend");
  auto size = integer(value, "size");
  auto sha = value.find("sha256");
  // These four fields are required. The optional ones below keep their defaults when absent or of
  // the wrong type, so a bad "skin" costs the name and not the row.
  if (!id || !legend || !size || sha == value.end() || !sha->is_string()) return std::nullopt;
  SkinRow row;
  row.id = *id;
  row.legend = *legend;
  row.size = *size;
  row.sha256 = sha->get<std::string>();
  if (auto it = value.find("legendName"); it != value.end() && it->is_string()) row.legend_name = it->get<std::string>();
  if (auto it = value.find("skin"); it != value.end() && it->is_string()) row.skin = it->get<std::string>();
  if (auto it = value.find("default"); it != value.end() && it->is_boolean()) row.is_default = it->get<bool>();
  return row;
}

std::vector<SkinRow> parse_skins_index(const nlohmann::json& index) {
  std::vector<SkinRow> rows;
  if (!index.is_object()) return rows;
  auto skins = index.find("skins");
  if (skins == index.end() || !skins->is_array()) return rows;
  for (const auto& v : *skins)
    if (auto row = parse_skin_row(v)) rows.push_back(std::move(*row));
  return rows;
}

// The check covers raw bytes, so pass the index exactly as received: parsing and dumping it again
// could change spacing or key order and break the match. Text that is not hex gives false.
bool verify_skins_index_signature(std::string_view index_bytes, std::string_view signature_text) {
  auto sig = hex_decode(signature_text);
  return sig && verify_signature(index_bytes, *sig);
}

// The stable sort leaves legends that share a name in the order of their first rows, which keeps
// the positions used by pick_legend_for_item repeatable.
std::vector<std::pair<std::int64_t, std::string>> catalog_legends(const std::vector<SkinRow>& rows) {
  std::vector<std::pair<std::int64_t, std::string>> out;
  for (const auto& r : rows)
    if (std::ranges::find(out, r.legend, &std::pair<std::int64_t, std::string>::first) == out.end())
      out.emplace_back(r.legend, r.legend_name);
  // std::string compares as unsigned bytes (char_traits<char>::compare uses memcmp).
  std::ranges::stable_sort(out, [](const auto& a, const auto& b) { return a.second < b.second; });
  return out;
}

std::vector<SkinRow> catalog_skins_of_legend(const std::vector<SkinRow>& rows, std::int64_t legend) {
  std::vector<SkinRow> out;
  for (const auto& r : rows)
    if (r.legend == legend) out.push_back(r);
  std::ranges::stable_sort(out, [](const SkinRow& a, const SkinRow& b) {
    // Rows with ids 3, 7 and 9, where 9 is a default, come out as 9, 3, 7.
    if (a.is_default != b.is_default) return a.is_default;
    return a.id < b.id;
  });
  return out;
}

std::optional<SkinRow> first_skin_of_legend(const std::vector<SkinRow>& rows, std::int64_t legend) {
  auto skins = catalog_skins_of_legend(rows, legend);
  if (skins.empty()) return std::nullopt;
  return skins.front();
}

std::optional<std::int64_t> pick_legend_for_item(const std::vector<SkinRow>& rows, std::int64_t n) {
  auto legends = catalog_legends(rows);
  if (legends.empty()) return std::nullopt;
  // |n| in unsigned arithmetic, so that the most negative value is its own magnitude.
  const std::uint64_t magnitude = n < 0 ? std::uint64_t(0) - std::uint64_t(n) : std::uint64_t(n);
  // With 10 legends, n = 5 and n = -5 both give (5 * 7 + 3) % 10 = 8, the ninth legend by name.
  // The pick can change when the number or the order of legends changes.
  return legends[(magnitude * 7 + 3) % legends.size()].first;
}

std::string skin_display_name(const SkinRow& row) {
  // A default row shows the standard text even when it has a name of its own.
  if (row.skin && !row.is_default) return *row.skin;
  return "SKIN PADR\u00C3O";
}

}  // namespace tl
