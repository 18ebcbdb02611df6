#pragma once
// Page 8, MINHAS CORES: the palettes on this PC with their link switch and
// actions, and the colours the user published with their review status.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/comunidade_state.h"
#include "gfx/color.h"
#include "gfx/theme.h"

namespace tl {

struct App;
class Gui;
struct PageView;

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

float draw_my_colours(App& app, Gui& gui, const Theme& theme, const PageView& view, float top);

}  // namespace tl
