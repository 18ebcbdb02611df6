#pragma once
// The NORMAL play road: the game folder gets the file the user asked for (the
// original, or the patched file of the chosen variant over a verified backup),
// the game starts through Steam or Ubisoft Connect, and after it ends the
// original goes back. Also the detached start shared by the other roads.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/result.h"
#include "launch/play.h"

namespace tl {

inline constexpr const char* kGameAlreadyOpen = "O jogo já está aberto. Feche ele e clique em JOGAR de novo.";
inline constexpr const char* kNoGameInFolder = "Não achei o jogo nessa pasta. Confira em Opções > Pasta do jogo.";
inline constexpr const char* kUbisoftNoBridge =
    "Pelo Ubisoft Connect o Tamberlune ainda não funciona (falta a ponte de login). Usa a versão da Steam.";
inline constexpr const char* kUbisoftNoLabel = "Abra o Brawlhalla pelo Ubisoft Connect, como sempre.";
inline constexpr const char* kGameNeverOpenedOfficial = "O jogo não abriu. Confira a Steam / o Ubisoft Connect.";
inline constexpr const char* kGameNeverOpened =
    "O jogo não abriu em 3 minutos, então devolvi os arquivos originais. Confira se a Steam está aberta e logada.";
inline constexpr const char* kNoteGameClosed = "Jogo fechado.";
inline constexpr const char* kNoteOriginalBack = "Jogo fechado. Arquivos originais de volta.";

struct DetachedCommand {
  std::filesystem::path program;
  std::vector<std::string> args;
  std::filesystem::path cwd;
  std::vector<std::pair<std::string, std::string>> env;
};
// Starts the program detached from the launcher with its streams to nothing;
// a reaper thread waits for it. Error: "Não consegui abrir: {}".
Status spawn_detached(const DetachedCommand& command);

// The fitting pack entry was not found: the user's text of the first case
// that applies.
struct NoPatchFacts {
  bool entry_for_store_and_build = false;  // a loaded "steam" entry of the detected build
  bool entry_for_store = false;            // any loaded "steam" entry
  bool manifest_lists_no_packs = false;    // a manifest was read and it lists none
  std::uint64_t refused = 0;               // packs refused by this launcher
  std::string build;                       // detected, or empty
};
std::string no_patch_message(const NoPatchFacts& facts);

// The Steam program: SteamExe when it is a file, else steam.exe in a Steam root.
std::optional<std::filesystem::path> steam_program();

// The road. Play-job thread; reports through the launch record only.
void launch_classic(const PlayContext& ctx, const launch_request& request);

}  // namespace tl
