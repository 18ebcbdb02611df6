/*
 * Pins down the text and JSON forms of the hours data: minutes as display text, two server replies
 * turned into optional records, and the cache text that holds both records. The first three tests
 * run a table of inputs and expected values through one loop, with the input as the trace, so a
 * failure names its row. The cache test ties the parts together, since text written from the
 * records must come back as equal records.
 */
#include <gtest/gtest.h>

#include <array>

#include "horas/hours_json.h"

namespace tl {
namespace {

using nlohmann::json;

// Hours are the whole quotient by 60 and carry a dot between groups of three digits; the rest is
// padded to two digits. 90061 gives 1501 hours and 1 minute, so "1.501 h 01 min". Below 60 the
// hour part is left out. The largest 64-bit value must not overflow: it leaves a rest of 15.
TEST(FormatMinutes, MinutesHoursAndGroupedThousands) {
  struct Case {
    std::uint64_t minutes;
    const char* text;
  };
  const Case cases[] = {
      {0, "0 min"},
      {59, "59 min"},
      {60, "1 h 00 min"},
      {61, "1 h 01 min"},
      {599, "9 h 59 min"},
      {60'000, "1.000 h 00 min"},
      {90'061, "1.501 h 01 min"},
      {59'999, "999 h 59 min"},
      {60'000'000, "1.000.000 h 00 min"},
      {UINT64_MAX, "307.445.734.561.825.860 h 15 min"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minutes);
    EXPECT_EQ(format_minutes(c.minutes), c.text);
  }
}

// Only "ok" and "minutes" decide whether there is a record at all; a bad optional field costs just
// that field. The expected values list rank, name, minutes, match minutes and "of", in that order.
// 5.0 is refused because the JSON library stores it as a float, and so is 18446744073709551616,
// which is one above the 64-bit range and also becomes a float.
TEST(ParseMyHours, OnlyAnOkRecordWithWholeMinutes) {
  struct Case {
    const char* doc;
    std::optional<MyHours> want;
  };
  const Case cases[] = {
      {R"({"ok":true,"minutes":95,"match_minutes":30,"name":"Ana","of":41,"rank":3})", MyHours{3, "Ana", 95, 30, 41}},
      // Defaults: no name, no match minutes, no count, no rank.
      {R"({"ok":true,"minutes":0})", MyHours{std::nullopt, "", 0, 0, 0}},
      // Rank: null, negative, a fraction or a text give none; the rest stays.
      {R"({"ok":true,"minutes":5,"rank":null})", MyHours{std::nullopt, "", 5, 0, 0}},
      {R"({"ok":true,"minutes":5,"rank":-1})", MyHours{std::nullopt, "", 5, 0, 0}},
      {R"({"ok":true,"minutes":5,"rank":2.5})", MyHours{std::nullopt, "", 5, 0, 0}},
      {R"({"ok":true,"minutes":5,"rank":"2"})", MyHours{std::nullopt, "", 5, 0, 0}},
      // Other fields of the wrong kind fall back one by one.
      {R"({"ok":true,"minutes":5,"name":7,"match_minutes":-3,"of":1.5})", MyHours{std::nullopt, "", 5, 0, 0}},
      // Refused.
      {R"({"ok":true})", std::nullopt},
      {R"({"ok":true,"minutes":-1})", std::nullopt},
      {R"({"ok":true,"minutes":1.5})", std::nullopt},
      {R"({"ok":true,"minutes":5.0})", std::nullopt},
      {R"({"ok":true,"minutes":"5"})", std::nullopt},
      {R"({"ok":true,"minutes":18446744073709551616})", std::nullopt},
      {R"({"ok":false,"minutes":5})", std::nullopt},
      {R"({"ok":"true","minutes":5})", std::nullopt},
      {R"({"ok":1,"minutes":5})", std::nullopt},
      {R"({"minutes":5})", std::nullopt},
      {R"([{"ok":true,"minutes":5}])", std::nullopt},
      {"null", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    // Parsing throws on malformed text, so each row must be valid JSON; broken text is covered by
    // the cache test.
    json doc = json::parse(c.doc);
    EXPECT_EQ(parse_my_hours(&doc), c.want);
  }
  // A null pointer stands for having no document and gives no record instead of being
  // dereferenced.
  EXPECT_EQ(parse_my_hours(nullptr), std::nullopt);
}

// A page needs "ok" to be literally true and "entries" to be an array; a bad row is dropped
// without losing the page. Page 0 is a whole number and is kept, while -2 falls back to 1. An
// empty name is still a text, so rank 8 stays in the result.
TEST(ParseRankingPage, PagesAndTheirRows) {
  struct Case {
    const char* doc;
    std::optional<RankingPage> want;
  };
  const Case cases[] = {
      {R"({"ok":true,"entries":[{"rank":1,"name":"A","minutes":90,"match_minutes":40}],"page":2,"total":41,"more":true})",
       RankingPage{{{"A", 1, 90, 40}}, 2, 41, true}},
      // Defaults: page 1, total 0, more only when literally true.
      {R"({"ok":true,"entries":[]})", RankingPage{{}, 1, 0, false}},
      {R"({"ok":true,"entries":[],"page":0,"more":"true"})", RankingPage{{}, 0, 0, false}},
      {R"({"ok":true,"entries":[],"page":-2,"total":3.5,"more":1})", RankingPage{{}, 1, 0, false}},
      // Rows without a text name, with a negative or missing rank, or
      // without whole minutes are skipped; the others keep their order.
      {R"({"ok":true,"entries":[
          {"rank":1,"name":"A","minutes":9},
          {"rank":2,"minutes":8},
          {"rank":-3,"name":"C","minutes":7},
          {"rank":4,"name":5,"minutes":6},
          {"name":"E","minutes":5},
          {"rank":6,"name":"F","minutes":-1},
          "row",
          {"rank":7,"name":"G","minutes":3,"match_minutes":-2},
          {"rank":8,"name":"","minutes":2,"match_minutes":1}]})",
       RankingPage{{{"A", 1, 9, 0}, {"G", 7, 3, 0}, {"", 8, 2, 1}}, 1, 0, false}},
      // Refused.
      {R"({"ok":true})", std::nullopt},
      {R"({"ok":true,"entries":{}})", std::nullopt},
      {R"({"ok":false,"entries":[]})", std::nullopt},
      {R"({"ok":"true","entries":[]})", std::nullopt},
      {R"({"entries":[]})", std::nullopt},
      {"[]", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    json doc = json::parse(c.doc);
    EXPECT_EQ(parse_ranking_page(&doc), c.want);
  }
  EXPECT_EQ(parse_ranking_page(nullptr), std::nullopt);
}

// The expected text has its keys in alphabetical order, as the JSON library's default object sorts
// them. Each record is written with "ok":true, because the readers refuse one without it. The
// missing rank goes out as null and comes back as none, and the quotes and the accent in the name
// must survive the round trip.
TEST(HoursCache, CompactSortedAndReadBackByTheSameReaders) {
  MyHours me{std::nullopt, "Zé \"Ninja\"", 61, 5, 9};
  RankingPage top{{{"Ana", 1, 120, 60}, {"Bia", 2, 61, 0}}, 3, 41, true};
  std::string text = hours_cache_text(me, top);
  EXPECT_EQ(text,
            R"({"me":{"match_minutes":5,"minutes":61,"name":"Zé \"Ninja\"","of":9,"ok":true,"rank":null},)"
            R"("top":{"entries":[{"match_minutes":60,"minutes":120,"name":"Ana","rank":1},)"
            R"({"match_minutes":0,"minutes":61,"name":"Bia","rank":2}],"more":true,"ok":true,"page":3,"total":41}})");
  HoursCache back = read_hours_cache_text(text);
  EXPECT_EQ(back.me, me);
  EXPECT_EQ(back.top, top);

  EXPECT_EQ(hours_cache_text(std::nullopt, std::nullopt), R"({"me":null,"top":null})");

  // Broken or partial files: what does not read is none.
  const char* broken[] = {"", "{", "[1]", R"({"me":{"ok":true}})", "\xff\xfe"};
  for (const char* b : broken) {
    SCOPED_TRACE(b);
    // None of these inputs may throw, not even the empty text or the bytes that are not valid
    // UTF-8.
    HoursCache c = read_hours_cache_text(b);
    EXPECT_FALSE(c.me);
    EXPECT_FALSE(c.top);
  }
  // The two records are read independently: "me" has its minutes and is kept, while "top" lacks
  // its entries and becomes none.
  HoursCache half = read_hours_cache_text(R"({"me":{"ok":true,"minutes":3},"top":{"ok":true}})");
  EXPECT_EQ(half.me, (MyHours{std::nullopt, "", 3, 0, 0}));
  EXPECT_FALSE(half.top);
}

}  // namespace
}  // namespace tl
