#pragma once
// The community pages' bookkeeping, run once per frame before any of them
// draws: worker results into the window's record, the account and legends
// requests kept going (10 s retry), the local store rescanned every 3 s with
// the import inbox, one item lookup per downloaded palette, and the
// automation hooks once per run. No drawing; window thread.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/community/comunidade_state.h"
#include "comunidade/community.h"
#include "core/png.h"

namespace tl {

struct App;
class Gui;

inline constexpr double kAccountRetrySeconds = 10;
inline constexpr double kStoreRescanSeconds = 3;

// Which requests a frame starts.
struct RequestPlan {
  bool read_token = false;  // the run's first call
  bool fetch_info = false;
  bool request_account = false;
  bool operator==(const RequestPlan&) const = default;
};
// info_missing: no legends reply yet; other_error: the account reply is an
// error other than the not-linked hint. The caller stamps last_account_request
// with now whenever the plan asks for the account.
RequestPlan plan_requests(bool account_requested, double last_request, double now, bool info_missing,
                          bool other_error);
// The store is read again: after a worker asked for it, at first, or 3 s on.
bool store_rescan_due(bool rescan_asked, double last_scan, double now);

// A hook's value as a signed 64-bit decimal with an optional sign.
std::optional<std::int64_t> hook_integer(const std::optional<std::string>& value);

// Imports the palette files dropped into <storage>/comunidade/importar and
// moves each imported one into importar/feitas; the toast to show, if any.
std::optional<std::string> import_inbox(const std::filesystem::path& storage);

// What the step needs from outside the community block.
struct UpdateDeps {
  CommunityEnv env;
  std::function<std::optional<std::string>(std::string_view)> getenv;  // a hook variable
  std::function<TextureHandle(const RgbaImage&)> make_texture;        // a preview's texture
  std::function<bool()> game_running;  // asked only when a hook downloads
};
struct UpdateOutcome {
  std::vector<std::string> toasts;  // in order
  bool show_my_colours = false;     // a publish went through: page 8
};
UpdateOutcome update_community(CommunityUi& ui, CommunityPageState& page, const UpdateDeps& deps, double now);

// The frame's call: the above with the App's parts, the toasts shown and the page switched.
void update_community_page(App& app, Gui& gui, double now);
// The App's community environment (server base, repaint, storage, client).
CommunityEnv community_env(const App& app, const Gui& gui);

}  // namespace tl
