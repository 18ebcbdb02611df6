#pragma once
// The effects page's server work: dash effects are community items of kind
// "dashfx". Each job runs on a thread of its own with copies of what it
// needs, stores its result in EffectsShared under its lock and asks for a
// repaint; the page takes the results in a later frame. No frame waits.
//
// The two lists keep only the answer of the query started last: a slower
// answer to an older query is dropped, so a search typed on top of another
// never shows the list of the text before it.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/repaint.h"
#include "core/result.h"
#include "efeitos/effect_settings.h"

namespace tl {

inline constexpr const char* kEffectKind = "dashfx";
// Toast texts that USAR in the editor shares with the use of a published effect.
inline constexpr const char* kEffectNotSaved = "Não guardou: {}";
inline constexpr const char* kEffectOnlyWithEngine =
    "Só vale jogando com a ENGINE (JOGAR > Cliente: ENGINE); no cliente NORMAL o efeito do jogo não muda.";

struct EffectsShared {
  std::mutex mutex;
  std::optional<std::string> message;                  // one-shot toast text; the page takes it
  std::optional<Result<nlohmann::json>> explore_reply;  // the current search's answer
  std::optional<Result<nlohmann::json>> mine_reply;     // the user's effects, or kNotLinkedHint
  std::map<std::int64_t, std::pair<bool, std::int64_t>> like_overrides;  // id -> (liked, likes)
  bool reload_mine = false;                            // the page takes it and asks for the list again
  // Serials of the queries started last; an answer to an older one is dropped.
  std::uint64_t explore_serial = 0;
  std::uint64_t mine_serial = 0;
};

// What every job gets: the shared record, the repaint handle and the server
// base (server_base_url, computed on the window thread).
struct EffectsLink {
  std::shared_ptr<EffectsShared> shared;
  Repaint repaint;
  std::string base;
};

// ---- Start functions (window thread) ----

// Starts search_effects_job as the current explore query.
void start_effects_search(const EffectsLink& link, std::string sort, std::string search, std::uint64_t page);
// With a token starts fetch_my_effects_job as the current list query;
// without, mine_reply becomes kNotLinkedHint (comunidade/community.h) as an
// error and nothing starts.
void start_my_effects_request(const EffectsLink& link, const std::optional<std::string>& token);
// With a token starts effect_action_job and returns none; without, starts
// nothing and returns kNotLinkedHint for the page's toast.
std::optional<std::string> start_effect_action(const EffectsLink& link, const std::optional<std::string>& token,
                                               std::string path, std::optional<nlohmann::json> body,
                                               std::string default_text, bool reload);
// ---- Jobs (each the body of one thread) ----

// GET /api/comunidade?kind=dashfx&sort=&q=&page=&per=12 into explore_reply.
void search_effects_job(const EffectsLink& link, std::uint64_t serial, const std::string& sort,
                        const std::string& search, std::uint64_t page);
// GET /api/comunidade/eu?kind=dashfx with the token into mine_reply.
void fetch_my_effects_job(const EffectsLink& link, std::uint64_t serial, const std::string& token);

struct EffectPublish {
  std::string token, name, description;
  std::vector<std::string> tags;
  EffectSettings settings;
  std::int64_t edit_id = 0;  // the user's effect being given a new version; 0 for a new one
};
// The body POSTed to "publicar" (compact, sorted keys when sent).
nlohmann::json effect_publish_body(const EffectPublish& p);
// POST publicar; message := the reply's "message" text or "Publicado!", reload_mine on success.
void publish_effect_job(const EffectsLink& link, const EffectPublish& p);

struct EffectUse {
  std::string token;
  std::filesystem::path storage;  // the engine storage folder
  std::int64_t id = 0;
  std::string name;            // the list item's "name", empty when none
  bool client_engine = false;  // the setting client is "engine"
};
// POST {id}/baixar, then the effect file from the reply's "fx" (or "palette") text.
void use_published_effect_job(const EffectsLink& link, const EffectUse& u);

// POST {id}/curtir {"on": on}; like_overrides[id] := (on, the reply's likes).
void like_effect_job(const EffectsLink& link, const std::string& token, std::int64_t id, bool on);

// POST {path} with the body (if any); message := the reply's non-empty
// "message" or the default text, or the error; reload_mine after either when asked.
void effect_action_job(const EffectsLink& link, const std::string& token, const std::string& path,
                       const std::optional<nlohmann::json>& body, const std::string& default_text, bool reload);

}  // namespace tl
