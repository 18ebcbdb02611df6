/*
 * Feeds hand-made SWF bytes to the readers of bits, colours, shapes, sprites and whole files, and
 * compares the structures they produce. The tests climb from the bit reader SwfReader through
 * read_swf_shape and read_sprite_frames to index_swf_movie, whose tag index leads back to the
 * sprite reader through body. shape_body and sprite_body strip the tag header, because the shape
 * and sprite readers expect a body without it. Short or damaged data runs through the whole set:
 * it shortens the result and gives no error, while the frame and entry caps of a sprite do give
 * one.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "efeitos/swf_tags.h"
#include "support/swf_writer.h"

namespace tl {
namespace {

using test::BitWriter;

TEST(SwfReader, BitsAndBytes) {
  // 1011 0010  1111 0000  0x34 0x12
  SwfReader r(std::string_view("\xB2\xF0\x34\x12", 4));
  EXPECT_EQ(read_unsigned_bits(r, 3), 0b101u);
  // Three bits in two's complement: 100 is 4 - 8 = -4. After the next six bits four are left in
  // the second byte, and u16 drops them before it reads 34 12, low byte first.
  EXPECT_EQ(read_signed_bits(r, 3), 0b100 - 8);  // 100: negative
  EXPECT_EQ(read_unsigned_bits(r, 6), 0b101111u);  // across the byte boundary
  // A byte-aligned read drops the rest of the partly read byte.
  EXPECT_EQ(r.u16(), 0x1234u);
  EXPECT_TRUE(r.at_end());
  // Running out of data gives zeros and no error, so a zero does not tell a caller that the data
  // has ended; at_end does.
  EXPECT_EQ(r.u8(), 0u);  // past the data
  EXPECT_EQ(r.u32(), 0u);
  EXPECT_EQ(read_unsigned_bits(r, 7), 0u);

  SwfReader s(std::string_view("\xFF", 1));
  EXPECT_EQ(read_unsigned_bits(s, 5), 0b11111u);
  // Only the three bits that are there.
  EXPECT_EQ(read_unsigned_bits(s, 10), 0b111u);
  EXPECT_EQ(read_signed_bits(s, 0), 0);

  // The explicit length keeps the bytes behind the embedded NUL; a view made from the bare literal
  // would stop after ab.
  SwfReader t(std::string_view("ab\0cd", 5));
  EXPECT_EQ(t.c_string(), "ab");
  EXPECT_EQ(t.c_string(), "cd");  // no NUL: ends with the data
  EXPECT_EQ(t.c_string(), "");
}

TEST(SwfReader, RectMatrixAndColourTransform) {
  struct Case {
    const char* what;
    test::Matrix m;
    SwfMatrix want;
  };
  const Case cases[] = {
      {"identity", {}, {1, 0, 0, 1, 0, 0}},
      {"translate", {.tx = -300, .ty = 4000}, {1, 0, 0, 1, -300, 4000}},
      {"scale", {.scale = std::pair{2.5, -0.5}}, {2.5f, 0, 0, -0.5f, 0, 0}},
      {"all", {.scale = std::pair{0.25, 3.0}, .rotate = std::pair{0.5, -1.0}, .tx = 20, .ty = -1},
       {0.25f, 0.5f, -1.0f, 3.0f, 20, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BitWriter w;
    test::write_rect(w, -20, 4000, 7, 300000);
    test::write_matrix(w, c.m);
    // Multipliers are stored as n / 256, so 128 is 0.5 and -256 is -1, while additions are plain
    // integers on the 0 to 255 scale.
    test::ColourTransform t{.mul = std::array{128, 256, 512, -256}, .add = std::array{-10, 0, 255, 3}};
    test::write_colour_transform(w, t);
    w.u8(0x5A);
    std::string bytes = w.take();
    SwfReader r(bytes);
    SwfRect rect = read_swf_rect(r);
    EXPECT_EQ(rect.x_min, -20);
    EXPECT_EQ(rect.x_max, 4000);
    EXPECT_EQ(rect.y_min, 7);
    EXPECT_EQ(rect.y_max, 300000);
    // The matrix starts on a whole byte, but the RECT does not end on one: 300000 needs 20 bits
    // with its sign, and 5 + 4 * 20 = 85 bits. Without this call the matrix would be read from the
    // wrong bit.
    r.align();
    SwfMatrix m = read_swf_matrix(r);
    EXPECT_FLOAT_EQ(m.a, c.want.a);
    EXPECT_FLOAT_EQ(m.b, c.want.b);
    EXPECT_FLOAT_EQ(m.c, c.want.c);
    EXPECT_FLOAT_EQ(m.d, c.want.d);
    EXPECT_FLOAT_EQ(m.tx, c.want.tx);
    EXPECT_FLOAT_EQ(m.ty, c.want.ty);
    SwfColorTransform ct = read_swf_color_transform_alpha(r);
    EXPECT_EQ(ct.mul, (std::array{0.5f, 1.0f, 2.0f, -1.0f}));
    EXPECT_EQ(ct.add, (std::array{-10.0f, 0.0f, 255.0f, 3.0f}));
    EXPECT_EQ(r.u8(), 0x5Au);  // everything was read up to its last whole byte
  }
  // Missing terms: multipliers 1, additions 0.
  BitWriter w;
  test::write_colour_transform(w, {.add = std::array{1, 2, 3, 4}});
  std::string bytes = w.take();
  SwfReader r(bytes);
  SwfColorTransform ct = read_swf_color_transform_alpha(r);
  EXPECT_EQ(ct.mul, (std::array{1.0f, 1.0f, 1.0f, 1.0f}));
  EXPECT_EQ(ct.add, (std::array{1.0f, 2.0f, 3.0f, 4.0f}));
}

TEST(SwfReader, Colours) {
  struct Case {
    std::string_view bytes;
    int version;
    Rgba want;
    std::size_t pos_after;
  };
  const Case cases[] = {
      {"\x10\x20\x30\x40", 1, {0x10, 0x20, 0x30, 255}, 3},
      {"\x10\x20\x30\x40", 2, {0x10, 0x20, 0x30, 255}, 3},
      {"\x10\x20\x30\x40", 3, {0x10, 0x20, 0x30, 0x40}, 4},
      {"\x10\x20\x30\x40", 4, {0x10, 0x20, 0x30, 0x40}, 4},
      // Short data: opaque black, and the position still moves past it.
      {"\x10\x20\x30", 3, {0, 0, 0, 255}, 4},
      {"\x10", 1, {0, 0, 0, 255}, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(fmt::format("v{} {} bytes", c.version, c.bytes.size()));
    SwfReader r(c.bytes);
    EXPECT_EQ(read_swf_color(r, c.version), c.want);
    // For short data the exact position is left open, as long as at_end holds; with enough data it
    // must equal pos_after.
    EXPECT_GE(r.pos, std::min(c.pos_after, c.bytes.size()));
    EXPECT_TRUE(c.pos_after > c.bytes.size() ? r.at_end() : r.pos == c.pos_after);
  }
}

// The body of a shape tag (without its tag header).
std::string shape_body(const std::string& tag) {
  // The header is a little-endian u16 with the tag code in the upper ten bits and the length in
  // the lower six. The value 63 means that a 32-bit length follows, which makes the header 6 bytes
  // long. The tag must have at least 2 bytes.
  std::uint16_t h = std::uint8_t(tag[0]) | (std::uint8_t(tag[1]) << 8);
  return (h & 63) == 63 ? tag.substr(6) : tag.substr(2);
}

TEST(SwfShapes, StylesOfEveryKind) {
  for (int v = 1; v <= 4; ++v) {
    SCOPED_TRACE(fmt::format("DefineShape version {}", v));
    test::ShapeWriter w(v);
    // A solid fill follows the gradient and the bitmap, and it reads back correctly only if those
    // two were skipped by exactly their own length. They stay in the list as empty entries,
    // because records name a fill by its position.
    w.fill({1, 2, 3, 200}).gradient_fill(0x10).bitmap_fill(0x40).fill({9, 8, 7, 6});
    if (v == 4) w.gradient_fill(0x13);
    w.line_style(40, {200, 100, 50, 25}).line_style(0, {1, 1, 1, 1});
    SwfShape s = read_swf_shape(shape_body(w.tag(77)), v);
    EXPECT_EQ(s.id, 77u);
    const std::uint8_t alpha = v >= 3 ? 200 : 255;
    std::vector<std::optional<Rgba>> fills = {Rgba{1, 2, 3, alpha}, std::nullopt, std::nullopt,
                                              Rgba{9, 8, 7, std::uint8_t(v >= 3 ? 6 : 255)}};
    if (v == 4) fills.push_back(std::nullopt);
    EXPECT_EQ(s.styles.fills, fills);
    if (v == 4) {
      EXPECT_TRUE(s.styles.lines.empty());  // LINESTYLE2 is read past, never drawn
    } else {
      ASSERT_EQ(s.styles.lines.size(), 2u);
      EXPECT_EQ(s.styles.lines[0].width, 40u);
      EXPECT_EQ(s.styles.lines[0].color, (Rgba{200, 100, 50, std::uint8_t(v >= 3 ? 25 : 255)}));
    }
    // An index runs from 0, for no style, up to the number of styles: 4 or 5 fits in 3 bits and 2
    // in 2 bits. The widths come from the data, so line_bits is 2 in version 4 as well, where the
    // line list is empty.
    EXPECT_EQ(s.styles.fill_bits, 3u);  // four or five fills
    EXPECT_EQ(s.styles.line_bits, 2u);
    EXPECT_TRUE(s.records.empty());
  }
}

TEST(SwfShapes, ExtendedStyleCount) {
  // 300 fills: the 255 escape and a u16 count from version 2 on.
  test::ShapeWriter w(3);
  for (int i = 0; i < 300; ++i) w.fill({std::uint8_t(i), 0, 0, 255});
  w.style({.fill1 = 300, .move = std::pair{0, 0}}).edge(20, 0);
  SwfShape s = read_swf_shape(shape_body(w.tag(1)), 3);
  ASSERT_EQ(s.styles.fills.size(), 300u);
  // Index 300 counts from 1 and so names fills[299], whose red is 299 cut to a byte: 299 - 256 =
  // 43.
  EXPECT_EQ(s.styles.fills[299], (Rgba{43, 0, 0, 255}));
  ASSERT_EQ(s.records.size(), 2u);
  EXPECT_EQ(s.records[0].fill1, 300u);

  // In version 1 a count byte of 255 means 255 fills, each read from what follows.
  std::string v1;
  v1 += std::string("\x01\x00", 2);  // id
  v1 += std::string(1, '\0');        // empty RECT (5 zero bits)
  // Taken as the escape, this byte would turn the next two, 00 11, into a count of 0x1100 = 4352.
  v1 += char(255);
  for (int i = 0; i < 255; ++i) v1 += std::string("\x00\x11\x22\x33", 4);
  v1 += std::string(1, '\0');  // no lines
  v1 += char(0x10);            // 1 fill bit, 0 line bits
  SwfShape s1 = read_swf_shape(v1, 1);
  EXPECT_EQ(s1.styles.fills.size(), 255u);
  EXPECT_EQ(s1.styles.fill_bits, 1u);
}

TEST(SwfShapes, CountsLargerThanTheDataEndWithIt) {
  // 65535 fills announced, two bytes of data: nothing is made up for the rest.
  std::string body = std::string("\x05\x00", 2) + std::string(1, '\0') + "\xff\xff\xff" + std::string("\x00\x10", 2);
  SwfShape s = read_swf_shape(body, 3);
  // The two bytes left are a fill type and one of its four colour bytes, so the list may hold that
  // cut fill or nothing.
  EXPECT_LE(s.styles.fills.size(), 1u);
  EXPECT_TRUE(s.records.empty());
}

TEST(SwfShapes, Records) {
  test::ShapeWriter w(2);
  w.fill({255, 0, 0, 255}).line_style(20, {0, 255, 0, 255});
  w.style({.fill0 = 1, .line = 1, .move = std::pair{-100, 250}})
      .edge(400, -3)   // general line
      .edge(0, -77)    // vertical
      .edge(60000, 0)  // horizontal, the widest field (17 bits)
      .curve(10, -20, 30, 40);
  SwfShape s = read_swf_shape(shape_body(w.tag(3)), 2);
  ASSERT_EQ(s.records.size(), 5u);
  const ShapeRecord& st = s.records[0];
  EXPECT_EQ(st.kind, ShapeRecord::Kind::StyleChange);
  EXPECT_TRUE(st.has_move);
  EXPECT_EQ(st.dx, -100);
  EXPECT_EQ(st.dy, 250);
  EXPECT_EQ(st.fill0, 1u);
  // An index that was not written stays empty, which differs from 0: 0 selects no fill, empty
  // leaves the selection as it was.
  EXPECT_FALSE(st.fill1);
  EXPECT_EQ(st.line, 1u);
  EXPECT_EQ(st.new_styles, -1);
  struct Edge {
    ShapeRecord::Kind kind;
    std::int32_t dx, dy, ax, ay;
  };
  // For a curve dx, dy lead to the control point, and ax, ay lead on from there to the anchor.
  // 60000 lies between 2^15 and 2^16, so it takes 16 bits and a sign.
  const Edge edges[] = {{ShapeRecord::Kind::Straight, 400, -3, 0, 0},
                        {ShapeRecord::Kind::Straight, 0, -77, 0, 0},
                        {ShapeRecord::Kind::Straight, 60000, 0, 0, 0},
                        {ShapeRecord::Kind::Curve, 10, -20, 30, 40}};
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const ShapeRecord& r = s.records[i + 1];
    EXPECT_EQ(r.kind, edges[i].kind);
    EXPECT_EQ(r.dx, edges[i].dx);
    EXPECT_EQ(r.dy, edges[i].dy);
    EXPECT_EQ(r.ax, edges[i].ax);
    EXPECT_EQ(r.ay, edges[i].ay);
  }
}

TEST(SwfShapes, NewStylesBringNewIndexBits) {
  test::ShapeWriter w(3);
  w.fill({255, 0, 0, 255});  // one fill: 1 index bit
  w.style({.fill1 = 1, .move = std::pair{0, 0}}).edge(100, 0);
  w.new_styles({.fill1 = 1});
  for (int i = 0; i < 9; ++i) w.fill({0, std::uint8_t(i), 0, 255});  // nine fills: 4 index bits
  w.line_style(60, {1, 2, 3, 4});
  // Index 9 needs the four bits of the new set. Read with the single bit of the first set, this
  // record and the edge behind it would come out wrong, since records are packed with no byte
  // boundary between them.
  w.style({.fill0 = 9, .line = 1}).edge(0, 100);
  SwfShape s = read_swf_shape(shape_body(w.tag(4)), 3);
  ASSERT_EQ(s.records.size(), 5u);
  // The value is a position in style_sets, which does not include the shape's own first styles; -1
  // marks a record without new ones.
  EXPECT_EQ(s.records[2].new_styles, 0);
  ASSERT_EQ(s.style_sets.size(), 1u);
  EXPECT_EQ(s.style_sets[0].fills.size(), 9u);
  EXPECT_EQ(s.style_sets[0].fill_bits, 4u);
  EXPECT_EQ(s.records[3].fill0, 9u);
  EXPECT_EQ(s.records[3].line, 1u);
  EXPECT_EQ(s.records[4].dy, 100);
  // Items count styles and records together: 1 fill at first, then 9 fills and 1 line in the new
  // set, and 5 records, 16 in total.
  EXPECT_EQ(s.items, 1u + 10u + 5u);
}

TEST(SwfShapes, TruncatedAndLimited) {
  test::ShapeWriter w(3);
  w.fill({255, 0, 0, 255}).style({.fill1 = 1, .move = std::pair{0, 0}}).rect_path(200, 200);
  std::string body = shape_body(w.tag(9, /*end=*/false));
  // Without the end record the records end with the data; cut inside a
  // record, the record reads what is there.
  for (std::size_t cut = 0; cut <= body.size(); ++cut) {
    SCOPED_TRACE(cut);
    SwfShape s = read_swf_shape(std::string_view(body).substr(0, cut), 3);
    EXPECT_LE(s.records.size(), 5u);
  }
  EXPECT_EQ(read_swf_shape(body, 3).records.size(), 5u);
  // Reading stops once the items pass the cap the caller gives.
  SwfShape capped = read_swf_shape(body, 3, 3);
  EXPECT_GT(capped.items, 3u);
  EXPECT_LT(capped.records.size(), 5u);
}

