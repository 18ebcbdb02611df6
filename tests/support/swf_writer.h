#pragma once
// Writes small SWF movies for the effect-sprite tests and fuzz seeds: shapes
// with solid, gradient and bitmap fills and lines, sprites with their display
// list tags, export tables. Values are laid out as the SWF format does;
// nothing here comes from the game's files.
//
//   test::ShapeWriter sq(3);
//   sq.fill({255, 0, 0, 255}).style({.fill1 = 1, .move = {{0, 0}}}).rect_path(200, 200);
//   test::SpriteWriter sp;
//   sp.place(1, 10).show_frame();
//   std::string swf = test::swf_movie({sq.tag(10), sp.tag(20), test::export_tag({{20, "a_DashForward"}})});
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tl::test {

struct Colour {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
};

// Bits most significant first, bytes after align().
class BitWriter {
public:
  void bits(std::uint32_t value, unsigned n);
  void sbits(std::int32_t value, unsigned n);
  void align();
  void u8(std::uint8_t v);
  void u16(std::uint16_t v);
  void u32(std::uint32_t v);
  void raw(std::string_view bytes);
  std::string take();

private:
  std::string out_;
  std::uint8_t current_ = 0;
  unsigned used_ = 0;
};

// Bits a signed field needs to hold every value (at least 1).
unsigned signed_bits_for(std::initializer_list<std::int64_t> values);

// Tag header (short, or long when forced or over 62 bytes) and body.
std::string swf_tag(unsigned code, std::string_view body, bool long_header = false);

void write_rect(BitWriter& w, std::int32_t x_min, std::int32_t x_max, std::int32_t y_min, std::int32_t y_max);

struct Matrix {
  std::optional<std::pair<double, double>> scale;   // x, y
  std::optional<std::pair<double, double>> rotate;  // skew 0, skew 1
  std::int32_t tx = 0, ty = 0;                       // twips
};
void write_matrix(BitWriter& w, const Matrix& m);

struct ColourTransform {
  std::optional<std::array<std::int32_t, 4>> mul;  // 256 = 1.0
  std::optional<std::array<std::int32_t, 4>> add;
};
void write_colour_transform(BitWriter& w, const ColourTransform& t);

// One DefineShape (version 1 to 4): styles first, then records.
class ShapeWriter {
public:
  explicit ShapeWriter(int version = 3) : version_(version) {}

  struct Style {
    std::optional<std::uint32_t> fill0, fill1, line;
    std::optional<std::pair<std::int32_t, std::int32_t>> move;
  };

  // Styles of the first arrays, or of the arrays that the next new_styles() brings.
  ShapeWriter& fill(Colour c);
  ShapeWriter& gradient_fill(std::uint8_t type = 0x10);  // 0x10, 0x12 or 0x13
  ShapeWriter& bitmap_fill(std::uint8_t type = 0x41);
  ShapeWriter& line_style(std::uint16_t width, Colour c);
  // Emits a style change whose new arrays are the styles added since.
  ShapeWriter& new_styles(const Style& s = {});
  ShapeWriter& style(const Style& s);
  ShapeWriter& edge(std::int32_t dx, std::int32_t dy);  // straight
  ShapeWriter& curve(std::int32_t cdx, std::int32_t cdy, std::int32_t adx, std::int32_t ady);
  // Four straight edges around a w x h rectangle from the current point, clockwise on screen.
  ShapeWriter& rect_path(std::int32_t w, std::int32_t h);
  // The tag; `end` false leaves out the end record (a truncated shape).
  std::string tag(std::uint16_t id, bool end = true);

private:
  struct Styles {
    std::vector<std::string> fills;
    std::vector<std::string> lines;
  };
  void write_styles(BitWriter& w, const Styles& s);
  void write_style_change(BitWriter& w, const Style& s, const Styles* fresh);

  struct Record {
    enum Kind { Edge, Curve, StyleChange } kind;
    std::int32_t a = 0, b = 0, c = 0, d = 0;
    Style style;
    int fresh = -1;
  };
  int version_;
  Styles first_;
  std::vector<Styles> fresh_;
  Styles* adding_ = &first_;
  std::vector<Record> records_;
};

// A filled w x h rectangle (twips) at (x, y) as one DefineShape.
std::string rect_shape(std::uint16_t id, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, Colour c,
                       int version = 3);

// One DefineSprite: its display list tags in order.
class SpriteWriter {
public:
  // PlaceObject2 (or 3) putting a character at the depth.
  SpriteWriter& place(std::uint16_t depth, std::uint16_t character, const std::optional<Matrix>& m = {},
                      const std::optional<ColourTransform>& t = {}, bool place3 = false);
  // PlaceObject2 changing the entry at the depth.
  SpriteWriter& modify(std::uint16_t depth, const std::optional<Matrix>& m, const std::optional<ColourTransform>& t = {});
  // PlaceObject3 with a class name, ratio, name and clip depth, to check they are read past.
  SpriteWriter& place3_full(std::uint16_t depth, std::uint16_t character, const Matrix& m);
  SpriteWriter& remove(std::uint16_t depth);
  SpriteWriter& show_frame(std::size_t times = 1);
  SpriteWriter& raw_tag(std::string tag);
  std::string tag(std::uint16_t id, std::uint16_t frame_count = 1) const;

private:
  std::string body_;
};

// ExportAssets (56) or SymbolClass (76).
std::string export_tag(const std::vector<std::pair<std::uint16_t, std::string>>& names, unsigned code = 56);

// An FWS file: a 0..11000 x 0..8000 frame, 30 fps, one frame, the tags and an End tag.
std::string swf_movie(const std::vector<std::string>& tags, bool end_tag = true);

}  // namespace tl::test
