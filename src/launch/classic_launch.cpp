#include "launch/classic_launch.h"

#include <fmt/format.h>

#include <chrono>
#include <system_error>

#include "core/folders.h"
#include "core/paths.h"
#include "core/settings.h"
#include "game/detection.h"
#include "game/inspection.h"
#include "game/packs.h"
#include "patcher/backup.h"
#include "patcher/game_io.h"
#include "patchlib/digest.h"
#include "patchlib/manifest.h"
#include "patchlib/patch.h"
#include "patchlib/swf.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/thread.h"

namespace tl {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr auto kPackWaitStep = 200ms;
constexpr auto kPackWaitMax = 90s;
constexpr auto kShortPause = 350ms;
constexpr auto kAppearPoll = 1s;
constexpr auto kAppearMax = 180s;
constexpr auto kRunningPoll = 2s;

// A pack and one of its entries (none found: both null), with the bytes it applies to.
struct Fit {
  const Pack* pack = nullptr;
  const Entry* entry = nullptr;
  std::string original;
  explicit operator bool() const { return entry != nullptr; }
};

const Entry* entry_in(const Pack& pack, std::string_view digest, std::string_view variant) {
  return find_entry(pack.header.entries, digest, variant);
}

Fit fit_for(const std::vector<Pack>& packs, std::string_view digest, std::string_view variant) {
  for (const auto& p : packs)
    if (const Entry* e = entry_in(p, digest, variant)) return Fit{&p, e, {}};
  return Fit{};
}

// "restore": unpatch_game, with what happened told back to the caller.
UnpatchOutcome restore(const launch_request& r) { return unpatch_game(r.install.folder, is_known_original); }

// The restore behind a failure or a time-out, in words to add to its text.
std::string restore_note(const PlayContext& ctx, const launch_request& r) {
  UnpatchOutcome out = restore(r);
  if (auto* f = std::get_if<UnpatchFailed>(&out))
    return fmt::format(" Não consegui devolver os arquivos originais: {}", f->message);
  if (auto* u = std::get_if<UnpatchUnknown>(&out)) store_classic_launch(ctx, r.install, u->sha256);
  return {};
}

bool game_file_is_regular(const fs::path& folder) {
  std::error_code ec;
  return fs::is_regular_file(folder / kGameSwfName, ec);
}

void pack_wait(const PlayContext& ctx) {
  auto start = ctx.clock->now();
  for (;;) {
    bool updating;
    {
      auto w = lock_work_state(ctx.work);
      updating = w->packs_updating;
    }
    if (!updating || ctx.clock->now() - start >= kPackWaitMax) break;
    ctx.clock->sleep(kPackWaitStep);
  }
  ctx.clock->sleep(kShortPause);
  set_launch_step(ctx, 1);
}

// The road's game-file preparation; true to go on to the start, false when it
// ended (a failure or the question to the user was reported).
enum class Prep { Start, Ended };

Prep handle_other_outcome(const PlayContext& ctx, const launch_request& r, const UnpatchOutcome& out) {
  if (auto* u = std::get_if<UnpatchUnknown>(&out)) {
    store_classic_launch(ctx, r.install, u->sha256);
    clear_launch(ctx);
    return Prep::Ended;
  }
  set_launch_message(ctx, std::get<UnpatchFailed>(out).message, true);
  return Prep::Ended;
}

Prep prepare_patched(const PlayContext& ctx, const launch_request& r, const std::vector<Pack>& packs) {
  const fs::path game = r.install.folder / kGameSwfName;

  // A backup exists: the launcher's own patch may already be in place.
  if (auto state = read_backup_state(r.install.folder)) {
    auto digest = game_hash(game);
    if (!digest) {
      set_launch_message(ctx, io_error_message(digest.error()), true);
      return Prep::Ended;
    }
    if (*digest == state->patched_sha256 && r.variant && *r.variant == state->variant) {
      auto fit = fit_for(packs, state->backup_sha256, *r.variant);
      if (!fit) return Prep::Start;
      auto bytes = game_read(game);
      if (!bytes) return Prep::Start;
      auto fws = swf_decompress(*bytes);
      if (!fws) return Prep::Start;
      if (sha256_hex(*fws) == fit.entry->out_fws_sha256) return Prep::Start;
      append_launcher_log(fmt::format("pacote novo pra {}: aplicando de novo", *r.variant));
    }
    UnpatchOutcome out = unpatch_game(r.install.folder, is_known_original);
    if (!std::holds_alternative<UnpatchDone>(out)) return handle_other_outcome(ctx, r, out);
  }

  // No variant: the original stays.
  if (!r.variant) return Prep::Start;
  const std::string& variant = *r.variant;

  // Patching through Ubisoft Connect has no login bridge.
  if (r.install.is_ubisoft) {
    set_launch_message(ctx, kUbisoftNoBridge, true);
    return Prep::Ended;
  }

  // An entry for the current file.
  auto current = game_read(game);
  if (!current) {
    set_launch_message(ctx, io_error_message(current.error()), true);
    return Prep::Ended;
  }
  Fit fit = fit_for(packs, sha256_hex(*current), variant);
  if (fit) fit.original = *current;

  // Else a copy in the folder that is a known original (another tool's mod
  //    is then kept in the backup and comes back after the game).
  if (!fit) {
    std::error_code ec;
    fs::directory_iterator listing(r.install.folder, ec);
    if (!ec) {
      while (auto candidate = find_game_swf_file(listing)) {
        auto bytes = game_read(*candidate);
        if (!bytes) continue;
        if (Fit f = fit_for(packs, sha256_hex(*bytes), variant)) {
          append_launcher_log(fmt::format("usando {} como original (o {} atual tem outro mod)", path_text(*candidate),
                                          kGameSwfName));
          fit = std::move(f);
          fit.original = std::move(*bytes);
          break;
        }
      }
    }
  }

  // Nothing fits: say why.
  if (!fit) {
    std::string build;
    if (auto fws = swf_decompress(*current)) build = detect_build(*fws).value_or("");
    NoPatchFacts facts;
    facts.build = build;
    facts.refused = refused_pack_count();
    auto listed = read_manifest_stat();
    facts.manifest_lists_no_packs = listed && *listed == 0;
    for (const auto& p : packs) {
      for (const auto& e : p.header.entries) {
        if (e.flavor != "steam") continue;
        facts.entry_for_store = true;
        if (e.build == build) facts.entry_for_store_and_build = true;
      }
    }
    append_launcher_log(fmt::format(
        "sem patch: jogo {}, build {}, {} pacote(s) carregado(s), {} recusado(s); manifesto {}, {} pacote(s) listado(s)",
        "steam", build.empty() ? "desconhecida" : build, packs.size(), facts.refused, manifest_url(load_settings()),
        manifest_stat_text()));
    set_launch_message(ctx, no_patch_message(facts), true);
    return Prep::Ended;
  }

  // Patch, back up the current file, write the patched one.
  auto patched = apply_entry(fit.pack->payload, *fit.entry, fit.original);
  if (!patched) {
    set_launch_message(ctx, patched.error(), true);
    return Prep::Ended;
  }
  if (auto st = write_patched_game_file(r.install.folder, *current, *patched, variant); !st) {
    set_launch_message(ctx, st.error(), true);
    return Prep::Ended;
  }
  return Prep::Start;
}

// Polls until pred holds or limit passes (limit 0: no limit). True when it held.
template <class Pred>
bool poll(Clock& clock, Clock::Duration every, Clock::Duration limit, Pred pred) {
  auto start = clock.now();
  for (;;) {
    if (pred()) return true;
    if (limit != Clock::Duration::zero() && clock.now() - start > limit) return false;
    clock.sleep(every);
  }
}

}  // namespace

