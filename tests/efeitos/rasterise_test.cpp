/*
 * Draws sprites from small SWF movies built in memory and checks the RGBA frames and the error
 * texts that come back. Tags go from the test writers through index_swf_movie to
 * render_sprite_clip; clip_movie and render_one wrap that path, and pixel reads the result. Two
 * tests enter lower down, at build_shape_edges and fill_polygon_scanlines, and the last one higher
 * up, with a whole compressed file. The expected numbers share three facts: a 4 px margin around
 * the drawing, two samples per pixel in both directions, and averaged alpha cut down to a whole
 * byte.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "efeitos/rasterise.h"
#include "patchlib/swf.h"
#include "support/cws_writer.h"
#include "support/swf_writer.h"

namespace tl {
namespace {

constexpr const char* kName = "a_DashForward";
constexpr std::int32_t kPx = 20;  // twips per pixel

// A movie with one sprite (id 100), exported as kName, and the given shapes.
SwfMovie clip_movie(const std::vector<std::string>& shapes, const test::SpriteWriter& sprite) {
  std::vector<std::string> tags = shapes;
  tags.push_back(sprite.tag(100));
  tags.push_back(test::export_tag({{100, kName}}));
  // The file bytes are a temporary that ends with this statement, so the SwfMovie handed back has
  // to keep what render_sprite_clip reads from it later.
  return index_swf_movie(test::swf_movie(tags));
}

// One frame showing one shape (id 1) at depth 1.
SpriteClip render_one(const std::string& shape, const std::optional<test::Matrix>& m = {},
                      const std::optional<test::ColourTransform>& t = {}) {
  test::SpriteWriter sp;
  sp.place(1, 1, m, t).show_frame();
  auto clip = render_sprite_clip(clip_movie({shape}, sp), kName);
  EXPECT_TRUE(clip) << clip.error();
  return clip ? std::move(*clip) : SpriteClip{};
}

Rgba pixel(const SpriteClip& c, std::size_t frame, std::uint32_t x, std::uint32_t y) {
  const auto& f = c.frames.at(frame);
  // Rows follow one another, four bytes to a pixel: in a clip 18 wide, pixel (8, 8) starts at byte
  // (8 * 18 + 8) * 4 = 608.
  const std::size_t i = (std::size_t(y) * c.w + x) * 4;
  return {f.at(i), f.at(i + 1), f.at(i + 2), f.at(i + 3)};
}

constexpr Rgba kClear{0, 0, 0, 0};

// The output is cut to the placed shape plus its margin, so a translation does not show, whether
// it is in the matrix or in the shape's own coordinates. A scale does show: 10 px doubled is 20,
// and 20 + 8 = 28. In the shrunk case the height 508 * 300 / 1008 = 151.2 is rounded up to 152.
TEST(SpriteRaster, SizeAndPlacement) {
  struct Case {
    const char* what;
    std::string shape;
    std::optional<test::Matrix> m;
    std::uint32_t w, h;
    std::uint32_t inside_x0, inside_y0, inside_x1, inside_y1;  // first and last covered pixels
  };
  const Case cases[] = {
      // A 10 x 10 px shape: 4 px of margin on each side.
      {"10 x 10", test::rect_shape(1, 0, 0, 10 * kPx, 10 * kPx, {255, 0, 0, 255}), {}, 18, 18, 4, 4, 13, 13},
      {"moved by the matrix", test::rect_shape(1, 0, 0, 10 * kPx, 10 * kPx, {255, 0, 0, 255}),
       test::Matrix{.tx = 2000, .ty = -600}, 18, 18, 4, 4, 13, 13},
      {"moved inside the shape", test::rect_shape(1, 300, 300, 6 * kPx, 3 * kPx, {255, 0, 0, 255}), {}, 14, 11, 4, 4, 9, 6},
      {"scaled twice", test::rect_shape(1, 0, 0, 10 * kPx, 10 * kPx, {255, 0, 0, 255}),
       test::Matrix{.scale = std::pair{2.0, 2.0}}, 28, 28, 4, 4, 23, 23},
      // 1000 x 500 px: W = 1008, H = 508, s = 300 / 1008.
      // The 4 px margins become 1.19 px: pixels 1 to 298 and 1 to 149 are covered.
      {"scaled down to 300", test::rect_shape(1, 0, 0, 1000 * kPx, 500 * kPx, {255, 0, 0, 255}), {}, 300, 152, 1, 1,
       298, 149},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SpriteClip clip = render_one(c.shape, c.m);
    EXPECT_EQ(clip.w, c.w);
    EXPECT_EQ(clip.h, c.h);
    ASSERT_EQ(clip.frames.size(), 1u);
    ASSERT_EQ(clip.frames[0].size(), std::size_t(c.w) * c.h * 4);
    EXPECT_EQ(pixel(clip, 0, c.inside_x0, c.inside_y0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixel(clip, 0, c.inside_x1, c.inside_y1), (Rgba{255, 0, 0, 255}));
    // The neighbours just outside the two corners must be empty, which pins the covered box from
    // both sides. The smallest inside_x0 and inside_y0 are 1, so the unsigned subtraction does not
    // wrap.
    EXPECT_EQ(pixel(clip, 0, c.inside_x0 - 1, c.inside_y0), kClear);
    EXPECT_EQ(pixel(clip, 0, c.inside_x0, c.inside_y0 - 1), kClear);
    EXPECT_EQ(pixel(clip, 0, c.inside_x1 + 1, c.inside_y1), kClear);
    EXPECT_EQ(pixel(clip, 0, c.inside_x1, c.inside_y1 + 1), kClear);
  }
}

// The dark cases bracket the skip rule: 5, 5, 5 disappears at alpha 255 and stays at 240, while a
// red of 8 stays even at 255. The exact thresholds lie in between and are not fixed here.
TEST(SpriteRaster, Colours) {
  const std::string square = test::rect_shape(1, 0, 0, 10 * kPx, 10 * kPx, {255, 0, 0, 255});
  // Both shapes trace the same 10 px square as the solid one. Their clip still measures 18 px, so
  // the size follows the outline and not the pixels that were drawn.
  test::ShapeWriter gradient(3);
  gradient.gradient_fill().style({.fill1 = 1, .move = std::pair{0, 0}}).rect_path(10 * kPx, 10 * kPx);
  test::ShapeWriter bitmap(3);
  bitmap.bitmap_fill().style({.fill1 = 1, .move = std::pair{0, 0}}).rect_path(10 * kPx, 10 * kPx);
  struct Case {
    const char* what;
    std::string shape;
    std::optional<test::ColourTransform> t;
    Rgba want;
  };
  // The colour transform scales by n / 256 and then adds: red 255 * 128 / 256 = 127.5, cut to 127;
  // green 0 + 40; blue 0 + 300, held at 255; alpha 255 - 55 = 200. The last case starts from red
  // and becomes opaque black, so the skip rule is applied after the transform.
  const Case cases[] = {
      // Straight alpha after averaging.
      {"half-transparent red", test::rect_shape(1, 0, 0, 10 * kPx, 10 * kPx, {255, 0, 0, 128}), {}, {255, 0, 0, 128}},
      {"nearly opaque black is not drawn", test::rect_shape(1, 0, 0, 10 * kPx, 10 * kPx, {5, 5, 5, 255}), {}, kClear},
      {"dark but transparent enough is", test::rect_shape(1, 0, 0, 10 * kPx, 10 * kPx, {5, 5, 5, 240}), {},
       {5, 5, 5, 240}},
      {"dark but not black is", test::rect_shape(1, 0, 0, 10 * kPx, 10 * kPx, {8, 0, 0, 255}), {}, {8, 0, 0, 255}},
      {"RGB shapes are opaque", test::rect_shape(1, 0, 0, 10 * kPx, 10 * kPx, {10, 200, 30, 255}, 1), {},
       {10, 200, 30, 255}},
      {"gradient fills draw nothing", gradient.tag(1), {}, kClear},
      {"bitmap fills draw nothing", bitmap.tag(1), {}, kClear},
      {"colour transform", square, test::ColourTransform{.mul = std::array{128, 256, 256, 256}, .add = std::array{0, 40, 300, -55}},
       {127, 40, 255, 200}},
      {"transformed to black is not drawn", square, test::ColourTransform{.mul = std::array{0, 0, 0, 256}}, kClear},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SpriteClip clip = render_one(c.shape, {}, c.t);
    ASSERT_EQ(clip.w, 18u);
    EXPECT_EQ(pixel(clip, 0, 8, 8), c.want);
    EXPECT_EQ(pixel(clip, 0, 1, 1), kClear);
  }
}

TEST(SpriteRaster, PartlyCoveredPixelsKeepTheirColour) {
  // 10.5 px wide: the last column is half covered.
  SpriteClip clip = render_one(test::rect_shape(1, 0, 0, 210, 10 * kPx, {255, 0, 255, 255}));
  // The width 10.5 + 8 = 18.5 is rounded up. The right edge is at 14.5 px, or 29 in half-pixel
  // samples, so in pixel 14 the sample column at 28.5 is covered and the one at 29.5 is not.
  EXPECT_EQ(clip.w, 19u);
  EXPECT_EQ(pixel(clip, 0, 13, 6), (Rgba{255, 0, 255, 255}));
  // Alpha averages to 127.5 and is cut to 127, while the colour keeps its full strength because
  // the alpha is divided out again. Without that the edge would darken.
  EXPECT_EQ(pixel(clip, 0, 14, 6), (Rgba{255, 0, 255, 127}));
  EXPECT_EQ(pixel(clip, 0, 15, 6), kClear);
}

TEST(SpriteRaster, DepthOrder) {
  // Depth 1 first, whatever the character ids: depth 2 ends on top.
  test::SpriteWriter sp;
  // Depth 2 is placed first and has the lower character id, so drawing in placement order or in id
  // order would leave blue on top.
  sp.place(2, 5).place(1, 9).show_frame();
  std::vector<std::string> shapes = {test::rect_shape(5, 0, 0, 10 * kPx, 10 * kPx, {255, 0, 0, 255}),
                                     test::rect_shape(9, 0, 0, 10 * kPx, 10 * kPx, {0, 0, 255, 255})};
  auto clip = render_sprite_clip(clip_movie(shapes, sp), kName);
  ASSERT_TRUE(clip) << clip.error();
  EXPECT_EQ(pixel(*clip, 0, 8, 8), (Rgba{255, 0, 0, 255}));
}

TEST(SpriteRaster, FramesWithoutShapesAreTransparent) {
  test::SpriteWriter sp;
  // The display list carries over from frame to frame, so the shape is there in frame 1 alone. One
  // frame with something to draw is enough for the clip to succeed, and the blank ones keep their
  // place in the list.
  sp.show_frame().place(1, 1).show_frame().remove(1).show_frame().place(1, 42).show_frame();  // 42: no such shape
  auto clip = render_sprite_clip(clip_movie({test::rect_shape(1, 0, 0, 10 * kPx, 10 * kPx, {255, 0, 0, 255})}, sp),
                                 kName);
  ASSERT_TRUE(clip) << clip.error();
  ASSERT_EQ(clip->frames.size(), 4u);
  for (std::size_t f : {0u, 2u, 3u}) {
    SCOPED_TRACE(f);
    EXPECT_TRUE(std::all_of(clip->frames[f].begin(), clip->frames[f].end(), [](std::uint8_t b) { return b == 0; }));
  }
  EXPECT_EQ(pixel(*clip, 1, 8, 8), (Rgba{255, 0, 0, 255}));
}

TEST(SpriteRaster, ClipErrors) {
  const std::string shape = test::rect_shape(1, 0, 0, 10 * kPx, 10 * kPx, {255, 0, 0, 255});
  test::SpriteWriter empty_frames;
  empty_frames.show_frame(3);
  test::SpriteWriter no_frames;
  // The shape is placed but no ShowFrame follows. That tag is what completes a frame, so this
  // sprite has none.
  no_frames.place(1, 1);
  test::SpriteWriter nested;  // a sprite inside the sprite is never drawn
  nested.place(1, 100).show_frame();
  struct Case {
    const char* what;
    std::vector<std::string> tags;
    std::string error;
  };
  const Case cases[] = {
      {"no export", {shape}, "export a_DashForward missing"},
      {"the export names a shape", {shape, test::export_tag({{1, kName}})}, "sprite a_DashForward missing"},
      {"frames without shapes", {shape, empty_frames.tag(7), test::export_tag({{7, kName}})}, "clip a_DashForward empty"},
      {"no frames", {shape, no_frames.tag(7), test::export_tag({{7, kName}})}, "clip a_DashForward empty"},
      {"only a nested sprite", {nested.tag(7), test::export_tag({{7, kName}})}, "clip a_DashForward empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto clip = render_sprite_clip(index_swf_movie(test::swf_movie(c.tags)), kName);
    ASSERT_FALSE(clip);
    EXPECT_EQ(clip.error(), c.error);
  }
}

TEST(SpriteRaster, Lines) {
  // A 2 px wide line (40 twips: a half-width of 2 supersampled pixels).
  for (int v : {2, 4}) {
    SCOPED_TRACE(fmt::format("DefineShape version {}", v));
    test::ShapeWriter line(v);
    line.line_style(40, {0, 255, 0, 255}).style({.line = 1, .move = std::pair{0, 0}}).edge(10 * kPx, 0);
    SpriteClip clip = render_one(line.tag(1));
    EXPECT_EQ(clip.w, 18u);
    // The height is 0 + 8: line thickness is not counted in the size and eats into the margin. The
    // line's middle is at y = 4, and 1 px to either side covers rows 3 and 4.
    EXPECT_EQ(clip.h, 8u);
    if (v == 4) {
      // DefineShape4 lines are read past and never drawn.
      EXPECT_EQ(pixel(clip, 0, 8, 3), kClear);
      EXPECT_EQ(pixel(clip, 0, 8, 4), kClear);
      continue;
    }
    EXPECT_EQ(pixel(clip, 0, 8, 3), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(pixel(clip, 0, 8, 4), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(pixel(clip, 0, 8, 2), kClear);
    EXPECT_EQ(pixel(clip, 0, 8, 5), kClear);
  }
  // A hairline is half a supersampled pixel wide on each side: it covers one
  // supersampled row (centre 7.5), half of output row 3. Width 0 draws nothing.
  test::ShapeWriter thin(3);
  thin.line_style(0, {255, 0, 0, 255}).line_style(1, {0, 0, 255, 255});
  thin.style({.line = 1, .move = std::pair{0, 0}}).edge(0, 10 * kPx).style({.line = 2, .move = std::pair{0, 0}}).edge(10 * kPx, 0);
  SpriteClip clip = render_one(thin.tag(1));
  // One covered sample row out of two gives 127.5, cut to 127. The strip runs from 7.5 to 8.5, and
  // the sample at 8.5 is left out because a segment does not hold its lower end.
  EXPECT_EQ(pixel(clip, 0, 8, 3), (Rgba{0, 0, 255, 127}));
  EXPECT_EQ(pixel(clip, 0, 8, 4), kClear);
  EXPECT_EQ(pixel(clip, 0, 4, 8), kClear);
}

TEST(SpriteRaster, ShapeEdges) {
  test::ShapeWriter w(3);
  w.fill({255, 0, 0, 255}).gradient_fill().line_style(60, {0, 0, 255, 255});
  w.style({.fill0 = 1, .fill1 = 2, .line = 1, .move = std::pair{100, 200}}).edge(40, 0);
  w.style({.fill0 = 3, .line = 2}).curve(80, 0, 0, 80);  // indices out of range
  w.new_styles({.fill1 = 1, .move = std::pair{0, 0}});
  w.fill({0, 255, 0, 255});
  w.edge(0, -10);
  const std::string tag = w.tag(1);
  // A tag starts with a little-endian u16 whose low six bits are the length; 63 there means that a
  // 32-bit length follows, so the body starts at byte 6 in place of 2.
  const bool long_header = (std::uint8_t(tag[0]) & 63) == 63;
  SwfShape shape = read_swf_shape(std::string_view(tag).substr(long_header ? 6 : 2), 3);
  std::vector<ShapeEdge> edges = build_shape_edges(shape);
  ASSERT_EQ(edges.size(), 1u + 8u + 1u);
  EXPECT_EQ(edges[0].x0, 100);
  EXPECT_EQ(edges[0].y0, 200);
  EXPECT_EQ(edges[0].x1, 140);
  EXPECT_EQ(edges[0].fill0, (Rgba{255, 0, 0, 255}));
  EXPECT_FALSE(edges[0].fill1);  // a gradient
  EXPECT_EQ(edges[0].width, 60u);
  EXPECT_EQ(edges[0].line, (Rgba{0, 0, 255, 255}));
  // The curve: 8 segments from (140, 200) through control (220, 200) to anchor (220, 280).
  EXPECT_EQ(edges[1].x0, 140);
  // The first piece ends at t = 1/8, with weights (7/8)^2, 2 * 7/8 * 1/8 and (1/8)^2, which gives
  // x = 158.75.
  EXPECT_FLOAT_EQ(edges[1].x1, 140 * 0.765625f + 2 * 0.875f * 0.125f * 220 + 0.015625f * 220);
  EXPECT_FLOAT_EQ(edges[8].x1, 220);
  EXPECT_FLOAT_EQ(edges[8].y1, 280);
  // Each piece must start exactly where the one before it ended, hence the comparison without
  // tolerance: a gap would leave the outline open.
  for (int i = 1; i <= 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(edges[i].fill0);
    EXPECT_FALSE(edges[i].line);
    EXPECT_EQ(edges[i].width, 0u);
    EXPECT_EQ(edges[i].x0, edges[i - 1].x1);
  }
  // New styles: index 1 is now the green fill; the move-to is absolute.
  EXPECT_EQ(edges[9].x0, 0);
  EXPECT_EQ(edges[9].y1, -10);
  EXPECT_EQ(edges[9].fill1, (Rgba{0, 255, 0, 255}));
}

TEST(SpriteRaster, ScanlineFill) {
  // Segment lists on a 6 x 6 buffer, and the pixels they cover (row by row).
  auto square = [](float x0, float y0, float x1, float y1, bool reverse = false) {
    std::vector<Segment> s = {{x0, y0, x1, y0}, {x1, y0, x1, y1}, {x1, y1, x0, y1}, {x0, y1, x0, y0}};
    // The braced list is built whole before the assignment, so no coordinate is overwritten before
    // it has been read.
    if (reverse)
      for (auto& seg : s) seg = {seg.x1, seg.y1, seg.x0, seg.y0};
    return s;
  };
  auto join = [](std::vector<Segment> a, const std::vector<Segment>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    const char* what;
    std::vector<Segment> segs;
    const char* covered;  // 6 rows of 6, '#' covered
  };
  const float nan = std::nanf("");
  // The two overlap cases pin the winding rule. Squares turning the same way count 2 where they
  // overlap, which is not zero, so the pixel is filled; opposite ways give 1 - 1 = 0, a hole.
  // Filling by odd counts would empty the first overlap too.
  const Case cases[] = {
      // A row's sample line is at its centre, and a segment holds its upper
      // end only; a span holds both of its ends.
      {"pixel centres on the edges", square(1.5f, 1.5f, 3.5f, 3.5f),
       "......"
       ".###.."
       ".###.."
       "......"
       "......"
       "......"},
      {"just inside the centres", square(1.6f, 1.6f, 3.4f, 3.4f),
       "......"
       "......"
       "..#..."
       "......"
       "......"
       "......"},
      {"same direction overlaps fill", join(square(0, 0, 4, 4), square(2, 2, 6, 6)),
       "####.."
       "####.."
       "######"
       "######"
       "..####"
       "..####"},
      {"opposite direction makes a hole", join(square(0, 0, 6, 6), square(2, 2, 4, 4, true)),
       "######"
       "######"
       "##..##"
       "##..##"
       "######"
       "######"},
      {"clipped to the buffer", square(-10, 4, 100, 100),
       "......"
       "......"
       "......"
       "......"
       "######"
       "######"},
      {"non-finite segments are passed over", join(square(0, 0, 2, 2), {{nan, 0, 5, 5}, {0, 0, INFINITY, 3}}),
       "##...."
       "##...."
       "......"
       "......"
       "......"
       "......"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<float> buf(6 * 6 * 4, 0.0f);
    FillBudget budget;
    ASSERT_TRUE(fill_polygon_scanlines(buf, 6, 6, c.segs, {255, 255, 255, 255}, budget));
    std::string got;
    for (int i = 0; i < 36; ++i) got += buf[std::size_t(i) * 4 + 3] > 0 ? '#' : '.';
    EXPECT_EQ(got, c.covered);
  }

  // Blending over what is there: A = old A (1 - a) + a, colour premultiplied.
  std::vector<float> buf(4 * 4 * 4, 0.0f);
  FillBudget budget;
  auto all = square(0, 0, 4, 4);
  // The alphas are 51 / 255 = 0.2 and 102 / 255 = 0.4, so the blue fill leaves 0.6 of the red that
  // was there.
  ASSERT_TRUE(fill_polygon_scanlines(buf, 4, 4, all, {255, 0, 0, 51}, budget));
  ASSERT_TRUE(fill_polygon_scanlines(buf, 4, 4, all, {0, 0, 255, 102}, budget));
  EXPECT_FLOAT_EQ(buf[3], 0.2f * 0.6f + 0.4f);
  EXPECT_FLOAT_EQ(buf[0], 0.2f * 0.6f);
  EXPECT_FLOAT_EQ(buf[2], 0.4f);
  // Fully transparent colours draw nothing.
  std::vector<float> untouched(4 * 4 * 4, 0.0f);
  ASSERT_TRUE(fill_polygon_scanlines(untouched, 4, 4, all, {255, 255, 255, 0}, budget));
  EXPECT_TRUE(std::all_of(untouched.begin(), untouched.end(), [](float f) { return f == 0; }));
  // A spent budget stops the fill.
  FillBudget small{10};
  EXPECT_FALSE(fill_polygon_scanlines(buf, 4, 4, all, {255, 0, 0, 255}, small));
}

TEST(SpriteRaster, Limits) {
  // 3 frames of 18 x 18 showing one 5-record shape (1 fill style, 4 edges), twice.
  test::SpriteWriter sp;
  sp.place(1, 1).place(2, 1).show_frame(3);
  const SwfMovie movie = clip_movie({test::rect_shape(1, 0, 0, 10 * kPx, 10 * kPx, {255, 0, 0, 255})}, sp);
  ASSERT_TRUE(render_sprite_clip(movie, kName));
  // Starts from the default limits, under which this movie renders, and changes one, so that one
  // is what trips.
  auto with = [](auto change) {
    SpriteLimits l;
    change(l);
    return l;
  };
  struct Case {
    const char* what;
    SpriteLimits limits;
    std::optional<std::string> error;
  };
  // A limit is the largest value still accepted. Two entries in three frames make 6 display
  // entries, and 4 edges for each of them make 24 drawn edges. Shape items are 1 fill, 1 style
  // change and 4 edges; they pass at 6 although the shape is placed twice, so they are counted
  // once per shape. Entries, shape edges and fill work have no case at the exact cap.
  const Case cases[] = {
      {"frames at the cap", with([](SpriteLimits& l) { l.max_frames = 3; }), std::nullopt},
      {"frames", with([](SpriteLimits& l) { l.max_frames = 2; }), "clip a_DashForward has more than 2 frames"},
      {"entries", with([](SpriteLimits& l) { l.max_display_entries = 5; }),
       "clip a_DashForward has more than 5 display entries"},
      {"shape items at the cap", with([](SpriteLimits& l) { l.max_shape_items = 6; }), std::nullopt},
      {"shape items", with([](SpriteLimits& l) { l.max_shape_items = 5; }), "clip a_DashForward has too many shape records"},
      {"shape edges", with([](SpriteLimits& l) { l.max_shape_edges = 3; }), "clip a_DashForward has too many shape edges"},
      {"drawn edges at the cap", with([](SpriteLimits& l) { l.max_drawn_edges = 24; }), std::nullopt},
      {"drawn edges", with([](SpriteLimits& l) { l.max_drawn_edges = 23; }), "clip a_DashForward draws too many edges"},
      {"pixels at the cap", with([](SpriteLimits& l) { l.max_pixels = 18 * 18 * 3; }), std::nullopt},
      {"pixels", with([](SpriteLimits& l) { l.max_pixels = 18 * 18 * 3 - 1; }),
       "clip a_DashForward too large (18 x 18, 3 frames)"},
      {"fill work", with([](SpriteLimits& l) { l.max_fill_work = 1000; }), "clip a_DashForward too complex to draw"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto clip = render_sprite_clip(movie, kName, c.limits);
    if (c.error) {
      ASSERT_FALSE(clip);
      EXPECT_EQ(clip.error(), *c.error);
    } else {
      EXPECT_TRUE(clip) << clip.error();
    }
  }
}

TEST(SpriteRaster, ThreeEffectClips) {
  // Each clip a different size, from a compressed file as the game ships it.
  std::vector<std::string> tags;
  // Width and frame count both depend on i, so a clip that ended up under the wrong name would
  // differ in both.
  for (std::uint16_t i = 0; i < 3; ++i) {
    tags.push_back(test::rect_shape(std::uint16_t(1 + i), 0, 0, (10 + 10 * i) * kPx, 10 * kPx, {255, 255, 255, 255}));
    test::SpriteWriter sp;
    sp.place(1, std::uint16_t(1 + i)).show_frame(std::size_t(2 + i));
    tags.push_back(sp.tag(std::uint16_t(50 + i)));
  }
  // The names are exported out of order and over two tags, yet the clips follow
  // kEffectSpriteNames: the widths below put a_DashForward first, a_JumpDust01 second and
  // a_DashDust01 third.
  tags.push_back(test::export_tag({{52, "a_DashDust01"}, {50, "a_DashForward"}}));
  tags.push_back(test::export_tag({{51, "a_JumpDust01"}}, 76));
  const std::string cws = test::make_cws(test::swf_movie(tags));
  auto sprites = render_effect_sprites(cws);
  ASSERT_TRUE(sprites) << sprites.error();
  for (std::uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(kEffectSpriteNames[i]);
    EXPECT_EQ(sprites->clips[i].w, 18 + 10 * i);
    EXPECT_EQ(sprites->clips[i].h, 18u);
    EXPECT_EQ(sprites->clips[i].frames.size(), 2u + i);
  }

  // This takes away a_JumpDust01 alone, and one missing name fails the whole set. The file is
  // passed uncompressed here, which is accepted too.
  tags.pop_back();
  auto missing = render_effect_sprites(test::swf_movie(tags));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "export a_JumpDust01 missing");
  // The error of swf_decompress comes through unchanged, so the expected text is asked from that
  // function and not written out.
  auto not_swf = render_effect_sprites("GIF89a....");
  ASSERT_FALSE(not_swf);
  EXPECT_EQ(not_swf.error(), swf_decompress("GIF89a....").error());
}

}  // namespace
}  // namespace tl
