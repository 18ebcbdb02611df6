/*
 * Converts play-hours records from and to JSON, for the server's replies and for the cache text
 * that repeats their shape. Small field helpers answer none for a value that is missing or of the
 * wrong type; the readers then decide whether that rejects the record or becomes a default. The
 * writer puts "ok": true into its records because the same readers demand it when the text is
 * loaded again.
 */
#include "horas/hours_json.h"

#include "core/json.h"

#include <fmt/format.h>

namespace tl {

namespace {

using nlohmann::json;

// A JSON number written as an integer and not below 0 (fractions, even 5.0,
// and numbers past 64 bits are not).
std::optional<std::uint64_t> whole(const json& o, std::string_view key) {
  auto it = o.find(key);
  if (it == o.end()) return std::nullopt;
  // Parsed text holds an integer without a minus sign as unsigned, so this is the usual branch;
  // the signed one below rejects negatives before the cast could wrap them into huge counts.
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0) return std::uint64_t(it->get<std::int64_t>());
  return std::nullopt;
}

bool ok_is_true(const json& o) {
  auto it = o.find("ok");
  return it != o.end() && it->is_boolean() && it->get<bool>();
}

std::optional<std::string> text(const json& o, std::string_view key) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

std::string format_minutes(std::uint64_t minutes) {
  if (minutes < 60) return fmt::format("{} min", minutes);
  std::string digits = std::to_string(minutes / 60);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A dot goes in where the digits still to come are a multiple of three. 74074 minutes are 1234
    // hours: at i = 1 three digits remain, which gives "1.234 h 34 min".
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += '.';
    grouped += digits[i];
  }
  return fmt::format("{} h {:02} min", grouped, minutes % 60);
}

std::optional<MyHours> parse_my_hours(const json* value) {
  if (!value || !value->is_object() || !ok_is_true(*value)) return std::nullopt;
  auto minutes = whole(*value, "minutes");
  if (!minutes) return std::nullopt;
  MyHours h;
  h.minutes = *minutes;
  h.name = text(*value, "name").value_or("");
  h.match_minutes = whole(*value, "match_minutes").value_or(0);
  h.of = whole(*value, "of").value_or(0);
  // Stays none rather than 0, so an unranked player is not taken for a ranked one; the null that
  // the cache writes reads back as none too.
  h.rank = whole(*value, "rank");
  return h;
}

std::optional<RankingRow> parse_ranking_row(json::const_iterator& at, json::const_iterator end) {
  for (; at != end; ++at) {
    const json& o = *at;
    if (!o.is_object()) continue;
    auto rank = whole(o, "rank");
    auto name = text(o, "name");
    auto minutes = whole(o, "minutes");
    if (!rank || !name || !minutes) continue;
    RankingRow row{std::move(*name), *rank, *minutes, whole(o, "match_minutes").value_or(0)};
    // Step past the row before returning, or the caller's loop would read it again without end.
    ++at;
    return row;
  }
  return std::nullopt;
}

std::optional<RankingPage> parse_ranking_page(const json* value) {
  if (!value || !value->is_object() || !ok_is_true(*value)) return std::nullopt;
  auto entries = value->find("entries");
  if (entries == value->end() || !entries->is_array()) return std::nullopt;
  RankingPage p;
  auto at = entries->cbegin();
  while (auto row = parse_ranking_row(at, entries->cend())) p.entries.push_back(std::move(*row));
  // A reply without a usable page counts as page 1, and the worker keeps it only while page 1 is
  // the one asked for.
  p.page = whole(*value, "page").value_or(1);
  p.total = whole(*value, "total").value_or(0);
  auto more = value->find("more");
  p.more = more != value->end() && more->is_boolean() && more->get<bool>();
  return p;
}

// If the player's rank moved between the two requests, the ranks differ and no row is marked.
bool is_my_ranking_entry(const std::optional<MyHours>& me, const RankingRow& row) {
  return me && me->rank && *me->rank == row.rank && me->name == row.name;
}

std::string hours_cache_text(const std::optional<MyHours>& me, const std::optional<RankingPage>& top) {
  json doc = json::object();
  // Null is not an object, so a record that is absent here reads back as none.
  doc["me"] = nullptr;
  doc["top"] = nullptr;
  if (me) {
    doc["me"] = json{{"match_minutes", me->match_minutes},
                     {"minutes", me->minutes},
                     {"name", me->name},
                     {"of", me->of},
                     {"ok", true},
                     {"rank", me->rank ? json(*me->rank) : json(nullptr)}};
  }
  if (top) {
    json entries = json::array();
    for (const RankingRow& r : top->entries)
      entries.push_back(
          {{"match_minutes", r.match_minutes}, {"minutes", r.minutes}, {"name", r.name}, {"rank", r.rank}});
    doc["top"] = json{
        {"entries", std::move(entries)}, {"more", top->more}, {"ok", true}, {"page", top->page}, {"total", top->total}};
  }
  // json keeps its keys sorted; names came from parsed JSON, but a bad byte
  // must not throw here.
  return doc.dump(-1, ' ', false, json::error_handler_t::replace);
}

HoursCache read_hours_cache_text(std::string_view text) {
  json doc = parse_json(text);
  HoursCache c;
  if (doc.is_discarded() || !doc.is_object()) return c;
  auto me = doc.find("me");
  auto top = doc.find("top");
  // The two records are read apart: an unusable "me" does not cost a good "top".
  c.me = parse_my_hours(me == doc.end() ? nullptr : &*me);
  c.top = parse_ranking_page(top == doc.end() ? nullptr : &*top);
  return c;
}

}  // namespace tl
