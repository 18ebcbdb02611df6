/*
 * Tries the candidate names in turn and stops at the first running process, working the names out
 * anew on every call.
 */
#include "work/game_running.h"

#include "engine/text.h"
#include "platform/env.h"
#include "platform/process.h"

namespace tl {

std::vector<std::string> game_process_names() {
  auto chosen = env_get("TAMBERLUNE_GAME_EXE");
  if (!chosen) return {"Brawlhalla.exe", "Tamberlune.exe"};
  if (is_valid_utf8(*chosen)) return {*chosen};
  // A chosen name that is not valid UTF-8 is ignored.
  return {"Brawlhalla.exe"};
}

bool is_game_running() {
  for (const auto& name : game_process_names())
    if (is_process_running(name)) return true;
  return false;
}

}  // namespace tl
