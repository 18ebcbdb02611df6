/*
 * Runs the effects page's community requests on worker threads and leaves their results in
 * EffectsShared. The start functions copy what a job needs into the thread; the job sends one
 * request, stores a list, a toast message or a like under the mutex, then asks for a repaint. The
 * two lists are guarded by serials: starting a query raises its serial, and an answer is kept only
 * while its serial still matches. Actions have no serial, so each stores its outcome as it
 * finishes.
 */
#include "efeitos/effect_jobs.h"

#include <fmt/format.h>

#include "comunidade/community.h"
#include "core/json.h"
#include "core/pending.h"
#include "efeitos/effect_file.h"
#include "net/server_api.h"
#include "platform/thread.h"

namespace tl {

namespace {

using nlohmann::json;

constexpr const char* kPublished = "Publicado!";
// This text and the next are passed through fmt::runtime, so the compiler does not check them
// against their arguments: this one takes the name, the next takes the name and a closing
// sentence.
constexpr const char* kReadyForEngine = "\"{}\" pronto: vale na próxima vez que a engine abrir.";
constexpr const char* kSavedForLater = "\"{}\" guardado. {}";

// Gives a pointer into the reply, valid only while the reply lives unchanged. A failed reply, one
// that is not an object and a missing key all give null, so callers need a single check.
const json* member(const Result<json>& reply, const char* key) {
  if (!reply || !reply->is_object()) return nullptr;
  auto it = reply->find(key);
  return it == reply->end() ? nullptr : &*it;
}

// As member, and also null for a value of another type; get_ref would throw on a non-string. An
// empty string is still returned, so callers that want a default test for it.
const std::string* text_member(const Result<json>& reply, const char* key) {
  const json* v = member(reply, key);
  return v && v->is_string() ? &v->get_ref<const std::string&>() : nullptr;
}

HttpRequest list_request(const std::string& url) {
  HttpRequest req;
  req.url = url;
  return req;
}

// Stores a list answer when its query is still the current one.
void store_list(const EffectsLink& link, std::optional<Result<json>> EffectsShared::*slot,
                std::uint64_t EffectsShared::*current, std::uint64_t serial, Result<json> reply) {
  {
    // The comparison and the store share one lock, so a new query cannot raise the serial between
    // them. With serial 5 current, a late answer carrying 4 is discarded. An error is stored like
    // a list, which lets the page show it.
    std::lock_guard lock(link.shared->mutex);
    if ((*link.shared).*current == serial) (*link.shared).*slot = std::move(reply);
  }
  // Requested after the lock is released, and also for a dropped answer, where the extra frame
  // simply finds nothing new.
  link.repaint.request();
}

void store_message(const EffectsLink& link, std::string text, bool reload = false) {
  {
    // There is one message slot, so a text the page has not taken yet is replaced. The reload flag
    // is only ever raised here: a later message without reload does not cancel an earlier request
    // for it.
    std::lock_guard lock(link.shared->mutex);
    link.shared->message = std::move(text);
    if (reload) link.shared->reload_mine = true;
  }
  link.repaint.request();
}

}  // namespace

void start_effects_search(const EffectsLink& link, std::string sort, std::string search, std::uint64_t page) {
  std::uint64_t serial;
  {
    // Raised before the thread starts, so answers to earlier searches are stale from this moment
    // on, whichever order the threads finish in.
    std::lock_guard lock(link.shared->mutex);
    serial = ++link.shared->explore_serial;
  }
  // The list says "Carregando os efeitos…" until the reply: a load that the
  // settled frame waits for, held from here on the window thread.
  start_worker([link, serial, sort = std::move(sort), search = std::move(search), page, load = hold_pending_load()] {
    search_effects_job(link, serial, sort, search, page);
  });
}

void start_my_effects_request(const EffectsLink& link, const std::optional<std::string>& token) {
  std::uint64_t serial;
  {
    // The serial goes up even without a token. Otherwise a request still running with the former
    // token could overwrite the hint with its list.
    std::lock_guard lock(link.shared->mutex);
    serial = ++link.shared->mine_serial;
    if (!token) link.shared->mine_reply = Result<json>(fail(kNotLinkedHint));
  }
  if (!token) return;
  start_worker([link, serial, token = *token, load = hold_pending_load()] { fetch_my_effects_job(link, serial, token); });
}

std::optional<std::string> start_effect_action(const EffectsLink& link, const std::optional<std::string>& token,
                                               std::string path, std::optional<json> body, std::string default_text,
                                               bool reload) {
  if (!token) return std::string(kNotLinkedHint);
  // The thread outlives this call, so it owns copies of the token, path, body and text instead of
  // references to the caller's.
  start_worker([link, token = *token, path = std::move(path), body = std::move(body),
                    default_text = std::move(default_text), reload] {
    effect_action_job(link, token, path, body, default_text, reload);
  });
  return std::nullopt;
}

void search_effects_job(const EffectsLink& link, std::uint64_t serial, const std::string& sort,
                        const std::string& search, std::uint64_t page) {
  // Sort and search are encoded because a raw "&" or "#" in them would end the parameter and
  // change the query.
  HttpRequest req = list_request(fmt::format("{}/api/comunidade?kind={}&sort={}&q={}&page={}&per=12", link.base,
                                             kEffectKind, percent_encode(sort), percent_encode(search), page));
  store_list(link, &EffectsShared::explore_reply, &EffectsShared::explore_serial, serial, community_send(std::move(req)));
}

void fetch_my_effects_job(const EffectsLink& link, std::uint64_t serial, const std::string& token) {
  HttpRequest req = list_request(fmt::format("{}/api/comunidade/eu?kind={}", link.base, kEffectKind));
  add_authorization(req, "Bearer " + token);
  store_list(link, &EffectsShared::mine_reply, &EffectsShared::mine_serial, serial, community_send(std::move(req)));
}

json effect_publish_body(const EffectPublish& p) {
  json body = {{"kind", kEffectKind},
               {"name", p.name},
               {"description", p.description},
               {"tags", p.tags},
               {"scheme", write_effect_settings(p.settings)}};
  // The id is left out for a new effect; a positive one names the existing effect that gets the
  // new version.
  if (p.edit_id > 0) body["id"] = p.edit_id;
  return body;
}

void publish_effect_job(const EffectsLink& link, const EffectPublish& p) {
  auto reply = community_post(link.base, p.token, "publicar", effect_publish_body(p));
  // A failed publish shows the error and leaves the list alone, since nothing new is known to be
  // there.
  if (!reply) return store_message(link, reply.error());
  const std::string* text = text_member(reply, "message");
  store_message(link, text && !text->empty() ? *text : kPublished, /*reload=*/true);
}

void use_published_effect_job(const EffectsLink& link, const EffectUse& u) {
  auto reply = community_post(link.base, u.token, fmt::format("{}/baixar", u.id), std::nullopt);
  if (!reply) return store_message(link, reply.error());
  const std::string* fx = text_member(reply, "fx");
  if (!fx) fx = text_member(reply, "palette");
  // With neither text in the reply, "{}" stands in, which reads as the default settings. Text that
  // does not parse becomes null below and reads the same way.
  json doc = parse_json(fx ? *fx : std::string("{}"));
  if (doc.is_discarded()) doc = nullptr;
  // The downloaded text is never written as it came: it goes through the settings record, so
  // unknown keys vanish and numbers are clamped before the engine sees them.
  auto saved = save_effect_file(u.storage, read_effect_settings(doc));
  if (!saved) return store_message(link, fmt::format(fmt::runtime(kEffectNotSaved), saved.error()));
  if (u.client_engine) return store_message(link, fmt::format(fmt::runtime(kReadyForEngine), u.name));
  store_message(link, fmt::format(fmt::runtime(kSavedForLater), u.name, kEffectOnlyWithEngine));
}

void like_effect_job(const EffectsLink& link, const std::string& token, std::int64_t id, bool on) {
  auto reply = community_post(link.base, token, fmt::format("{}/curtir", id), json{{"on", on}});
  if (!reply) return store_message(link, reply.error());
  {
    std::lock_guard lock(link.shared->mutex);
    const json* likes = member(reply, "likes");
    // Recorded only after the server accepted the change. A later like of the same id replaces the
    // entry, and a count that is absent or unreadable is kept as 0.
    link.shared->like_overrides[id] = {on, likes ? community_item_id(*likes).value_or(0) : 0};
  }
  link.repaint.request();
}

void effect_action_job(const EffectsLink& link, const std::string& token, const std::string& path,
                       const std::optional<json>& body, const std::string& default_text, bool reload) {
  auto reply = community_post(link.base, token, path, body);
  // Unlike publishing, the reload request is honoured on failure too, so the page can fetch the
  // list as the server now has it.
  if (!reply) return store_message(link, reply.error(), reload);
  const std::string* text = text_member(reply, "message");
  store_message(link, text && !text->empty() ? *text : default_text, reload);
}

}  // namespace tl
