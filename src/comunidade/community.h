#pragma once
// The community palette pages' requests to the maker's server, and the state
// they share with their workers.
//
// Every request runs on a worker of its own (spawn_worker, never waited for):
// it sends one request, takes the CommunityShared lock only to store what
// came back (the import and publish workers also write one palette file
// under it), then asks for a repaint. The next frame's page update reads the
// results from there. Start functions run on the window thread.
//
// All requests go through the net helpers: server_request (community_send,
// community_get_me, community_post) and get_with_http_fallback; the ones that
// carry the account token travel only over HTTPS.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

#include "core/png.h"
#include "comunidade/palette.h"
#include "core/repaint.h"
#include "core/result.h"

namespace tl {

// A GUI texture made by the window layer; opaque to the community code.
// Dropping the last handle releases it.
using TextureHandle = std::shared_ptr<const void>;
using PreviewKey = std::pair<std::int64_t, std::uint64_t>;  // (item id, preview number)

// What the workers store for the pages. Lock mu only to copy in or out.
struct CommunityShared {
  std::mutex mu;
  std::optional<std::string> message;                  // one toast; the page update takes it
  std::optional<nlohmann::json> info;                  // last successful legends reply
  std::optional<Result<nlohmann::json>> list;          // last list reply or its error
  std::optional<Result<nlohmann::json>> account;       // last account reply, its error or the not-linked hint
  std::map<std::int64_t, nlohmann::json> items;        // every item seen, by id; never removed
  std::map<PreviewKey, std::optional<RgbaImage>> previews;  // decoded previews; none = failed
  // The last failed lookup of an item (refresh_item_worker, fetch_item_worker),
  // cleared when a lookup succeeds: the detail view shows it with a retry
  // instead of waiting for the item forever.
  std::map<std::int64_t, std::string> item_errors;
  bool publish_busy = false;
  bool download_busy = false;
  bool rescan_local = false;
  bool show_my_colours = false;
};

// The handle a worker keeps: where it stores, and how it wakes the window.
struct CommunityLink {
  std::shared_ptr<CommunityShared> shared;
  Repaint repaint;
};

// The community fields of the window's record that the start functions use.
struct CommunityPageState {
  std::shared_ptr<CommunityShared> community = std::make_shared<CommunityShared>();
  std::optional<std::string> account_token;              // the last read_account_token
  std::map<PreviewKey, TextureHandle> preview_textures;  // a null handle: the preview failed
  std::set<PreviewKey> preview_requested;                // started in this run; never emptied
  std::set<PreviewKey> preview_wanted;                   // asked for by this frame's drawing
  std::string list_query_key;
  std::size_t list_sort = 0;  // 0 downloads, 1 new, 2 likes
  std::int64_t legend_filter = 0;
  std::string search_text;
  std::uint64_t list_page = 0;  // 0-based
};

// What the start functions take of the rest of the window's record.
struct CommunityEnv {
  std::string base;  // server_base_url(settings)
  Repaint repaint;
  std::filesystem::path storage;  // engine_storage_dir()
  bool client_engine = false;     // the setting client is "engine"
};

inline constexpr const char* kNotLinkedHint =
    "Launcher ainda não ligado à tua conta. Pra ligar: deixe JOGAR > Cliente em ENGINE, clique em JOGAR e espere "
    "o menu principal do jogo. Pronto, pode voltar aqui (não precisa fechar nada).";

// Why a linked colour may not show: said after every link of a player on the NORMAL client.
inline constexpr const char* kNormalClientNote =
    "Só aparece jogando com a ENGINE (JOGAR > Cliente: ENGINE); no cliente NORMAL as cores da Comunidade não "
    "aparecem.";

// The list's sort choices: query word and label.
struct SortChoice {
  const char* word;
  const char* label;
};
inline constexpr SortChoice kSortChoices[3] = {
    {"downloads", "MAIS BAIXADAS"}, {"new", "NOVAS"}, {"likes", "MAIS CURTIDAS"}};

// The tag words that published palettes and effects may carry, at most four.
inline constexpr std::array<std::string_view, 12> kKnownTags = {
    "quente", "frio", "escuro", "claro", "pastel", "neon", "brilhante", "natural", "metal", "dourado", "neutro",
    "tematica"};
inline constexpr std::size_t kMaxTags = 4;
// The chip label of a tag word: upper case, "TEMÁTICA" for "tematica".
std::string tag_label(std::string_view tag);

// An item id: a JSON integer that fits a signed 64-bit value.
std::optional<std::int64_t> community_item_id(const nlohmann::json& value);

// ---- Start functions (window thread) ----

// Records the query key "{sort}|{legend}|{trimmed search}|{page}" and starts the list query.
void start_list_query(CommunityPageState& page, const CommunityEnv& env);
// Starts the account request, or stores the not-linked hint without a token.
void start_account_request(CommunityPageState& page, const CommunityEnv& env);
// The preview's texture when it is there; null while it loads or when it
// failed. One not yet asked for is noted for start_wanted_previews.
TextureHandle preview_texture(CommunityPageState& page, std::int64_t id, std::uint64_t n);
// Starts, once per run, the download of each preview the drawing noted.
void start_wanted_previews(CommunityPageState& page, const CommunityEnv& env);
// Downloads, stores and links a palette, unless a download runs already.
// game_running: whether the game runs now (for the message).
void start_palette_download(CommunityPageState& page, const CommunityEnv& env, nlohmann::json item,
                            bool game_running);
// Reports an item, or stores the not-linked hint in message without a token.
void start_item_report(CommunityPageState& page, const CommunityEnv& env, std::int64_t id, std::string reason);
// Opens the file dialog on a worker and imports the chosen palette file.
void start_palette_import_dialog(CommunityPageState& page, const CommunityEnv& env);

// ---- Workers (thread bodies; each ends by requesting a repaint) ----

struct ListQuery {
  std::string search;  // trimmed
  std::string sort;    // a sort word
  std::int64_t legend = 0;
  std::uint64_t page = 0;
};
void query_community_list_worker(const CommunityLink& link, const std::string& base, const ListQuery& query);
void fetch_community_info_worker(const CommunityLink& link, const std::string& base);
// Both store the reply's "item"; on failure the first also puts the error in message.
void refresh_item_worker(const CommunityLink& link, const std::string& base, std::int64_t id);
void fetch_item_worker(const CommunityLink& link, const std::string& base, std::int64_t id);
void fetch_my_items_worker(const CommunityLink& link, const std::string& base, const std::string& token);
void fetch_preview_worker(const CommunityLink& link, const std::string& base, std::int64_t id, std::uint64_t n);
void like_item_worker(const CommunityLink& link, const std::string& base, const std::string& token, std::int64_t id,
                      bool on);
void report_item_worker(const CommunityLink& link, const std::string& base, const std::string& token,
                        std::int64_t id, const std::string& reason);
void delete_published_worker(const CommunityLink& link, const std::string& base, const std::string& token,
                             std::int64_t id);

struct PaletteDownload {
  nlohmann::json item;
  std::string base;
  std::optional<std::string> token;
  std::filesystem::path storage;
  bool client_engine = false;
  bool game_running = false;
};
void download_palette_worker(const CommunityLink& link, const PaletteDownload& job);

struct PalettePublish {
  std::string base;
  std::string token;
  std::filesystem::path storage;
  std::optional<std::string> local_id;
  std::string name;
  PaletteColours colours{};
  std::int64_t legend = 0;
  nlohmann::json body;  // built by the publish form
};
void publish_palette_worker(const CommunityLink& link, const PalettePublish& job);

void import_palette_dialog_worker(const CommunityLink& link, const std::filesystem::path& storage);
// The dialog worker's second half, for a chosen file: imports it under the lock.
void import_chosen_palette(const CommunityLink& link, const std::filesystem::path& storage,
                           const std::filesystem::path& file);

}  // namespace tl