Status spawn_detached(const DetachedCommand& c) {
  ProcessSpec req;
  req.program = c.program;
  req.args = c.args;
  req.cwd = c.cwd;
  req.env = c.env;
  req.in = StreamTarget::null();
  req.out = StreamTarget::null();
  req.err = StreamTarget::null();
  req.console = ConsoleMode::Detached;
  auto child = start_process(req);
  // Names the program tried (the Steam program, the game's), so the player
  // knows which one is missing.
  if (!child)
    return fail(fmt::format("Não consegui abrir: {}", fmt::format("{} ({})", path_text(c.program.filename()), child.error())));
  auto shared = std::make_shared<Process>(std::move(*child));
  spawn_worker([shared] { (void)shared->wait(); });
  return {};
}

std::string no_patch_message(const NoPatchFacts& f) {
  if (f.entry_for_store_and_build)
    return "Teu BrawlhallaAir.swf já tem outro mod (por exemplo uma skin-tool). O Tamberlune só aplica em cima do "
           "original. Desfaça esse mod pela ferramenta dele, ou desligue snap dash e patches pra jogar sem mod.";
  if (f.entry_for_store)
    return fmt::format(
        "Essa versão do jogo ({}) ainda não tem patch do Tamberlune. Espera a próxima atualização do launcher, ou "
        "desligue snap dash e patches pra jogar sem mod.",
        f.build.empty() ? "desconhecida" : f.build);
  if (f.manifest_lists_no_packs)
    return "O servidor ainda não publicou patch do Tamberlune. Tente de novo mais tarde ou jogue no modo Engine nova "
           "— não precisa reinstalar nem reconectar.";
  if (f.refused != 0)
    return "Os patches baixados foram recusados por este launcher (assinatura de uma versão mais nova). Feche e abra "
           "o launcher pra atualizar; se continuar, baixe o launcher de novo.";
  return "Os patches do Tamberlune ainda não foram baixados. Conecte na internet e abra o launcher de novo, ou "
         "desligue snap dash e patches pra jogar sem mod.";
}

