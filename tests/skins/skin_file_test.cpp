/*
 * Checks the skin cipher, the decoding and recolouring of skin files, and the parsing, lookups and
 * signature of the skins index. The test ChaCha20 is first held against fixed keystream blocks,
 * then serves as the yardstick for the launcher's cipher and enciphers the images given to the
 * decoder. A decoded skin holds three equal planes, base colours, slot numbers and weights, which
 * recolouring merges into one image. The index lookups share one parsed row list, so changing a
 * row there shifts the sorting, picking and naming checks below it.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <random>

#include "patchlib/hex.h"
#include "skin_fixture.h"
#include "skins/index.h"
#include "skins/skin_file.h"
#include "support/signer.h"

namespace tl {
namespace {

using nlohmann::json;

std::string key_of(std::string_view hex) { return *hex_decode(hex); }

TEST(Cipher, TheReferenceMeetsPublishedBlocks) {
  // ChaCha20's published blocks: the all-zero key and nonce, block 0, and
  // the 2.3.2 block of RFC 8439 (key 00..1f, counter 1, nonce 000000090000004a00000000).
  const std::string zero(32, '\0');
  EXPECT_EQ(hex_encode(test::chacha_block(zero, {0, 0, 0, 0})),
            "76b8e0ada0f13d90405d6ae55386bd28bdd219b8a08ded1aa836efcc8b770dc7"
            "da41597c5157488d7724e03fb8d84a376a43b8f41518a11cc387b669b2ee6586");
  const std::string key = key_of("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  // The nonce bytes are read as little-endian words: 00 00 00 09 becomes 0x09000000 and 00 00 00
  // 4a becomes 0x4a000000. Here the counter takes word 12 alone.
  EXPECT_EQ(hex_encode(test::chacha_block(key, {1, 0x09000000, 0x4a000000, 0})),
            "10f1e7e4d13b5915500fdd1fa32071c4c7d1f4c733c068030422aa9ac3d46c4e"
            "d2826446079faa0914c2d705d98b02a2b5129cd1de164eb9cbd083e8a2503c4e");
}

TEST(Cipher, IsTheOriginalFormWithA64BitNonceAndCounter) {
  const std::string key = skin_file_key("a label of twenty-three", "10.01.12345");
  ASSERT_EQ(key.size(), 32u);
  std::mt19937 rng(7);
  SCOPED_TRACE("seed 7");
  std::string data(64 * 5 + 17, '\0');  // several blocks and a partial one
  for (auto& c : data) c = char(rng());
  // Ids that fill the low and the high half of the nonce.
  for (std::int64_t id : {std::int64_t(1), std::int64_t(0x0102030405060708), std::int64_t(-2)}) {
    SCOPED_TRACE(id);
    // The cast keeps the bits, so id -2 becomes nonce 0xFFFFFFFFFFFFFFFE and fills both nonce
    // words.
    const std::string want = test::reference_chacha20(key, std::uint64_t(id), data);
    EXPECT_EQ(hex_encode(chacha20_xor(key, std::uint64_t(id), data)), hex_encode(want));
    EXPECT_EQ(chacha20_xor(key, std::uint64_t(id), want), data);
  }
  EXPECT_EQ(chacha20_xor(key, 3, ""), "");
}

TEST(SkinFile, KeyIsTheDigestOfLabelAndBuild) {
  // SHA-256("abc"): the label and the build are joined without a separator.
  EXPECT_EQ(hex_encode(skin_file_key("ab", "c")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(SkinFile, DecipheredPlanesOrTheirFailures) {
  const std::string key = skin_file_key("label", "b");
  test::SkinPlanes planes(2, 2);
  planes.set(0, 3, {9, 8, 7, 6});
  // png() stacks the planes, so the image is 2 x 6 pixels and plane_height is a third of that, 2.
  auto skin = decode_skin_file(test::reference_chacha20(key, 77, planes.png()), key, 77);
  ASSERT_TRUE(skin) << skin.error();
  EXPECT_EQ(skin->width, 2u);
  EXPECT_EQ(skin->plane_height, 2u);
  EXPECT_EQ(skin->pixels, planes.rgba);

  struct Case {
    const char* what;
    std::string file;
    std::int64_t id;
    std::string error;
  };
  // A valid PNG, enciphered below with the right key and id, but 31 rows cannot be split into
  // three equal planes. It gets past the PNG step and fails on the planes.
  auto odd = encode_png_rgba(10, 31, std::vector<std::uint8_t>(10 * 31 * 4, 1));
  const std::array<Case, 3> cases{{
      {"another id's nonce", test::reference_chacha20(key, 77, planes.png()), 78, "PNG inválido"},
      {"not enciphered", planes.png(), 77, "PNG inválido"},
      {"10 x 31", test::reference_chacha20(key, 5, std::string(odd->begin(), odd->end())), 5, "plano inválido"},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = decode_skin_file(c.file, key, c.id);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), c.error);
  }
}

TEST(SkinFile, Recolouring) {
  PaletteColours pal{};
  pal[4] = 0xFF8000;   // slot number 5
  pal[6] = 0x204060;   // slot number 7
  pal[29] = 0xFFFFFF;  // slot number 30
  test::SkinPlanes p(8, 1);
  // (base, slots, weights) per pixel, and the expected output.
  struct Case {
    const char* what;
    std::array<std::uint8_t, 4> base, slots, weights, want;
  };
  // Each colour channel is base + the sum of (colour - 1) * weight / 255 over the layers, rounded
  // and capped at 255. With slots 5 and 7 at full weight over base 1: red 1 + 254 + 31 = 286
  // becomes 255, green 1 + 127 + 63 = 191, blue 1 - 1 + 95 = 95. Slots outside 1..30 add nothing,
  // and alpha comes from the base.
  const std::array<Case, 8> cases{{
      {"transparent stays zero", {50, 60, 70, 0}, {5, 0, 0, 0}, {255, 0, 0, 0}, {0, 0, 0, 0}},
      {"no layer keeps the base", {50, 60, 70, 200}, {0, 31, 255, 0}, {255, 255, 255, 0}, {50, 60, 70, 200}},
      {"(1,1,1) at full weight takes the colour", {1, 1, 1, 255}, {5, 0, 0, 0}, {255, 0, 0, 0}, {255, 128, 0, 255}},
      {"weight 0 is no layer", {1, 1, 1, 255}, {5, 7, 0, 0}, {0, 0, 0, 0}, {1, 1, 1, 255}},
      // 10 + 254 * 128/255 = 137.50-, 10 + 127 * 128/255 = 73.75, 10 - 128/255 = 9.50-.
      {"half weight", {10, 10, 10, 9}, {5, 0, 0, 0}, {128, 0, 0, 0}, {137, 74, 9, 9}},
      {"two layers add", {1, 1, 1, 255}, {5, 7, 0, 0}, {255, 255, 0, 0}, {255, 191, 95, 255}},
      {"clamped high", {200, 200, 200, 255}, {30, 30, 30, 0}, {255, 255, 255, 0}, {255, 255, 255, 255}},
      {"black slot counts as 010101", {40, 50, 60, 255}, {1, 2, 3, 0}, {255, 255, 255, 0}, {40, 50, 60, 255}},
  }};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Pixel i of all three planes belongs to case i, so the image must be as wide as the table is
    // long.
    p.set(0, i, cases[i].base);
    p.set(1, i, cases[i].slots);
    p.set(2, i, cases[i].weights);
  }
  DecodedSkin skin{p.rgba, 8, 1};
  auto out = recolour_skin(skin, pal);
  ASSERT_EQ(out.size(), 32u);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ((std::array{out[i * 4], out[i * 4 + 1], out[i * 4 + 2], out[i * 4 + 3]}), cases[i].want);
  }

  // All 30 colours 0: plane 0 as it is where it is visible.
  auto same = recolour_skin(skin, PaletteColours{});
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(i);
    std::array<std::uint8_t, 4> want = cases[i].base;
    if (want[3] == 0) want = {0, 0, 0, 0};
    EXPECT_EQ((std::array{same[i * 4], same[i * 4 + 1], same[i * 4 + 2], same[i * 4 + 3]}), want);
  }
}

TEST(SkinsIndex, RowsAndLookups) {
  auto index = json::parse(R"({"format":"plane1","game":"b","skins":[
    {"id":10,"legend":2,"legendName":"Orion","skin":"Sol","size":100,"sha256":"aa"},
    {"id":11,"legend":1,"legendName":"Bödvar","default":true,"skin":"Padrão","size":5,"sha256":"bb"},
    {"id":12,"legend":1,"legendName":"ignored","size":5,"sha256":"cc","extra":[1]},
    {"id":13,"legend":3,"size":1.5,"sha256":"dd"},
    {"id":14,"legend":3,"size":1},
    {"id":"15","legend":3,"size":1,"sha256":"ee"},
    {"id":9,"legend":1,"legendName":"B","size":5,"sha256":"ff","default":"yes"},
    {"id":16,"legend":4,"size":1,"sha256":"gg"},
    7
  ]})");
  auto rows = parse_skins_index(index);
  // Nine entries, five kept: ids 10, 11, 12, 9 and 16, in file order. Dropped are 13 (fractional
  // size), 14 (no sha256), "15" (id as text) and the bare 7. An unknown field such as extra does
  // no harm, and "gg" shows that sha256 is not checked for hex here.
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0].skin, "Sol");
  EXPECT_TRUE(rows[1].is_default);
  EXPECT_FALSE(rows[2].skin);
  EXPECT_FALSE(rows[3].is_default);  // "yes" is not a bool
  EXPECT_EQ(rows[4].legend_name, "");  // none given
  EXPECT_TRUE(parse_skins_index(json::parse(R"({"skins":{}})")).empty());

  // Sorted by the first row's name, as bytes: "" < "B\xC3\xB6..." < "Orion".
  auto legends = catalog_legends(rows);
  ASSERT_EQ(legends.size(), 3u);
  EXPECT_EQ(legends[0], (std::pair<std::int64_t, std::string>{4, ""}));
  // Row 11 comes first in the list for legend 1, so its name beats those of rows 12 and 9, though
  // 9 is the lower id.
  EXPECT_EQ(legends[1], (std::pair<std::int64_t, std::string>{1, "Bödvar"}));
  EXPECT_EQ(legends[2].first, 2);

  auto of1 = catalog_skins_of_legend(rows, 1);
  ASSERT_EQ(of1.size(), 3u);
  EXPECT_EQ(of1[0].id, 11);  // the default first, then by id
  EXPECT_EQ(of1[1].id, 9);
  EXPECT_EQ(of1[2].id, 12);
  EXPECT_EQ(first_skin_of_legend(rows, 2)->id, 10);
  EXPECT_FALSE(first_skin_of_legend(rows, 99));

  // (|n| * 7 + 3) mod 3 over the legends [4, 1, 2].
  struct Pick {
    std::int64_t n, legend;
  };
  // For n = -1 that is (7 + 3) mod 3 = 1, so the second legend, 1. The magnitude of INT64_MIN is
  // 2^63, which does not fit an int64; 2^63 mod 3 is 2, and so is the whole sum, which picks
  // legend 2.
  for (auto [n, legend] : std::array<Pick, 4>{{{-1, 1}, {0, 4}, {1, 1}, {INT64_MIN, 2}}}) {
    SCOPED_TRACE(n);
    EXPECT_EQ(pick_legend_for_item(rows, n), legend);
  }
  EXPECT_FALSE(pick_legend_for_item({}, 1));

  EXPECT_EQ(skin_display_name(rows[0]), "Sol");
  EXPECT_EQ(skin_display_name(rows[1]), "SKIN PADRÃO");  // a default row, even with a name
  EXPECT_EQ(skin_display_name(rows[2]), "SKIN PADRÃO");
}

TEST(SkinsIndex, SignatureOfTheExactBytes) {
  const std::string bytes = R"({"format":"plane1","game":"b","skins":[]})";
  const std::string sig = hex_encode(test::test_sign(bytes));
  EXPECT_TRUE(verify_skins_index_signature(bytes, sig));
  // Whitespace around the digits is accepted, which lets a signature file end in a newline.
  EXPECT_TRUE(verify_skins_index_signature(bytes, "  \n" + sig + "\r\n"));
  EXPECT_FALSE(verify_skins_index_signature(bytes + " ", sig));
  // Two digits make one byte, so dropping one leaves an odd count. The next case has whole bytes
  // but just 63 of them.
  EXPECT_FALSE(verify_skins_index_signature(bytes, sig.substr(1)));
  EXPECT_FALSE(verify_skins_index_signature(bytes, sig.substr(0, 126)));
  EXPECT_FALSE(verify_skins_index_signature(bytes, "zz" + sig.substr(2)));
  EXPECT_FALSE(verify_skins_index_signature(bytes, ""));
}

}  // namespace
}  // namespace tl
