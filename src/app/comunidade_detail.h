#pragma once
// One published community colour in full (page 7 while an item is open):
// previews, facts, the 30 colours and the actions; with the two operations
// the other community pages share: linking a local palette and editing a copy.
#include <cstdint>
#include <string>
#include <string_view>

#include "comunidade/palette.h"

namespace tl {

struct App;
class Gui;
struct Theme;
struct PageView;
struct CommunityUi;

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

float draw_community_detail(App& app, Gui& gui, const Theme& theme, const PageView& view, float y0, std::int64_t id);

}  // namespace tl