std::string sprite_body(const std::string& tag) {
  std::uint16_t h = std::uint8_t(tag[0]) | (std::uint8_t(tag[1]) << 8);
  return (h & 63) == 63 ? tag.substr(6) : tag.substr(2);
}

TEST(SwfSprites, DisplayList) {
  test::SpriteWriter sp;
  sp.place(5, 100, test::Matrix{.tx = 40})
      .place(2, 200, std::nullopt, test::ColourTransform{.mul = std::array{256, 128, 0, 256}})
      .show_frame()                                                 // 2 (200), 5 (100)
      .modify(5, test::Matrix{.scale = std::pair{2.0, 2.0}})       // new matrix, same character
      .modify(9, test::Matrix{.tx = 1})                            // empty depth: nothing happens
      .place(2, 300)                                               // replaces: identity, no transform
      .show_frame()
      .remove(5)
      .remove(44)
      .show_frame()
      .place3_full(7, 400, test::Matrix{.tx = -20, .ty = 60})
      .place(1, 500, test::Matrix{.ty = 2}, test::ColourTransform{.add = std::array{1, 1, 1, 1}}, /*place3=*/true)
      .show_frame();
  // A frame is a snapshot of the display list at its ShowFrame, sorted by depth. Depth 5 is placed
  // first and still comes second, and the later change at depth 2 leaves frame 0 with character
  // 200.
  auto frames = read_sprite_frames(sprite_body(sp.tag(20, 99)), 100, 100);
  ASSERT_TRUE(frames) << frames.error();
  ASSERT_EQ(frames->size(), 4u);
  const auto& f0 = (*frames)[0];
  ASSERT_EQ(f0.size(), 2u);
  EXPECT_EQ(f0[0].depth, 2u);
  EXPECT_EQ(f0[0].character, 200u);
  EXPECT_TRUE(f0[0].has_color_transform);
  EXPECT_EQ(f0[0].color_transform.mul, (std::array{1.0f, 0.5f, 0.0f, 1.0f}));
  EXPECT_EQ(f0[1].depth, 5u);
  EXPECT_FLOAT_EQ(f0[1].matrix.tx, 40);
  const auto& f1 = (*frames)[1];
  ASSERT_EQ(f1.size(), 2u);
  EXPECT_EQ(f1[0].character, 300u);
  // A new character at an occupied depth starts afresh, so the transform of character 200 does not
  // pass to 300.
  EXPECT_FALSE(f1[0].has_color_transform);
  EXPECT_EQ(f1[1].character, 100u);
  EXPECT_FLOAT_EQ(f1[1].matrix.a, 2);
  EXPECT_FLOAT_EQ(f1[1].matrix.tx, 0);  // the new matrix replaces the old one whole
  const auto& f2 = (*frames)[2];
  ASSERT_EQ(f2.size(), 1u);
  EXPECT_EQ(f2[0].depth, 2u);
  const auto& f3 = (*frames)[3];
  ASSERT_EQ(f3.size(), 3u);
  EXPECT_EQ(f3[0].character, 500u);
  EXPECT_FLOAT_EQ(f3[0].matrix.ty, 2);
  EXPECT_EQ(f3[0].color_transform.add, (std::array{1.0f, 1.0f, 1.0f, 1.0f}));
  EXPECT_EQ(f3[2].depth, 7u);
  EXPECT_EQ(f3[2].character, 400u);  // read past the class name
  EXPECT_FLOAT_EQ(f3[2].matrix.tx, -20);
  EXPECT_FLOAT_EQ(f3[2].matrix.ty, 60);
}

