#pragma once
// A colour palette ("cor"): a name and 30 colours, one per fixed slot. The
// slot order, the six slot groups, the tone derivation, the slot labels and
// the palette file the engine reads (and the server receives). Pure
// functions, no state: any thread.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"

namespace tl {

inline constexpr std::size_t kPaletteSlotCount = 30;
inline constexpr std::size_t kPaletteGroupCount = 6;
inline constexpr std::size_t kPaletteNameMax = 32;  // Unicode scalar values
inline constexpr std::size_t kPaletteFileMax = 16384;  // bytes

// Colours are 0xRRGGBB.
using PaletteColours = std::array<std::uint32_t, kPaletteSlotCount>;
using BaseTones = std::array<std::uint32_t, kPaletteGroupCount>;

// How a slot's tone follows its group's base colour in HSV.
struct ToneRule {
  double hue_shift = 0;  // degrees
  double s_mult = 1, s_add = 0;
  double v_mult = 1, v_add = 0;
};

struct PaletteSlot {
  std::string_view key;  // the member name in palette files ("HairLt")
  std::size_t group;
  ToneRule rule;  // identity for the group's base slot
};

struct PaletteGroup {
  std::string_view label;  // "CABELO"
  std::size_t first, count, base;
};

extern const std::array<PaletteSlot, kPaletteSlotCount> kPaletteSlots;
extern const std::array<PaletteGroup, kPaletteGroupCount> kPaletteGroups;

inline constexpr std::string_view kPaletteFormat = "velmora-color-palette";
inline constexpr const char* kPaletteTooLarge = "Arquivo grande demais (máximo 16 KB).";

struct ParsedPalette {
  std::string name;  // at most 32 characters
  PaletteColours colours{};
};

// The 30 tones from six base colours (group order); each base slot keeps its
// base colour bit for bit.
PaletteColours derive_tones(const BaseTones& bases);
// The colours of the six base slots, in group order.
BaseTones base_tones(const PaletteColours& colours);
// "{group label} · {shade}", e.g. "CORPO 2 · ESCURO". slot < 30 (else fatal).
std::string slot_label(std::size_t slot);

// The palette file text in its fixed indented layout; metadata, when given,
// goes compact under "tamberlune". The name is written as given.
std::string write_palette_json(std::string_view name, const PaletteColours& colours,
                               const std::optional<nlohmann::json>& metadata = std::nullopt);

// Reads a palette file: the JSON form above or the colour-maker tool's XML.
// The error is the Portuguese text for the user.
Result<ParsedPalette> parse_palette(std::string_view text);

// The 30 colours of a palette document or a community item ("colors" member);
// nothing when any slot is missing or invalid.
std::optional<PaletteColours> parse_palette_colours(const nlohmann::json& value);

// "#RRGGBB" (trimmed; the "#" is required).
std::optional<std::uint32_t> parse_hex_colour(std::string_view text);
// Exactly six hex digits, nothing else.
std::optional<std::uint32_t> parse_hex6(std::string_view text);

// The first n Unicode characters of a UTF-8 text (the whole text when shorter).
std::string cut_to_chars(std::string_view text, std::size_t n);

}  // namespace tl
