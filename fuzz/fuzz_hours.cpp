// The play-hours readers on any text (server replies and horas.json): what
// they accept writes back to a cache that reads to the same records.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "horas/hours_json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const tl::HoursCache cache = tl::read_hours_cache_text(in);
  auto doc = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return 0;
  const auto me = tl::parse_my_hours(&doc);
  const auto top = tl::parse_ranking_page(&doc);
  if (top && doc["entries"].size() < top->entries.size()) std::abort();
  const std::string text = tl::hours_cache_text(me ? me : cache.me, top ? top : cache.top);
  const tl::HoursCache back = tl::read_hours_cache_text(text);
  if (back.me != (me ? me : cache.me) || back.top != (top ? top : cache.top)) std::abort();
  if (me) (void)tl::format_minutes(me->minutes);
  return 0;
}
