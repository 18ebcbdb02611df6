/*
 * Returns fixed candidate folders on drive C, with the 32-bit program folder ahead of the 64-bit
 * one in each list; nothing here checks that they exist.
 */
#include "platform/store_places.h"

namespace tl {

std::vector<std::filesystem::path> steam_fixed_roots() {
  return {std::filesystem::path(L"C:\\Program Files (x86)\\Steam"), std::filesystem::path(L"C:\\Program Files\\Steam")};
}

std::vector<std::filesystem::path> ubisoft_fixed_game_folders() {
  return {std::filesystem::path(L"C:\\Program Files (x86)\\Ubisoft\\Ubisoft Game Launcher\\games\\Brawlhalla"),
          std::filesystem::path(L"C:\\Program Files\\Ubisoft\\Ubisoft Game Launcher\\games\\Brawlhalla")};
}

}  // namespace tl
