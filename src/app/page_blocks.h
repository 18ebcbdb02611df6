#pragma once
// The state blocks of the community, effects and clips pages. Each page
// keeps here what must live from frame to frame; the page area reads the
// content height each page returned last.
#include "app/clips_page.h"
#include "app/comunidade_state.h"
#include "app/player_overlay_plan.h"
#include "comunidade/community.h"
#include "efeitos/effect_settings.h"

namespace tl {

struct CommunityBlock {
  CommunityPageState state;    // with the worker state behind its own mutex
  CommunityUi ui;              // the pages' own frame-to-frame state
  float community_height = 0;  // pages 7 to 10
};

struct EffectsBlock {
  EffectSettings settings = default_effect_settings();  // the settings being edited
  float effects_height = 0;                             // page 12
};

struct ClipsBlock {
  float clips_height = 0;    // page 3
  bool player_open = false;  // a clip is open in the player (closed at start)
  ClipsPageState page;
  PlayerHost player;  // the player's slot and the App's player fields
};

}  // namespace tl
