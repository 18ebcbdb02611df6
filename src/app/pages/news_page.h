#pragma once
// Pages 1 and 2, the news: one card per release of the changelog (page 1)
// or of the upcoming list (page 2), in list order. A card is laid out first
// as a list of items in card coordinates (x from its left edge, y from its
// top), then painted when it is on screen. Window thread.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/frame/page_area.h"
#include "gfx/color.h"
#include "gfx/geometry.h"
#include "gfx/text.h"
#include "gfx/theme.h"
#include "patchlib/release_notes.h"

namespace tl {

struct PageItem {
  enum class Kind { Icon, Text, Rect };
  Kind kind = Kind::Rect;
  std::string icon;                      // Icon
  Rect rect;                             // Icon, Rect
  std::shared_ptr<const Galley> galley;  // Text, placed at rect.min
  Color color;
};

// The icon of a section: its own, else the first keyword of the table that
// occurs in its lower-cased title, else "news".
std::string_view section_icon(const Section& section);
// The heading colour of a section with that icon.
Color heading_color(const Theme& theme, std::string_view icon, std::string_view title);
// The version's size: 20.8, or smaller so that its widest word is 122 wide.
float version_text_size(float widest_word_at_20_8);
// The tag is "EM BREVE" in any ASCII case.
bool is_upcoming_tag(std::string_view tag);

// Appends a section's text, items and table at y; returns the y below them.
float layout_changelog_section(Typesetter& type, const Theme& theme, std::vector<PageItem>& items,
                               const Section& section, float y, bool highlights);

struct ReleaseCard {
  std::vector<PageItem> items;
  float height = 0;
  Color outline;
};
ReleaseCard layout_release_card(Typesetter& type, const Theme& theme, const Release& release);

float draw_news_page(App& app, Gui& gui, const Theme& theme, const PageView& view);

}  // namespace tl
