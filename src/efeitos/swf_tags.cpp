/*
 * Parses the parts of an SWF movie that the effect renderer needs. index_swf_movie walks the
 * top-level tags once and notes where shapes and sprites lie and which names are exported; their
 * bodies are parsed on demand by read_swf_shape and read_sprite_frames. The parsers share
 * SwfReader, a cursor with a byte position and a partly used byte for bit fields. Fields have no
 * markers of their own, so even unused ones must be read in the order of the format, or what
 * follows would be misread. Data that ends early yields zeros or shortened results, and the loops
 * are bounded.
 */
#include "efeitos/swf_tags.h"

#include <fmt/format.h>

#include <algorithm>

#include "core/text.h"
#include "core/unicode.h"

namespace tl {

namespace {

// Tag codes.
constexpr unsigned kTagEnd = 0;
constexpr unsigned kTagShowFrame = 1;
constexpr unsigned kTagDefineShape = 2;
constexpr unsigned kTagDefineShape2 = 22;
constexpr unsigned kTagPlaceObject2 = 26;
constexpr unsigned kTagRemoveObject2 = 28;
constexpr unsigned kTagDefineShape3 = 32;
constexpr unsigned kTagDefineSprite = 39;
constexpr unsigned kTagExportAssets = 56;
constexpr unsigned kTagPlaceObject3 = 70;
constexpr unsigned kTagSymbolClass = 76;
constexpr unsigned kTagDefineShape4 = 83;

// A tag header at the reader's position: code and length (0 past the data).
struct TagHeader {
  unsigned code = 0;
  std::uint32_t length = 0;
};

// The upper ten bits are the code and the lower six the length, so 0x09C5 is code 39 with 5 bytes.
// A length of 63 means that the real one follows as 32 bits.
TagHeader read_tag_header(SwfReader& r) {
  std::uint16_t h = r.u16();
  TagHeader t{static_cast<unsigned>(h >> 6), static_cast<std::uint32_t>(h & 63u)};
  if (t.length == 63) t.length = r.u32();
  return t;
}

// Skips one fill style; returns its colour when it is solid.
std::optional<Rgba> read_fill_style(SwfReader& r, int v) {
  // Gradients and bitmaps are read to their end although they give no colour, because the next
  // style starts right after them.
  std::uint8_t type = r.u8();
  if (type == 0x00) return read_swf_color(r, v);
  if (type == 0x10 || type == 0x12 || type == 0x13) {
    (void)read_swf_matrix(r);
    // The lower four bits hold the number of gradient stops, so there are at most 15.
    unsigned count = r.u8() & 0x0Fu;
    for (unsigned i = 0; i < count && r.bytes_left() > 0; ++i) {
      (void)r.u8();  // ratio
      (void)read_swf_color(r, v);
    }
    if (type == 0x13) (void)r.u16();  // focal point
  } else if (type >= 0x40 && type <= 0x43) {
    (void)r.u16();  // bitmap id
    (void)read_swf_matrix(r);
  }
  return std::nullopt;
}

// LINESTYLE2, read past whole: width, two flag bytes, a miter limit for miter
// joins, then a colour or a fill style.
void skip_line_style2(SwfReader& r) {
  (void)r.u16();
  std::uint8_t flags = r.u8();
  (void)r.u8();
  // Join value 2 is the miter join, the one kind that is followed by a limit.
  unsigned join = (flags >> 4) & 3u;
  bool has_fill = (flags & 0x08) != 0;
  if (join == 2) (void)r.u16();
  if (has_fill) (void)read_fill_style(r, 4);
  else (void)read_swf_color(r, 4);
}

// A count of styles: one byte, or the u16 that follows 255 from version 2 on.
std::size_t read_style_count(SwfReader& r, int v) {
  std::size_t n = r.u8();
  // In version 1 a byte of 255 is the count itself.
  if (n == 255 && v >= 2) n = r.u16();
  return n;
}

}  // namespace

std::uint8_t SwfReader::u8() {
  // Byte reads start on a byte boundary, so unused bits of the current byte are dropped.
  bits_left = 0;
  std::uint8_t v = pos < data.size() ? static_cast<std::uint8_t>(data[pos]) : 0;
  // Moves on even past the end, so that a loop testing the position still finishes on short data.
  ++pos;
  return v;
}

std::uint16_t SwfReader::u16() {
  // Little-endian: the bytes 34 12 give 0x1234. Reading the low byte in its own statement fixes
  // the order of the two reads.
  std::uint16_t lo = u8();
  return static_cast<std::uint16_t>(lo | (u8() << 8));
}

std::uint32_t SwfReader::u32() {
  std::uint32_t lo = u16();
  return lo | (static_cast<std::uint32_t>(u16()) << 16);
}

void SwfReader::skip(std::size_t n) {
  bits_left = 0;
  // Comparing with what is left first keeps pos + n from overflowing. A position already past the
  // end is not moved back.
  pos = n > bytes_left() ? std::max(pos, data.size()) : pos + n;
}

std::string_view SwfReader::c_string() {
  bits_left = 0;
  if (pos >= data.size()) return {};
  std::size_t start = pos;
  std::size_t nul = data.find('\0', start);
  // Without a terminator the rest of the data is the string. The result is a view, valid as long
  // as the reader's data.
  if (nul == std::string_view::npos) {
    pos = data.size();
    return data.substr(start);
  }
  pos = nul + 1;
  return data.substr(start, nul - start);
}

// Takes bits from the highest of each byte downwards: from 0xB0 (10110000), three bits give 5 and
// the next two give 2. When the data ends, the bits read so far are returned without padding.
std::uint32_t read_unsigned_bits(SwfReader& r, unsigned n) {
  std::uint32_t v = 0;
  for (unsigned i = 0; i < n; ++i) {
    if (r.bits_left == 0) {
      if (r.pos >= r.data.size()) return v;
      r.current = static_cast<std::uint8_t>(r.data[r.pos++]);
      r.bits_left = 8;
    }
    --r.bits_left;
    v = (v << 1) | ((r.current >> r.bits_left) & 1u);
  }
  return v;
}

std::int32_t read_signed_bits(SwfReader& r, unsigned n) {
  if (n == 0) return 0;
  std::int64_t v = read_unsigned_bits(r, n);
  // Two's complement of n bits: the five bits 11101 are 29, and 29 - 32 = -3. The 64-bit value
  // leaves room for the subtraction at n = 32.
  if (n <= 32 && ((v >> (n - 1)) & 1)) v -= std::int64_t{1} << n;
  return static_cast<std::int32_t>(v);
}

SwfRect read_swf_rect(SwfReader& r) {
  // The first five bits give the width of the four numbers that follow, and both x values come
  // before the y values.
  unsigned n = read_unsigned_bits(r, 5);
  SwfRect out;
  out.x_min = read_signed_bits(r, n);
  out.x_max = read_signed_bits(r, n);
  out.y_min = read_signed_bits(r, n);
  out.y_max = read_signed_bits(r, n);
  return out;
}

Rgba read_swf_color(SwfReader& r, int shape_version) {
  r.align();
  std::size_t need = shape_version >= 3 ? 4 : 3;
  // A colour cut off by the end of the data becomes the default one as a whole, not a mix of real
  // and zero channels.
  if (r.bytes_left() < need) {
    r.skip(need);
    return Rgba{};
  }
  Rgba c;
  c.r = r.u8();
  c.g = r.u8();
  c.b = r.u8();
  c.a = shape_version >= 3 ? r.u8() : 255;
  return c;
}

SwfMatrix read_swf_matrix(SwfReader& r) {
  SwfMatrix m;
  // Scale and rotation are optional pairs with a bit width of their own, stored as 16.16 fixed
  // point: 32768 is 0.5. The file order is a, d and then b, c.
  if (read_unsigned_bits(r, 1)) {
    unsigned n = read_unsigned_bits(r, 5);
    m.a = static_cast<float>(read_signed_bits(r, n)) / 65536.0f;
    m.d = static_cast<float>(read_signed_bits(r, n)) / 65536.0f;
  }
  if (read_unsigned_bits(r, 1)) {
    unsigned n = read_unsigned_bits(r, 5);
    m.b = static_cast<float>(read_signed_bits(r, n)) / 65536.0f;
    m.c = static_cast<float>(read_signed_bits(r, n)) / 65536.0f;
  }
  // The translation has no presence bit and stays in twips; to_pixels converts it.
  unsigned n = read_unsigned_bits(r, 5);
  m.tx = static_cast<float>(read_signed_bits(r, n));
  m.ty = static_cast<float>(read_signed_bits(r, n));
  r.align();
  return m;
}

SwfColorTransform read_swf_color_transform_alpha(SwfReader& r) {
  SwfColorTransform t;
  // The flag for the additions comes first, yet the multipliers are stored before them.
  // Multipliers are in 1/256, so 128 means 0.5.
  bool has_add = read_unsigned_bits(r, 1) != 0;
  bool has_mul = read_unsigned_bits(r, 1) != 0;
  unsigned n = read_unsigned_bits(r, 4);
  if (has_mul)
    for (float& m : t.mul) m = static_cast<float>(read_signed_bits(r, n)) / 256.0f;
  if (has_add)
    for (float& a : t.add) a = static_cast<float>(read_signed_bits(r, n));
  r.align();
  return t;
}

ShapeStyles read_shape_styles(SwfReader& r, int v) {
  ShapeStyles s;
  // Each style takes at least one byte, so a count larger than what is left
  // ends with the data instead of filling memory with styles never there.
  std::size_t fills = read_style_count(r, v);
  // Styles without a solid colour are stored as empty entries, so that the indexes in the shape
  // records still match.
  for (std::size_t i = 0; i < fills && r.bytes_left() > 0; ++i) s.fills.push_back(read_fill_style(r, v));
  std::size_t lines = read_style_count(r, v);
  for (std::size_t i = 0; i < lines && r.bytes_left() > 0; ++i) {
    // Version 4 line styles are read past but not stored, so build_shape_edges finds no line for
    // such shapes and they are drawn with fills alone.
    if (v == 4) {
      skip_line_style2(r);
      continue;
    }
    LineStyle line;
    line.width = r.u16();
    line.color = read_swf_color(r, v);
    s.lines.push_back(line);
  }
  std::uint8_t bits = r.u8();
  // Says how many bits a fill or line index takes in the records: 0x21 means 2 bits for fills and
  // 1 for lines.
  s.fill_bits = bits >> 4;
  s.line_bits = bits & 0x0Fu;
  return s;
}

SwfShape read_swf_shape(std::string_view tag, int v, std::size_t max_items) {
  SwfReader r(tag);
  SwfShape shape;
  shape.id = r.u16();
  (void)read_swf_rect(r);
  // Version 4 has a second rectangle and a flag byte before the styles. A rectangle can end inside
  // a byte, hence the align before the next one.
  if (v == 4) {
    r.align();
    (void)read_swf_rect(r);
    (void)r.u8();
  }
  shape.styles = read_shape_styles(r, v);
  shape.items = shape.styles.fills.size() + shape.styles.lines.size();
  unsigned fill_bits = shape.styles.fill_bits, line_bits = shape.styles.line_bits;
  // Styles count towards max_items along with the records, because a shape can carry many style
  // sets with few edges.
  while (shape.records.size() < kSwfMaxShapeRecords && shape.items + shape.records.size() <= max_items &&
         !r.at_end()) {
    ShapeRecord rec;
    if (read_unsigned_bits(r, 1)) {
      bool straight = read_unsigned_bits(r, 1) != 0;
      // The stored width is two less than the real one, so a field of 3 means 5-bit offsets.
      unsigned n = read_unsigned_bits(r, 4) + 2;
      if (straight) {
        rec.kind = ShapeRecord::Kind::Straight;
        // One bit marks a line with both offsets; otherwise a second bit tells vertical from
        // horizontal, and the other offset stays at its default.
        if (read_unsigned_bits(r, 1)) {
          rec.dx = read_signed_bits(r, n);
          rec.dy = read_signed_bits(r, n);
        } else if (read_unsigned_bits(r, 1)) {
          rec.dy = read_signed_bits(r, n);
        } else {
          rec.dx = read_signed_bits(r, n);
        }
      } else {
        rec.kind = ShapeRecord::Kind::Curve;
        rec.dx = read_signed_bits(r, n);
        rec.dy = read_signed_bits(r, n);
        rec.ax = read_signed_bits(r, n);
        rec.ay = read_signed_bits(r, n);
      }
    } else {
      unsigned flags = read_unsigned_bits(r, 5);
      if (flags == 0) break;  // end of shape
      rec.kind = ShapeRecord::Kind::StyleChange;
      if (flags & 0x01) {
        unsigned n = read_unsigned_bits(r, 5);
        rec.has_move = true;
        rec.dx = read_signed_bits(r, n);
        rec.dy = read_signed_bits(r, n);
      }
      // These widths belong to the style set in force before this record; a new set, read further
      // down, changes them from the next record on.
      if (flags & 0x02) rec.fill0 = read_unsigned_bits(r, fill_bits);
      if (flags & 0x04) rec.fill1 = read_unsigned_bits(r, fill_bits);
      if (flags & 0x08) rec.line = read_unsigned_bits(r, line_bits);
      if (flags & 0x10) {
        r.align();
        ShapeStyles styles = read_shape_styles(r, v);
        fill_bits = styles.fill_bits;
        line_bits = styles.line_bits;
        shape.items += styles.fills.size() + styles.lines.size();
        // Stored as an index because style_sets can reallocate as it grows, which would leave a
        // pointer dangling.
        rec.new_styles = static_cast<std::int32_t>(shape.style_sets.size());
        shape.style_sets.push_back(std::move(styles));
      }
    }
    shape.records.push_back(rec);
  }
  shape.items += shape.records.size();
  return shape;
}

Result<std::vector<SpriteFrame>> read_sprite_frames(std::string_view tag, std::size_t max_frames,
                                                    std::size_t max_entries) {
  SwfReader r(tag);
  r.pos = 4;  // sprite id and frame count
  // Ordered by depth, so copying the list in order gives a frame from back to front, the order
  // draw_frame paints in.
  std::map<std::uint16_t, DisplayEntry> list;
  std::vector<SpriteFrame> frames;
  std::size_t entries = 0;
  for (std::size_t n = 0; n < kSwfMaxInnerTags && r.pos < tag.size(); ++n) {
    TagHeader h = read_tag_header(r);
    std::size_t start = r.pos;
    std::string_view body = start < tag.size() ? tag.substr(start, h.length) : std::string_view();
    // The outer reader moves by the header's length, however much of the body is parsed below, so
    // unread fields cannot shift the next tag.
    r.skip(h.length);
    SwfReader t(body);  // reads past the sprite's data give 0
    switch (h.code) {
      case kTagShowFrame: {
        if (frames.size() >= max_frames) return fail(fmt::format("has more than {} frames", max_frames));
        // A frame copies the whole list, so many frames over a long list add up even when little
        // changes: 200 frames of 50 entries count as 10,000.
        entries += list.size();
        if (entries > max_entries) return fail(fmt::format("has more than {} display entries", max_entries));
        SpriteFrame frame;
        frame.reserve(list.size());
        for (const auto& [depth, e] : list) frame.push_back(e);
        frames.push_back(std::move(frame));
        break;
      }
      case kTagPlaceObject2:
      case kTagPlaceObject3: {
        std::uint8_t flags = t.u8();
        std::uint8_t flags2 = h.code == kTagPlaceObject3 ? t.u8() : 0;
        std::uint16_t depth = t.u16();
        // The name stands before the character id and must be stepped over for the fields below to
        // line up.
        if ((flags2 & 0x08) || ((flags2 & 0x10) && (flags & 0x02))) (void)t.c_string();  // class name
        std::optional<std::uint16_t> character;
        std::optional<SwfMatrix> matrix;
        std::optional<SwfColorTransform> cx;
        if (flags & 0x02) character = t.u16();
        if (flags & 0x04) matrix = read_swf_matrix(t);
        if (flags & 0x08) cx = read_swf_color_transform_alpha(t);
        // Ratio, name and clip depth follow; nothing here needs them.
        if (character) {
          // A tag with a character starts a fresh entry, replacing what was at that depth along
          // with its matrix and colour transform.
          DisplayEntry e;
          e.depth = depth;
          e.character = *character;
          if (matrix) e.matrix = *matrix;
          e.has_color_transform = cx.has_value();
          if (cx) e.color_transform = *cx;
          list[depth] = e;
        } else if (auto it = list.find(depth); it != list.end()) {
          // Without a character the tag changes what is already at the depth, and only in the
          // parts it carries; at an empty depth it does nothing.
          if (matrix) it->second.matrix = *matrix;
          if (cx) {
            it->second.has_color_transform = true;
            it->second.color_transform = *cx;
          }
        }
        break;
      }
      case kTagRemoveObject2:
        list.erase(t.u16());
        break;
      default:
        break;
    }
  }
  return frames;
}

SwfMovie index_swf_movie(std::string fws) {
  SwfMovie movie;
  movie.bytes = std::move(fws);
  // Taken after the move, so that the view refers to the movie's own copy of the bytes.
  std::string_view data = movie.bytes;
  SwfReader r(data);
  // The signature, version and file length take up the first 8 bytes.
  r.pos = 8;
  (void)read_swf_rect(r);
  r.align();
  if (r.bytes_left() < 6) return movie;
  r.pos += 4;  // frame rate and frame count
  for (std::size_t n = 0; n < kSwfMaxTags && r.bytes_left() >= 2; ++n) {
    std::uint16_t h = r.u16();
    unsigned code = h >> 6;
    std::uint32_t length = h & 63u;
    if (length == 63) {
      if (r.bytes_left() < 4) break;
      length = r.u32();
    }
    // Holds a position and a size instead of a view, so it does not depend on the address of the
    // bytes when the movie is returned.
    TagSpan span{r.pos, length, 0};
    bool last = length > r.bytes_left();
    if (last) span.size = 0;  // runs past the end: handled with no data, and the loop ends
    if (code == kTagEnd) break;
    SwfReader t(movie.body(span));
    switch (code) {
      case kTagDefineShape: span.shape_version = 1; break;
      case kTagDefineShape2: span.shape_version = 2; break;
      case kTagDefineShape3: span.shape_version = 3; break;
      case kTagDefineShape4: span.shape_version = 4; break;
      // Reads the id from a separate reader, so the span still covers the whole body;
      // read_sprite_frames steps over the id itself. A repeated id overwrites the earlier span.
      case kTagDefineSprite: movie.sprites[t.u16()] = span; break;
      case kTagExportAssets:
      case kTagSymbolClass: {
        std::uint16_t count = t.u16();
        for (std::uint16_t i = 0; i < count && t.bytes_left() > 0; ++i) {
          std::uint16_t id = t.u16();
          std::string name = text_from_bytes(t.c_string());
          // The first id exported under a name is kept; later duplicates are ignored.
          movie.exports.try_emplace(std::move(name), id);
        }
        break;
      }
      default: break;
    }
    // The shape cases above read nothing from t, so its first u16 is still the shape's id.
    if (span.shape_version != 0) movie.shapes[t.u16()] = span;
    if (last) break;
    r.pos += length;
  }
  return movie;
}

}  // namespace tl
