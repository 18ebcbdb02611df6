#pragma once
// Whether the game runs: a process named as the game (TAMBERLUNE_GAME_EXE,
// else "Brawlhalla.exe"; while that variable is unset, the engine's
// "Tamberlune.exe" too).
#include <string>
#include <vector>

namespace tl {

// The executable names that count as the game, from the environment.
std::vector<std::string> game_process_names();

// A process of one of those names runs. Never fails; any thread.
bool is_game_running();

}  // namespace tl
