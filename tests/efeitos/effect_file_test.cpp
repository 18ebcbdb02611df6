/*
 * Pins the text that effect settings are saved as, the way that text reaches the disk, and the
 * fallbacks used when the engine's own settings file is read. The two golden strings are compared
 * first with effect_file_text() and then with the bytes on disk, so a change of layout fails both
 * tests. The disk tests work in temporary folders of their own and share only the constants and
 * full_settings().
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "efeitos/effect_file.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

// The engine's reader expects exactly this layout.
constexpr std::string_view kDefaultFile =
    "{\n"
    "  \"all\": \"default\",\n"
    "  \"format\": \"tamberlune-dash-fx\"\n"
    "}";

// The keys are sorted, and a move is written in one of two forms: jump sets only a colour and
// becomes a bare string, while dash sets a colour and an alpha and becomes an object. The parts
// block lists three flags although only bits is off.
constexpr std::string_view kFullFile =
    "{\n"
    "  \"all\": \"legend\",\n"
    "  \"alpha\": 150,\n"
    "  \"dash\": {\n"
    "    \"alpha\": 200,\n"
    "    \"color\": \"#ff0000\"\n"
    "  },\n"
    "  \"format\": \"tamberlune-dash-fx\",\n"
    "  \"jump\": \"rainbow\",\n"
    "  \"landing\": {\n"
    "    \"scale\": 60,\n"
    "    \"speed\": 180\n"
    "  },\n"
    "  \"parts\": {\n"
    "    \"bits\": false,\n"
    "    \"puff\": true,\n"
    "    \"streak\": true\n"
    "  },\n"
    "  \"scale\": 75,\n"
    "  \"speed\": 120\n"
    "}";

// Builds the settings that kFullFile spells out, so the two must be changed together. In the move
// arrays index 0 is dash, 1 is jump and 2 is landing: move_scale[2] = 60 is the "scale" inside
// "landing".
EffectSettings full_settings() {
  EffectSettings s = default_effect_settings();
  s.all = "legend";
  s.alpha = 150;
  s.scale = 75;
  s.speed = 120;
  s.move_alpha[0] = 200;
  s.move_color[0] = "#ff0000";
  s.move_color[1] = "rainbow";
  s.move_scale[2] = 60;
  s.move_speed[2] = 180;
  s.bits = false;
  return s;
}

TEST(EffectFile, GoldenText) {
  EXPECT_EQ(effect_file_text(default_effect_settings()), kDefaultFile);
  EXPECT_EQ(effect_file_text(full_settings()), kFullFile);
}

TEST(EffectFile, SaveWritesTheGoldenBytesThroughASibling) {
  test::TempDir storage;
  ASSERT_TRUE(save_effect_file(storage.path(), default_effect_settings()));
  const fs::path file = storage / "comunidade/efeito.json";
  EXPECT_EQ(effect_file_path(storage.path()), file);
  EXPECT_EQ(test::read_all(file), kDefaultFile);

  // A second save replaces the file whole and leaves no temporary file.
  ASSERT_TRUE(save_effect_file(storage.path(), full_settings()));
  EXPECT_EQ(test::read_all(file), kFullFile);
  std::size_t entries = 0;
  for (const auto& e : fs::directory_iterator(storage / "comunidade")) {
    (void)e;
    ++entries;
  }
  // Only efeito.json may be left. A temporary sibling that was not renamed away would make the
  // count 2.
  EXPECT_EQ(entries, 1u);
  // What the engine reads back is what was saved.
  auto doc = nlohmann::json::parse(test::read_all(file), nullptr, false);
  // The parse above runs with exceptions off, so broken text would give a discarded value and fail
  // this comparison instead of throwing.
  EXPECT_EQ(read_effect_settings(doc), full_settings());
}

TEST(EffectFile, SaveFailures) {
  {
    SCOPED_TRACE("the folder cannot be made");
    test::TempDir storage;
    // A plain file already has the folder's name, so the folder cannot be created. The save must
    // report that with a text and leave the file's content as it was.
    storage.write("comunidade", "a file where the folder goes");
    auto st = save_effect_file(storage.path(), default_effect_settings());
    ASSERT_FALSE(st);
    EXPECT_FALSE(st.error().empty());
    EXPECT_EQ(test::read_all(storage / "comunidade"), "a file where the folder goes");
  }
  {
    SCOPED_TRACE("a folder stands where the file goes");
    test::TempDir storage;
    // The inner folder keeps efeito.json from being an empty directory, so neither a rename over
    // it nor a simple remove can clear the way for the file.
    fs::create_directories(storage / "comunidade/efeito.json/inside");
    auto st = save_effect_file(storage.path(), default_effect_settings());
    ASSERT_FALSE(st);
    EXPECT_FALSE(st.error().empty());
    EXPECT_TRUE(fs::is_directory(storage / "comunidade/efeito.json/inside"));
    // A failed save has to take its temporary file away again.
    EXPECT_FALSE(fs::exists(storage / "comunidade/efeito.json.tmp"));
  }
}

TEST(EffectFile, LoadEngineSettings) {
  EffectSettings legend = default_effect_settings();
  legend.all = "legend";
  EffectSettings scheme = default_effect_settings();
  // The file cases spell this colour "#00FF00" in one place and "#00ff00" in another. Both must
  // load as the lower-case form.
  scheme.all = "#00ff00";
  scheme.move_alpha[1] = 300;
  struct Case {
    const char* what;
    std::optional<std::string_view> file;  // none: no file
    EffectSettings want;
  };
  // A want of {} stands for settings nobody changed. "rainbow" is a valid colour, yet as the
  // direct value of dashFxScheme it is passed over, because only an object counts there; "LEGEND"
  // from dashFxColor is then used.
  const Case cases[] = {
      {"no file", std::nullopt, {}},
      {"not JSON", "{\"dashFxColor\": \"legend\"", {}},
      {"not an object", R"(["legend"])", {}},
      {"scheme object", R"({"dashFxScheme": {"all": "#00FF00", "jump": {"alpha": 300}}})", scheme},
      {"scheme wins over the older colour", R"({"dashFxScheme": {"all": "#00ff00", "jump": {"alpha": 300}},
                                               "dashFxColor": "legend"})",
       scheme},
      {"scheme as text falls to the older colour", R"({"dashFxScheme": "rainbow", "dashFxColor": "LEGEND"})", legend},
      {"older colour that is no scheme", R"({"dashFxColor": "blue"})", {}},
      {"older colour not a text", R"({"dashFxColor": 5})", {}},
      {"other keys only", R"({"volume": 3})", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir storage;
    // With no text the file is not created at all, which is a different case from an empty one.
    if (c.file) storage.write("bh-mod-settings.json", *c.file);
    EXPECT_EQ(load_engine_effect_settings(storage.path()), c.want);
  }
  {
    SCOPED_TRACE("a folder in place of the file");
    test::TempDir storage;
    // The path exists here but cannot be read as a file, and the loader must still answer with the
    // defaults.
    fs::create_directories(storage / "bh-mod-settings.json");
    EXPECT_EQ(load_engine_effect_settings(storage.path()), default_effect_settings());
  }
}

}  // namespace
}  // namespace tl
