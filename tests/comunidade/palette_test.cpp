/*
 * Checks palette colours on their way from six base tones to 30 slots, and from there to a file
 * and back. The slot table, the colour arrays and the groups share one index order, which the
 * tests use to pick out single tones. The file tests write JSON and read it again, or build JSON
 * and XML text, often with one fault at a time, so that the expected message has a single cause.
 * The tests share no state, and the random colours come from a fixed seed, so a failure can be
 * repeated.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <random>
#include <string>

#include "comunidade/palette.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

// The expected bytes live in files under the source tree, found through TAMBERLUNE_SOURCE_DIR
// rather than the working directory.
std::string golden(std::string_view name) {
  return test::read_all(fmt::format("{}/tests/comunidade/golden/{}", TAMBERLUNE_SOURCE_DIR, name));
}

// Pads to six digits but does not mask: a value with a high byte set prints longer and so fails a
// comparison with a 24-bit tone.
std::string hex6(std::uint32_t c) { return fmt::format("{:06X}", c); }

// With the same colour in all six bases, a test can look at any slot without minding which group
// it derives from.
BaseTones all(std::uint32_t c) { return {c, c, c, c, c, c}; }

// A palette document with every slot set to `colour`, optionally with one
// member replaced.
std::string json_palette(std::string_view extra_members, std::string_view colour = "#112233",
                         std::string_view replace_key = "", std::string_view replace_value = "") {
  std::string colours;
  for (const auto& s : kPaletteSlots) {
    if (!colours.empty()) colours += ",";
    if (s.key == replace_key) {
      // An empty replace_value leaves the slot out. For Body1, the comma added just above is taken
      // back, so that the comma of the next slot does not follow it and break the JSON.
      if (!replace_value.empty()) colours += fmt::format("\"{}\":{}", s.key, replace_value);
      else colours.pop_back();  // the member is left out
    } else {
      colours += fmt::format("\"{}\":\"{}\"", s.key, colour);
    }
  }
  // Doubled braces print as single ones in fmt: the run after "colors": gives one opening brace,
  // the joined members, then two closing braces for the colours and the document.
  return fmt::format(R"({{"format":"velmora-color-palette"{}, "colors":{{{}}}}})", extra_members, colours);
}

// The head goes between the XML declaration and the root element, where a document type would
// stand. Hair differs from the other slots so that a reader mixing it up with HairLt or HairDk is
// caught.
std::string xml_palette(std::string_view head, std::string_view hair_value = "0xff8800") {
  std::string out = fmt::format("<?xml version=\"1.0\"?>\n{}<Scheme>\n", head);
  for (const auto& s : kPaletteSlots)
    out += fmt::format("  <{}_Swap>{}</{}_Swap>\n", s.key, s.key == "Hair" ? hair_value : "#010203", s.key);
  return out + "</Scheme>\n";
}

TEST(Tones, TheWorkedExamplesDigitForDigit) {
  // The game's own tones for an all-red palette, in slot order.
  const std::array<std::string_view, 30> red{
      "FF1F1C", "FF0000", "CC0D18", "FF797C", "FF3F49", "FF0000", "D52210", "A70A01", "F32A2D", "FF715D",
      "FF2A28", "FF0000", "D00202", "A20D07", "EC412A", "FF9F8F", "FF5443", "FF0000", "D90207", "AD060F",
      "F54E29", "FF7774", "FF453D", "FF0000", "DF0003", "FFB6A7", "FF4738", "FF0000", "CA1227", "ED3C52"};
  const PaletteColours tones = derive_tones(all(0xFF0000));
  for (std::size_t i = 0; i < 30; ++i) {
    SCOPED_TRACE(kPaletteSlots[i].key);
    // Compared as text, so that a failure shows the hex digits of both colours and the trace names
    // the slot.
    EXPECT_EQ(hex6(tones[i]), red[i]);
  }
  // A base with three different channels and a hue away from 0, which an all-red palette cannot
  // cover. Only the first and last slots are spot-checked.
  const PaletteColours blue = derive_tones(all(0x3366CC));
  EXPECT_EQ(hex6(blue[0]), "4D7DE4");
  EXPECT_EQ(hex6(blue[29]), "5189C9");
}

TEST(Tones, EdgeCases) {
  // Base slots keep their input bit for bit, high byte included.
  const BaseTones odd{0xAB123456, 0x00000000, 0xFFFFFFFF, 0x01808080, 0x00FFFF00, 0x7F0000FF};
  const PaletteColours t = derive_tones(odd);
  // Taking the bases out again must give the input unchanged, so derive_tones may neither mask nor
  // recompute those slots.
  EXPECT_EQ(base_tones(t), odd);
  for (std::size_t i = 0; i < 30; ++i) {
    SCOPED_TRACE(i);
    bool is_base = false;
    // The base of a group is an index into the whole slot array, not an offset inside the group,
    // so it compares directly with i.
    for (const auto& g : kPaletteGroups) is_base = is_base || g.base == i;
    if (!is_base) {
      EXPECT_EQ(t[i] >> 24, 0u);  // derived tones are 24-bit
    }
  }

  struct Case {
    const char* what;
    std::uint32_t base;
    std::size_t slot;
    std::uint32_t want;
  };
  // Traced for the grey row: 128/255 is 0.50196, times 0.749 plus 0.296 gives 0.67197, and times
  // 255 that is 171.35, which rounds to 171 or AB in each channel.
  const std::array<Case, 4> cases{{
      // Grey: hue and saturation 0, and the negative addend clamps S' to 0,
      // so the tone is grey too: V' = 0.749 * 128/255 + 0.296. (Expected
      // values of this table computed apart from this code, in double precision.)
      {"grey HairLt", 0x808080, 0, 0xABABAB},
      // Red and green both at the top: the red formula (hue 60) gives yellows.
      {"yellow HairDk", 0xFFFF00, 2, 0xCCC10D},
      // Black: S' = sa and V' = va, hue 0.
      {"black Body1VL", 0x000000, 3, 0x777474},
      // White: a value multiplier above 1 clamps V' at 1; the negative shift wraps the hue to 358.6.
      {"white SpecialDk", 0xFFFFFF, 18, 0xD9BBBC},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The six equal bases let one slot index choose the group and the tone together.
    EXPECT_EQ(hex6(derive_tones(all(c.base))[c.slot]), hex6(c.want));
  }
}

TEST(Slots, GroupsAndLabels) {
  // next holds where the following group has to begin. Each group must start there and then moves
  // it on by its count, so a gap or an overlap fails at the first group that is out of step.
  std::size_t next = 0;
  for (std::size_t gi = 0; gi < kPaletteGroups.size(); ++gi) {
    const auto& g = kPaletteGroups[gi];
    EXPECT_EQ(g.first, next);
    next += g.count;
    // The link is checked both ways: the group names a range of slots, and each slot in that range
    // must name the group back.
    for (std::size_t s = g.first; s < g.first + g.count; ++s) EXPECT_EQ(kPaletteSlots[s].group, gi) << s;
  }
  EXPECT_EQ(next, 30u);
  // The labels join a group name and a tone name with a middle dot. The samples take in a numbered
  // group, a base tone and both of the "MUITO" tones.
  EXPECT_EQ(slot_label(12), "CORPO 2 \u00B7 ESCURO");
  EXPECT_EQ(slot_label(8), "CORPO 1 \u00B7 DETALHE");
  EXPECT_EQ(slot_label(0), "CABELO \u00B7 CLARO");
  EXPECT_EQ(slot_label(1), "CABELO \u00B7 BASE");
  EXPECT_EQ(slot_label(15), "ESPECIAL \u00B7 MUITO CLARO");
  EXPECT_EQ(slot_label(19), "ESPECIAL \u00B7 MUITO ESCURO");
  EXPECT_EQ(slot_label(29), "ARMA \u00B7 DETALHE");
}

TEST(HexColours, StrictAndHashForms) {
  struct Case {
    std::string_view text;
    // The same text goes through both parsers. No row is accepted by both: bare digits suit
    // parse_hex6 alone, and the hash form suits parse_hex_colour alone.
    std::optional<std::uint32_t> hex6, colour;
  };
  // Several refused rows have the right length, so a length check alone would let them through:
  // "+f8800" and "0xff88" have six characters, "#+f8800" and "# ff880" seven. They guard against a
  // number parser that takes a sign, a blank or a 0x prefix.
  const std::array<Case, 11> cases{{
      {"ff8800", 0xFF8800, std::nullopt},
      {"#ff8800", std::nullopt, 0xFF8800},
      {"  #FF8800 \n", std::nullopt, 0xFF8800},
      {"\u00A0#FF8800\u3000", std::nullopt, 0xFF8800},  // Unicode blanks are trimmed too
      {"#fff", std::nullopt, std::nullopt},
      {"#ff88001", std::nullopt, std::nullopt},
      {"#+f8800", std::nullopt, std::nullopt},
      {"+f8800", std::nullopt, std::nullopt},
      {"# ff880", std::nullopt, std::nullopt},
      {"0xff88", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parse_hex6(c.text), c.hex6);
    EXPECT_EQ(parse_hex_colour(c.text), c.colour);
  }
}

TEST(PaletteFile, GoldenLayouts) {
  PaletteColours plain{};
  // Each channel climbs by its own step, so swapped channels or slots show up in the golden text.
  // The last slot is 0x102030 + 29 * 0x050403 = 0xA19487, still inside 24 bits.
  for (std::size_t i = 0; i < 30; ++i) plain[i] = (0x102030 + std::uint32_t(i) * 0x050403) & 0xFFFFFF;
  // The whole text is compared, so spacing, member order and line ends are part of the format. A
  // deliberate change of layout needs new golden files.
  EXPECT_EQ(write_palette_json("Aurora", plain), golden("plain.json"));

  PaletteColours grey{};
  // High bits are masked away when written.
  for (std::size_t i = 0; i < 30; ++i) grey[i] = 0xFF000000u | (0xFFFFFF - std::uint32_t(i) * 0x010101);
  // The "at" value does not fit in 32 bits, so a writer that narrowed it would fail against the
  // golden file.
  nlohmann::json meta = {{"source", "baixada"}, {"mod", 42},  {"version", 7},
                         {"author", "Ana"},     {"legend", 3}, {"at", 1700000000123ull}};
  // The name holds a quote, a backslash, a tab and letters outside ASCII, which puts the JSON
  // escaping under test as well.
  EXPECT_EQ(write_palette_json("C\u00E9u \"noturno\" \\ 1\t\u00B7", grey, meta), golden("metadata.json"));
}

TEST(PaletteFile, RoundTripsNamesAndColours) {
  std::mt19937 rng(20240611);
  SCOPED_TRACE("seed 20240611");
  // The last name is exactly 32 characters, the longest that reading leaves uncut. Longer names
  // would not come back equal.
  const std::array<std::string, 5> names{"", "Aurora", "C\u00E9u \"noturno\" \\ \t\n\x01", "\u00E7\u00E3o\u00B7\u2603 x",
                                         std::string(32, 'z')};
  for (const auto& name : names) {
    PaletteColours c{};
    // Masked because the file keeps six digits for a colour; a random high byte would be lost and
    // the comparison would fail.
    for (auto& v : c) v = rng() & 0xFFFFFF;
    for (bool with_meta : {false, true}) {
      // Metadata must not change what is read back, so the same name and colours are tried with
      // and without it.
      auto back = parse_palette(write_palette_json(name, c, with_meta ? std::optional(nlohmann::json{{"mod", 1}}) : std::nullopt));
      ASSERT_TRUE(back) << back.error();
      EXPECT_EQ(back->name, name);
      EXPECT_EQ(back->colours, c);
    }
  }
}

TEST(PaletteFile, ReadsTheJsonForm) {
  struct Case {
    const char* what;
    std::string text;
    std::string error;  // "" when it reads
    std::string name = "";
  };
  const std::string bad = "Cor inválida em Body1: use #RRGGBB.";
  // Names are cut at 32 characters: a blank and 31 digits remain of the long one. An é takes two
  // bytes in UTF-8, so a cut by bytes would keep only 16 of them. The number 1193046 equals
  // 0x123456, a fine colour value, yet is refused because a slot must be text.
  const std::array<Case, 13> cases{{
      {"no name", json_palette(""), ""},
      {"extra member", json_palette(R"(,"name":"Mar","extra":[1,2])"), "", "Mar"},
      {"name not text", json_palette(R"(,"name":5)"), ""},
      {"name untrimmed and cut", json_palette(R"(,"name":" 0123456789012345678901234567890123456789")"), "",
       " 0123456789012345678901234567890"},
      {"accented name cut by characters", json_palette(R"(,"name":"ééééééééééééééééééééééééééééééééé")"), "",
       "éééééééééééééééééééééééééééééééé"},
      {"byte-order marks and blanks", "\xEF\xBB\xBF\xEF\xBB\xBF \n" + json_palette(R"(,"name":"A")") + "\n", "", "A"},
      {"not JSON", "{\"format\":", "O arquivo não é um JSON válido."},
      {"not an object", "[1]", "Formato desconhecido: use uma paleta do Velmora's Colormaker (.json ou .xml)."},
      {"other format", R"({"format":"other","colors":{}})",
       "Formato desconhecido: use uma paleta do Velmora's Colormaker (.json ou .xml)."},
      {"no colours", R"({"format":"velmora-color-palette","colors":[]})", "A paleta não tem a lista de cores."},
      {"missing slot", json_palette("", "#112233", "Body1"), bad},
      {"slot not text", json_palette("", "#112233", "Body1", "1193046"), bad},
      {"slot without #", json_palette("", "#112233", "Body1", R"("112233")"), bad},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = parse_palette(c.text);
    if (c.error.empty()) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(r->name, c.name);
      // All slots carry the same colour in these documents, so one index is enough to show that
      // the colours were read.
      EXPECT_EQ(r->colours[5], 0x112233u);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error(), c.error);
    }
  }
  // The first bad slot in order is the one named.
  EXPECT_EQ(parse_palette(json_palette("", "#12345G")).error(), "Cor inválida em HairLt: use #RRGGBB.");
}

TEST(PaletteFile, ReadsTheColourMakerXml) {
  auto r = parse_palette(xml_palette("<Info ColorSchemeName=\"Fogo &amp; Gelo\" />\n"));
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->name, "Fogo &amp; Gelo");  // not unescaped
  EXPECT_EQ(r->colours[1], 0xFF8800u);    // Hair, found by its own tag next to HairDk's and HairLt's
  EXPECT_EQ(r->colours[0], 0x010203u);
  EXPECT_EQ(r->colours[2], 0x010203u);

  struct Case {
    const char* what;
    std::string text;
    std::string error;
    std::uint32_t hair = 0;
  };
  const std::string unknown = "Formato desconhecido: use uma paleta do Velmora's Colormaker (.json ou .xml).";
  // Document types and entity declarations are turned away in either case with the same message as
  // an unknown format, while a comment in the same place is accepted. In the missing tag row
  // HairLt is present, so Hair is the first slot not found and the one named.
  const std::array<Case, 10> cases{{
      {"upper-case 0X", xml_palette("", "0XFF8800"), "", 0xFF8800},
      {"hash form with blanks", xml_palette("", "  #00aaFF \n"), "", 0x00AAFF},
      {"0x with a blank", xml_palette("", "0x ff8800"), "Cor inválida em Hair: use #RRGGBB."},
      {"not hex", xml_palette("", "0x12345G"), "Cor inválida em Hair: use #RRGGBB."},
      {"bare digits", xml_palette("", "ff8800"), "Cor inválida em Hair: use #RRGGBB."},
      {"missing tag", "<Scheme><HairLt_Swap>#000000</HairLt_Swap></Scheme>", "Falta a cor Hair."},
      {"document type", xml_palette("<!DOCTYPE Scheme [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n"), unknown},
      {"entity declaration", xml_palette("<!ENTITY x \"y\">\n"), unknown},
      {"lower-case doctype", xml_palette("<!doctype Scheme>\n"), unknown},
      {"a comment is fine", xml_palette("<!-- made by hand -->\n"), "", 0xFF8800},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto got = parse_palette(c.text);
    if (c.error.empty()) {
      ASSERT_TRUE(got) << got.error();
      // None of the accepted rows has a ColorSchemeName, and that reads as an empty name, not as
      // an error.
      EXPECT_EQ(got->name, "");
      EXPECT_EQ(got->colours[1], c.hair);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error(), c.error);
    }
  }
  // The name runs to the end when its quote never closes, and is cut to 32.
  auto open = parse_palette(xml_palette("") + "<Info ColorSchemeName=\"" + std::string(40, 'n'));
  // This Info tag comes after the closing Scheme tag, so the name is found wherever it stands in
  // the text.
  ASSERT_TRUE(open);
  EXPECT_EQ(open->name, std::string(32, 'n'));
}

TEST(PaletteFile, SizeLimitComesFirst) {
  std::string exact = json_palette("");
  // JSON allows trailing blanks, so padding reaches the limit without changing the palette. The
  // subtraction needs the unpadded text to be shorter than the limit.
  exact.append(kPaletteFileMax - exact.size(), ' ');
  ASSERT_EQ(exact.size(), 16384u);
  EXPECT_TRUE(parse_palette(exact));
  // One byte more fails even though a byte-order mark would make it shorter.
  std::string over = "\xEF\xBB\xBF" + exact.substr(2);
  // Three mark bytes plus 16384 - 2 make 16385; without the mark only 16382 would remain. The cut
  // also drops the opening brace and quote, so the text is no longer JSON, and getting the size
  // message proves that the size is checked before parsing.
  ASSERT_EQ(over.size(), 16385u);
  EXPECT_EQ(parse_palette(over).error(), "Arquivo grande demais (máximo 16 KB).");
}

TEST(PaletteColours, FromItemsAndDocuments) {
  auto doc = nlohmann::json::parse(json_palette(R"(,"name":"x")", "#ABCDEF"));
  auto c = parse_palette_colours(doc);
  ASSERT_TRUE(c);
  EXPECT_EQ((*c)[29], 0xABCDEFu);
  // A community item carries the same "colors" member; the format tag is not needed.
  nlohmann::json item = {{"id", 4}, {"colors", doc["colors"]}};
  EXPECT_TRUE(parse_palette_colours(item));
  // From here each input breaks one rule: a slot that is a number, a slot left out, a document
  // that is not an object, and "colors" that is not an object. All must come back empty instead of
  // throwing.
  item["colors"]["Weapon"] = 5;
  EXPECT_FALSE(parse_palette_colours(item));
  item["colors"].erase("Weapon");
  EXPECT_FALSE(parse_palette_colours(item));
  EXPECT_FALSE(parse_palette_colours(nlohmann::json::array()));
  EXPECT_FALSE(parse_palette_colours(nlohmann::json{{"colors", "x"}}));
}

}  // namespace
}  // namespace tl
