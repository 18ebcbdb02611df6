/*
 * Builds small SWF movies in memory, tag by tag. BitWriter packs bit fields from the highest bit
 * down and whole numbers low byte first. ShapeWriter keeps styles and path records until tag()
 * encodes them, while SpriteWriter appends finished tags to its body as it is called; both wrap
 * the result with swf_tag. swf_movie puts the finished tags behind a frame header and passes the
 * whole to make_fws. Many field widths are computed from the values, so a width and the values
 * after it must come from the same numbers.
 */
#include "support/swf_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "support/cws_writer.h"

namespace tl::test {

// Takes the lowest n bits, so bits(5, 3) appends 1, 0, 1. n may be 0, which writes nothing, and
// must not exceed 32, the width of the value being shifted.
void BitWriter::bits(std::uint32_t value, unsigned n) {
  for (unsigned i = n; i-- > 0;) {
    current_ = static_cast<std::uint8_t>((current_ << 1) | ((value >> i) & 1u));
    if (++used_ == 8) {
      out_.push_back(static_cast<char>(current_));
      current_ = 0;
      used_ = 0;
    }
  }
}

// Keeps the low n bits of the two's complement form: -3 in 3 bits is 101. With too small an n the
// sign is lost, so callers size it with signed_bits_for.
void BitWriter::sbits(std::int32_t value, unsigned n) { bits(static_cast<std::uint32_t>(value), n); }

void BitWriter::align() {
  // After 3 bits this adds 5 zeros, which completes the byte and makes bits() store it; on a byte
  // boundary it adds nothing.
  if (used_ > 0) bits(0, 8 - used_);
}

void BitWriter::u8(std::uint8_t v) {
  // The byte goes straight to out_, so pending bits must be flushed first or they would land
  // behind it.
  align();
  out_.push_back(static_cast<char>(v));
}

void BitWriter::u16(std::uint16_t v) {
  u8(static_cast<std::uint8_t>(v & 0xFF));
  u8(static_cast<std::uint8_t>(v >> 8));
}

void BitWriter::u32(std::uint32_t v) {
  u16(static_cast<std::uint16_t>(v & 0xFFFF));
  u16(static_cast<std::uint16_t>(v >> 16));
}

void BitWriter::raw(std::string_view bytes) {
  align();
  out_.append(bytes);
}

std::string BitWriter::take() {
  align();
  return std::move(out_);
}

// n bits hold -2^(n-1) to 2^(n-1) - 1, and the result fits all the values: 127 and -128 need 8
// bits, 128 needs 9, and 0 takes 1.
unsigned signed_bits_for(std::initializer_list<std::int64_t> values) {
  unsigned n = 1;
  for (std::int64_t v : values)
    while (v < -(std::int64_t{1} << (n - 1)) || v >= (std::int64_t{1} << (n - 1))) ++n;
  return n;
}

namespace {

// Style indexes run from 0, meaning no style, up to count itself, so count must fit too: 0 styles
// need 0 bits, 3 need 2, and 4 need 3.
unsigned unsigned_bits_for(std::size_t count) {
  unsigned n = 0;
  while ((std::size_t{1} << n) <= count) ++n;
  return n;
}

// 16.16 fixed point: 0.5 becomes 32768.
std::int32_t fixed16(double v) { return static_cast<std::int32_t>(std::lround(v * 65536.0)); }

std::string colour_bytes(Colour c, int version) {
  std::string out{char(c.r), char(c.g), char(c.b)};
  if (version >= 3) out.push_back(char(c.a));
  return out;
}

std::string identity_matrix() {
  BitWriter w;
  write_matrix(w, {});
  return w.take();
}

}  // namespace

// The short header has 6 bits for the length, and 63 in them announces a 32-bit length instead, so
// a body of 63 bytes already needs the long form. Code 2 with 10 bytes gives 2 * 64 + 10 = 138.
// long_header forces the long form on a small body.
std::string swf_tag(unsigned code, std::string_view body, bool long_header) {
  BitWriter w;
  if (body.size() < 63 && !long_header) {
    w.u16(static_cast<std::uint16_t>((code << 6) | body.size()));
  } else {
    w.u16(static_cast<std::uint16_t>((code << 6) | 63));
    w.u32(static_cast<std::uint32_t>(body.size()));
  }
  w.raw(body);
  return w.take();
}

namespace {

// A 5-bit field size, then the values in that many bits each; all zeros
// may take 0 bits.
void write_sized(BitWriter& w, std::initializer_list<std::int32_t> values, bool zero_may_be_empty = false) {
  // The widest value sets the width for all: 0, 11000, 0, 8000 take 15 bits each because of 11000.
  unsigned n = 1;
  for (std::int32_t v : values) n = std::max(n, signed_bits_for({v}));
  if (zero_may_be_empty && std::all_of(values.begin(), values.end(), [](std::int32_t v) { return v == 0; })) n = 0;
  w.bits(n, 5);
  for (std::int32_t v : values) w.sbits(v, n);
}

}  // namespace

void write_rect(BitWriter& w, std::int32_t x_min, std::int32_t x_max, std::int32_t y_min, std::int32_t y_max) {
  write_sized(w, {x_min, x_max, y_min, y_max});
}

// Scale and rotation each sit behind a flag bit, but the translation is always there. The identity
// is two 0 flags and a 5-bit width of 0, padded to a single zero byte.
void write_matrix(BitWriter& w, const Matrix& m) {
  w.align();
  w.bits(m.scale ? 1 : 0, 1);
  if (m.scale) write_sized(w, {fixed16(m.scale->first), fixed16(m.scale->second)});
  w.bits(m.rotate ? 1 : 0, 1);
  if (m.rotate) write_sized(w, {fixed16(m.rotate->first), fixed16(m.rotate->second)});
  write_sized(w, {m.tx, m.ty}, /*zero_may_be_empty=*/true);
  w.align();
}

void write_colour_transform(BitWriter& w, const ColourTransform& t) {
  w.align();
  unsigned n = 1;
  for (const auto* terms : {&t.mul, &t.add})
    if (*terms)
      for (std::int32_t v : **terms) n = std::max(n, signed_bits_for({v}));
  // The flags go add first, but the values below go multiply first; the format wants both orders
  // as they are.
  w.bits(t.add ? 1 : 0, 1);
  w.bits(t.mul ? 1 : 0, 1);
  w.bits(n, 4);
  if (t.mul)
    for (std::int32_t v : *t.mul) w.sbits(v, n);
  if (t.add)
    for (std::int32_t v : *t.add) w.sbits(v, n);
  w.align();
}

ShapeWriter& ShapeWriter::fill(Colour c) {
  adding_->fills.push_back(std::string(1, '\0') + colour_bytes(c, version_));
  return *this;
}

ShapeWriter& ShapeWriter::gradient_fill(std::uint8_t type) {
  std::string f(1, char(type));
  f += identity_matrix();
  f.push_back(2);  // two records, pad spread, normal interpolation
  f.push_back(0);
  f += colour_bytes({255, 0, 0, 255}, version_);
  f.push_back(char(255));
  f += colour_bytes({0, 0, 255, 255}, version_);
  // The length is passed because the literal starts with a zero byte. Low byte first, this is 1.0
  // in 8.8 fixed point.
  if (type == 0x13) f += std::string("\x00\x01", 2);  // focal point
  adding_->fills.push_back(f);
  return *this;
}

ShapeWriter& ShapeWriter::bitmap_fill(std::uint8_t type) {
  std::string f(1, char(type));
  f += std::string("\x07\x00", 2);  // bitmap id
  f += identity_matrix();
  adding_->fills.push_back(f);
  return *this;
}

ShapeWriter& ShapeWriter::line_style(std::uint16_t width, Colour c) {
  std::string l{char(width & 0xFF), char(width >> 8)};
  if (version_ == 4) l += std::string("\x00\x00", 2);  // round caps and joins, no fill
  l += colour_bytes(c, version_ == 4 ? 4 : version_);
  adding_->lines.push_back(l);
  return *this;
}

ShapeWriter& ShapeWriter::new_styles(const Style& s) {
  fresh_.emplace_back();
  records_.push_back({Record::StyleChange, 0, 0, 0, 0, s, int(fresh_.size() - 1)});
  // Later fill and line calls now add to this block. The pointer is taken after the append, so it
  // is right even if growing fresh_ moved the elements; the record keeps an index for the same
  // reason.
  adding_ = &fresh_.back();
  return *this;
}

ShapeWriter& ShapeWriter::style(const Style& s) {
  records_.push_back({Record::StyleChange, 0, 0, 0, 0, s, -1});
  return *this;
}

ShapeWriter& ShapeWriter::edge(std::int32_t dx, std::int32_t dy) {
  records_.push_back({Record::Edge, dx, dy, 0, 0, {}, -1});
  return *this;
}

// The control point is relative to the start and the anchor to the control point: curve(10, 0, 0,
// 10) ends at (10, 10) from the start.
ShapeWriter& ShapeWriter::curve(std::int32_t cdx, std::int32_t cdy, std::int32_t adx, std::int32_t ady) {
  records_.push_back({Record::Curve, cdx, cdy, adx, ady, {}, -1});
  return *this;
}

// Right, down, left and up again, with y growing downwards: the inside lies to the right of the
// path, which is the side fill1 paints.
ShapeWriter& ShapeWriter::rect_path(std::int32_t w, std::int32_t h) {
  return edge(w, 0).edge(0, h).edge(-w, 0).edge(0, -h);
}

void ShapeWriter::write_styles(BitWriter& w, const Styles& s) {
  for (const auto* list : {&s.fills, &s.lines}) {
    // A count byte of 255 announces a 16-bit count, so exactly 255 styles already need the long
    // form.
    if (list->size() >= 255 && version_ >= 2) {
      w.u8(255);
      w.u16(static_cast<std::uint16_t>(list->size()));
    } else {
      w.u8(static_cast<std::uint8_t>(list->size()));
    }
    for (const auto& style : *list) w.raw(style);
  }
  // Index widths, fills in the high half: 3 fills and 1 line give 0x21.
  w.u8(static_cast<std::uint8_t>((unsigned_bits_for(s.fills.size()) << 4) | unsigned_bits_for(s.lines.size())));
}

std::string ShapeWriter::tag(std::uint16_t id, bool end) {
  BitWriter w;
  w.u16(id);
  write_rect(w, 0, 0, 0, 0);  // bounds are not used by the renderer
  if (version_ == 4) {
    w.align();
    write_rect(w, 0, 0, 0, 0);
    w.u8(0);
  }
  write_styles(w, first_);
  unsigned fill_bits = unsigned_bits_for(first_.fills.size()), line_bits = unsigned_bits_for(first_.lines.size());
  for (const Record& r : records_) {
    if (r.kind == Record::Edge) {
      // The width is stored less 2 in 4 bits, hence the range 2 to 17. An edge of (100, 0) needs 8
      // bits, stores 6, and takes 16 bits with its flags.
      unsigned n = std::max(2u, signed_bits_for({r.a, r.b}));
      if (n > 17) std::abort();  // an edge's field holds at most 17 bits
      w.bits(1, 1);
      w.bits(1, 1);
      w.bits(n - 2, 4);
      if (r.a != 0 && r.b != 0) {
        w.bits(1, 1);
        w.sbits(r.a, n);
        w.sbits(r.b, n);
      } else if (r.a == 0) {
        w.bits(0, 1);
        w.bits(1, 1);
        w.sbits(r.b, n);
      } else {
        w.bits(0, 1);
        w.bits(0, 1);
        w.sbits(r.a, n);
      }
    } else if (r.kind == Record::Curve) {
      unsigned n = std::max(2u, signed_bits_for({r.a, r.b, r.c, r.d}));
      if (n > 17) std::abort();
      w.bits(1, 1);
      w.bits(0, 1);
      w.bits(n - 2, 4);
      for (std::int32_t v : {r.a, r.b, r.c, r.d}) w.sbits(v, n);
    } else {
      const Style& s = r.style;
      w.bits(0, 1);
      // At least one of these five flags must be set, since six zero bits read as the end of the
      // shape. The fields follow in another order: move, fill0, fill1, line, new styles.
      w.bits(r.fresh >= 0 ? 1 : 0, 1);
      w.bits(s.line ? 1 : 0, 1);
      w.bits(s.fill1 ? 1 : 0, 1);
      w.bits(s.fill0 ? 1 : 0, 1);
      w.bits(s.move ? 1 : 0, 1);
      if (s.move) {
        unsigned n = signed_bits_for({s.move->first, s.move->second});
        w.bits(n, 5);
        w.sbits(s.move->first, n);
        w.sbits(s.move->second, n);
      }
      if (s.fill0) w.bits(*s.fill0, fill_bits);
      if (s.fill1) w.bits(*s.fill1, fill_bits);
      if (s.line) w.bits(*s.line, line_bits);
      if (r.fresh >= 0) {
        const Styles& fresh = fresh_[std::size_t(r.fresh)];
        write_styles(w, fresh);
        // The new widths apply from the next record on; the indexes above were still written with
        // the old ones.
        fill_bits = unsigned_bits_for(fresh.fills.size());
        line_bits = unsigned_bits_for(fresh.lines.size());
      }
    }
  }
  if (end) w.bits(0, 6);
  // Indexed by shape version 1 to 4; the leading 0 only fills the slot for version 0.
  static constexpr unsigned kCodes[] = {0, 2, 22, 32, 83};
  return swf_tag(kCodes[version_], w.take());
}

std::string rect_shape(std::uint16_t id, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, Colour c,
                       int version) {
  ShapeWriter s(version);
  s.fill(c).style({.fill1 = 1, .move = std::pair{x, y}}).rect_path(w, h);
  return s.tag(id);
}

SpriteWriter& SpriteWriter::place(std::uint16_t depth, std::uint16_t character, const std::optional<Matrix>& m,
                                  const std::optional<ColourTransform>& t, bool place3) {
  BitWriter w;
  // 0x02 says a character id follows, 0x04 a matrix and 0x08 a colour transform, so a character
  // with just a matrix gives 0x06. The fields below must match these bits.
  w.u8(static_cast<std::uint8_t>(0x02 | (m ? 0x04 : 0) | (t ? 0x08 : 0)));
  if (place3) w.u8(0);
  w.u16(depth);
  w.u16(character);
  if (m) write_matrix(w, *m);
  if (t) write_colour_transform(w, *t);
  body_ += swf_tag(place3 ? 70 : 26, w.take());
  return *this;
}

SpriteWriter& SpriteWriter::modify(std::uint16_t depth, const std::optional<Matrix>& m,
                                   const std::optional<ColourTransform>& t) {
  BitWriter w;
  // 0x01 without 0x02 changes the object already at this depth and keeps its character.
  w.u8(static_cast<std::uint8_t>(0x01 | (m ? 0x04 : 0) | (t ? 0x08 : 0)));
  w.u16(depth);
  if (m) write_matrix(w, *m);
  if (t) write_colour_transform(w, *t);
  body_ += swf_tag(26, w.take());
  return *this;
}

SpriteWriter& SpriteWriter::place3_full(std::uint16_t depth, std::uint16_t character, const Matrix& m) {
  BitWriter w;
  w.u8(0x02 | 0x04 | 0x10 | 0x20 | 0x40);
  w.u8(0x08);  // class name
  w.u16(depth);
  // The explicit length keeps the closing zero byte: 8 letters and the zero make 9.
  w.raw(std::string("fx.Cloud\0", 9));
  w.u16(character);
  write_matrix(w, m);
  w.u16(7);  // ratio
  w.raw(std::string("inst\0", 5));
  w.u16(3);  // clip depth
  body_ += swf_tag(70, w.take());
  return *this;
}

SpriteWriter& SpriteWriter::remove(std::uint16_t depth) {
  BitWriter w;
  w.u16(depth);
  body_ += swf_tag(28, w.take());
  return *this;
}

SpriteWriter& SpriteWriter::show_frame(std::size_t times) {
  for (std::size_t i = 0; i < times; ++i) body_ += swf_tag(1, "");
  return *this;
}

SpriteWriter& SpriteWriter::raw_tag(std::string tag) {
  body_ += tag;
  return *this;
}

// frame_count is written as given and not compared with the show_frame calls, so a test can make
// the two differ.
std::string SpriteWriter::tag(std::uint16_t id, std::uint16_t frame_count) const {
  BitWriter w;
  w.u16(id);
  w.u16(frame_count);
  w.raw(body_);
  w.u16(0);  // End
  return swf_tag(39, w.take());
}

std::string export_tag(const std::vector<std::pair<std::uint16_t, std::string>>& names, unsigned code) {
  BitWriter w;
  w.u16(static_cast<std::uint16_t>(names.size()));
  for (const auto& [id, name] : names) {
    w.u16(id);
    w.raw(name);
    w.u8(0);
  }
  return swf_tag(code, w.take());
}

std::string swf_movie(const std::vector<std::string>& tags, bool end_tag) {
  BitWriter w;
  // In twips, 20 to a pixel: 550 x 400 pixels.
  write_rect(w, 0, 11000, 0, 8000);
  w.u16(30 << 8);  // frame rate, 8.8 fixed
  w.u16(1);
  for (const auto& t : tags) w.raw(t);
  if (end_tag) w.u16(0);
  return make_fws(w.take(), 10);
}

}  // namespace tl::test
