// The rail's decisions: its rows with and without the hours entry, the news
// badge, the footer's update line and the heart's beat.
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/frame/rail.h"

namespace tl {
namespace {

TEST(Rail, RowsWithAndWithoutHours) {
  struct Row {
    Page page;
    const char* label;
    float y;
  };
  // Entries are 42 apart and the separator takes 17, so "Opções" sits at 287 + 17 = 304. Without
  // hours the separator and the rows after it move up by 42, to 245, 262 and 304.
  const Row with[] = {{Page::play, "Jogar", 77},      {Page::news, "Novidades", 119}, {Page::clips, "Clipes", 161},
                      {Page::explore, "Comunidade", 203}, {Page::hours, "Horas", 245},   {kRailSeparator, "", 287},
                      {Page::options, "Opções", 304},  {Page::about, "Sobre", 346}};
  const Row without[] = {{Page::play, "Jogar", 77},        {Page::news, "Novidades", 119},
                         {Page::clips, "Clipes", 161},     {Page::explore, "Comunidade", 203},
                         {kRailSeparator, "", 245},       {Page::options, "Opções", 262},
                         {Page::about, "Sobre", 304}};
  auto check = [](const std::vector<RailRow>& got, std::span<const Row> want) {
    // The size is asserted first because the loop indexes got by the wanted rows. A failed ASSERT
    // leaves just this lambda, so the second check still runs.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
      SCOPED_TRACE(want[i].label);
      EXPECT_EQ(got[i].page, want[i].page);
      EXPECT_EQ(got[i].label, want[i].label);
      EXPECT_FLOAT_EQ(got[i].y, want[i].y);
    }
  };
  check(rail_rows(true), with);
  check(rail_rows(false), without);
  // The ids keep the table's index, so hover state does not move to the next entry.
  EXPECT_EQ(rail_rows(false)[4].index, 5u);
  EXPECT_EQ(rail_rows(true)[4].index, 4u);
}

TEST(Rail, SelectedEntryFollowsTheRailParent) {
  struct Case {
    Page page, entry;
  };
  // Pages without an entry of their own light up the one they belong to; a page that has an entry,
  // such as hours, maps to itself.
  for (const Case& c : {Case{Page::publish, Page::explore}, Case{Page::upcoming, Page::news},
                        Case{Page::credits, Page::about}, Case{Page::effects, Page::explore},
                        Case{Page::hours, Page::hours}, Case{Page::options, Page::options}}) {
    SCOPED_TRACE(int(c.page));
    EXPECT_EQ(rail_parent(c.page), c.entry);
  }
}

TEST(Rail, NewsBadge) {
  auto releases = [](int tagged, int untagged) {
    std::vector<Release> out;
    for (int i = 0; i < tagged; ++i) out.push_back(Release{"1.0." + std::to_string(i), "", "NOVO", "", "", {}});
    for (int i = 0; i < untagged; ++i) out.push_back(Release{"0." + std::to_string(i), "", "", "", "", {}});
    return out;
  };
  // The badge counts the releases tagged NOVO and stops at 9, so 12 tagged ones still show a
  // single digit. A count of zero gives no badge rather than "0", and the second argument hides it
  // whatever the count.
  EXPECT_EQ(news_badge(releases(12, 3), false), "9");
  EXPECT_EQ(news_badge(releases(3, 3), false), "3");
  EXPECT_EQ(news_badge(releases(0, 5), false), std::nullopt);
  EXPECT_EQ(news_badge(releases(12, 0), true), std::nullopt);
  EXPECT_EQ(news_badge(builtin_changelog(), false), "9");  // the built-in list tags twelve
}

TEST(Rail, FooterUpdateLineForEveryState) {
  struct Case {
    std::optional<UpdateStatus> status;
    UpdateLine want;
  };
  auto st = [](UpdateStatus::State s) { return std::optional<UpdateStatus>(UpdateStatus{std::move(s)}); };
  // No status yet reads the same as Checking. The percentage is done / total: 47185920 of
  // 104857600 is 45%. More bytes than announced stay at 100%, and a total of 0 leaves the number
  // out, since there is nothing to divide by.
  const Case cases[] = {
      {std::nullopt, {"Procurando atualização…", FooterTone::muted}},
      {st(UpdateStatus::Checking{}), {"Procurando atualização…", FooterTone::muted}},
      {st(UpdateStatus::Unavailable{}), {"Sem conexão de atualização", FooterTone::muted}},
      {st(UpdateStatus::UpToDate{}), {"Tudo atualizado", FooterTone::accent}},
      {st(UpdateStatus::Downloading{"x", 47185920, 104857600}), {"Baixando… 45%", FooterTone::gold}},
      {st(UpdateStatus::Downloading{"x", 200, 100}), {"Baixando… 100%", FooterTone::gold}},
      {st(UpdateStatus::Downloading{"x", 5, 0}), {"Baixando…", FooterTone::gold}},
      {st(UpdateStatus::Installed{"1.0.19"}), {"1.0.19 pronta", FooterTone::gold}},
      {st(UpdateStatus::Restarting{"1.0.19"}), {"Abrindo a 1.0.19…", FooterTone::gold}},
      {st(UpdateStatus::Failed{"rede"}), {"Atualização falhou", FooterTone::danger}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want.text);
    EXPECT_EQ(update_line(c.status), c.want);
  }
}

TEST(Rail, HeartBeatsTwiceEveryCycle) {
  struct Case {
    double now;
    float scale;
  };
  // The first beat rises to 1.22 at 0.24 s and falls back by 0.48; the second, weaker one peaks at
  // 1.14 at 0.72 and ends at 0.96. The heart then rests until 1.6 s, where the cycle starts over,
  // so 1.84 equals 0.24. Rise and fall are linear: halfway up, at 0.12, the scale is 1.11.
  for (const Case& c : {Case{0, 1}, Case{0.12, 1.11f}, Case{0.24, 1.22f}, Case{0.36, 1.11f}, Case{0.48, 1},
                        Case{0.6, 1.07f}, Case{0.72, 1.14f}, Case{0.84, 1.07f}, Case{0.96, 1}, Case{1.5, 1},
                        Case{1.6 + 0.24, 1.22f}}) {
    SCOPED_TRACE(c.now);
    EXPECT_NEAR(heart_beat(c.now), c.scale, 1e-4);
  }
}

}  // namespace
}  // namespace tl
