#pragma once
// What the community pages keep from frame to frame on the window thread:
// the palette editor, the publish form, the local store as last scanned,
// the explore list's and the detail view's choices.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "comunidade/community.h"
#include "comunidade/palette.h"
#include "comunidade/store.h"
#include "gfx/widgets.h"
#include "skins/textures.h"

namespace tl {

// The create page's colour being edited.
struct PaletteEditor {
  std::string name;      // as typed, at most 32 characters
  HexField hex;          // normally "#RRGGBB"
  std::optional<std::string> id;  // the local palette's id; none until saved
  PaletteColours colours{};
  std::uint64_t selected = 0;  // a group (SIMPLES) or a slot (AVANÇADO)
  std::int64_t mod = 0;        // the published colour this edit replaces; 0 = new
  std::int64_t legend = 0;     // 0 = all legends
  float hue = 0, saturation = 0, value = 0;
  bool advanced = false;
};

// The editor's starting colour ("Minha cor", tone CORPO 1 selected).
PaletteEditor default_editor_palette();

struct CommunityUi {
  PaletteEditor editor = default_editor_palette();
  std::optional<std::uint32_t> copied_colour;

  // The editor's live preview: the shown (legend, skin), its texture, and
  // what the texture was made from. The decoded skin is kept beside it so
  // that a click finds the pixels the texture shows even after the skin
  // left the skins cache.
  std::optional<std::pair<std::int64_t, std::int64_t>> live_choice;
  TextureHandle live_texture;
  std::shared_ptr<const void> live_skin_data;  // the DecodedSkin behind live_texture
  std::int64_t live_skin = 0;
  PaletteColours live_colours{};

  RecolouredTextures recoloured;  // skin previews in community colours

  // The local store as last scanned.
  std::vector<LocalPalette> local_palettes;
  std::vector<std::string> linked_ids;
  std::vector<std::uint32_t> recents;
  std::set<std::int64_t> item_fetch_requested;
  double last_store_scan = 0;
  double last_account_request = 0;
  bool account_requested = false;
  bool hooks_done = false;

  // Explore and detail.
  std::optional<std::int64_t> open_item_id;
  std::uint64_t detail_view = 0;
  std::optional<std::tuple<std::int64_t, std::int64_t, std::int64_t>> detail_choice;  // (item, legend, skin)
  bool report_menu_open = false;
  bool legend_picker_open = false;
  double search_edited_at = 0;

  // My colours.
  std::optional<std::string> delete_armed;

  // The publish form.
  std::optional<std::string> publish_palette_id;
  std::string publish_name;
  std::string publish_description;
  std::vector<std::string> publish_tags;
  std::int64_t publish_legend = 0;
  bool publish_one_legend = false;
  bool publish_legend_picker_open = false;
  std::int64_t publish_mod = 0;
};

}  // namespace tl
