#pragma once
// Page 8, MINHAS CORES: the palettes on this PC with their link switch and
// actions, and the colours the user published with their review status.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/community/comunidade_state.h"
#include "gfx/color.h"
#include "gfx/theme.h"

namespace tl {

struct App;
class Gui;
struct PageView;
struct CommunityEnv;

// Linked ids that name a palette of the store.
std::size_t linked_count(const std::vector<LocalPalette>& local, const std::vector<std::string>& linked);

// The second line of a local row: (text, "nova versão" appended in gold).
struct LocalLine {
  std::string text;
  bool newer = false;
};
// items: the cached items by id; account: the account reply when it is one.
LocalLine local_second_line(const LocalPalette& p, const std::map<std::int64_t, nlohmann::json>& items,
                            const std::optional<nlohmann::json>& account);
// The status chip's (text colour, fill) of a published item.
std::pair<Color, Color> status_colours(std::string_view status, const Theme& theme);
// The text beside the chip.
std::string published_detail(const nlohmann::json& item);

// The second press of APAGAR on a local palette; returns the toast.
std::string delete_local_palette(CommunityUi& ui, const std::filesystem::path& storage, const LocalPalette& p);
// NOVA VERSÃO: the editor on the local copy or on the server's colours; false when the colours do not read.
bool open_new_version(CommunityUi& ui, const nlohmann::json& item);

// What the player asked for on the page, done after it is drawn.
namespace my_colours_action {
struct Import {};                               // IMPORTAR ARQUIVO
struct OpenFolder {};                           // ABRIR PASTA
struct Link { std::string local_id; bool on; }; // the LIGADA / DESLIGADA switch
struct Update { std::int64_t mod; };            // ATUALIZAR: download the server's newer version
struct Edit { LocalPalette palette; };          // EDITAR an own palette
struct Arm { std::string key; };                // the first APAGAR of a row (a local id, or "srv-{id}")
struct DeleteLocal { LocalPalette palette; };   // APAGAR MESMO? on a local row
struct NewVersion { nlohmann::json item; };     // NOVA VERSÃO of a published colour
struct DeletePublished { std::int64_t id; };    // APAGAR MESMO? on a published row
}  // namespace my_colours_action
using MyColoursAction =
    std::variant<my_colours_action::Import, my_colours_action::OpenFolder, my_colours_action::Link,
                 my_colours_action::Update, my_colours_action::Edit, my_colours_action::Arm,
                 my_colours_action::DeleteLocal, my_colours_action::NewVersion, my_colours_action::DeletePublished>;
// Imports, opens the folder, links or unlinks (toasting), downloads, opens
// the editor, arms or does a delete. Window thread.
void apply_my_colours_action(App& app, const CommunityEnv& env, double now, const MyColoursAction& action);

// Draws the page, then applies what was clicked.
float draw_my_colours(App& app, Gui& gui, const Theme& theme, const PageView& view, float top);

}  // namespace tl
