#include <gtest/gtest.h>

#include <mutex>

#include "app/community/comunidade_cards.h"

namespace tl {
namespace {

using nlohmann::json;

TEST(CommunityTexts, CompactCounts) {
  struct Case {
    std::int64_t n;
    const char* text;
  } cases[] = {{0, "0"},          {999, "999"},        {-5, "-5"},          {-5000, "-5000"},
               {1000, "1 mil"},   {1999, "1,9 mil"},   {12345, "12,3 mil"}, {999999, "999,9 mil"},
               {1000000, "1 mi"}, {1049999, "1 mi"},   {2500000, "2,5 mi"}, {1099999, "1 mi"},
               {1100000, "1,1 mi"}};
  for (const auto& c : cases) EXPECT_EQ(format_compact_count(c.n), c.text) << c.n;
}

TEST(CommunityTexts, GroupedThousands) {
  struct Case {
    std::int64_t n;
    const char* text;
  } cases[] = {{0, "0"},          {999, "999"},       {1000, "1.000"},
               {1234, "1.234"},   {1234567, "1.234.567"}, {-1000, "-1.000"},
               {-1500, "-1.500"}, {INT64_MIN, "-9.223.372.036.854.775.808"}};
  for (const auto& c : cases) EXPECT_EQ(group_thousands(c.n), c.text) << c.n;
}

TEST(CommunityTexts, CountWithNoun) {
  auto plain = [](std::int64_t n) { return std::to_string(n); };
  EXPECT_EQ(format_count_noun(0, "download", "downloads", plain), "0 downloads");
  EXPECT_EQ(format_count_noun(1, "download", "downloads", plain), "1 download");
  EXPECT_EQ(format_count_noun(2, "curtida", "curtidas", plain), "2 curtidas");
  EXPECT_EQ(format_count_noun(1234, "download", "downloads", group_thousands), "1.234 downloads");
  EXPECT_EQ(format_count_noun(1500, "curtida", "curtidas", format_compact_count), "1,5 mil curtidas");
}

TEST(CommunityTexts, DatesInBrasiliaTime) {
  struct Case {
    std::int64_t t;
    const char* text;
  } cases[] = {
      {1700000000, "14 nov 2023"},
      {1704078000, "1 jan 2024"},          // 2024-01-01 03:00 UTC: midnight in Brasília
      {1704077999, "31 dez 2023"},         // one second before
      {1709175540, "28 fev 2024"},         // 2024-02-29 02:59 UTC: still the day before
      {1709175600, "29 fev 2024"},
      {0, "31 dez 1969"},
      {-86400 * 365, "31 dez 1968"},
      {951782400 + 10800, "29 fev 2000"},  // a leap day of a century year
  };
  for (const auto& c : cases) EXPECT_EQ(format_date_brt(c.t), c.text) << c.t;
}

TEST(CommunityTexts, KilobytesRoundUp) {
  EXPECT_EQ(size_in_kb(0), 1u);
  EXPECT_EQ(size_in_kb(1), 1u);
  EXPECT_EQ(size_in_kb(1024), 1u);
  EXPECT_EQ(size_in_kb(1025), 2u);
  EXPECT_EQ(size_in_kb(2048), 2u);
  EXPECT_EQ(size_in_kb(2049), 3u);
}

SkinRow row(std::int64_t id, std::int64_t legend, const char* name, bool is_default = false) {
  SkinRow r;
  r.id = id;
  r.legend = legend;
  r.legend_name = name;
  r.is_default = is_default;
  return r;
}

// Three legends (sorted by name: ADA, BÖDVAR, CASSIDY), two skins for BÖDVAR.
std::vector<SkinRow> catalog() {
  return {row(10, 3, "CASSIDY", true), row(20, 1, "BÖDVAR", true), row(21, 1, "BÖDVAR"), row(30, 2, "ADA", true)};
}

TEST(CommunityLookups, SteppingLegendsAndSkins) {
  auto c = catalog();
  struct Case {
    std::int64_t legend, skin;
    bool legend_row;
    int step;
    std::pair<std::int64_t, std::int64_t> want;
  } cases[] = {
      {2, 30, true, +1, {1, 20}},    // ADA → BÖDVAR, its first skin
      {2, 30, true, -1, {3, 10}},    // back from the first wraps to the last
      {3, 10, true, +1, {2, 30}},    // forward from the last wraps to the first
      {99, 5, true, +1, {1, 20}},    // an unknown legend starts from the first entry
      {1, 20, false, +1, {1, 21}},   // the skin row steps within the legend
      {1, 21, false, +1, {1, 20}},
      {1, 20, false, -1, {1, 21}},
      {1, 999, false, +1, {1, 21}},  // an unknown skin counts as the first
      {77, 5, false, +1, {77, 5}},   // a legend without skins stays
  };
  for (const auto& k : cases)
    EXPECT_EQ(step_legend(c, k.legend, k.skin, k.legend_row, k.step), k.want) << k.legend << " " << k.skin;
  EXPECT_EQ(step_legend({}, 4, 5, true, 1), (std::pair<std::int64_t, std::int64_t>{4, 5}));
}

TEST(CommunityLookups, ItemLegendAndSkin) {
  auto c = catalog();
  auto r = item_legend_id(c, json{{"legend", 3}, {"id", 1}});
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (std::pair<std::int64_t, std::int64_t>{3, 10}));
  // Legend 0: one picked from the id, steady for the same id.
  auto a = item_legend_id(c, json{{"legend", 0}, {"id", 42}});
  ASSERT_TRUE(a);
  EXPECT_EQ(a, item_legend_id(c, json{{"id", 42}}));
  EXPECT_FALSE(item_legend_id({}, json{{"id", 42}}));
  EXPECT_FALSE(item_legend_id(c, json{{"legend", 55}}));  // a legend without skins
}

TEST(CommunityLookups, LegendNamesAndRows) {
  CommunityShared shared;
  EXPECT_EQ(legend_name_from_info(shared, 0), "TODAS");
  EXPECT_EQ(legend_name_from_info(shared, 7), "#7");
  shared.info = json::parse(R"({"legends": [
      {"id": 7, "name": "Zara"}, {"id": "8", "name": "Texto"}, {"id": 9, "name": "RANDOM"},
      {"id": 10}, "junk", {"id": 11, "name": 5}, {"id": 12, "name": "bödvar"}, {"id": 1.5, "name": "X"}]})");
  EXPECT_EQ(legend_name_from_info(shared, 7), "Zara");
  EXPECT_EQ(legend_name_from_info(shared, 11), "#11");  // a name that is not a text
  EXPECT_EQ(legend_name_from_info(shared, 99), "#99");
  auto rows = legend_rows(*shared.info);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].id, 7);
  EXPECT_EQ(rows[1].name, "bödvar");
}