std::optional<fs::path> steam_program() {
  if (auto exe = read_registry_string(RegistryRoot::CurrentUser, R"(Software\Valve\Steam)", "SteamExe")) {
    // Steam writes forward slashes; the system's own separator is used.
    if (auto p = text_path(*exe)) {
      p->make_preferred();
      std::error_code ec;
      // Only an absolute, local path: a relative one would be found in the current folder.
      if (is_local_absolute_path(*p) && fs::is_regular_file(*p, ec)) return std::move(*p);
    }
  }
  for (const auto& root : find_steam_roots()) {
    std::error_code ec;
    if (fs::is_regular_file(root / "steam.exe", ec)) return root / "steam.exe";
  }
  return std::nullopt;
}

void launch_classic(const PlayContext& ctx, const launch_request& r) {
  Clock& clock = *ctx.clock;
  const bool official = r.official;

  // Already open.
  if (is_game_running()) return set_launch_message(ctx, kGameAlreadyOpen, false);

  // Wait for the pack update (not in official mode).
  if (!official) pack_wait(ctx);

  // The packs as they are now.
  PackList packs;
  {
    auto w = lock_work_state(ctx.work);
    packs = w->loaded_packs;
  }

  // The game file is there.
  if (!game_file_is_regular(r.install.folder)) return set_launch_message(ctx, kNoGameInFolder, false);
  clock.sleep(kShortPause);
  set_launch_step(ctx, official ? 1 : 2);

  // The file the user asked for.
  if (official) {
    UnpatchOutcome out = unpatch_game(r.install.folder, is_known_original);
    if (!std::holds_alternative<UnpatchDone>(out) && handle_other_outcome(ctx, r, out) == Prep::Ended) return;
  } else if (prepare_patched(ctx, r, *packs) == Prep::Ended) {
    return;
  }

  // Start the game.
  refresh_game_inspection(ctx.work, !r.install.is_ubisoft);
  clock.sleep(kShortPause);
  set_launch_step(ctx, official ? 2 : 3);
  if (r.install.is_ubisoft) {
    if (!official) {
      std::string note = restore_note(ctx, r);
      return set_launch_message(ctx, kUbisoftNoBridge + note, true);
    }
    if (!r.install.label) return set_launch_message(ctx, kUbisoftNoLabel, true);
    if (auto st = shell_open(fmt::format("uplay://launch/{}/0", *r.install.label)); !st)
      return set_launch_message(ctx, st.error(), true);
  } else {
    std::vector<std::string> extra;
    if (!official) extra = {"-h", r.server_host, "-p", std::to_string(r.server_port)};
    DetachedCommand cmd;
    if (auto steam = steam_program()) {
      cmd.program = *steam;
      cmd.args = {"-applaunch", std::string(kSteamAppId)};
      cmd.args.insert(cmd.args.end(), extra.begin(), extra.end());
    } else {
      cmd.program = r.install.folder / "Brawlhalla.exe";
      cmd.args = extra;
      cmd.cwd = r.install.folder;
      cmd.env = {{"SteamAppId", std::string(kSteamAppId)}, {"SteamGameId", std::string(kSteamAppId)}};
    }
    if (auto st = spawn_detached(cmd); !st) {
      std::string note = official ? std::string() : restore_note(ctx, r);
      return set_launch_message(ctx, st.error() + note, true);
    }
  }

  // Wait for the game's process.
  set_launch_stage(ctx, LaunchProgress::WaitingForGame{});
  if (!poll(clock, kAppearPoll, kAppearMax, is_game_running)) {
    if (official) return set_launch_message(ctx, kGameNeverOpenedOfficial, false);
    // Say what really happened to the original file.
    UnpatchOutcome out = restore(r);
    refresh_game_inspection(ctx.work, !r.install.is_ubisoft);
    if (auto* f = std::get_if<UnpatchFailed>(&out))
      return set_launch_message(
          ctx, fmt::format("O jogo não abriu em 3 minutos e não consegui devolver os arquivos originais: {}", f->message),
          true);
    if (auto* u = std::get_if<UnpatchUnknown>(&out)) {
      store_classic_launch(ctx, r.install, u->sha256);
      return set_launch_message(ctx, "O jogo não abriu em 3 minutos. Confira se a Steam está aberta e logada.", false);
    }
    return set_launch_message(ctx, kGameNeverOpened, false);
  }

  // The game runs until its process is gone.
  set_launch_stage(ctx, LaunchProgress::GameRunning{});
  poll(clock, kRunningPoll, Clock::Duration::zero(), [] { return !is_game_running(); });

  // The original goes back.
  std::string note = kNoteGameClosed;
  if (!official) {
    UnpatchOutcome out = unpatch_game(r.install.folder, is_known_original);
    if (std::holds_alternative<UnpatchDone>(out)) note = kNoteOriginalBack;
    else if (auto* u = std::get_if<UnpatchUnknown>(&out)) store_classic_launch(ctx, r.install, u->sha256);
    else note = std::get<UnpatchFailed>(out).message;
  }
  refresh_game_inspection(ctx.work, !r.install.is_ubisoft);
  set_launch_stage(ctx, LaunchProgress::Ended{note});
}

}  // namespace tl
