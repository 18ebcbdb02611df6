// The skins index on any text (it comes from the maker's server, and from the
// cache folder): rows and lookups stay consistent with the index's array.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

#include <nlohmann/json.hpp>

#include "skins/index.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  (void)tl::verify_skins_index_signature(in, in.substr(0, std::min<std::size_t>(in.size(), 128)));
  auto doc = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return 0;
  const auto rows = tl::parse_skins_index(doc);
  if (doc.is_object() && doc.contains("skins") && doc["skins"].is_array() && rows.size() > doc["skins"].size())
    std::abort();
  const auto legends = tl::catalog_legends(rows);
  std::set<std::int64_t> seen;
  for (const auto& [legend, name] : legends) {
    if (!seen.insert(legend).second) std::abort();
    const auto skins = tl::catalog_skins_of_legend(rows, legend);
    if (skins.empty()) std::abort();
    for (const auto& row : skins) {
      if (row.legend != legend) std::abort();
      (void)tl::skin_display_name(row);
    }
    if (tl::first_skin_of_legend(rows, legend)->id != skins.front().id) std::abort();
  }
  if (auto picked = tl::pick_legend_for_item(rows, static_cast<std::int64_t>(size) - 7); picked && !seen.contains(*picked))
    std::abort();
  return 0;
}
