#pragma once
// Pages 5 and 6: what the launcher is, in six cards, and the credits (the
// thanks to the game port the engine is built on, the outside works the
// launcher and the engine use with their licences, the fan-project line and
// the maker's line). Static but for two buttons that open the licence view.
// Window thread.
#include <optional>
#include <span>
#include <string_view>

#include "app/frame/page_area.h"
#include "app/page_blocks.h"
#include "gfx/geometry.h"
#include "gfx/theme.h"

namespace tl {

struct AboutCard {
  std::string_view title, text;
};

// One row of the credits' "Ferramentas de terceiros" card.
struct CreditRow {
  std::string_view name, licence, description;
};

inline constexpr std::string_view kFanDisclaimer =
    "Brawlhalla e a arte das legends são da Blue Mammoth Games / Ubisoft. Tamberlune é um projeto de fã, sem ligação "
    "oficial.";

// Top-left corner of about card j (0 to 5) at scroll 0; cards are 265.3 × 115.1.
ImVec2 about_card_origin(std::size_t j);

float draw_about_page(App& app, Gui& gui, const Theme& theme, const PageView& view);
// The credits drawn; a VER LICENÇA button sets `asked` to its licence.
float draw_credits_page(const Theme& theme, const PageView& view, std::optional<Licence>& asked);
// Opens the licence view on `which`, at its top.
void open_licence_view(App& app, Licence which);
// The page function the page area calls: draws, then opens the view asked for.
float credits_page(App& app, Gui& gui, const Theme& theme, const PageView& view);

}  // namespace tl
