#pragma once
// The play hours as text and JSON: the duration format the pages show, the
// readers of the server's replies (which horas.json repeats, so one set of
// readers reads both) and the writer of horas.json. Pure; any thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "horas/hours.h"

namespace tl {

// Below 60: "{m} min"; else "{h} h {mm} min" with the hours grouped by "."
// every three digits and the minutes zero-padded (61 → "1 h 01 min").
std::string format_minutes(std::uint64_t minutes);

// {"ok": true, "minutes": n, ...}; none for anything else or a missing value.
// "name" text or "", "match_minutes" and "of" 0 unless non-negative
// integers, "rank" none unless a non-negative integer.
std::optional<MyHours> parse_my_hours(const nlohmann::json* value);

// The next usable row from `at` (advanced past it): a non-negative integer
// "rank" and "minutes" and a text "name"; rows lacking one are skipped.
std::optional<RankingRow> parse_ranking_row(nlohmann::json::const_iterator& at, nlohmann::json::const_iterator end);

// {"ok": true, "entries": [...], ...}; none for anything else. "page" 1 and
// "total" 0 unless non-negative integers; "more" only when literally true.
std::optional<RankingPage> parse_ranking_page(const nlohmann::json* value);

// The ranking row is the player's own: my rank is known and equals the
// row's, and the names match byte for byte.
bool is_my_ranking_entry(const std::optional<MyHours>& me, const RankingRow& row);

// horas.json's text: {"me": ..., "top": ...}, compact, keys sorted, no newline.
std::string hours_cache_text(const std::optional<MyHours>& me, const std::optional<RankingPage>& top);

struct HoursCache {
  std::optional<MyHours> me;
  std::optional<RankingPage> top;
};
// The cache's two records; a missing or broken text gives none for both.
HoursCache read_hours_cache_text(std::string_view text);

}  // namespace tl
