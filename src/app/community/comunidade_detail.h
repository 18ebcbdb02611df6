#pragma once
// One published community colour in full (page 7 while an item is open):
// previews, facts, the 30 colours and the actions; with the two operations
// the other community pages share: linking a local palette and editing a copy.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "comunidade/palette.h"

namespace tl {

struct App;
class Gui;
struct Theme;
struct PageView;
struct CommunityUi;
struct CommunityEnv;

// Links or unlinks a local palette; returns the toast text.
std::string toggle_local_colour_text(CommunityUi& ui, const std::filesystem::path& storage, std::string_view id,
                                     bool on, bool client_engine, bool game_running);
// The same for the frame: logs it and shows the toast.
void toggle_local_colour(App& app, std::string_view id, bool on, double now);
// Opens the editor on an unsaved copy (the name cut to 32 characters).
void edit_palette_copy(App& app, std::string_view name, const PaletteColours& colours);

// The file line's name: ASCII letters and digits (lower case), others "-", trimmed of "-".
std::string slug(std::string_view name);
// Number of big views: the own render (with a skins index) and the server previews.
std::uint64_t detail_view_count(bool have_index, std::uint64_t previews);
// The main action's label.
enum class DetailMain { get, update, linked, use };
const char* detail_main_label(DetailMain m);

// What the player asked for in the view, done after it is drawn.
namespace detail_action {
struct Back {};                            // VOLTAR PRA LISTA or Escape
struct Fetch { std::int64_t id; bool retry; };  // the item is not there: ask once, or again on TENTAR DE NOVO
struct Download { nlohmann::json item; };  // BAIXAR E USAR or ATUALIZAR
struct Use { std::string local_id; };      // USAR: link the local copy
struct Like { std::int64_t id; bool on; }; // CURTIR / CURTIDA
struct EditCopy {                          // EDITAR UMA CÓPIA
  std::string name;
  PaletteColours colours;
};
struct Report { std::int64_t id; std::string reason; };  // one of the reasons under DENUNCIAR
}  // namespace detail_action
using DetailAction = std::variant<detail_action::Back, detail_action::Fetch, detail_action::Download,
                                  detail_action::Use, detail_action::Like, detail_action::EditCopy,
                                  detail_action::Report>;
// Goes back to the list, starts the fetch, download, like or report (the
// not-linked hint as the message without a token), links the copy, or opens
// the editor on a copy. Window thread.
void apply_detail_action(App& app, const CommunityEnv& env, double now, const DetailAction& action);

// Draws the view of item id, then applies what was clicked.
float draw_community_detail(App& app, Gui& gui, const Theme& theme, const PageView& view, float y0, std::int64_t id);

}  // namespace tl
