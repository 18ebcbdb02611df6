/*
 * Brings the community state up to date once per frame, ahead of drawing. update_community decides
 * which account and legend requests are due, collects what workers left in CommunityShared, and
 * rescans the local store when asked or when the interval has passed. Shared fields are read or
 * emptied under the lock, while textures, files and new workers are handled outside it. Its
 * surroundings come in through UpdateDeps, and toasts and the page change go back in UpdateOutcome
 * for update_community_page to carry out.
 */
#include "app/community/comunidade_update.h"

#include <charconv>
#include <mutex>

#include "app/app.h"
#include "app/community/comunidade_editor.h"
#include "app/community/comunidade_publish.h"
#include "app/community/comunidade_textures.h"
#include "app/gui.h"
#include "comunidade/store.h"
#include "core/paths.h"
#include "core/pending.h"
#include "core/unicode.h"
#include "engine/folders.h"
#include "game/detection.h"
#include "net/server_api.h"
#include "platform/env.h"
#include "platform/thread.h"

namespace tl {

namespace fs = std::filesystem;
using nlohmann::json;

// The first call plans the requests whatever the clock says. Later ones need both the elapsed
// interval and a reason, either missing info or an account error other than the not-linked one.
RequestPlan plan_requests(bool account_requested, double last_request, double now, bool info_missing,
                          bool other_error) {
  if (!account_requested) return {true, info_missing, true};
  bool due = now - last_request > kAccountRetrySeconds;
  if (due && (other_error || info_missing)) return {false, info_missing, true};
  return {};
}

// A last_scan of 0 means no scan has happened yet, so the first frame scans.
bool store_rescan_due(bool rescan_asked, double last_scan, double now) {
  return rescan_asked || last_scan == 0 || now - last_scan > kStoreRescanSeconds;
}

// from_chars takes a minus sign but no plus, so a plus is stripped here. "+5" gives 5, while
// "+-5", "12a", a lone sign and a number too large for 64 bits give none.
std::optional<std::int64_t> hook_integer(const std::optional<std::string>& value) {
  if (!value || value->empty()) return std::nullopt;
  std::string_view s = *value;
  if (s.front() == '+') {
    s.remove_prefix(1);
    if (s.starts_with("-")) return std::nullopt;  // one sign at most
  }
  if (s.empty() || s == "-") return std::nullopt;
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Failed files stay in the inbox and are tried again at the next scan. Imported ones move to a
// subfolder, which this non-recursive listing does not enter.
std::optional<std::string> import_inbox(const fs::path& storage) {
  fs::path inbox = storage / "comunidade" / "importar";
  std::error_code ec;
  fs::directory_iterator it(inbox, ec);
  // A folder that does not exist ends up here and counts as nothing to import.
  if (ec) return std::nullopt;
  std::vector<fs::path> files;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    // Has its own error code, so one unreadable entry is skipped without ending the listing.
    std::error_code fe;
    if (!it->is_regular_file(fe) || fe) continue;
    std::string ext = path_text(it->path().extension());
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (ext == ".json" || ext == ".xml") files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());  // listing order differs between systems; names decide
  std::vector<std::string> names, errors;
  for (const auto& file : files) {
    auto r = import_palette_file(storage, file);
    if (!r) {
      errors.push_back(path_text(file.filename()) + ": " + r.error());
      continue;
    }
    names.push_back(r->name);
    fs::path done = inbox / "feitas";
    std::error_code me;
    fs::create_directories(done, me);
    fs::rename(file, done / file.filename(), me);
  }
  // A success hides the failures of the same scan: if a.json imports and b.xml does not, the
  // message names the first one's palette. Without a success the first error by file name is
  // reported.
  if (!names.empty()) {
    std::string joined;
    for (const auto& n : names) joined += (joined.empty() ? "" : ", ") + n;
    return "Importada: " + joined;
  }
  if (!errors.empty()) return "Não importou " + errors.front();
  return std::nullopt;
}

namespace {

void start_info_fetch(CommunityPageState& page, const CommunityEnv& env) {
  CommunityLink link{page.community, env.repaint};
  // The worker gets copies of the link and the address, because env belongs to the calling frame.
  start_worker([link, base = env.base] { fetch_community_info_worker(link, base); });
}

// The word "1" accepts any created palette; other words must occur in its name.
std::optional<LocalPalette> first_own(const std::vector<LocalPalette>& list, std::string_view contains) {
  for (const auto& p : list) {
    if (p.source != "criada") continue;
    if (contains == "1" || p.name.find(contains) != std::string::npos) return p;
  }
  return std::nullopt;
}

// Puts the pages into a state given by environment variables. It searches ui.local_palettes, so it
// has to run after a store scan.
void run_hooks(CommunityUi& ui, CommunityPageState& page, const UpdateDeps& deps) {
  auto var = [&](std::string_view name) -> std::optional<std::string> {
    auto v = deps.getenv ? deps.getenv(name) : std::nullopt;
    // A value that is not valid UTF-8 counts as unset.
    if (v && !is_valid_utf8(*v)) return std::nullopt;
    return v;
  };
  if (auto id = hook_integer(var("TAMBERLUNE_COM_OPEN"))) ui.open_item_id = *id;
  ui.legend_picker_open = var("TAMBERLUNE_COM_LEGENDS").has_value();
  if (auto edit = var("TAMBERLUNE_COM_EDIT")) {
    if (auto own = first_own(ui.local_palettes, "1"))
      open_palette_in_editor(ui, own->id, own->name, own->colours, own->mod, own->legend);
    ui.editor.advanced = *edit == "adv";
    if (ui.editor.advanced) select_editor_slot(ui.editor, 6);
  }
  if (auto word = var("TAMBERLUNE_COM_PUBLISH")) {
    if (auto palette = first_own(ui.local_palettes, *word)) {
      load_publish_form(ui, *palette);
      // Set after load_publish_form, so these values replace what the form was loaded with.
      // Description and tags are emptied when their variables are unset; the legend is left as
      // loaded.
      ui.publish_description = var("TAMBERLUNE_COM_DESC").value_or("");
      if (auto legend = hook_integer(var("TAMBERLUNE_COM_LEGEND"))) {
        ui.publish_legend = *legend;
        ui.publish_one_legend = true;
      }
      auto tags = var("TAMBERLUNE_COM_TAGS");
      ui.publish_tags = tags ? known_tags_in(*tags, kMaxTags) : std::vector<std::string>{};
      if (var("TAMBERLUNE_COM_SEND")) publish_palette(ui, page, deps.env, *palette);
    }
  }
  if (auto id = hook_integer(var("TAMBERLUNE_COM_DOWNLOAD")))
    start_palette_download(page, deps.env, json{{"id", *id}}, deps.game_running && deps.game_running());
}

}  // namespace

UpdateOutcome update_community(CommunityUi& ui, CommunityPageState& page, const UpdateDeps& deps, double now) {
  UpdateOutcome out;
  const fs::path& storage = deps.env.storage;
  CommunityShared& shared = *page.community;

  // Account and legends.
  bool info_missing = false, other_error = false;
  {
    std::lock_guard lock(shared.mu);
    info_missing = !shared.info;
    // An account that is just not linked is no reason to retry, so that error is left out.
    other_error = shared.account && !*shared.account && shared.account->error() != kNotLinkedHint;
  }
  RequestPlan plan = plan_requests(ui.account_requested, ui.last_account_request, now, info_missing, other_error);
  if (plan.read_token) {
    // The token is stored before start_account_request receives the page.
    page.account_token = read_account_token(storage);
    ui.account_requested = true;
  }
  if (plan.request_account) {
    ui.last_account_request = now;
    if (plan.fetch_info) start_info_fetch(page, deps.env);
    start_account_request(page, deps.env);
  }

  // Worker results.
  std::map<PreviewKey, std::optional<RgbaImage>> previews;
  std::optional<std::string> message;
  bool rescan_asked = false;
  {
    std::lock_guard lock(shared.mu);
    // Results are taken out while the lock is held, so each is handled once, and textures are made
    // after it is released.
    previews.swap(shared.previews);
    message = std::exchange(shared.message, std::nullopt);
    rescan_asked = std::exchange(shared.rescan_local, false);
    out.show_my_colours = std::exchange(shared.show_my_colours, false);
  }
  if (message) out.toasts.push_back(*message);
  for (auto& [key, image] : previews)
    page.preview_textures[key] = image && deps.make_texture ? deps.make_texture(*image) : nullptr;

  if (store_rescan_due(rescan_asked, ui.last_store_scan, now)) {
    ui.last_store_scan = now;
    // Runs before the listing, so freshly imported palettes appear in this same scan.
    if (auto toast = import_inbox(storage)) out.toasts.push_back(*toast);
    ui.local_palettes = list_local_palettes(storage);
    ui.linked_ids = linked_palette_ids(storage);
    ui.recents = recent_colours(storage);
    // Notices a token that changed on disk since the last read and asks for the account again.
    if (auto token = read_account_token(storage); token != page.account_token) {
      page.account_token = token;
      start_account_request(page, deps.env);
    }
    // One lookup per downloaded palette and run, unless the item is cached.
    for (const auto& p : ui.local_palettes) {
      // The number is marked before the cache is checked, so several palettes with the same mod
      // lead to one lookup at most.
      if (p.mod <= 0 || !ui.item_fetch_requested.insert(p.mod).second) continue;
      bool cached = false;
      {
        std::lock_guard lock(shared.mu);
        cached = shared.items.contains(p.mod);
      }
      if (!cached) {
        CommunityLink link{page.community, deps.env.repaint};
        // Its detail view says "Carregando…" until then: a load the settled frame waits for.
        start_worker([link, base = deps.env.base, id = p.mod, load = hold_pending_load()] {
          fetch_item_worker(link, base, id);
        });
      }
    }
    if (!ui.hooks_done) {
      // Sits inside the scan branch so that the hooks find the palettes listed above; the flag
      // limits them to one run.
      ui.hooks_done = true;
      run_hooks(ui, page, deps);
    }
  }
  if (out.show_my_colours) start_account_request(page, deps.env);
  return out;
}

CommunityEnv community_env(const App& app, const Gui& gui) {
  return {server_base_url(app.settings), gui.repaint_handle(), engine_storage_dir(), app.play.engine_client};
}

// Supplies the real environment, game check and texture maker, then applies the outcome to the app
// once the update has returned.
void update_community_page(App& app, Gui& gui, double now) {
  UpdateDeps deps;
  deps.env = community_env(app, gui);
  deps.getenv = [](std::string_view name) { return env_get(name); };
  deps.game_running = [] { return is_game_running(); };
  deps.make_texture = [](const RgbaImage& image) {
    return make_gui_texture(image.width, image.height, image.pixels, false);
  };
  auto out = update_community(app.community.ui, app.community.state, deps, now);
  for (const auto& t : out.toasts) show_toast(app, now, t);
  if (out.show_my_colours) go_to_page(app, Page::my_colours);
}

}  // namespace tl
