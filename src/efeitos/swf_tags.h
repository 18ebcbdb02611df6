#pragma once
// Our own reader for the part of the SWF format that the game's effect
// animations use: shapes (DefineShape 1 to 4) with solid fills and lines,
// sprites with their display lists, and the export tables. The file comes
// from the game folder, so it is outside input: every read past the data
// gives 0, every count and length is checked against the bytes that are
// there, and every loop has a limit. No I/O; any thread.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/result.h"

namespace tl {

// Limits of the readers; past them a loop simply ends.
inline constexpr std::size_t kSwfMaxTags = 200'000;
inline constexpr std::size_t kSwfMaxInnerTags = 100'000;
inline constexpr std::size_t kSwfMaxShapeRecords = 200'000;

// The bytes of one tag (or of the header) and a bit cursor over them. Bit
// fields are read most significant bit first; a byte-aligned read drops the
// bits left in a partly read byte.
struct SwfReader {
  explicit SwfReader(std::string_view bytes) : data(bytes) {}

  std::string_view data;
  std::size_t pos = 0;          // next whole byte; may pass the end (reads there give 0)
  unsigned bits_left = 0;       // bits not yet read in `current`
  std::uint8_t current = 0;

  bool at_end() const { return bits_left == 0 && pos >= data.size(); }
  std::size_t bytes_left() const { return pos < data.size() ? data.size() - pos : 0; }
  void align() { bits_left = 0; }
  std::uint8_t u8();
  std::uint16_t u16();  // little-endian
  std::uint32_t u32();
  void skip(std::size_t n);
  // NUL-terminated, ending at the data's end at the latest; the NUL is consumed.
  std::string_view c_string();
};

// n bits as an unsigned value; past the data only the bits that were there.
std::uint32_t read_unsigned_bits(SwfReader& r, unsigned n);
// n bits, two's complement.
std::int32_t read_signed_bits(SwfReader& r, unsigned n);

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  bool operator==(const Rgba&) const = default;
};

struct SwfRect {
  std::int32_t x_min = 0, x_max = 0, y_min = 0, y_max = 0;  // twips
};

// a = scale X, b = rotate/skew 0, c = rotate/skew 1, d = scale Y; tx, ty in twips.
struct SwfMatrix {
  float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};

struct SwfColorTransform {
  std::array<float, 4> mul = {1, 1, 1, 1};  // R, G, B, A
  std::array<float, 4> add = {0, 0, 0, 0};
};

SwfRect read_swf_rect(SwfReader& r);
// RGB (A = 255) for shape versions 1 and 2, RGBA from 3; byte-aligned. Missing
// bytes give opaque black, and the position still moves past them.
Rgba read_swf_color(SwfReader& r, int shape_version);
SwfMatrix read_swf_matrix(SwfReader& r);
SwfColorTransform read_swf_color_transform_alpha(SwfReader& r);

struct LineStyle {
  std::uint32_t width = 0;  // twips
  Rgba color;
};

struct ShapeStyles {
  std::vector<std::optional<Rgba>> fills;  // a value only for solid fills
  std::vector<LineStyle> lines;            // empty for DefineShape4
  unsigned fill_bits = 0, line_bits = 0;
};

ShapeStyles read_shape_styles(SwfReader& r, int shape_version);

struct ShapeRecord {
  enum class Kind : std::uint8_t { Straight, Curve, StyleChange };
  Kind kind = Kind::Straight;
  // Straight: (dx, dy). Curve: control (dx, dy), anchor (ax, ay). Style change:
  // the move-to point (dx, dy) when has_move.
  std::int32_t dx = 0, dy = 0, ax = 0, ay = 0;
  bool has_move = false;
  std::optional<std::uint32_t> fill0, fill1, line;
  std::int32_t new_styles = -1;  // index into SwfShape::style_sets, -1 for none
};

struct SwfShape {
  std::uint16_t id = 0;
  ShapeStyles styles;                   // the first style arrays
  std::vector<ShapeStyles> style_sets;  // the ones brought by style changes
  std::vector<ShapeRecord> records;
  std::size_t items = 0;                // records and styles read: what the shape cost
};

// The body of a DefineShape tag of that version (1 to 4). Reading stops once
// `items` passes max_items, so the caller can refuse the shape.
SwfShape read_swf_shape(std::string_view tag, int shape_version, std::size_t max_items = SIZE_MAX);

struct DisplayEntry {
  std::uint16_t depth = 0;
  std::uint16_t character = 0;
  SwfMatrix matrix;
  bool has_color_transform = false;
  SwfColorTransform color_transform;
};

// One frame: the display list at a ShowFrame, in ascending depth.
using SpriteFrame = std::vector<DisplayEntry>;

// The frames of a DefineSprite tag's body. Fails (with an English text for the
// log) when it has more than max_frames frames or more than max_entries
// display entries over all its frames: memory for them is taken up front.
Result<std::vector<SpriteFrame>> read_sprite_frames(std::string_view tag, std::size_t max_frames,
                                                    std::size_t max_entries);

// Where a tag's body lies in the movie's bytes.
struct TagSpan {
  std::size_t begin = 0, size = 0;
  int shape_version = 0;  // shapes only
};

// The tags of one uncompressed (FWS) file that the effect renderer needs,
// indexed but not parsed: shapes and sprites by id (a later definition
// replaces an earlier one), exported names (the first id of a name stays).
struct SwfMovie {
  std::string bytes;
  std::unordered_map<std::uint16_t, TagSpan> shapes;
  std::unordered_map<std::uint16_t, TagSpan> sprites;
  std::map<std::string, std::uint16_t> exports;

  std::string_view body(const TagSpan& span) const { return std::string_view(bytes).substr(span.begin, span.size); }
};

// Never fails: a damaged file yields what could be read of it.
SwfMovie index_swf_movie(std::string fws);

}  // namespace tl
