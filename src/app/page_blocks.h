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
#include "app/clips/player_overlay_plan.h"
#include "comunidade/community.h"
#include "efeitos/effect_jobs.h"
#include "efeitos/effect_settings.h"
#include "gfx/color.h"
#include "gfx/texture.h"
#include "gfx/widgets.h"

namespace tl {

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
