#pragma once
// Page 12, EFEITOS: the dash effects published by everybody (EXPLORAR), the
// editor (EDITOR) and the user's own published effects (MEUS EFEITOS). On its
// first show it loads the effect the engine uses and applies the automation
// switches; every frame it takes the effect jobs' results, keeps the user's
// list fresh and draws the tab. Server work is only started here.
//
//   token   none read yet: read it, ask for the user's list
//           list failed (not the not-linked text), 10 s on: ask again
//           none held, 3 s on: read it again; found: ask for the list
//   search  a new key waits 0.45 s after the last keystroke, then one request
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/frame/page_area.h"
#include "app/page_blocks.h"
#include "app/frame/start_switches.h"

namespace tl {

inline constexpr double kEffectsListRetry = 10;      // a failed list of the user's effects
inline constexpr double kEffectsTokenRetry = 3;      // looking for the token the engine leaves

struct EffectsSort {
  const char* word;
  const char* label;
};
inline constexpr EffectsSort kEffectsSorts[3] = {
    {"downloads", "MAIS BAIXADOS"}, {"new", "NOVOS"}, {"likes", "MAIS CURTIDOS"}};

// TAMBERLUNE_EFX_MODE (tab), TAMBERLUNE_EFX_SCHEME (settings as JSON) and
// TAMBERLUNE_EFX_TARGET (target) applied to the block.
void apply_effects_switches(EffectsBlock& fx, const EnvLookup& env);

// "{sort}|{trimmed search}|{page}".
std::string effects_query_key(std::uint8_t sort, std::string_view search, std::uint64_t page);

// An item's integer member: a signed 64-bit JSON integer, else the fallback.
std::int64_t effect_item_int(const nlohmann::json& item, const char* key, std::int64_t fallback = 0);
// An item's text member, else the fallback.
std::string effect_item_text(const nlohmann::json& item, const char* key, std::string_view fallback);

// The pager's page count: the reply's "pages" when it is an integer of at
// least 2, else none (no pager).
std::optional<std::uint64_t> effects_pager_pages(const nlohmann::json& reply);

// The counts line of an explore row with this like count, and of a row of
// my effects, numbers grouped in the Brazilian way: "por Ana · 12.345
// downloads · 67 curtidas", "versão 2 · 12.345 downloads · 0 curtidas", with
// " · 3 denúncias" from one report on.
std::string effect_explore_counts(const nlohmann::json& item, std::int64_t likes);
std::string effect_mine_counts(const nlohmann::json& item);

// What the player asked for on the EXPLORAR and MEUS EFEITOS tabs, done after
// the tab is drawn.
namespace effects_action {
struct Search {  // the explore key changed and the typing has paused
  std::string key, sort, search;
  std::uint64_t page = 0;
};
struct Use { std::int64_t id; std::string name; };  // USAR: the engine takes the effect
struct Edit {                                        // NO EDITOR (mine false) or EDITAR (mine true)
  nlohmann::json item;
  bool mine = false;
};
struct Like { std::int64_t id; bool on; };  // CURTIR / DESCURTIR
struct Report { std::int64_t id; };         // DENUNCIAR
struct ArmDelete { std::int64_t id; };      // APAGAR asks first
struct Delete { std::int64_t id; };         // APAGAR MESMO
struct Disarm {};                           // NÃO
}  // namespace effects_action
using EffectsAction =
    std::variant<effects_action::Search, effects_action::Use, effects_action::Edit, effects_action::Like,
                 effects_action::Report, effects_action::ArmDelete, effects_action::Delete, effects_action::Disarm>;
// Starts the request or job (a toast instead when it needs the account and
// no token is held), opens the editor, or moves the delete confirmation.
void apply_effects_action(App& app, const EffectsLink& link, double now, const EffectsAction& action);

// The page function of page 12. Window thread.
float draw_effects_page(App& app, Gui& gui, const Theme& theme, const PageView& view);

}  // namespace tl