TEST(SwfSprites, Limits) {
  test::SpriteWriter many_frames;
  many_frames.place(1, 1).show_frame(11);
  test::SpriteWriter many_entries;
  for (std::uint16_t d = 1; d <= 6; ++d) many_entries.place(d, 1);
  // Entries add up over the frames: 6 filled depths shown twice make 12.
  many_entries.show_frame(2);
  struct Case {
    const char* what;
    std::string tag;
    std::size_t max_frames, max_entries;
    std::optional<std::string> error;
  };
  // These texts lack a subject; the clip errors in the rasterise tests show the same words behind
  // the clip's name.
  const Case cases[] = {
      {"frames at the cap", many_frames.tag(1), 11, 100, std::nullopt},
      {"one frame over", many_frames.tag(1), 10, 100, "has more than 10 frames"},
      {"entries at the cap", many_entries.tag(1), 10, 12, std::nullopt},
      {"entries over", many_entries.tag(1), 10, 11, "has more than 11 display entries"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto frames = read_sprite_frames(sprite_body(c.tag), c.max_frames, c.max_entries);
    if (c.error) {
      ASSERT_FALSE(frames);
      EXPECT_EQ(frames.error(), *c.error);
    } else {
      EXPECT_TRUE(frames);
    }
  }
}

TEST(SwfSprites, DamagedData) {
  test::SpriteWriter sp;
  sp.place(3, 10, test::Matrix{.scale = std::pair{1.5, 1.5}, .tx = 100}).show_frame().place(4, 11).show_frame();
  std::string body = sprite_body(sp.tag(1));
  // Every cut reads what is there: frames only from whole ShowFrame tags.
  for (std::size_t cut = 0; cut <= body.size(); ++cut) {
    SCOPED_TRACE(cut);
    auto frames = read_sprite_frames(std::string_view(body).substr(0, cut), 10, 10);
    ASSERT_TRUE(frames);
    EXPECT_LE(frames->size(), 2u);
  }
  // An inner tag whose length runs past the sprite ends the list.
  std::string huge = body.substr(0, 4) + test::swf_tag(1, std::string(70, '\0')).substr(0, 10);
  auto frames = read_sprite_frames(huge, 10, 10);
  ASSERT_TRUE(frames);
  EXPECT_EQ(frames->size(), 1u);
}

TEST(SwfMovieIndex, TagsAndExports) {
  const std::string first_shape = test::rect_shape(10, 0, 0, 20, 20, {1, 1, 1, 255}, 1);
  const std::string later_shape = test::rect_shape(10, 0, 0, 40, 40, {2, 2, 2, 255}, 4);
  test::SpriteWriter sp;
  sp.place(1, 10).show_frame();
  std::string movie = test::swf_movie({
      first_shape,
      later_shape,
      test::swf_tag(9, "\x01\x02\x03"),  // SetBackgroundColor: skipped
      sp.tag(20),
      test::swf_tag(39, std::string("\x14\x00\x01\x00", 4) + test::swf_tag(1, ""), /*long_header=*/true),
      test::export_tag({{20, "a_DashForward"}, {30, "bad\xff name"}}),
      test::export_tag({{21, "a_DashForward"}, {22, "a_JumpDust01"}}, 76),
      test::rect_shape(11, 0, 0, 5, 5, {3, 3, 3, 255}, 2),
  });
  // Duplicates follow opposite rules: the last shape or sprite with an id wins, but the first
  // export of a name does.
  SwfMovie m = index_swf_movie(movie);
  ASSERT_EQ(m.shapes.size(), 2u);
  EXPECT_EQ(m.shapes.at(10).shape_version, 4);  // the later definition replaces the first
  EXPECT_EQ(m.shapes.at(11).shape_version, 2);
  ASSERT_EQ(m.sprites.size(), 1u);
  // The long-header copy of sprite 20 replaced the first: one frame, no entries.
  auto frames = read_sprite_frames(m.body(m.sprites.at(20)), 10, 10);
  ASSERT_TRUE(frames);
  ASSERT_EQ(frames->size(), 1u);
  EXPECT_TRUE((*frames)[0].empty());
  EXPECT_EQ(m.exports.at("a_DashForward"), 20u);  // a known name keeps its first id
  EXPECT_EQ(m.exports.at("a_JumpDust01"), 22u);
  // The byte FF cannot occur in UTF-8 and is replaced by U+FFFD, which takes three bytes.
  EXPECT_EQ(m.exports.at("bad\xef\xbf\xbd name"), 30u);
}

TEST(SwfMovieIndex, DamagedFiles) {
  const std::string shape = test::rect_shape(10, 0, 0, 20, 20, {1, 1, 1, 255});
  const std::string exports = test::export_tag({{10, "x"}});
  struct Case {
    const char* what;
    std::string file;
    std::size_t shapes;
    std::size_t exports;
  };
  std::string after_end = test::swf_movie({shape, test::swf_tag(0, ""), exports}, false);
  // The first two bytes read as 0x0FFF, whose six length bits are 63, so a length of four bytes
  // should follow; two are there.
  std::string cut_long = test::swf_movie({shape}, false) + std::string("\xff\x0f\x01\x00", 4);  // length field cut
  std::string past_end = test::swf_movie({shape}, false) + test::swf_tag(56, "\x01\x00\x0a\x00x\x00").substr(0, 5);
  // The byte 0x50 opens a RECT with fields of 10 bits. That takes 5 + 4 * 10 = 45 bits, or 6
  // bytes, and the five here do not even hold the RECT, let alone the frame rate and count behind
  // it.
  std::string short_header = test::swf_movie({}).substr(0, 8) + std::string("\x50\x00\x01\x02\x03", 5);
  const Case cases[] = {
      {"code 0 ends the tags", after_end, 1, 0},
      {"a long length that does not fit ends the tags", cut_long, 1, 0},
      {"a tag running past the end has no data", past_end, 1, 0},
      {"fewer than 6 bytes after the frame RECT: no tags", short_header, 0, 0},
      {"only the signature", "FWS", 0, 0},
      {"nothing", "", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // There is no error to check: a damaged file gives the index of what came before the damage,
    // down to an empty one.
    SwfMovie m = index_swf_movie(c.file);
    EXPECT_EQ(m.shapes.size(), c.shapes);
    EXPECT_EQ(m.exports.size(), c.exports);
  }
  // An export count far beyond the data stops with the data.
  std::string wild = test::swf_movie({test::swf_tag(56, std::string("\xff\xff\x01\x00y", 5))});
  SwfMovie m = index_swf_movie(wild);
  EXPECT_EQ(m.exports.size(), 1u);
  EXPECT_EQ(m.exports.at("y"), 1u);
}

TEST(SwfMovieIndex, TagLimit) {
  // Tags past the 200,000th are not read.
  std::vector<std::string> tags(kSwfMaxTags, test::swf_tag(1, ""));
  std::string file = test::swf_movie(tags, false);
  file += test::export_tag({{1, "late"}});
  SwfMovie m = index_swf_movie(file);
  EXPECT_TRUE(m.exports.empty());
  tags.pop_back();
  std::string fits = test::swf_movie(tags, false) + test::export_tag({{1, "late"}});
  EXPECT_EQ(index_swf_movie(fits).exports.size(), 1u);
}

}  // namespace
}  // namespace tl
