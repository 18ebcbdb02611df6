/*
 * Checks how the community section of a diagnostic report is put together from saved palettes, the
 * state file that links them, and the engine and launcher logs. Good palettes are saved through
 * the store's own function, while broken files are written as raw text. Everything must be on disk
 * before collect_community_diagnostics is called, since it gets the folder and joins what it finds
 * there with the log texts. The results hold one object per linked palette, found by key, plus the
 * count of unlinked ones and a shortened log.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "comunidade/store.h"
#include "report/diagnostics.h"
#include "report_fixture.h"

namespace tl {
namespace {

using test::ReportTest;

TEST(CommunityDiagnostics, LinesContaining) {
  struct Case {
    const char *text, *needle;
    std::vector<std::string_view> lines;
  };
  // Matching respects letter case, so "Comunidade c" is left out. An empty needle matches blank
  // lines too, but the final line break adds no extra line. A carriage return is dropped just when
  // a line feed follows it, so the last row keeps its own.
  const std::array<Case, 4> cases{{
      {"a comunidade\r\nb\nComunidade c\ncomunidade\n", "comunidade", {"a comunidade", "comunidade"}},
      {"", "x", {}},
      {"x\n\nx", "", {"x", "", "x"}},
      {"comunidade\r", "comunidade", {"comunidade\r"}},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(lines_containing(c.text, c.needle), c.lines);
  }
}

class Diagnostics : public ReportTest {
protected:
  std::filesystem::path storage() const { return folders.storage; }

  // A non-zero mod also sets version 2 and legend 5, which is where those numbers in the expected
  // JSON for mod-3 come from.
  void save(std::string id, std::string name, std::string source = "criada", std::int64_t mod = 0) const {
    PaletteToSave p;
    p.id = std::move(id);
    p.name = std::move(name);
    p.source = std::move(source);
    p.mod = mod;
    p.version = mod ? 2 : 0;
    p.legend = mod ? 5 : 0;
    ASSERT_TRUE(save_palette_file(storage(), p));
  }

  const nlohmann::json& core(const CommunityDiagnostics& d, std::string_view key) const {
    for (const auto& c : d.cores)
      if (c["key"] == key) return c;
    // Static, so the reference returned for a missing key stays valid. ADD_FAILURE is used because
    // ASSERT macros need a function that returns void.
    static const nlohmann::json none;
    ADD_FAILURE() << "no object for " << key;
    return none;
  }
};

TEST_F(Diagnostics, LinkedPalettes) {
  // A path that ends the name takes the rest of it along (a name with blanks).
  save("mod-3", "C:\\Users\\Ana 0123456789abcdef", "baixada", 3);
  save("minha-1", "Verde");
  save("mod-9", "Roxo", "baixada", 9);
  // This palette and the next are saved but not linked, which gives the two counted in
  // cores_desligadas.
  save("outra", "Laranja");
  save("mais-uma", "Rosa");
  data.write("engine/storage/comunidade/cores/broken.json", "não é paleta");
  // The list mixes good keys with one that has no file, one whose file is unreadable, and a
  // number, which is dropped. That leaves five.
  data.write("engine/storage/comunidade/estado.json",
             R"({"on":["mod-3","minha-1","sumiu","broken","mod-9",7],"ids":{"mod-3":41,"minha-1":{"x":1}},"recent":[]})");

  std::string engine;
  // Ten error lines, two of them repeating the line before: eight remain, six are kept.
  for (const char* l : {"not loaded 1", "refused 2", "refused 2", "skipped 3", "not found 4", "not ok 5", "not ok 5",
                        "refused 6", "refused 7", "skipped 8"})
    engine += fmt::format("comunidade: mod-3 {}\n", l);
  engine += "comunidade: mod-3 registered as colour 7 and more words\n";
  // The latest line about a palette wins over the 7 before it, and within that line the first
  // number counts, so the result is 8.
  engine += "comunidade: mod-3 registered as colour 8 registered as colour 9\n";
  // Names the palette by its name rather than its key, and gives no number, so the report shows
  // "?".
  engine += "comunidade: Verde registered as colour\n";
  engine += "the colour Verde was not found in C:\\Users\\Ana\\cores\n";
  // Like the line before it, this lacks the word "comunidade", so neither is among the 13 engine
  // lines counted at the end.
  engine += "community colours on: 5\n";
  // Palette 9 is matched as "mod-9" and as "item 9", but "item 19" must not match. The third line
  // names it without "comunidade" and is left out as well.
  std::string launcher =
      "1 comunidade: baixou mod-9 de ana@exemplo.com.br\n"
      "2 comunidade: item 9 falhou\n"
      "3 rede: mod-9\n"
      "4 comunidade: item 19 ok\n";

  CommunityDiagnostics d = collect_community_diagnostics(storage(), engine, launcher, {"0123456789abcdef"});
  ASSERT_EQ(d.cores.size(), 5u) << "the text entries of \"on\", in order";
  EXPECT_EQ(d.cores_desligadas, 2u);

  // Repeats collapse first and the limit applies afterwards, so the six kept are the earliest ones
  // and 7 and 8 are missing.
  EXPECT_EQ(core(d, "mod-3"),
            nlohmann::json::parse(
                R"({"key":"mod-3","id":3,"name":"~","version":2,"source":"baixada","legend":5,)"
                R"("on":true,"file_ok":true,"file":"ok","game_id":41,"game":"registrada como cor 8",)"
                R"("errors":"comunidade: mod-3 not loaded 1 | comunidade: mod-3 refused 2 | comunidade: mod-3 skipped 3 | )"
                R"(comunidade: mod-3 not found 4 | comunidade: mod-3 not ok 5 | comunidade: mod-3 refused 6"})"));

  const auto& verde = core(d, "minha-1");
  EXPECT_EQ(verde["game"], "registrada como cor ?");
  EXPECT_EQ(verde["game_id"], (nlohmann::json{{"x", 1}})) << "copied unchanged";
  EXPECT_EQ(verde["errors"], "the colour Verde was not found in ~\\cores");
  EXPECT_EQ(verde["id"], 0);

  const auto& gone = core(d, "sumiu");
  EXPECT_EQ(gone["file"], "arquivo não existe");
  EXPECT_EQ(gone["file_ok"], false);
  EXPECT_EQ(gone["id"], 0);
  EXPECT_EQ(gone["name"], "");
  EXPECT_EQ(gone["source"], "");
  EXPECT_TRUE(gone["game_id"].is_null());
  EXPECT_EQ(gone["game"], "não registrada na última abertura");

  EXPECT_EQ(core(d, "broken")["file"], "arquivo inválido");
  EXPECT_EQ(core(d, "broken")["file_ok"], false);
  EXPECT_EQ(core(d, "mod-9")["errors"],
            "1 comunidade: baixou mod-9 de [email] | 2 comunidade: item 9 falhou");

  ASSERT_TRUE(d.log);
  EXPECT_EQ(split_lines(*d.log).size(), 16u) << "13 engine lines and 3 launcher lines mention the community";
  // The launcher's lines follow the engine's, and the last one has no line break after it.
  EXPECT_TRUE(d.log->ends_with("4 comunidade: item 19 ok"));
}

TEST_F(Diagnostics, EmptyAndBrokenStores) {
  // With no store and empty logs the log is absent rather than an empty text.
  CommunityDiagnostics d = collect_community_diagnostics(storage(), "", "", {});
  EXPECT_FALSE(d.log);
  EXPECT_TRUE(d.cores.empty());
  EXPECT_EQ(d.cores_desligadas, 0u);

  // No palette linked: every saved one is switched off; broken state: ids are null.
  save("a", "A");
  save("b", "B");
  save("c", "C");
  EXPECT_EQ(collect_community_diagnostics(storage(), "", "", {}).cores_desligadas, 3u);
  ASSERT_TRUE(set_palette_linked(storage(), "b", true));
  EXPECT_EQ(collect_community_diagnostics(storage(), "", "", {}).cores_desligadas, 2u);

  // The outer closing brace is missing, so the file can't be parsed and its otherwise good "on"
  // list isn't used.
  data.write("engine/storage/comunidade/estado.json", R"({"on":["b"],"ids":{"b":3})");  // cut short
  d = collect_community_diagnostics(storage(), "comunidade: b ok\n", "", {});
  EXPECT_TRUE(d.cores.empty()) << "a broken state links nothing";

  // Here the file parses and just "ids" has the wrong type: the link still counts, and the game id
  // alone becomes null.
  data.write("engine/storage/comunidade/estado.json", R"({"on":["b"],"ids":[1]})");
  d = collect_community_diagnostics(storage(), "comunidade: b ok\n", "", {});
  ASSERT_EQ(d.cores.size(), 1u);
  EXPECT_TRUE(d.cores[0]["game_id"].is_null());
  // Unlike the log in the test above, this one has no line about a registered colour, and the
  // wording differs from the one given for "sumiu".
  EXPECT_EQ(d.cores[0]["game"], "jogo ainda não abriu com ela");
  EXPECT_EQ(d.log, "comunidade: b ok");

  // Only the last 80 lines about the community.
  std::string many;
  for (int i = 0; i < 100; ++i) many += fmt::format("comunidade: linha {}\n", i);
  d = collect_community_diagnostics(storage(), many, "", {});
  ASSERT_TRUE(d.log);
  EXPECT_EQ(split_lines(*d.log).size(), 80u);
  // Lines run from 0 to 99; keeping the last 80 drops 0 to 19, so the text starts at 20 and stays
  // in its old order.
  EXPECT_TRUE(d.log->starts_with("comunidade: linha 20\n"));
}

}  // namespace
}  // namespace tl
