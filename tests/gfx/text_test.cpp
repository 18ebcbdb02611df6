/*
 * Follows text from a string to placed glyphs: the job builders turn plain or marked-up text into
 * a LayoutJob of formatted sections, and the typesetter turns that into a Galley of rows and
 * glyphs. The markup tests stop at the sections and need no fonts, while the Text fixture supplies
 * a frame with fonts and a typesetter for the rest. Expected sizes are measured with the same
 * fonts instead of being written down, so the checks concern relations between results. Caching,
 * font fallback and the ladder of font sizes are tested separately at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "assets/embedded.h"
#include "fixture.h"
#include "gfx/text.h"

namespace tl {
namespace {

// The three colours differ from one another so that a section given the wrong one is noticed.
constexpr Color kNormal{150, 148, 190, 255};
constexpr Color kCode{79, 227, 208, 255};
constexpr Color kAccent{167, 139, 250, 255};

enum Kind { plain, bold, code };
struct MarkRun {
  std::string text;
  Kind kind;
};

// Turns sections back into readable runs. The kind is judged by weight alone: mono is code, w800
// is bold and anything else counts as plain. Section bounds are byte offsets into the job's text,
// end excluded, so accented letters stay whole as long as the bounds fall between characters.
std::vector<MarkRun> runs_of(const LayoutJob& job) {
  std::vector<MarkRun> out;
  for (const TextSection& s : job.sections) {
    Kind k = s.format.weight == TextWeight::mono ? code : s.format.weight == TextWeight::w800 ? bold : plain;
    out.push_back({job.text.substr(s.begin, s.end - s.begin), k});
  }
  return out;
}

TEST(Markup, Runs) {
  struct Case {
    const char* text;
    std::vector<MarkRun> want;
  };
  // Double asterisks switch bold and a backtick switches code; the marks themselves are dropped
  // and a run without text gives no section. In "***x" the first two asterisks open bold and the
  // third is text. Bold also switches inside code, where code hides it: in "`a**b`c" the b is
  // still code and the c comes out bold. An unclosed mark lasts to the end.
  const Case cases[] = {
      {"", {}},
      {"sem marcas", {{"sem marcas", plain}}},
      {"a*b", {{"a*b", plain}}},
      {"a**b", {{"a", plain}, {"b", bold}}},
      {"**", {}},
      {"***x", {{"*x", bold}}},
      {"`code` palavra", {{"code", code}, {" palavra", plain}}},
      {"`a**b`c", {{"a", code}, {"b", code}, {"c", bold}}},
      {"**a`b`c**d", {{"a", bold}, {"b", code}, {"c", bold}, {"d", plain}}},
      {"`sem fim", {{"sem fim", code}}},
      {"Escolha a pasta onde está o **BrawlhallaAir.swf** (na Steam: `steamapps\\common\\Brawlhalla`).",
       {{"Escolha a pasta onde está o ", plain},
        {"BrawlhallaAir.swf", bold},
        {" (na Steam: ", plain},
        {"steamapps\\common\\Brawlhalla", code},
        {").", plain}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<MarkRun> got = runs_of(markup_job(c.text, 14, kNormal, kCode, 300, 20));
    ASSERT_EQ(got.size(), c.want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, c.want[i].text);
      EXPECT_EQ(got[i].kind, c.want[i].kind);
    }
  }
}

TEST(Markup, FormatsOfTheThreeKinds) {
  LayoutJob job = markup_job("a**b**`c`", 20, kNormal, kCode, 300, 26);
  ASSERT_EQ(job.sections.size(), 3u);
  const TextFormat& p = job.sections[0].format;
  const TextFormat& b = job.sections[1].format;
  const TextFormat& c = job.sections[2].format;
  EXPECT_EQ(p.weight, TextWeight::w600);
  EXPECT_EQ(p.color, kNormal);
  EXPECT_EQ(p.size, 20.0f);
  EXPECT_EQ(b.weight, TextWeight::w800);
  EXPECT_EQ(b.color, kTextColor);  // whatever the normal colour
  EXPECT_EQ(c.weight, TextWeight::mono);
  // Code is set slightly smaller than the text around it: 20 × 0.91 = 18.2.
  EXPECT_FLOAT_EQ(c.size, 20 * 0.91f);
  EXPECT_EQ(c.color, kCode);
  for (const TextSection& s : job.sections) {
    EXPECT_EQ(s.format.letter_spacing, 0.0f);
    // The requested line height applies to the smaller code section unchanged, so a row does not
    // alter its height when it contains code.
    EXPECT_EQ(s.format.line_height, 26.0f);
    EXPECT_EQ(s.format.valign, VAlign::center);
  }
  EXPECT_EQ(job.wrap_width, 300.0f);
  // A caller may ask for bold in another colour (the live accent).
  EXPECT_EQ(markup_job("**b**", 20, kNormal, kCode, 300, {}, kAccent).sections[0].format.color, kAccent);
}

class Text : public ::testing::Test {
protected:
  test::GfxFrame frame;
  // Goes round the cache, so each call is a fresh layout owned by the caller.
  Galley lay(const LayoutJob& job) { return frame.type().layout_uncached(job); }
  // Spells out one row for comparison, using its range of glyphs. ASCII and the ellipsis are kept
  // and any other character becomes "?", so expected strings have to stick to those.
  std::string shown(const Galley& g, std::size_t row) {
    std::string out;
    const GalleyRow& r = g.rows[row];
    for (std::size_t k = r.first; k < r.first + r.count; ++k) {
      char32_t cp = g.glyphs[k].cp;
      if (cp < 0x80) out += char(cp);
      else if (cp == U'\u2026') out += "…";
      else out += "?";
    }
    return out;
  }
};

TEST_F(Text, WidthIsTheLaidOutGlyphs) {
  // Without glyphs there is no last glyph to measure to, and letter spacing must not make the
  // width negative.
  EXPECT_EQ(text_width(frame.type(), "", TextWeight::w800, 12.16f, 0.61f), 0.0f);
  for (TextWeight w : {TextWeight::w600, TextWeight::w700, TextWeight::w800, TextWeight::disp, TextWeight::mono}) {
    SCOPED_TRACE(int(w));
    const std::string s = "JOGAR agora, ação!";
    Galley g = lay(text_job(s, w, 12.16f, kTextColor, 0.61f));
    ASSERT_EQ(g.rows.size(), 1u);
    const PlacedGlyph& last = g.glyphs.back();
    // The width ends at the last glyph's advance, not at the edge of its ink, and measuring has to
    // agree with laying out or anchored text would be misplaced.
    EXPECT_FLOAT_EQ(text_width(frame.type(), s, w, 12.16f, 0.61f), last.pen_x + last.advance);
    EXPECT_FLOAT_EQ(g.size.x, last.pen_x + last.advance);
    // Spacing goes between glyphs, not after the last one.
    float sum = 0;
    for (const PlacedGlyph& pg : g.glyphs) sum += pg.advance;
    // n glyphs have n - 1 gaps: the 18 here add 17 × 0.61 = 10.37. The advances are otherwise
    // simply summed.
    EXPECT_NEAR(g.size.x, sum + 0.61f * float(g.glyphs.size() - 1), 0.01f);
    // Inside this loop the name hides the enumerator plain.
    float plain = text_width(frame.type(), s, w, 12.16f, 0);
    EXPECT_NEAR(g.size.x - plain, 0.61f * float(g.glyphs.size() - 1), 0.01f);
    // Any size: twice the size, twice the width (the ladder rung scales).
    EXPECT_NEAR(text_width(frame.type(), s, w, 24.32f, 0) / plain, 2.0f, 0.02f);
  }
}

TEST_F(Text, WrappingRowsAndTheRowLimit) {
  const std::string s = "Jogar com os amigos sem esperar";
  // The wrap width is measured from the two words expected in the first row; the extra 1 keeps
  // rounding from pushing the second word down.
  const float one_word = text_width(frame.type(), "Jogar com", TextWeight::w600, 14, 0);
  Galley g = lay(text_job(s, TextWeight::w600, 14, kTextColor, 0, one_word + 1));
  ASSERT_GE(g.rows.size(), 3u);
  // The blank at the break stays among the first row's glyphs, yet the row's width must still keep
  // within the limit checked below.
  EXPECT_EQ(shown(g, 0), "Jogar com ");
  for (std::size_t r = 0; r < g.rows.size(); ++r) {
    SCOPED_TRACE(r);
    EXPECT_LE(g.rows[r].width, one_word + 1);
    EXPECT_NE(g.glyphs[g.rows[r].first].cp, U' ');  // no row starts with the blank it wrapped at
    if (r > 0) {
      // Rows meet without gap or overlap; the comparison is exact, so one row's bottom has to be
      // reused as the next one's top.
      EXPECT_EQ(g.rows[r].top, g.rows[r - 1].bottom);
    }
  }
  EXPECT_FALSE(g.elided);

  struct Case {
    const char* text;
    float wrap;
    std::size_t rows;
    std::vector<std::string> want;
    bool elided;
  };
  // Limits are taken from measured widths plus half a unit, so exactly that much text fits
  // whatever the font's advances are. When a row limit cuts the text, the ellipsis has to fit too:
  // three letters fit in the width of "abc", but at the width of "ab…" only two remain before it.
  // Text that fits, or that ends in a line feed, is not marked as elided.
  const float abc = text_width(frame.type(), "abc", TextWeight::w600, 14, 0);
  const float ab_cut = text_width(frame.type(), "ab…", TextWeight::w600, 14, 0);
  const Case cases[] = {
      {"linha um\nlinha dois", kNoWrap, kNoRowLimit, {"linha um", "linha dois"}, false},
      {"abc\n", kNoWrap, 1, {"abc"}, false},  // nothing follows the line feed
      {"abc\ndef", kNoWrap, 1, {"abc…"}, true},
      {"abcdefgh", abc + 0.5f, kNoRowLimit, {"abc", "def", "gh"}, false},  // a word longer than the row
      {"abcdefgh", ab_cut + 0.5f, 1, {"ab…"}, true},
      {"abc", abc + 0.5f, 1, {"abc"}, false},
      {"ab cdefgh", ab_cut + 0.5f, 1, {"ab…"}, true},
      {"", kNoWrap, kNoRowLimit, {""}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Galley cg = lay(text_job(c.text, TextWeight::w600, 14, kTextColor, 0, c.wrap, std::nullopt, c.rows));
    ASSERT_EQ(cg.rows.size(), c.want.size());
    for (std::size_t r = 0; r < cg.rows.size(); ++r) EXPECT_EQ(shown(cg, r), c.want[r]);
    EXPECT_EQ(cg.elided, c.elided);
    // Without wrapping there is no width to hold the galley to.
    if (c.wrap != kNoWrap) {
      EXPECT_LE(cg.size.x, c.wrap);
    }
  }
}

TEST_F(Text, RowHeightsAndVerticalAlignment) {
  // One run, bottom-aligned: a line height above the face's puts the extra
  // room above the text.
  LineMetrics m = frame.fonts().metrics(TextWeight::w700, 20);
  Galley tall = lay(text_job("Hx", TextWeight::w700, 20, kTextColor, 0, kNoWrap, 40.0f));
  EXPECT_EQ(tall.size.y, 40.0f);
  Galley own = lay(text_job("Hx", TextWeight::w700, 20, kTextColor, 0));
  // With no line height given, the row takes the face's own height.
  EXPECT_NEAR(own.size.y, m.height(), 0.001f);
  // The H's top sits as far below the row top as the extra room.
  EXPECT_NEAR(tall.glyphs[0].y0 - own.glyphs[0].y0, 40.0f - m.height(), 1.0f);

  // Centred runs of two sizes share a centre line: the code run (0.91 ×)
  // sits in the middle of the taller row.
  LayoutJob job = markup_job("Texto `code`", 20, kNormal, kCode, kNoWrap, {});
  Galley g = lay(job);
  ASSERT_EQ(g.rows.size(), 1u);
  // Rows are given by top and bottom, so their middle is the reference that each run's own middle
  // is compared with.
  float row_mid = (g.rows[0].top + g.rows[0].bottom) * 0.5f;
  for (const TextSection& s : job.sections) {
    LineMetrics sm = frame.fonts().metrics(s.format.weight, s.format.size);
    const PlacedGlyph* first = nullptr;
    // A glyph stores the index of its section, and the section is recognised by address, so this
    // has to be the very job being looped over. Glyphs without a texture have no image to measure
    // and are passed over.
    for (const PlacedGlyph& pg : g.glyphs)
      if (&job.sections[pg.section] == &s && pg.texture) {
        first = &pg;
        break;
      }
    ASSERT_TRUE(first);
    // The baseline of the run: its glyph's top plus the glyph's own offset.
    const GlyphImage& gi = *frame.fonts().glyph(s.format.weight, first->cp, s.format.size).image;
    // Glyph images exist at ladder sizes, so the image's offset is first scaled from the rung to
    // the requested size and then rounded. Subtracting it from the glyph's top gives the baseline.
    float baseline = first->y0 - std::round(gi.y0 * s.format.size / Fonts::rung(s.format.size));
    // Baseline minus ascent is the top of the run, and half its height further down is its middle.
    // The tolerance leaves room for baselines rounded to whole pixels.
    EXPECT_NEAR(baseline - sm.ascent + sm.height() * 0.5f, row_mid, 0.6f);
  }
}

TEST_F(Text, AnchorsPlaceTheRectangle) {
  const ImVec2 pt{500, 300};
  struct Case {
    Anchor anchor;
    float x, y;  // which point of the rectangle lies on pt: 0 min, 0.5 centre, 1 max
  };
  const Case cases[] = {{{Anchor::left, Anchor::top}, 0, 0},        {{Anchor::hcenter, Anchor::top}, 0.5f, 0},
                        {{Anchor::right, Anchor::top}, 1, 0},       {{Anchor::left, Anchor::vcenter}, 0, 0.5f},
                        {{Anchor::right, Anchor::vcenter}, 1, 0.5f}, {{Anchor::hcenter, Anchor::vcenter}, 0.5f, 0.5f},
                        {{Anchor::left, Anchor::bottom}, 0, 1},     {{Anchor::right, Anchor::bottom}, 1, 1}};
  Painter p = frame.painter();
  const float w = text_width(frame.type(), "JOGAR", TextWeight::w800, 16, 0.5f);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.anchor.h) << "," << int(c.anchor.v));
    Rect r = paint_text(p, pt, c.anchor, "JOGAR", TextWeight::w800, 16, kTextColor, 0.5f);
    // The anchor may move the rectangle but not resize it. For a centred anchor the left edge is
    // 500 - w / 2, so adding half the width leads back to 500.
    EXPECT_FLOAT_EQ(r.width(), w);
    EXPECT_FLOAT_EQ(r.min.x + r.width() * c.x, pt.x);
    EXPECT_FLOAT_EQ(r.min.y + r.height() * c.y, pt.y);
  }
}

TEST_F(Text, CacheKeepsLayoutsOfThisAndTheLastFrame) {
  Typesetter& t = frame.type();
  LayoutJob a = text_job("Opções", TextWeight::w700, 13.6f, kTextColor, 0);
  auto first = t.layout(a);
  // Identity is compared, not content: the same handle means that nothing was laid out again.
  // Keeping first alive also stops a later layout from reusing its address and looking like a
  // cache hit.
  EXPECT_EQ(t.layout(a), first);  // same job, same layout
  // The colour belongs to the cache key because it is stored in each glyph; sharing one layout
  // would paint the wrong colour.
  LayoutJob other = a;
  other.sections[0].format.color = kAccent;
  EXPECT_NE(t.layout(other), first);
  EXPECT_EQ(t.layout(other)->glyphs[0].color, kAccent);
  t.end_frame();
  EXPECT_EQ(t.layout(a), first);  // used last frame: kept
  t.end_frame();
  // The first of these two calls ends the frame that used the layout just above; the second ends a
  // frame in which nobody asked for it, and that drops it.
  t.end_frame();
  EXPECT_NE(t.layout(a), first);  // two frames unused: laid out anew
  EXPECT_EQ(t.layout(a)->size.x, first->size.x);
}

TEST_F(Text, FamiliesFallBackFaceByFace) {
  Fonts& f = frame.fonts();
  EXPECT_FALSE(f.has_game_font());
  // The face is chosen per character: the weight's own face comes first, and another is used when
  // it lacks the character.
  EXPECT_EQ(f.face_for(TextWeight::w600, 'a'), Face::ns600);
  EXPECT_EQ(f.face_for(TextWeight::w700, U'ç'), Face::ns700);
  EXPECT_EQ(f.face_for(TextWeight::w800, 'A'), Face::ns800);
  EXPECT_EQ(f.face_for(TextWeight::disp, 'A'), Face::lilita);
  EXPECT_EQ(f.face_for(TextWeight::mono, '0'), Face::mono);
  // Box drawing: not in Inter, in JetBrains Mono.
  EXPECT_EQ(f.face_for(TextWeight::w600, U'\u2500'), Face::mono);

  // A usable game font takes over the display family.
  FontFiles files = builtin_font_files();
  // The checks ask which face is chosen, not how it looks, so an embedded font that is known to
  // load can fill the game slot. A second Fonts object is built from these files and the fixture's
  // own stays as it was.
  files.game = embedded_file("fonts/JetBrainsMono-Regular.ttf");
  Fonts with_game(files);
  EXPECT_TRUE(with_game.has_game_font());
  EXPECT_EQ(with_game.face_for(TextWeight::disp, 'A'), Face::game);
  // The other families keep their faces when a game font is present.
  EXPECT_EQ(with_game.face_for(TextWeight::w600, 'A'), Face::ns600);
}

TEST(FontLadder, RungsStayWithinOnePercent) {
  // The bounds are what a distance of 0.125 to the nearest rung amounts to: 0.125 / 4 = 0.03125
  // for small sizes and 0.125 / 8 = 0.015625 from 8 upwards. The odd step makes the sizes fall at
  // varying distances between rungs.
  for (float s = 4.5f; s < 64.0f; s += 0.07f) {
    SCOPED_TRACE(s);
    EXPECT_LE(std::fabs(Fonts::rung(s) / s - 1.0f), 0.03125f + 1e-6f);
    if (s >= 8.0f) {
      EXPECT_LE(std::fabs(Fonts::rung(s) / s - 1.0f), 0.0157f);
    }
  }
  EXPECT_EQ(Fonts::rung(11.52f), 11.5f);
  // The nearest rung is taken, upwards as well as downwards: 12.16 is 0.09 below 12.25.
  EXPECT_EQ(Fonts::rung(12.16f), 12.25f);
  // Sizes beyond the ladder stop at its top rung, and NaN, for which ordered comparisons are
  // false, still has to give a usable size.
  EXPECT_EQ(Fonts::rung(1000.0f), 128.0f);
  EXPECT_EQ(Fonts::rung(std::nanf("")), 4.0f);
}

}  // namespace
}  // namespace tl
