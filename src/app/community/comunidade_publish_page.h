#pragma once
// Page 9, PUBLICAR: the form (which own palette, name, description, one
// legend or all, tags), its preview and rules, and the send button.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "app/community/comunidade_state.h"
#include "gfx/geometry.h"

namespace tl {

struct App;
class Gui;
struct Theme;
struct PageView;
struct CommunityEnv;

// Tag chips from (222, top): rows wrap before passing x 672, 8 apart, 34 between rows.
std::vector<Rect> tag_chip_layout(const std::vector<float>& label_widths, float top);
// A click on a tag: removes a chosen one, adds one while fewer than 4; false when refused.
bool toggle_tag(std::vector<std::string>& tags, std::string_view tag);
// The palette the form shows, loading the first own one when the chosen one is gone; none without own palettes.
std::optional<LocalPalette> selected_publish_palette(CommunityUi& ui);
// TROCAR: the own palette after the selected one.
std::optional<LocalPalette> next_publish_palette(const std::vector<LocalPalette>& own,
                                                 const std::optional<std::string>& selected);

// What the player asked for on the form, done after it is drawn.
namespace publish_action {
struct Import {};                       // IMPORTAR
struct TagsFull {};                     // a fifth tag was clicked
struct Send { LocalPalette palette; };  // PUBLICAR
}  // namespace publish_action
using PublishAction = std::variant<publish_action::Import, publish_action::TagsFull, publish_action::Send>;
// Opens the import dialog, says the tags are full, or sends the form. Window thread.
void apply_publish_action(App& app, const CommunityEnv& env, double now, const PublishAction& action);

// Draws the page, then applies what was clicked.
float draw_publish_page(App& app, Gui& gui, const Theme& theme, const PageView& view, float y0);

}  // namespace tl
