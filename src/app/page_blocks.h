#pragma once
// The state blocks of the community, effects and clips pages. Each page
// keeps here what must live from frame to frame; the page area reads the
// content height each page returned last.
namespace tl {

struct CommunityBlock {
  float community_height = 0;  // pages 7 to 10
};

struct EffectsBlock {
  float effects_height = 0;  // page 12
};

struct ClipsBlock {
  float clips_height = 0;  // page 3
  bool player_open = false;  // a clip is open in the player (closed at start)
};

}  // namespace tl
