// The palette file: its writer (a fixed layout the engine and the colour-maker
// tool both read) and the reader of its JSON form and of the tool's XML.
#include <fmt/format.h>

#include <algorithm>
#include <expected>

#include "comunidade/palette.h"
#include "core/json.h"
#include "core/text.h"
#include "core/unicode.h"

namespace tl {

namespace {

constexpr const char* kNotJson = "O arquivo não é um JSON válido.";
constexpr const char* kUnknownFormat =
    "Formato desconhecido: use uma paleta do Velmora's Colormaker (.json ou .xml).";
constexpr const char* kNoColours = "A paleta não tem a lista de cores.";
constexpr const char* kMissingColour = "Falta a cor {}.";
constexpr const char* kBadColour = "Cor inválida em {}: use #RRGGBB.";

constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string json_text(std::string_view s) {
  // Invalid UTF-8 must not throw; it is written as U+FFFD.
  return nlohmann::json(std::string(s)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string colour_text(std::uint32_t c) { return fmt::format("#{:06X}", c & 0xFFFFFFu); }

std::string bad_colour(std::string_view key) { return fmt::format(fmt::runtime(kBadColour), key); }

bool starts_with_ci(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    if (c != prefix[i]) return false;
  }
  return true;
}

// Markup that can pull in other text: a document type (and with it entity
// declarations and external references). The tool writes none, so a file
// that has one is not its palette; we refuse it rather than read around it.
bool has_declarations(std::string_view text) {
  for (std::size_t at = text.find("<!"); at != std::string_view::npos; at = text.find("<!", at + 2)) {
    std::string_view rest = text.substr(at + 2);
    if (starts_with_ci(rest, "DOCTYPE") || starts_with_ci(rest, "ENTITY") || starts_with_ci(rest, "ELEMENT") ||
        starts_with_ci(rest, "ATTLIST") || starts_with_ci(rest, "NOTATION"))
      return true;
  }
  return false;
}

// The colour-maker tool's XML: only the scheme name and one "<{key}_Swap>"
// element per slot are read, by their literal text. Nothing is unescaped, so
// no entity is ever expanded.
Result<ParsedPalette> parse_colormaker_xml(std::string_view text) {
  if (has_declarations(text)) return fail(kUnknownFormat);
  ParsedPalette out;
  constexpr std::string_view kNameAttr = "ColorSchemeName=\"";
  if (auto at = text.find(kNameAttr); at != std::string_view::npos) {
    std::string_view rest = text.substr(at + kNameAttr.size());
    rest = rest.substr(0, rest.find('"'));
    out.name = cut_to_chars(text_from_bytes(rest), kPaletteNameMax);
  }
  for (std::size_t i = 0; i < kPaletteSlotCount; ++i) {
    const std::string_view key = kPaletteSlots[i].key;
    const std::string tag = fmt::format("<{}_Swap>", key);
    auto at = text.find(tag);
    if (at == std::string_view::npos) return fail(fmt::format(fmt::runtime(kMissingColour), key));
    std::string_view value = text.substr(at + tag.size());
    value = unicode_trim(value.substr(0, value.find('<')));
    std::optional<std::uint32_t> colour;
    if (value.size() >= 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X'))
      colour = parse_hex6(value.substr(2));
    else
      colour = parse_hex_colour(value);
    if (!colour) return fail(bad_colour(key));
    out.colours[i] = *colour;
  }
  return out;
}

// The 30 slot members of a "colors" object, each a "#RRGGBB" text; the error
// is the index of the first slot that is missing or invalid.
std::expected<PaletteColours, std::size_t> read_colour_members(const nlohmann::json& colours) {
  PaletteColours out{};
  for (std::size_t i = 0; i < kPaletteSlotCount; ++i) {
    auto member = colours.find(std::string(kPaletteSlots[i].key));
    std::optional<std::uint32_t> colour;
    if (member != colours.end() && member->is_string()) colour = parse_hex_colour(member->get_ref<const std::string&>());
    if (!colour) return std::unexpected(i);
    out[i] = *colour;
  }
  return out;
}

Result<ParsedPalette> parse_palette_document(std::string_view text) {
  auto doc = parse_json(text);
  if (doc.is_discarded()) return fail(kNotJson);
  auto format = doc.is_object() ? doc.find("format") : doc.end();
  if (!doc.is_object() || format == doc.end() || !format->is_string() ||
      format->get_ref<const std::string&>() != kPaletteFormat)
    return fail(kUnknownFormat);
  auto colours = doc.find("colors");
  if (colours == doc.end() || !colours->is_object()) return fail(kNoColours);
  auto read = read_colour_members(*colours);
  if (!read) return fail(bad_colour(kPaletteSlots[read.error()].key));
  ParsedPalette out;
  out.colours = *read;
  auto name = doc.find("name");
  if (name != doc.end() && name->is_string()) out.name = cut_to_chars(name->get_ref<const std::string&>(), kPaletteNameMax);
  return out;
}

}  // namespace

std::string write_palette_json(std::string_view name, const PaletteColours& colours,
                               const std::optional<nlohmann::json>& metadata) {
  std::string out;
  out.reserve(1100);
  out += "{\n";
  out += fmt::format("  \"format\": {},\n", json_text(kPaletteFormat));
  out += "  \"version\": 1,\n";
  out += fmt::format("  \"name\": {},\n", json_text(name));
  out += "  \"colors\": {\n";
  for (std::size_t i = 0; i < kPaletteSlotCount; ++i) {
    out += fmt::format("    {}: {}{}\n", json_text(kPaletteSlots[i].key), json_text(colour_text(colours[i])),
                       i + 1 < kPaletteSlotCount ? "," : "");
  }
  out += metadata ? "  },\n" : "  }\n";
  if (metadata)
    out += fmt::format("  \"tamberlune\": {}\n",
                       metadata->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  out += "}\n";
  return out;
}

Result<ParsedPalette> parse_palette(std::string_view text) {
  if (text.size() > kPaletteFileMax) return fail(kPaletteTooLarge);
  while (text.starts_with(kBom)) text.remove_prefix(kBom.size());
  text = unicode_trim(text);
  if (text.starts_with('<')) return parse_colormaker_xml(text);
  return parse_palette_document(text);
}

std::optional<PaletteColours> parse_palette_colours(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  auto colours = value.find("colors");
  if (colours == value.end() || !colours->is_object()) return std::nullopt;
  auto read = read_colour_members(*colours);
  if (!read) return std::nullopt;
  return *read;
}

}  // namespace tl
