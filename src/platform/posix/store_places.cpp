/*
 * Gives empty lists of fixed Steam and Ubisoft folders.
 */
#include "platform/store_places.h"

namespace tl {

std::vector<std::filesystem::path> steam_fixed_roots() { return {}; }

std::vector<std::filesystem::path> ubisoft_fixed_game_folders() { return {}; }

}  // namespace tl
