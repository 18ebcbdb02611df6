#pragma once
// Page 7's list: the published colours as a grid of cards with search,
// sort, legend filter and paging.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "app/community/explore_bar.h"
#include "gfx/geometry.h"

namespace tl {

struct App;
class Gui;
struct Theme;
struct PageView;
struct CommunityUi;
struct CommunityEnv;

inline constexpr std::int64_t kNewFor = 259200;  // 3 days

// "{sort}|{legend}|{trimmed search}|{page}"
std::string list_query_key(std::size_t sort, std::int64_t legend, std::string_view search, std::uint64_t page);
// Card i's rectangle under the header's bottom y.
Rect card_rect(std::size_t i, float y);
// The grid's height for n items.
float grid_height(std::size_t n);
// The "NOVA" badge: approved less than 3 days ago.
bool is_new_item(std::int64_t approved, std::int64_t now_unix);
// The empty reply's text.
const char* empty_list_text(std::string_view search, std::int64_t legend);
// A card's button: BAIXAR without a local copy of the item, LIGADA when the
// copy is linked (it takes no click), else USAR; local_id names the copy.
struct CardButton {
  enum Kind { get, linked, use } kind;
  std::string local_id;
};
CardButton card_button(const CommunityUi& ui, std::int64_t id);
const char* card_button_label(CardButton::Kind kind);
// The paging row, from the reply's "pages".
Paging list_paging(const nlohmann::json& reply, std::uint64_t page);

// What the player asked for on the list, done after the list is drawn.
namespace explore_action {
struct Query {};                           // the key changed, or TENTAR DE NOVO: ask the server
struct Download { nlohmann::json item; };  // BAIXAR
struct Use { std::string local_id; };      // USAR: link the local copy
struct Open { std::int64_t id; };          // a click on the card: its detail view
}  // namespace explore_action
using ExploreAction =
    std::variant<explore_action::Query, explore_action::Download, explore_action::Use, explore_action::Open>;
// A click on card (on_button: on its button, which LIGADA never takes): USAR
// links the local copy, BAIXAR downloads the item, elsewhere opens it.
ExploreAction card_action(const CardButton& button, const nlohmann::json& item, bool on_button);
// Starts the query or the download, links the copy (toasting the outcome),
// or opens the detail view. Window thread.
void apply_explore_action(App& app, const CommunityEnv& env, double now, const ExploreAction& action);

// Draws the list, then applies what was clicked.
float draw_explore_list(App& app, Gui& gui, const Theme& theme, const PageView& view, float y0);

}  // namespace tl
