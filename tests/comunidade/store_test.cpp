/*
 * Checks what the community store keeps on disk: the state file with linked palettes and recent
 * colours, the account token and the palette files. Each test gets its own temporary folder, and
 * the tests either go through the store's functions or write files by hand to see how odd content
 * is read. A palette has to be saved before it can be linked. Changes to the state read the file,
 * alter their own part and write it back, so other members must survive and concurrent changes
 * must not undo each other.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <thread>
#include <vector>

#include "comunidade/store.h"
#include "platform/file_io.h"
#include "support/env_guard.h"
#include "support/platform.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

// Neighbouring slots differ by one, so a list read back in the wrong order would not compare
// equal.
PaletteColours colours_of(std::uint32_t first) {
  PaletteColours c{};
  for (std::size_t i = 0; i < c.size(); ++i) c[i] = (first + std::uint32_t(i)) & 0xFFFFFF;
  return c;
}

// GoogleTest builds a new fixture for each test, so every test starts with an empty folder and no
// state file.
class Store : public ::testing::Test {
protected:
  fs::path storage() const { return dir.path(); }
  fs::path state_file() const { return dir / "comunidade/estado.json"; }
  std::string state_text() const { return test::read_all(state_file()); }
  void write_state(std::string_view text) const { dir.write("comunidade/estado.json", text); }
  // A stored palette of that id (own, not downloaded).
  void stored(const std::string& id) const {
    // The id doubles as the name, and the colours stay at their defaults, since the linking tests
    // only need the file to exist.
    PaletteToSave p;
    p.id = id;
    p.name = id;
    ASSERT_TRUE(save_palette_file(storage(), p));
  }

  test::TempDir dir;
};

TEST_F(Store, FirstLinkCreatesTheStateFile) {
  EXPECT_TRUE(linked_palette_ids(storage()).empty());
  EXPECT_TRUE(recent_colours(storage()).empty());
  stored("a");
  ASSERT_TRUE(set_palette_linked(storage(), "a", true));
  // The exact text is compared: compact JSON with its keys in sorted order, and all three members
  // present even when empty.
  EXPECT_EQ(state_text(), R"({"ids":{},"on":["a"],"recent":[]})");
  // The temporary name must be gone once the write is done.
  EXPECT_FALSE(fs::exists(dir / "comunidade/estado.json.tmp"));
  EXPECT_EQ(linked_palette_ids(storage()), std::vector<std::string>{"a"});
}

TEST_F(Store, KeepsWhatTheEngineWrote) {
  // The engine's own members and ones we do not know survive our changes.
  write_state(R"({"zz":{"nested":[1,"two",null]},"ids":{"minha-1":77,"mod-4":12},"on":["a",3],"recent":[5],"v":2.5})");
  stored("b");
  ASSERT_TRUE(set_palette_linked(storage(), "b", true));
  push_recent_colour(storage(), 9);
  // Parsed before comparing, because what counts here is the content of the foreign members and
  // not their layout.
  auto state = nlohmann::json::parse(state_text());
  EXPECT_EQ(state["ids"], nlohmann::json::parse(R"({"minha-1":77,"mod-4":12})"));
  EXPECT_EQ(state["zz"], nlohmann::json::parse(R"({"nested":[1,"two",null]})"));
  EXPECT_EQ(state["v"], 2.5);
  EXPECT_EQ(state["on"], nlohmann::json::parse(R"(["a","b"])"));  // the non-text entry goes
  EXPECT_EQ(state["recent"], nlohmann::json::parse("[9,5]"));
}

TEST_F(Store, BrokenStateFiles) {
  stored("a");
  // Valid JSON of the wrong shape reads as empty and is replaced whole.
  for (std::string_view text : {R"({"on":"a","recent":{}})", "[1,2]", "\"x\""}) {
    SCOPED_TRACE(text);
    write_state(text);
    EXPECT_TRUE(linked_palette_ids(storage()).empty());
    ASSERT_TRUE(set_palette_linked(storage(), "a", true));
    EXPECT_EQ(state_text(), R"({"ids":{},"on":["a"],"recent":[]})");
  }
  // A file that still does not parse after the re-reads (a half-written one
  // gets them) is kept beside under another name, never lost, and the
  // change goes on from the empty state; the player is told once.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  for (std::string_view text : {std::string_view("{\"ids\":{\"minha-1\":7},\"on\":["), std::string_view(""),
                                std::string_view("not json"), std::string_view(deep)}) {
    SCOPED_TRACE(text.substr(0, 20));
    // Clears the copy and the notice left by the round before, so that the single copy counted
    // below belongs to this text.
    for (auto& e : fs::directory_iterator(dir / "comunidade"))
      if (e.path().filename().string().starts_with("estado.json.broken-")) fs::remove(e.path());
    (void)take_state_set_aside_notice();
    write_state(text);
    EXPECT_TRUE(linked_palette_ids(storage()).empty());
    ASSERT_TRUE(set_palette_linked(storage(), "a", true));
    EXPECT_EQ(state_text(), R"({"ids":{},"on":["a"],"recent":[]})");
    std::vector<fs::path> kept;
    for (auto& e : fs::directory_iterator(dir / "comunidade"))
      if (e.path().filename().string().starts_with("estado.json.broken-")) kept.push_back(e.path());
    // Both a read and a link met the broken file, yet exactly one copy may remain.
    ASSERT_EQ(kept.size(), 1u);
    // The copy must hold the original bytes, since the player's ids in a half-written file could
    // still be recovered from it by hand.
    EXPECT_EQ(test::read_all(kept[0]), text);
    // Only the length is compared, because the time stamp at the end of the name changes from run
    // to run.
    EXPECT_EQ(kept[0].filename().string().size(), std::string("estado.json.broken-20261219T184809Z").size());
    auto notice = take_state_set_aside_notice();
    ASSERT_TRUE(notice);
    // The notice has to name the file that was kept, so the player can find it.
    EXPECT_NE(notice->find(kept[0].filename().string()), std::string::npos) << *notice;
    EXPECT_FALSE(take_state_set_aside_notice());  // once
  }
}

TEST_F(Store, HostileStateFileNeverBlocksOrFillsMemory) {
  stored("a");
  fs::create_directories(dir / "comunidade");
  for (bool fifo : {true, false}) {
    SCOPED_TRACE(fifo ? "a FIFO" : "a link to the zero device");
    // The first round ends with an ordinary state file at this path, which has to go before the
    // link can be made there.
    fs::remove(state_file());
    if (!(fifo ? test::make_fifo(state_file()) : test::link_to_zero_device(state_file())))
      GTEST_SKIP() << "no FIFO or zero device on this system";
    // Opening a FIFO for reading normally waits for a writer, and the zero device has no end. A
    // reader that does not check the file type would hang here or keep allocating.
    EXPECT_TRUE(linked_palette_ids(storage()).empty());
    EXPECT_TRUE(recent_colours(storage()).empty());
    ASSERT_TRUE(set_palette_linked(storage(), "a", true));
    // After the link the path holds an ordinary file with the new state, so reading it back ends
    // normally.
    EXPECT_EQ(state_text(), R"({"ids":{},"on":["a"],"recent":[]})");
    (void)take_state_set_aside_notice();
  }
}

TEST_F(Store, LinkingRules) {
  std::string on;
  // Fills the state to the limit with 20 palettes that all exist on disk. "extra" exists too, so
  // the limit is the only reason left to refuse it.
  for (int i = 0; i < 20; ++i) {
    stored(fmt::format("p{}", i));
    on += fmt::format("{}\"p{}\"", i ? "," : "", i);
  }
  stored("extra");
  // Spaced out, so that any rewrite shows.
  const std::string full = fmt::format(R"({{ "on": [ {} ], "ids": {{}}, "recent": [] }})", on);
  write_state(full);
  auto st = set_palette_linked(storage(), "extra", true);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "Limite de 20 cores ligadas. Desligue alguma antes.");
  EXPECT_TRUE(set_palette_linked(storage(), "p7", true));   // already linked: nothing written
  // Unlinking an id that is not in the list succeeds, since the wanted result already holds.
  EXPECT_TRUE(set_palette_linked(storage(), "nope", false));  // not linked: nothing written
  // The loosely spaced text is still there byte for byte, which also shows that the refused link
  // wrote nothing.
  EXPECT_EQ(state_text(), full);

  // "x" is listed twice to check that unlinking removes every copy. Neither "x" nor "y" has a
  // palette file, so unlinking must work for a palette that is gone, while linking "gone" is
  // refused.
  write_state(R"({"on":["x","y","x"]})");
  st = set_palette_linked(storage(), "gone", true);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "Essa cor não está mais no PC.");
  ASSERT_TRUE(set_palette_linked(storage(), "x", false));  // every copy goes
  EXPECT_EQ(linked_palette_ids(storage()), std::vector<std::string>{"y"});
}

TEST_F(Store, TwoThreadsLinkingAtOnce) {
  // The total must stay at or under 20, or some links would be refused for a reason that has
  // nothing to do with threads.
  constexpr int kThreads = 4, kEach = 4;  // 16 links, under the limit of 20
  for (int t = 0; t < kThreads; ++t)
    for (int k = 0; k < kEach; ++k) stored(fmt::format("t{}-{}", t, k));
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      // Links and colour pushes change the same file. If two threads read the same state and both
      // wrote it back, the later write would drop the other's entry, and the checks after the join
      // would find it absent.
      for (int k = 0; k < kEach; ++k) {
        EXPECT_TRUE(set_palette_linked(storage(), fmt::format("t{}-{}", t, k), true));
        // t * 16 + k differs for each pair, from 0 to 51, so the 16 pushes are 16 distinct
        // colours.
        push_recent_colour(storage(), std::uint32_t(t * 16 + k));
      }
    });
  for (auto& th : threads) th.join();
  auto ids = linked_palette_ids(storage());
  // Together with the search for each id below, the count of 16 rules out both lost and doubled
  // links.
  EXPECT_EQ(ids.size(), std::size_t(kThreads * kEach));
  for (int t = 0; t < kThreads; ++t)
    for (int k = 0; k < kEach; ++k)
      EXPECT_NE(std::ranges::find(ids, fmt::format("t{}-{}", t, k)), ids.end()) << t << "-" << k;
  // Sixteen distinct colours were pushed and the list keeps 12. Which ones remain depends on the
  // thread order, so only the size is checked.
  EXPECT_EQ(recent_colours(storage()).size(), 12u);
}

TEST_F(Store, RecentColours) {
  for (std::uint32_t c : {1u, 2u, 3u}) push_recent_colour(storage(), c);
  EXPECT_EQ(recent_colours(storage()), (std::vector<std::uint32_t>{3, 2, 1}));
  push_recent_colour(storage(), 1);  // third moves to the front, no duplicate
  EXPECT_EQ(recent_colours(storage()), (std::vector<std::uint32_t>{1, 3, 2}));
  // Ten new colours on top of 1, 3, 2 make 13, one more than the list holds. The result runs from
  // 19 down to 10, then 1 and 3.
  for (std::uint32_t c = 10; c < 20; ++c) push_recent_colour(storage(), c);
  auto recent = recent_colours(storage());
  ASSERT_EQ(recent.size(), 12u);
  EXPECT_EQ(recent.front(), 19u);
  EXPECT_EQ(recent.back(), 3u);  // the 13th distinct colour dropped the oldest (2)

  // The negative number, the fraction and the text are skipped. 16777471 is 0x10000FF, so the mask
  // leaves 255, and the equal entry before it is not merged on reading.
  write_state(R"({"recent":[-5,1.5,"x",255,16777471]})");
  EXPECT_EQ(recent_colours(storage()), (std::vector<std::uint32_t>{255, 255}));  // masked to 24 bits
}

TEST_F(Store, AccountToken) {
  struct Case {
    const char* what;
    std::optional<std::string> file;  // none: no token.txt
    std::optional<std::string> token;
  };
  const std::string d16 = "0123456789abcDEF";
  const std::string d40 = "0123456789abcdef0123456789ABCDEF01234567";
  // Blanks around the token are trimmed, but one inside makes it invalid, and the case of the
  // digits is kept. The byte FF never occurs in valid UTF-8.
  const std::array<Case, 8> cases{{
      {"missing", std::nullopt, std::nullopt},
      {"15 digits", d16.substr(0, 15), std::nullopt},
      {"16 digits and a newline", d16 + "\r\n", d16},
      {"40 digits between blanks", "  " + d40 + "\t\n", d40},
      {"a letter that is not hex", d16 + "g", std::nullopt},
      {"a blank inside", d16.substr(0, 8) + " " + d16.substr(8), std::nullopt},
      {"not UTF-8", d16 + "\xFF", std::nullopt},
      {"empty", "", std::nullopt},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    // Clears the token of the previous round; the error code keeps a failed removal from throwing.
    fs::remove(dir / "comunidade/token.txt", ec);
    if (c.file) dir.write("comunidade/token.txt", *c.file);
    EXPECT_EQ(read_account_token(storage()), c.token);
  }
}

TEST_F(Store, SavingPalettes) {
  PaletteToSave p;
  // Ids become file names, so a dot or a backslash is refused: with them an id could name
  // something outside the palette folder.
  p.id = "a.b";
  EXPECT_EQ(save_palette_file(storage(), p).error(), "Nome de arquivo inválido.");
  p.id = "..\\x";
  EXPECT_EQ(save_palette_file(storage(), p).error(), "Nome de arquivo inválido.");
  // Refused ids are turned away before anything is created on disk.
  EXPECT_FALSE(fs::exists(dir / "comunidade/cores"));

  // A download without an id is stored as mod-{item}; saved again by its id, it keeps one file.
  PaletteToSave dl;
  dl.name = std::string(40, 'n');
  dl.colours = colours_of(0x102030);
  dl.source = "baixada";
  dl.mod = 7;
  dl.version = 2;
  dl.author = "Ana";
  dl.legend = 3;
  auto id = save_palette_file(storage(), dl);
  ASSERT_TRUE(id) << id.error();
  EXPECT_EQ(*id, "mod-7");
  // The second save passes the id it was given, so version 3 overwrites version 2 in mod-7.json
  // and the list still has one entry.
  dl.id = *id;
  dl.version = 3;
  ASSERT_TRUE(save_palette_file(storage(), dl));
  auto list = list_local_palettes(storage());
  ASSERT_EQ(list.size(), 1u);
  const LocalPalette& got = list[0];
  EXPECT_EQ(got.id, "mod-7");
  // The name was 40 characters long; it comes back cut to 32.
  EXPECT_EQ(got.name, std::string(32, 'n'));
  EXPECT_EQ(got.source, "baixada");
  EXPECT_EQ(got.author, "Ana");
  EXPECT_EQ(got.colours, dl.colours);
  EXPECT_EQ(got.mod, 7);
  EXPECT_EQ(got.version, 3);
  EXPECT_EQ(got.legend, 3);
  // Shows that the time is in milliseconds: a present-day count in seconds is about 1.7e9 and
  // would fail.
  EXPECT_GT(got.at, 1.6e12);
  EXPECT_EQ(got.file_size, test::read_all(dir / "comunidade/cores/mod-7.json").size());

  // An own palette gets minha-{milliseconds}.
  PaletteToSave own;
  own.colours = colours_of(1);
  auto own_id = save_palette_file(storage(), own);
  ASSERT_TRUE(own_id);
  // Asserted first, because the number is read from position 6, right after the prefix.
  ASSERT_TRUE(own_id->starts_with("minha-"));
  // The id carries the same clock as "at", so a palette saved later cannot have a smaller number.
  EXPECT_GE(std::stoll(own_id->substr(6)), static_cast<long long>(got.at));
}

TEST_F(Store, ListingSkipsOthersAndSortsNewestFirst) {
  const std::string text = write_palette_json("x", colours_of(5));
  auto with_meta = [&](const std::string& meta) {
    return write_palette_json("m", colours_of(9), nlohmann::json::parse(meta));
  };
  // The names are chosen so that alphabetical order (mid, new, old, plain) differs from the
  // expected order by time.
  dir.write("comunidade/cores/readme.txt", text);
  dir.write("comunidade/cores/broken.json", "{\"format\":\"velmora-color-palette\"}");
  dir.write("comunidade/cores/upper.JSON", text);
  dir.write("comunidade/cores/bad-utf8.json", text.substr(0, text.size() - 3) + "\xFF}\n");
  fs::create_directories(dir / "comunidade/cores/folder.json");
  // Numbers of the wrong size or kind do not lose the palette: 1e30 becomes the largest 64-bit
  // value, -3.7 becomes -3, and a text legend reads as 0.
  dir.write("comunidade/cores/old.json", with_meta(R"({"at":100,"mod":1e30,"version":-3.7,"legend":"x"})"));
  // This "mod" is 2^64 - 1, above the signed range, so it saturates at INT64_MAX instead of
  // wrapping to -1. A numeric source falls back to the default.
  dir.write("comunidade/cores/new.json", with_meta(R"({"at":300.5,"mod":18446744073709551615,"source":5})"));
  dir.write("comunidade/cores/plain.json", "\xEF\xBB\xBF" + text);  // no metadata: all defaults
  dir.write("comunidade/cores/mid.json", with_meta(R"({"at":200,"mod":-9223372036854775808,"author":"Bia"})"));

  auto list = list_local_palettes(storage());
  // Nine entries were made and four are listed. The others have another extension or an upper-case
  // one, are not a valid palette, or are a folder.
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].id, "new");
  EXPECT_EQ(list[0].mod, INT64_MAX);
  EXPECT_EQ(list[0].source, "criada");
  EXPECT_EQ(list[0].at, 300.5);
  EXPECT_EQ(list[1].id, "mid");
  EXPECT_EQ(list[1].mod, INT64_MIN);
  EXPECT_EQ(list[1].author, "Bia");
  EXPECT_EQ(list[2].id, "old");
  EXPECT_EQ(list[2].mod, INT64_MAX);  // saturated
  EXPECT_EQ(list[2].version, -3);     // truncated toward zero
  EXPECT_EQ(list[2].legend, 0);
  EXPECT_EQ(list[3].id, "plain");
  EXPECT_EQ(list[3].at, 0);
  EXPECT_EQ(list[3].source, "criada");
  // The size is that of the file on disk, so the three bytes of the byte-order mark count.
  EXPECT_EQ(list[3].file_size, text.size() + 3);
  // A folder that does not exist gives an empty list, not an error.
  EXPECT_TRUE(list_local_palettes(dir / "nowhere").empty());
}

TEST_F(Store, Importing) {
  struct Case {
    const char* what;
    std::string file;  // under the temp folder
    std::string text;
    std::string error;  // "" when it imports
    std::string name = "";
  };
  std::string xml = "<Scheme>";
  for (const auto& s : kPaletteSlots) xml += fmt::format("<{}_Swap>#0A0B0C</{}_Swap>", s.key, s.key);
  xml += "</Scheme>";
  const std::string json = write_palette_json(" Nome ", colours_of(0x0A0B0C));
  // The name comes from the file itself, or from the file name when it is absent or blank. Only
  // the last extension is dropped, so azul.claro.json gives "azul.claro".
  const std::array<Case, 6> cases{{
      {"xml without a scheme name", "in/Meu Tema.xml", xml, "", "Meu Tema"},
      {"json keeps its untrimmed name", "in/x.json", json, "", " Nome "},
      {"blank name takes the file's", "in/azul.claro.json", write_palette_json("  ", colours_of(0x0A0B0C)), "",
       "azul.claro"},
      {"too large", "in/big.json", std::string(16385, ' '), "Arquivo grande demais (máximo 16 KB)."},
      {"not a palette", "in/n.json", "{}", "Formato desconhecido: use uma paleta do Velmora's Colormaker (.json ou .xml)."},
      {"not UTF-8", "in/u.json", "\xFF\xFE", "O arquivo não é um texto UTF-8."},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = import_palette_file(storage(), dir.write(c.file, c.text));
    if (c.error.empty()) {
      ASSERT_TRUE(r) << r.error();
      // An import counts as the player's own palette, so it gets a new "minha-" id whatever its
      // file was called.
      EXPECT_TRUE(r->id.starts_with("minha-"));
      EXPECT_EQ(r->name, c.name);
      auto list = list_local_palettes(storage());
      auto it = std::ranges::find(list, r->id, &LocalPalette::id);
      ASSERT_NE(it, list.end());
      // The name is checked in the saved file as well as in the result, since a name taken from
      // the file name has to be stored too.
      EXPECT_EQ(it->name, c.name);
      EXPECT_EQ(it->colours[0], 0x0A0B0Cu);
      EXPECT_EQ(it->source, "criada");
      // The next save must not take the same millisecond's id.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.error);
    }
  }
  // Nothing was written under this name, so the error must be the system's own text for a file
  // that is not found.
  auto missing = import_palette_file(storage(), dir / "in/none.json");
  ASSERT_FALSE(missing);
  // std::filesystem reports it in its generic category on both systems.
  EXPECT_EQ(missing.error(), error_code_text(std::make_error_code(std::errc::no_such_file_or_directory)));
}

}  // namespace
}  // namespace tl
