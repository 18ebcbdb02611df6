/*
 * Pins the release notes built into the program and the rules of the JSON reader behind them. The
 * changelog and the upcoming list are compared with fixed sizes, counts and sample texts, so an
 * edit to either text needs matching edits here. Small hand-written lists then cover optional
 * fields, the array form and the error messages.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "patchlib/release_notes.h"
#include "patchlib/version_order.h"

namespace tl {
namespace {

// Visits a section before its subsections, in list order. Top-level sections get depth 0, and an
// empty subs list ends the recursion.
void walk(const std::vector<Section>& sections, const std::function<void(const Section&, int)>& fn, int depth = 0) {
  for (const Section& s : sections) {
    fn(s, depth);
    walk(s.subs, fn, depth + 1);
  }
}

TEST(ReleaseNotes, BuiltInChangelogReadsWhole) {
  // This is a length in bytes, so an accented letter in UTF-8 counts as more than one.
  EXPECT_EQ(builtin_changelog_text().size(), 63790u);
  const auto list = builtin_changelog();
  // The size is asserted first because front() and back() need a list that is not empty. The order
  // is newest first.
  ASSERT_EQ(list.size(), 43u);
  EXPECT_EQ(list.front().version, "1.0.17");
  EXPECT_EQ(list.back().version, "0.1.0");
  EXPECT_EQ(list.back().date, "20 out 2026");

  const Release& newest = list.front();
  EXPECT_EQ(newest.date, "9 dez 2026");
  EXPECT_EQ(newest.tag, "NOVO");
  EXPECT_EQ(newest.title, "Suporte ao jogo 11.02.96325");
  EXPECT_EQ(newest.intro,
            "O launcher 1.0.17 reconhece o Brawlhalla 11.02.96325 e acompanha a engine 1.1.43 e o servidor "
            "atualizados para o jogo novo.");
  struct Want {
    const char* title;
    const char* icon;
    std::size_t items;
  };
  // An empty icon is an expected value like the others, not a check left out.
  const Want sections[] = {{"Launcher", "launcher", 3}, {"Engine", "engine", 3}, {"Servidor", "server", 1},
                           {"Patches", "", 1},          {"Preparador da engine", "engine", 1},
                           {"Relatórios", "", 2},       {"Atualização", "refresh", 1}};
  // The loop indexes both lists with the same i, so a difference in length has to stop the test
  // here.
  ASSERT_EQ(newest.sections.size(), std::size(sections));
  for (std::size_t i = 0; i < std::size(sections); ++i) {
    SCOPED_TRACE(sections[i].title);
    EXPECT_EQ(newest.sections[i].title, sections[i].title);
    EXPECT_EQ(newest.sections[i].icon, sections[i].icon);
    EXPECT_EQ(newest.sections[i].items.size(), sections[i].items);
  }

  // Names, order and tags.
  std::size_t novo = 0, empty_tag = 0, titled = 0, sections_total = 0, subs_total = 0, items = 0, tables = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Release& r = list[i];
    // Each comparison adds 1 when true and 0 when false.
    novo += r.tag == "NOVO";
    empty_tag += r.tag.empty();
    titled += !r.title.empty() && !r.intro.empty();
    // "Cliente 1" is not a dotted version number, so the pairs on either side of it are left out
    // of the order check. The bound on i + 1 keeps the last release from being compared with an
    // element past the end.
    if (i + 1 < list.size() && r.version != "Cliente 1" && list[i + 1].version != "Cliente 1") {
      EXPECT_TRUE(is_newer_version(r.version, list[i + 1].version)) << r.version;
    }
    walk(r.sections, [&](const Section& s, int depth) {
      ++sections_total;
      // Subsections are counted in sections_total as well, so the 109 expected below are 93
      // top-level sections and 16 nested ones.
      subs_total += depth > 0;
      items += s.items.size();
      tables += s.table.has_value();
    });
  }
  // Together with the 31 empty tags this makes 43, the size of the list, so no release carries
  // another tag.
  EXPECT_EQ(novo, 12u);
  EXPECT_EQ(empty_tag, 31u);  // 6 with an empty tag, 25 without the key
  EXPECT_EQ(titled, 17u);
  EXPECT_EQ(sections_total, 109u);
  EXPECT_EQ(subs_total, 16u);
  EXPECT_EQ(items, 328u);
  EXPECT_EQ(tables, 1u);

  // The place of this release is checked through its neighbours, since the order check above skips
  // it. Reading one element before and after is valid because the list starts with 1.0.17 and ends
  // with 0.1.0.
  const auto cliente = std::find_if(list.begin(), list.end(), [](const Release& r) { return r.version == "Cliente 1"; });
  ASSERT_NE(cliente, list.end());
  EXPECT_EQ((cliente - 1)->version, "0.12.0");
  EXPECT_EQ((cliente + 1)->version, "0.11.1");
}

TEST(ReleaseNotes, TheOnlyTable) {
  // The iterators below point into this list or into sections nested in it, so it has to outlive
  // them. Each search is asserted before its result is used, as the next one starts from it.
  const auto list = builtin_changelog();
  const auto one = std::find_if(list.begin(), list.end(), [](const Release& r) { return r.version == "1.0.0"; });
  ASSERT_NE(one, list.end());
  const auto engine = std::find_if(one->sections.begin(), one->sections.end(),
                                   [](const Section& s) { return s.title == "Engine nova"; });
  ASSERT_NE(engine, one->sections.end());
  EXPECT_EQ(engine->note, "opcional");
  EXPECT_EQ(engine->icon, "engine");
  EXPECT_FALSE(engine->text.empty());
  const auto perf = std::find_if(engine->subs.begin(), engine->subs.end(),
                                 [](const Section& s) { return s.title == "Desempenho"; });
  ASSERT_NE(perf, engine->subs.end());
  EXPECT_EQ(perf->note, "medido no mesmo PC, comparado com o cliente original");
  EXPECT_TRUE(perf->items.empty());
  ASSERT_TRUE(perf->table);
  // The first header cell is empty because the first column holds the row labels.
  EXPECT_EQ(perf->table->header, (std::vector<std::string>{"", "Engine nova", "Cliente original"}));
  ASSERT_EQ(perf->table->rows.size(), 7u);
  // The asterisks stay in the cell: the reader hands bold marks on as plain text.
  EXPECT_EQ(perf->table->rows[0], (std::vector<std::string>{"Abertura até o login", "**~11 s**", "~32 s"}));
}

TEST(ReleaseNotes, BuiltInUpcomingList) {
  EXPECT_EQ(builtin_upcoming_text().size(), 2438u);
  // This text goes through the parser that can fail, so the result is checked before the list is
  // used.
  const auto list = parse_release_list(builtin_upcoming_text());
  ASSERT_TRUE(list) << list.error();
  struct Want {
    const char* version;
    const char* title;
    const char* icon;
    std::size_t items;
  };
  // The version field holds a topic name here, and the date checked below is the word "planejado",
  // so neither field may be limited to numbers or calendar dates.
  const Want want[] = {{"Ubisoft Connect", "Jogar pelo Ubisoft Connect", "launcher", 2},
                       {"Menu SERVIDOR", "No cliente normal também", "shield", 2},
                       {"Engine nova", "Mais lisa ainda", "engine", 3},
                       {"Atualizações", "Acompanhar o jogo sozinho", "refresh", 2},
                       {"Bot", "Bot mais parecido com gente", "server", 1},
                       {"Launcher", "Mais cômodo", "launcher", 2}};
  ASSERT_EQ(list->size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    const Release& r = (*list)[i];
    SCOPED_TRACE(r.version);
    EXPECT_EQ(r.version, want[i].version);
    EXPECT_EQ(r.date, "planejado");
    EXPECT_EQ(r.tag, "EM BREVE");
    // The heading sits on the single section of each release, which leaves the release's own title
    // and intro empty.
    EXPECT_TRUE(r.title.empty() && r.intro.empty());
    ASSERT_EQ(r.sections.size(), 1u);
    EXPECT_EQ(r.sections[0].title, want[i].title);
    EXPECT_EQ(r.sections[0].icon, want[i].icon);
    EXPECT_EQ(r.sections[0].items.size(), want[i].items);
  }
  EXPECT_EQ((*list)[0].sections[0].items,
            (std::vector<std::string>{"Entrar no Tamberlune direto pela conta da **Ubisoft**, como já dá pela Steam.",
                                      "Hoje o launcher já acha o jogo do Ubisoft Connect e abre o oficial por lá."}));
}

TEST(ReleaseNotes, ListReaderRules) {
  // A release without tag reads like one with an empty tag; sections may be arrays.
  const auto ok = read_release_list(R"([{"version": "Cliente 1"}, ["0.1", "d", "", "", "", [["t", "", "gem"]]]])");
  // In the array form the position decides the field: the sixth value of a release is its
  // sections, and the third value of a section is its icon. The section array stops there and is
  // still accepted.
  ASSERT_TRUE(ok) << ok.error();
  ASSERT_EQ(ok->size(), 2u);
  EXPECT_EQ((*ok)[0].tag, "");
  EXPECT_EQ((*ok)[1].sections.at(0).icon, "gem");

  struct Case {
    const char* text;
    const char* want;
  };
  // A missing field is noticed when its object closes, so the column is that of the closing brace:
  // 14 for the release without version, 44 for the section without title.
  const Case cases[] = {
      {"{}", "invalid type: object, expected a list at line 1 column 1"},
      {"null", "invalid type: null, expected a list at line 1 column 4"},
      {R"([{"date": "x"}])", "missing field `version` at line 1 column 14"},
      {R"([{"version": "1", "sections": [{"items": []}]}])", "missing field `title` at line 1 column 44"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto r = parse_release_list(c.text);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.want);
  }
}

}  // namespace
}  // namespace tl
