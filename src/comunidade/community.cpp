/*
 * Turns server replies about community palettes into shared page state, toasts and local palette
 * files. A start function checks its preconditions, copies what the job needs by value and hands a
 * closure to start_load; the worker then sends its request and stores the outcome in
 * CommunityShared under mu, with the repaint requested after the lock is released. A download goes
 * through a chain: fetch_palette_text gets the text, save_download parses and saves it, and
 * download_palette_worker links the result and words the toast. Items from lists, lookups and
 * downloads meet in one map keyed by id, where a newer copy replaces the older one.
 */
#include "comunidade/community.h"

#include <cctype>
#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "core/png.h"
#include "comunidade/store.h"
#include "core/fatal.h"
#include "core/folders.h"
#include "core/pending.h"
#include "core/text.h"
#include "core/unicode.h"
#include "net/server_api.h"
#include "net/transport.h"
#include "platform/dialog.h"
#include "platform/thread.h"

namespace tl {

namespace {

using nlohmann::json;

constexpr const char* kNoPalette = "Resposta sem paleta.";
constexpr const char* kNoId = "Cor sem id.";
constexpr const char* kDownloadFailed = "Não deu para baixar: {}";
constexpr const char* kNotLinked = "Baixada, mas não ligada: {}";
constexpr const char* kNotImported = "Não importou: {}";
constexpr const char* kImported = "\"{}\" importada. Ligue em MINHAS CORES ou publique em PUBLICAR.";
constexpr const char* kLiked = "Curtida!";
constexpr const char* kUnliked = "Curtida tirada.";
constexpr const char* kReported = "Denúncia enviada. Obrigado!";
constexpr const char* kDeleted = "Cor apagada.";
constexpr const char* kPublished = "Enviada!";
// Takes two arguments, the palette name and then the client note, so it is formatted directly and
// not through fmt1, which supplies one.
constexpr const char* kDownloadedNormal = "\"{}\" baixada e ligada. {}";
constexpr const char* kDownloadedGameOpen =
    "\"{}\" baixada e ligada. Feche e abra o jogo pra ela aparecer na seleção de legend.";
constexpr const char* kDownloadedEngine = "\"{}\" baixada e ligada: está no fim da lista de cores da seleção de legend.";
constexpr const char* kDialogFilter = "Paleta do Velmora's Colormaker";

// The last placeholder receives a ready-made ending: either " e ligada" or ", não ligou: "
// followed by the link error.
constexpr const char* kLogDownloaded = "comunidade: {} baixada (v{}){}";
constexpr const char* kLogDownloadFailed = "comunidade: download mod-{} falhou: {}";

constexpr std::uint64_t kPreviewLimit = 1024u * 1024u;
constexpr std::uint64_t kPaletteTextLimit = 65536;
constexpr unsigned kPaletteSeconds = 10;

// The pattern arrives as a run-time pointer, so fmt cannot check it at compile time and
// fmt::runtime is required. A pattern with more than one placeholder would throw here instead of
// failing the build.
std::string fmt1(const char* pattern, std::string_view a) { return fmt::format(fmt::runtime(pattern), a); }

// A missing key, a non-object and a value that is not an integer give the same nullopt: for {"id":
// "7"} or {"id": 7.0} there is no id.
std::optional<std::int64_t> int_member(const json& obj, const char* key) {
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(key);
  if (it == obj.end()) return std::nullopt;
  return community_item_id(*it);
}

// Checks the type before reading, because get<std::string>() on a number or null would throw.
// Callers therefore treat a wrongly typed member like an absent one and use value_or for their
// default.
std::optional<std::string> text_member(const json& obj, const char* key) {
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// The reply's "message" when it says something: an empty one would show an
// empty toast, so the caller's own text stands in.
std::optional<std::string> non_empty_message(const json& reply) {
  auto text = text_member(reply, "message");
  if (text && text->empty()) return std::nullopt;
  return text;
}

// Writing a member of a JSON value that is not an object: null becomes an
// object (as a fresh reply slot would), anything else is left alone.
json* as_object(json& value) {
  if (value.is_null()) value = json::object();
  return value.is_object() ? &value : nullptr;
}

// Stores every element of reply[key] that is an object with an integer id
// (and passes keep) into items. Called under the lock.
void copy_items(CommunityShared& s, const json& reply, const std::function<bool(const json&)>& keep) {
  // A reply without an "items" array leaves the map as it was. An id already present is
  // overwritten with the new copy.
  if (!reply.is_object()) return;
  auto arr = reply.find("items");
  if (arr == reply.end() || !arr->is_array()) return;
  for (const auto& item : *arr) {
    if (!item.is_object()) continue;
    auto id = int_member(item, "id");
    if (id && keep(item)) s.items[*id] = item;
  }
}

// Call this after the lock on mu is released, as the workers do by closing their lock's block
// first; the window thread woken by it will want the same mutex.
void finish(const CommunityLink& link) { link.repaint.request(); }

void set_message(const CommunityLink& link, std::string text) {
  std::lock_guard lock(link.shared->mu);
  link.shared->message = std::move(text);
}

// A success stores the item and clears the id's old error; a failure records the error but leaves
// a previously cached item in place, so old data stays usable.
void item_lookup(const CommunityLink& link, const std::string& base, std::int64_t id, bool toast_failure) {
  auto reply = community_get_item(base, id);
  {
    std::lock_guard lock(link.shared->mu);
    CommunityShared& s = *link.shared;
    if (reply) {
      auto item = reply->is_object() ? reply->find("item") : reply->end();
      // A reply without an "item" member still creates an entry, holding null. The id is then
      // present in the map but not an object, which is why later writers go through as_object.
      s.items[id] = item != reply->end() ? *item : json(nullptr);
      s.item_errors.erase(id);
    } else {
      s.item_errors[id] = reply.error();
      if (toast_failure) s.message = reply.error();
    }
  }
  finish(link);
}

// The palette text of an item, and the item to go on with.
struct Fetched {
  std::string palette;
  json item;
};

// Two routes to the same result. Without a token the public address returns the palette text
// itself as the body, and the job's own item is carried on. With a token the POST returns JSON
// holding "palette" and possibly a fresher "item", which then replaces the job's copy.
Result<Fetched> fetch_palette_text(const PaletteDownload& job, std::int64_t id) {
  if (!job.token) {
    BodyReader reader;
    reader.limit = kPaletteTextLimit;
    HttpResult r = get_with_http_fallback(fmt::format("{}/api/comunidade/{}/paleta.json", job.base, id),
                                          kPaletteSeconds, reader);
    if (!r) return fail(r.error().description);
    return Fetched{text_from_bytes(r->body), job.item};
  }
  auto reply = community_post(job.base, *job.token, fmt::format("{}/baixar", id), std::nullopt);
  if (!reply) return fail(reply.error());
  auto palette = text_member(*reply, "palette");
  if (!palette) return fail(kNoPalette);
  auto item = reply->find("item");
  return Fetched{std::move(*palette), item != reply->end() && item->is_object() ? *item : job.item};
}

// Steps of a download up to the saved palette id; the error is the text for the user.
Result<std::string> save_download(const PaletteDownload& job, std::int64_t id, json& item) {
  auto fetched = fetch_palette_text(job, id);
  if (!fetched) return fail(fetched.error());
  // item is both input and output: it changes once the fetch has succeeded, so after a failed
  // fetch the caller still holds its original. The id, name and version below come from this
  // possibly newer item.
  item = std::move(fetched->item);
  auto parsed = parse_palette(fetched->palette);
  if (!parsed) return fail(parsed.error());
  auto sid = int_member(item, "id");
  if (!sid) return fail(kNoId);

  PaletteToSave save;
  // Looks for an earlier download of the same server item and reuses its local id, so that
  // downloading item 42 again targets the existing palette and not a second one. Without a match
  // save.id stays as constructed.
  for (const auto& p : list_local_palettes(job.storage))
    if (p.source == "baixada" && p.mod == *sid) {
      save.id = p.id;
      break;
    }
  // Missing details do not stop the save; they get defaults: name "Cor", version 1, empty author,
  // legend 0. Only the id above is mandatory, since it ties the local palette to the server item.
  save.name = text_member(item, "name").value_or("Cor");
  save.colours = parsed->colours;
  save.source = "baixada";
  save.mod = *sid;
  save.version = int_member(item, "version").value_or(1);
  save.author = text_member(item, "author").value_or("");
  save.legend = int_member(item, "legend").value_or(0);
  return save_palette_file(job.storage, save);
}

}  // namespace

std::string tag_label(std::string_view tag) {
  // The tag word carries no accent, so plain upper-casing would give "TEMATICA"; the other tags
  // need no such exception, for instance "neon" becomes "NEON".
  if (tag == "tematica") return "TEMÁTICA";
  return unicode_upper(tag);
}

std::optional<std::int64_t> community_item_id(const json& value) {
  // Must come before the signed test, because is_number_integer is also true for unsigned values.
  // The range check refuses 9223372036854775808, one above INT64_MAX, which the cast would
  // otherwise turn into a negative id.
  if (value.is_number_unsigned()) {
    const std::uint64_t u = value.get<std::uint64_t>();
    if (u > std::uint64_t(INT64_MAX)) return std::nullopt;
    return std::int64_t(u);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

// Counted from here, on the window thread, so that no frame between this call
// and the worker's first step takes the page for settled.
void start_load(std::function<void()> body) {
  // The capture is evaluated on the calling thread, and the closure then owns the hold. body never
  // uses load; it is captured just to live as long as the closure does.
  start_worker([load = hold_pending_load(), body = std::move(body)] { body(); });
}

// ---- Start functions ----

void start_list_query(CommunityPageState& page, const CommunityEnv& env) {
  ListQuery q;
  // Clamps to 2, the last index of kSortChoices, so an out-of-range list_sort reads the "likes"
  // entry and not memory past the array.
  q.sort = kSortChoices[std::min<std::size_t>(page.list_sort, 2)].word;
  q.legend = page.legend_filter;
  q.search = std::string(unicode_trim(page.search_text));
  q.page = page.list_page;
  // With sort 0, no legend filter, search "  azul " and page 0 the key is "downloads|0|azul|0". It
  // is built from the trimmed search, so added outer blanks do not make a different key.
  page.list_query_key = fmt::format("{}|{}|{}|{}", q.sort, q.legend, q.search, q.page);
  CommunityLink link{page.community, env.repaint};
  start_load([link, base = env.base, q] { query_community_list_worker(link, base, q); });
}

void start_account_request(CommunityPageState& page, const CommunityEnv& env) {
  // Without a token no worker starts. The hint is stored as the account's error, so the page meets
  // it in the same place as a failed request.
  if (!page.account_token) {
    std::lock_guard lock(page.community->mu);
    page.community->account = Result<json>(std::unexpected(std::string(kNotLinkedHint)));
    return;
  }
  CommunityLink link{page.community, env.repaint};
  start_load([link, base = env.base, token = *page.account_token] { fetch_my_items_worker(link, base, token); });
}

TextureHandle preview_texture(CommunityPageState& page, std::int64_t id, std::uint64_t n) {
  const PreviewKey key{id, n};
  // A key that is present ends the search even if its handle is null, which marks a failed
  // preview; it is returned as it is and not queued again.
  if (auto it = page.preview_textures.find(key); it != page.preview_textures.end()) return it->second;
  // Drawing just notes the key. The set collapses repeated requests for one preview in the same
  // frame, and a key already requested is left out while its download runs.
  if (!page.preview_requested.contains(key)) page.preview_wanted.insert(key);
  return nullptr;
}

void start_wanted_previews(CommunityPageState& page, const CommunityEnv& env) {
  // Swaps the wanted set for an empty one and walks the old contents, so the next frame starts
  // with a clean list.
  for (const auto& [id, n] : std::exchange(page.preview_wanted, {})) {
    // insert reports false for a key already in the set, which makes this both the check and the
    // mark. Failed previews stay marked too, so they are not fetched again in this run.
    if (!page.preview_requested.insert({id, n}).second) continue;
    CommunityLink link{page.community, env.repaint};
    start_load([link, base = env.base, id = id, n = n] { fetch_preview_worker(link, base, id, n); });
  }
}

void start_palette_download(CommunityPageState& page, const CommunityEnv& env, json item, bool game_running) {
  {
    // The busy flag is tested and set under one lock, before the worker exists, so a second click
    // right after the first finds it set and is ignored. download_palette_worker clears it.
    std::lock_guard lock(page.community->mu);
    if (page.community->download_busy) return;
    page.community->download_busy = true;
  }
  // The job is a snapshot: later changes to the token, the client setting or the game's state do
  // not affect a download under way.
  PaletteDownload job{std::move(item), env.base, page.account_token, env.storage, env.client_engine, game_running};
  CommunityLink link{page.community, env.repaint};
  start_load([link, job = std::move(job)] { download_palette_worker(link, job); });
}

void start_item_report(CommunityPageState& page, const CommunityEnv& env, std::int64_t id, std::string reason) {
  if (!page.account_token) {
    std::lock_guard lock(page.community->mu);
    page.community->message = kNotLinkedHint;
    return;
  }
  CommunityLink link{page.community, env.repaint};
  start_load([link, base = env.base, token = *page.account_token, id, reason = std::move(reason)] {
    report_item_worker(link, base, token, id, reason);
  });
}

void start_palette_import_dialog(CommunityPageState& page, const CommunityEnv& env) {
  CommunityLink link{page.community, env.repaint};
  // The dialog runs on the worker because pick_file returns only once the choice is made, and the
  // window thread must keep drawing meanwhile.
  start_load([link, storage = env.storage] { import_palette_dialog_worker(link, storage); });
}

// ---- Workers ----

void query_community_list_worker(const CommunityLink& link, const std::string& base, const ListQuery& query) {
  HttpRequest req;
  // The search is free text, so it is percent-encoded; a raw "&" in it would end the q parameter
  // and begin another.
  req.url = fmt::format("{}/api/comunidade?sort={}&legend={}&q={}&page={}&per=12", base, percent_encode(query.sort),
                        query.legend, percent_encode(query.search), query.page);
  Result<json> reply = community_send(std::move(req));
  {
    std::lock_guard lock(link.shared->mu);
    // The items are copied before the move on the next line, which would leave nothing in reply to
    // read. An error replaces the previous list but leaves the items map alone.
    if (reply) copy_items(*link.shared, *reply, [](const json&) { return true; });
    link.shared->list = std::move(reply);
  }
  finish(link);
}

void fetch_community_info_worker(const CommunityLink& link, const std::string& base) {
  HttpRequest req;
  req.url = fmt::format("{}/api/comunidade/info", base);
  Result<json> reply = community_send(std::move(req));
  // A failure is dropped without a toast and the last good info stays, unlike list and account,
  // which record the error.
  if (reply) {
    std::lock_guard lock(link.shared->mu);
    link.shared->info = std::move(*reply);
  }
  finish(link);
}

void refresh_item_worker(const CommunityLink& link, const std::string& base, std::int64_t id) {
  item_lookup(link, base, id, /*toast_failure=*/true);
}

void fetch_item_worker(const CommunityLink& link, const std::string& base, std::int64_t id) {
  item_lookup(link, base, id, /*toast_failure=*/false);
}

void fetch_my_items_worker(const CommunityLink& link, const std::string& base, const std::string& token) {
  Result<json> reply = community_get_me(base, token);
  {
    std::lock_guard lock(link.shared->mu);
    // Only approved items join the shared map; the full reply, including items in other states, is
    // kept in account. A missing "status" compares unequal to "approved" and is skipped.
    if (reply)
      copy_items(*link.shared, *reply, [](const json& item) { return text_member(item, "status") == "approved"; });
    link.shared->account = std::move(reply);
  }
  finish(link);
}

void fetch_preview_worker(const CommunityLink& link, const std::string& base, std::int64_t id, std::uint64_t n) {
  HttpRequest req;
  req.url = fmt::format("{}/api/comunidade/{}/previa/{}.png", base, id, n);
  BodyReader reader;
  reader.limit = kPreviewLimit;
  HttpResult r = server_request(community_http_agent(), std::move(req), reader);
  // Stays empty when the request fails, the status is not 200 or the decoding yields nothing. It
  // is stored all the same, so that the page can tell a failed preview from one still loading.
  // Decoding happens before the lock is taken.
  std::optional<RgbaImage> image;
  if (r && r->status == 200)
    image = decode_png_rgba({reinterpret_cast<const std::uint8_t*>(r->body.data()), r->body.size()});
  {
    std::lock_guard lock(link.shared->mu);
    link.shared->previews[{id, n}] = std::move(image);
  }
  finish(link);
}

void like_item_worker(const CommunityLink& link, const std::string& base, const std::string& token, std::int64_t id,
                      bool on) {
  // on is the wanted state and not a toggle, so the same call serves liking and unliking.
  Result<json> reply = community_post(base, token, fmt::format("{}/curtir", id), json{{"on", on}});
  {
    std::lock_guard lock(link.shared->mu);
    CommunityShared& s = *link.shared;
    if (!reply) {
      s.message = reply.error();
    } else {
      // The like count is refreshed only for an item already cached; find avoids creating an entry
      // that would hold a count and nothing else.
      if (auto it = s.items.find(id); it != s.items.end())
        if (json* item = as_object(it->second)) {
          auto likes = reply->is_object() ? reply->find("likes") : reply->end();
          (*item)["likes"] = likes != reply->end() ? *likes : json(nullptr);
        }
      // The first test asks whether an account reply was stored, the second whether it succeeded;
      // the stored value may be an error such as the not-linked hint.
      if (s.account && *s.account)
        if (json* account = as_object(**s.account)) {
          // Rebuilds the list without this id and then appends it if liked, so it cannot appear
          // twice. With [3, 7, 9] and id 7, on gives [3, 9, 7] and off gives [3, 9]. Entries that
          // are not valid ids are dropped on the way.
          json liked = json::array();
          if (auto old = account->find("liked"); old != account->end() && old->is_array())
            for (const auto& v : *old)
              if (auto other = community_item_id(v); other && *other != id) liked.push_back(*other);
          if (on) liked.push_back(id);
          (*account)["liked"] = std::move(liked);
        }
      s.message = on ? kLiked : kUnliked;
    }
  }
  finish(link);
}

void report_item_worker(const CommunityLink& link, const std::string& base, const std::string& token,
                        std::int64_t id, const std::string& reason) {
  Result<json> reply = community_post(base, token, fmt::format("{}/denunciar", id), json{{"reason", reason}});
  // The toast is chosen in order: the request's error, then the server's own message if not empty,
  // then the fixed thanks.
  std::string text = !reply ? reply.error() : non_empty_message(*reply).value_or(kReported);
  set_message(link, std::move(text));
  finish(link);
}

void delete_published_worker(const CommunityLink& link, const std::string& base, const std::string& token,
                             std::int64_t id) {
  Result<json> reply = community_post(base, token, fmt::format("{}/apagar", id), std::nullopt);
  {
    std::lock_guard lock(link.shared->mu);
    CommunityShared& s = *link.shared;
    s.message = !reply ? reply.error() : non_empty_message(*reply).value_or(kDeleted);
    // Gone from the cached list whatever the server said; the next account
    // request brings back an item that still exists.
    if (s.account && *s.account)
      if (json* account = as_object(**s.account)) {
        // Indexing creates a null "items" when the member is missing, hence the array test before
        // erasing. Elements without a valid id never equal the given one and stay. The shared
        // items map is not touched.
        json& items = (*account)["items"];
        if (items.is_array())
          items.erase(std::remove_if(items.begin(), items.end(),
                                     [id](const json& item) { return int_member(item, "id") == id; }),
                      items.end());
      }
  }
  finish(link);
}

void download_palette_worker(const CommunityLink& link, const PaletteDownload& job) {
  const std::int64_t id = int_member(job.item, "id").value_or(0);
  // A working copy that save_download may replace with the server's newer item; the log line, the
  // toast and the cached entry below all use it.
  json item = job.item;
  Result<std::string> saved = save_download(job, id, item);

  std::string message;
  if (!saved) {
    append_launcher_log(fmt::format(fmt::runtime(kLogDownloadFailed), id, saved.error()));
    message = fmt1(kDownloadFailed, saved.error());
  } else {
    // Linking is a separate step after the save. If it fails, the palette file stays and the toast
    // says it was downloaded but not linked, with the reason.
    Status linked = set_palette_linked(job.storage, *saved, true);
    const std::int64_t version = int_member(item, "version").value_or(0);
    append_launcher_log(fmt::format(fmt::runtime(kLogDownloaded), *saved, version,
                                    linked ? std::string(" e ligada") : fmt::format(", não ligou: {}", linked.error())));
    const std::string name = text_member(item, "name").value_or("A cor");
    // The cases go from most to least pressing: a failed link first, then the normal client, where
    // the colour does not show at all, and only then whether the open game must be restarted.
    if (!linked) message = fmt1(kNotLinked, linked.error());
    else if (!job.client_engine) message = fmt::format(fmt::runtime(kDownloadedNormal), name, kNormalClientNote);
    else if (job.game_running) message = fmt1(kDownloadedGameOpen, name);
    else message = fmt1(kDownloadedEngine, name);
  }
  {
    std::lock_guard lock(link.shared->mu);
    CommunityShared& s = *link.shared;
    // The cached item is replaced only after a successful save. The lines after it run for
    // failures too: without clearing download_busy, every later download would be ignored.
    if (saved) s.items[id] = std::move(item);
    s.download_busy = false;
    s.message = std::move(message);
    s.rescan_local = true;
  }
  finish(link);
}

void publish_palette_worker(const CommunityLink& link, const PalettePublish& job) {
  Result<json> reply = community_post(job.base, job.token, "publicar", job.body);
  {
    std::lock_guard lock(link.shared->mu);
    CommunityShared& s = *link.shared;
    s.publish_busy = false;
    if (!reply) {
      s.message = reply.error();
    } else {
      // The local palette now records its server id.
      PaletteToSave save;
      // Passing on the local id makes the save refer to the palette that was published. A reply
      // without a valid "id" records mod 0.
      save.id = job.local_id;
      save.name = job.name;
      save.colours = job.colours;
      save.mod = int_member(*reply, "id").value_or(0);
      save.legend = job.legend;
      (void)save_palette_file(job.storage, save);
      s.message = non_empty_message(*reply).value_or(std::string(kPublished));
      s.rescan_local = true;
      // Set on success only; after an error the user stays on the current page with the error
      // toast, while publish_busy is cleared either way.
      s.show_my_colours = true;
    }
  }
  finish(link);
}

void import_palette_dialog_worker(const CommunityLink& link, const std::filesystem::path& storage) {
  Picked file = pick_file(kDialogFilter, {"json", "xml"});
  // Two levels: the outer test is whether the dialog worked, the inner whether a file was chosen.
  // A cancelled dialog passes both branches and leaves no message. The early return is there
  // because import_chosen_palette requests its own repaint.
  if (file && *file) {
    import_chosen_palette(link, storage, **file);
    return;
  }
  if (!file) set_message(link, file.error());
  finish(link);
}

void import_chosen_palette(const CommunityLink& link, const std::filesystem::path& storage,
                           const std::filesystem::path& file) {
  {
    // The lock spans the import itself, so the page sees the file's result, the toast and the
    // rescan flag together. The window thread waits if it wants mu meanwhile.
    std::lock_guard lock(link.shared->mu);
    auto r = import_palette_file(storage, file);
    link.shared->message = r ? fmt1(kImported, r->name) : fmt1(kNotImported, r.error());
    link.shared->rescan_local = true;
  }
  finish(link);
}

}  // namespace tl
