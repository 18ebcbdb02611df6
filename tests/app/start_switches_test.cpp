/*
 * Checks how stored settings and environment variables become the switches the launcher starts
 * with. The small rules are tested first on their own: the start page, the close mode, the newest
 * tagged release, the what's-new screen and the launcher colour. read_start_switches then combines
 * them from a Settings value, a lookup function and a changelog. The lookup stands in for the real
 * environment, so variables set on the machine do not change the results.
 */
#include "app/frame/start_switches.h"

#include <gtest/gtest.h>

#include <map>

namespace tl {
namespace {

using Env = std::map<std::string, std::string>;

EnvLookup lookup(const Env& env) {
  // Captures the map by value, because callers pass temporaries such as lookup({}) and the
  // returned function is used after the parameter is gone. An unset name gives std::nullopt and a
  // variable set to nothing gives an empty string; several switches depend on that difference.
  return [env](std::string_view name) -> std::optional<std::string> {
    auto it = env.find(std::string(name));
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
}

Settings with(std::initializer_list<std::pair<std::string, std::string>> pairs) { return Settings{{pairs}}; }

Release release(std::string version, std::string tag) {
  Release r;
  r.version = std::move(version);
  r.tag = std::move(tag);
  return r;
}

TEST(StartSwitches, ViewWordsAreExactAndCaseSensitive) {
  struct Case {
    std::optional<std::string_view> word;
    std::uint8_t page;
  };
  // The numbers are the values of the Page enumerators, so reordering that enum breaks this table.
  // Words must match byte for byte: "em-breve" and "embreve" work, while "em breve", "Horas" and
  // "horas " with a trailing space fall back to page 0, like an unset variable. Bytes that are not
  // valid UTF-8 do the same.
  const Case cases[] = {
      {std::nullopt, 0}, {"", 0},           {"novidades", 1},   {"lancadas", 1},     {"em-breve", 2},
      {"embreve", 2},    {"em breve", 0},   {"clipes", 3},      {"opcoes", 4},       {"opções", 0},
      {"sobre", 5},      {"creditos", 6},   {"comunidade", 7},  {"explorar", 7},     {"minhas-cores", 8},
      {"minhas cores", 0}, {"publicar", 9}, {"criar", 10},      {"horas", 11},       {"Horas", 0},
      {"HORAS", 0},      {"horas ", 0},     {"efeitos", 12},    {"jogar", 0},        {"\xff\xfe", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word ? std::string(*c.word) : "unset");
    EXPECT_EQ(start_page_from_view(c.word), Page(c.page));
  }
}

TEST(StartSwitches, CloseModeIsAPlainNumberCappedAtTwo) {
  struct Case {
    std::optional<std::string_view> text;
    std::uint64_t mode;
  };
  // The whole text has to be a number. A leading plus is accepted; a minus, a space or a trailing
  // letter gives 0. The cap comes after parsing, so the largest 64-bit value becomes 2, but one
  // more does not parse and gives 0.
  const Case cases[] = {
      {std::nullopt, 0}, {"", 0},  {"0", 0},    {"1", 1},  {"2", 2},  {"7", 2},
      {"+1", 1},         {"-1", 0}, {"+", 0},   {"1a", 0}, {" 1", 0}, {"18446744073709551615", 2},
      {"18446744073709551616", 0},  // overflow
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? std::string(*c.text) : "unset");
    EXPECT_EQ(close_mode_from_setting(c.text), c.mode);
  }
}

TEST(StartSwitches, FirstNewReleaseIsTheFirstTaggedExactlyNovo) {
  // The first match in list order wins, with no comparison of versions. The entry tagged "EM
  // BREVE" is skipped although it comes first, and with no match the result is an empty string.
  EXPECT_EQ(first_new_release_version({release("1.0.19", "EM BREVE"), release("1.0.18", "NOVO"),
                                       release("1.0.17", "NOVO")}),
            "1.0.18");
  EXPECT_EQ(first_new_release_version({release("1.0.18", "novo"), release("1.0.17", "")}), "");
  EXPECT_EQ(first_new_release_version({}), "");
}

TEST(StartSwitches, WhatsNewAfterAnUpdateOnly) {
  struct Case {
    const char* name;
    std::optional<std::string_view> updated_to, news_seen;
    bool whatsnew;
    bool due;
  };
  // The version being run is 1.0.18 here. updated_to must equal it, while news_seen must be older,
  // so a newer seen version does not bring the screen up after a downgrade. With nothing recorded,
  // as on a first start, it stays away unless the switch asks for it.
  const Case cases[] = {
      {"nothing", std::nullopt, std::nullopt, false, false},
      {"restart into this version", "1.0.18", std::nullopt, false, true},
      {"restart into another version", "1.0.17", std::nullopt, false, false},
      {"news seen of an older version", std::nullopt, "1.0.17", false, true},
      {"news seen of this version", std::nullopt, "1.0.18", false, false},
      {"news seen of a newer version", std::nullopt, "1.0.19", false, false},
      {"the switch", std::nullopt, std::nullopt, true, true},
      {"the switch beats seen news", std::nullopt, "1.0.18", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(whats_new_due(c.updated_to, c.news_seen, c.whatsnew), c.due);
  }
}

TEST(StartSwitches, LauncherColourNeedsBothSkinAndAStrictColour) {
  struct Case {
    Settings settings;
    std::string skin;
    std::uint32_t color;
  };
  // Skin and colour are taken together or not at all, so a bad colour also discards a good skin
  // name. A colour is exactly six hex digits in either case with an optional "#". The plus row has
  // six digits as well and is still refused, which a lenient number parser would let through.
  const Case cases[] = {
      {{}, "Noite", 0xA78BFA},
      {with({{"skin", "Rubi"}, {"color", "#FF6B8B"}}), "Rubi", 0xFF6B8B},
      {with({{"skin", "Personalizada"}, {"color", "123abc"}}), "Personalizada", 0x123ABC},
      {with({{"skin", "Rubi"}, {"color", "#A78BF"}}), "Noite", 0xA78BFA},  // five digits
      {with({{"skin", "Rubi"}}), "Noite", 0xA78BFA},
      {with({{"color", "#FF6B8B"}}), "Noite", 0xA78BFA},
      {with({{"skin", ""}, {"color", "#FF6B8B"}}), "Noite", 0xA78BFA},  // empty counts as absent
      {with({{"skin", "Gelo"}, {"color", "+7CC7FF"}}), "Noite", 0xA78BFA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.skin + " " + std::to_string(c.color));
    LauncherColor got = launcher_color_from_settings(c.settings);
    EXPECT_EQ(got.skin, c.skin);
    EXPECT_EQ(got.color, rgb(c.color));
  }
}

TEST(StartSwitches, ReadFromSettingsAndEnvironment) {
  const std::vector<Release> changelog{release("1.0.18", "NOVO")};

  // Nothing set: every default.
  StartSwitches d = read_start_switches({}, lookup({}), changelog);
  EXPECT_FALSE(d.show_whats_new);
  EXPECT_TRUE(d.want_steam);
  EXPECT_TRUE(d.reports_auto);
  EXPECT_TRUE(d.report_notice);  // relatorios_aviso absent, TAMBERLUNE_NO_REPORTS unset
  EXPECT_EQ(d.page, Page::play);
  EXPECT_EQ(d.whats_new_scroll, 0);
  EXPECT_FALSE(d.news_seen_current);
  EXPECT_FALSE(d.official);
  EXPECT_FALSE(d.engine_client);
  EXPECT_TRUE(d.snap);
  EXPECT_FALSE(d.snap_easy);
  EXPECT_FALSE(d.engine_console);
  EXPECT_TRUE(d.perf);
  EXPECT_FALSE(d.autoplay || d.license_open || d.no_splash || d.picker_open || d.reduced_motion);
  EXPECT_FALSE(d.notice);
  EXPECT_EQ(d.close_mode, 0u);
  EXPECT_FALSE(d.beta || d.autostart);

  // Every switch the other way.
  Settings s = with({{"store", "ubisoft"},
                     {"relatorios_auto", "0"},
                     {"relatorios_aviso", "1"},
                     {"news_seen", "1.0.18"},
                     {"official", "1"},
                     {"client", "engine"},
                     {"snap", "0"},
                     {"snap_easy", "true"},
                     {"engine_console", "1"},
                     {"perf", "0"},
                     {"close_mode", "+1"},
                     {"beta", "1"},
                     {"autostart", "1"}});
  // Most of these variables are empty because being set is enough to turn the switch on. The view,
  // the scroll and the toast are read for their value.
  StartSwitches o = read_start_switches(s, lookup({{"TAMBERLUNE_VIEW", "horas"},
                                                   {"TAMBERLUNE_WN_SCROLL", "120.5"},
                                                   {"TAMBERLUNE_AUTOPLAY", ""},
                                                   {"TAMBERLUNE_LICENSE", ""},
                                                   {"TAMBERLUNE_NO_SPLASH", ""},
                                                   {"TAMBERLUNE_TOAST", "olá"},
                                                   {"TAMBERLUNE_PICK", ""},
                                                   {"TAMBERLUNE_REDUCED_MOTION", ""}}),
                                        changelog);
  EXPECT_FALSE(o.want_steam);
  EXPECT_FALSE(o.reports_auto);
  EXPECT_FALSE(o.report_notice);
  EXPECT_EQ(o.page, Page::hours);
  EXPECT_EQ(o.whats_new_scroll, 120.5f);
  // The seen version equals the first release tagged NOVO in the changelog, 1.0.18.
  EXPECT_TRUE(o.news_seen_current);
  EXPECT_TRUE(o.official);
  EXPECT_TRUE(o.engine_client);
  EXPECT_FALSE(o.snap);
  EXPECT_TRUE(o.snap_easy);
  EXPECT_TRUE(o.engine_console);
  EXPECT_FALSE(o.perf);
  EXPECT_TRUE(o.autoplay && o.license_open && o.no_splash && o.picker_open && o.reduced_motion);
  EXPECT_EQ(o.notice, "olá");
  EXPECT_EQ(o.close_mode, 1u);
  EXPECT_TRUE(o.beta && o.autostart);
}

TEST(StartSwitches, EdgesOfTheSingleSwitches) {
  // The untagged-as-new 1.0.19 comes first, so the current news is still 1.0.18.
  const std::vector<Release> changelog{release("1.0.19", "EM BREVE"), release("1.0.18", "NOVO")};
  struct Case {
    const char* name;
    Settings settings;
    Env env;
    // Each case brings its own check, as each looks at a different field. A failure reports just a
    // false value, so the trace with the name tells which case it was.
    std::function<bool(const StartSwitches&)> holds;
  };
  // Where two sources disagree, the variable that forces a switch wins: TAMBERLUNE_OFFICIAL over a
  // stored "0", and TAMBERLUNE_REPORT_NOTICE over both a seen notice and TAMBERLUNE_NO_REPORTS.
  // The scroll turns words and "nan" into 0 but lets -5 through. An empty toast differs from none,
  // since notice is then an empty string and not std::nullopt.
  const Case cases[] = {
      {"store Ubisoft with a capital counts as Steam", with({{"store", "Ubisoft"}}), {},
       [](auto& s) { return s.want_steam; }},
      {"client Engine with a capital is not the engine", with({{"client", "Engine"}}), {},
       [](auto& s) { return !s.engine_client; }},
      {"TAMBERLUNE_OFFICIAL beats official=0", with({{"official", "0"}}), {{"TAMBERLUNE_OFFICIAL", ""}},
       [](auto& s) { return s.official; }},
      {"no reports: no notice", {}, {{"TAMBERLUNE_NO_REPORTS", "1"}}, [](auto& s) { return !s.report_notice; }},
      {"notice forced over a seen one", with({{"relatorios_aviso", "true"}}), {{"TAMBERLUNE_REPORT_NOTICE", ""}},
       [](auto& s) { return s.report_notice; }},
      {"notice forced over no reports", {}, {{"TAMBERLUNE_NO_REPORTS", ""}, {"TAMBERLUNE_REPORT_NOTICE", ""}},
       [](auto& s) { return s.report_notice; }},
      {"a seen older news", with({{"news_seen", "1.0.17"}}), {},
       [](auto& s) { return s.show_whats_new && !s.news_seen_current; }},
      {"updated to this version", {}, {{"TAMBERLUNE_UPDATED_TO", "1.0.18"}},
       [](auto& s) { return s.show_whats_new; }},
      {"the what's-new scroll reads no words", {}, {{"TAMBERLUNE_WN_SCROLL", "x"}},
       [](auto& s) { return s.whats_new_scroll == 0; }},
      {"nor nan", {}, {{"TAMBERLUNE_WN_SCROLL", "nan"}}, [](auto& s) { return s.whats_new_scroll == 0; }},
      {"a negative scroll is kept for the view to clamp", {}, {{"TAMBERLUNE_WN_SCROLL", "-5"}},
       [](auto& s) { return s.whats_new_scroll == -5; }},
      {"an empty toast is a toast", {}, {{"TAMBERLUNE_TOAST", ""}}, [](auto& s) { return s.notice == ""; }},
      {"close_mode 7 is 2", with({{"close_mode", "7"}}), {}, [](auto& s) { return s.close_mode == 2; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.holds(read_start_switches(c.settings, lookup(c.env), changelog)));
  }
}

}  // namespace
}  // namespace tl
