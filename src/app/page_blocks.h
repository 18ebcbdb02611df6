#pragma once
// The state blocks of the community, effects and clips pages. Each page
// keeps here what must live from frame to frame; the page area reads the
// content height each page returned last.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/clips/clips_page.h"
#include "app/community/comunidade_state.h"
#include "app/frame/page_area.h"
#include "app/clips/player_overlay_plan.h"
#include "comunidade/community.h"
#include "efeitos/effect_jobs.h"
#include "efeitos/effect_settings.h"
#include "gfx/color.h"
#include "gfx/texture.h"
#include "gfx/widgets.h"
#include "horas/hours.h"
#include "patchlib/release_notes.h"

namespace tl {

// The two licences the credits page opens in the licence view.
enum class Licence : std::uint8_t { engine_port, dxvk };

// The play hours page: the ranking page asked for and the shared state its
// worker fills.
struct HoursBlock {
  std::uint64_t page = 0;         // 0 until the first frame's request (then at least 1)
  double requested_at = 0;        // frame time of the last request
  HoursRef shared = std::make_shared<HoursShared>();
  float height = 0;               // page 11
  bool loaded = false;            // the first frame's cache read and request are done
  bool was_on_page = false;       // the hours page was current in the previous frame
  bool hook_done = false;         // TAMBERLUNE_HORAS_PAGE was acted on
};

// The two overlay views: what's new in this version, and a licence text.
struct ViewsBlock {
  std::optional<Release> whats_new;  // shown while set
  float whats_new_scroll = 0;
  bool license_open = false;
  Licence license_which = Licence::engine_port;
  float license_scroll = 0;
  SmoothWheel wheel;  // the what's-new list and the licence text
};

// The play page's choices, saved in launcher.conf, and the automatic start.
struct PlayBlock {
  bool official = false;       // LIMPO: the game without mods
  bool want_steam = true;      // the Steam install over the Ubisoft one
  bool engine_client = false;  // ENGINE over NORMAL
  bool snap = true, snap_easy = false, engine_console = false, perf = true;
  bool autoplay = false;       // TAMBERLUNE_AUTOPLAY: start once ready
};

struct CommunityBlock {
  CommunityPageState state;    // with the worker state behind its own mutex
  CommunityUi ui;              // the pages' own frame-to-frame state
  float community_height = 0;  // pages 7 to 10
};

// A tinted frame of the effect preview: (clip, frame, tinted, 0xRRGGBB, alpha %).
using EffectTextureKey = std::tuple<std::uint8_t, std::uint64_t, bool, std::uint32_t, std::uint32_t>;
struct EffectTexture {
  TextureId id = nullptr;
  double last_use = 0;  // frame time, seconds
};

struct EffectsBlock {
  EffectSettings settings = default_effect_settings();  // the settings being edited
  float effects_height = 0;                             // page 12

  // Editor.
  bool advanced = false;                  // AVANÇADO mode
  EffectTarget target = EffectTarget::All;
  HexField hex;                           // "#RRGGBB", at most 7 characters
  Hsv picker_hsv;                         // hue 0..359.9, saturation and value 0..1
  std::optional<std::uint32_t> copied_colour;  // COPIAR's colour; COLAR works once set

  // Preview.
  std::map<EffectTextureKey, EffectTexture> texture_cache;  // at most 96 entries
  std::array<std::uint64_t, 3> clip_frame{};
  std::array<std::int32_t, 3> clip_hold{};
  std::array<float, 3> clip_accum{};

  // Publishing.
  std::string name;                // at most 32 characters
  std::string description;         // at most 280 characters
  std::vector<std::string> tags;   // at most 4 tag words
  std::vector<std::uint32_t> recent_colours;
  std::int64_t edit_id = 0;        // the user's effect being given a new version; 0 for a new one

  // Account and lists.
  std::optional<std::string> token;
  bool token_read = false;
  double token_read_at = 0;        // frame time of the last token read or list retry
  bool loaded = false;             // the first-show load has run
  std::uint8_t tab = 0;            // 0 EXPLORAR, 1 EDITOR, 2 MEUS EFEITOS
  std::string search_text;         // at most 40 characters
  double search_edited_at = -1e9;  // never edited: the first frame asks at once
  std::uint8_t sort = 0;           // 0 downloads, 1 new, 2 likes
  std::uint64_t list_page = 0;     // 0-based
  std::string query_key;           // of the last explore request started
  bool delete_pending = false;     // APAGAR MESMO shows for delete_id
  std::int64_t delete_id = 0;
  std::shared_ptr<EffectsShared> shared = std::make_shared<EffectsShared>();
};

struct ClipsBlock {
  float clips_height = 0;    // page 3
  bool player_open = false;  // a clip is open in the player (closed at start)
  ClipsPageState page;
  PlayerHost player;  // the player's slot and the App's player fields
};

}  // namespace tl
