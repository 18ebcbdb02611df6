#pragma once
// The create page: the palette editor's rules (modes, tone selection, the
// hex field, the picker) and its actions (save and link, export, publish),
// apart from the page that draws them. Window thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/community/comunidade_state.h"
#include "comunidade/palette.h"

struct ImGuiContext;

namespace tl {

struct App;
class Gui;
struct Theme;
struct PageView;

inline constexpr const char* kSimpleHint =
    "SIMPLES: 6 cores e os tons claros e escuros saem sozinhos, do jeito das cores oficiais. AVANÇADO mexe nos 30.";
inline constexpr const char* kAdvancedHint =
    "AVANÇADO: clique em qualquer um dos 30 tons e mude só ele. SIMPLES refaz os tons a partir da cor base.";
inline constexpr const char* kColormakerFormat = "Formato de paleta do Velmora's Colormaker";

// "#RRGGBB" in upper case.
std::string hex_upper(std::uint32_t colour);
// The group that holds a slot (0 when none does).
std::size_t group_of_slot(std::size_t slot);

void select_editor_slot(PaletteEditor& e, std::uint64_t n);
void set_editor_tone(PaletteEditor& e, std::uint32_t colour);
// The mode chooser: the selection follows into the other mode.
void switch_editor_mode(PaletteEditor& e, bool advanced);
// An edit of the hex field (upper-cased, "#" optional).
void edit_hex_field(PaletteEditor& e, std::string_view text);
// The field lost the keyboard: it shows the picker's colour again.
void leave_hex_field(PaletteEditor& e);
// The picker's colour.
std::uint32_t picker_colour(const PaletteEditor& e);
// Sets the picker to a colour and the tone with it (COLAR, RECENTES).
void put_colour(PaletteEditor& e, std::uint32_t colour);
// Loads a saved or published colour into a fresh editor in SIMPLES.
void open_palette_in_editor(CommunityUi& ui, std::string_view id, std::string_view name, const PaletteColours& colours,
                            std::int64_t mod, std::int64_t legend);

// The exported file's stem: ASCII letters, digits, "_" and "-" of the name,
// its words joined by "-"; "minha-cor" when nothing is left.
std::string export_stem(std::string_view name);
// Windows opens a device instead of a file for these names, whatever the extension.
bool is_reserved_device_name(std::string_view stem);

// The three actions. Each returns the toast to show (none for a publish
// that went on to the publish page).
struct EditorContext {
  std::filesystem::path storage;
  bool client_engine = false;
  bool game_running = false;
};
enum class EditorAction { save_and_link, export_json, publish };
struct EditorOutcome {
  std::optional<std::string> toast;
  bool to_publish_page = false;
  std::optional<std::filesystem::path> opened_folder;  // export: the folder to show
};
EditorOutcome run_editor_action(CommunityUi& ui, EditorAction action, const EditorContext& ctx);

// Runs the clicked action with this machine's storage, client and game
// state: toasts its outcome, shows the export's folder, or goes to PUBLICAR.
void apply_palette_editor_action(App& app, double now, EditorAction action);

// Page 10, then the action clicked on it; returns the y below the page (top + 452).
float draw_palette_editor(App& app, Gui& gui, const Theme& theme, const PageView& view, float top);

}  // namespace tl