TEST(CommunityLookups, PreviewCount) {
  CommunityShared shared;
  shared.items[1] = json{{"previews", 3}};
  shared.items[2] = json{{"previews", -1}};
  shared.items[3] = json{{"previews", "2"}};
  shared.items[4] = json::object();
  EXPECT_EQ(item_preview_count(shared, 1), 3u);
  for (std::int64_t id : {2, 3, 4, 5}) EXPECT_EQ(item_preview_count(shared, id), 0u) << id;
}

TEST(CommunityCards, GemSizeFollowsTheShorterSide) {
  // Wide and low: 0.62 of the height; narrow: half the width.
  GemPlace wide = gem_place({{0, 0}, {400, 100}});
  EXPECT_FLOAT_EQ(wide.box.height(), 62);
  EXPECT_FLOAT_EQ(wide.box.width(), 1.25f * 62);
  EXPECT_FLOAT_EQ(wide.shadow_r, 0.525f * 62);
  GemPlace narrow = gem_place({{10, 0}, {70, 300}});
  EXPECT_FLOAT_EQ(narrow.box.height(), 30);
  EXPECT_FLOAT_EQ(narrow.box.min.x, 40 - 0.625f * 30);
}

TEST(CommunityCards, ImageStandsOnTheFreeAreasBottom) {
  Rect place = image_card_place({{222, 100}, {454, 398}}, 100, 200);
  EXPECT_FLOAT_EQ(place.max.y, 388);
  EXPECT_FLOAT_EQ(place.height(), 280);  // 298 − 18 high free area
  EXPECT_FLOAT_EQ(place.width(), 140);
  EXPECT_FLOAT_EQ(place.center().x, 338);
}

}  // namespace
}  // namespace tl
