#pragma once
// The game window fix card of the play page: it explains DirectX error
// 80070057 of the NORMAL client and offers "CORRIGIR JANELA". A click
// prepares a WindowFixRequest (the preferences folder, what to delete, a free
// backup name) for the window's confirmation dialog; nothing on disk changes
// here.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "app/play/play_actions.h"
#include "gfx/theme.h"
#include "launch/maintenance.h"

struct ImGuiContext;

namespace tl {

struct App;
class Painter;

// UTC date and time of a count of seconds since 1970: "YYYYMMDD-hhmmss".
std::string utc_stamp(std::int64_t seconds);

// "Local Store.bak-{stamp}" beside prefs, or the first free "-{n}" from 2.
std::filesystem::path window_fix_backup_folder(const std::filesystem::path& prefs, const std::string& stamp,
                                               const std::function<bool(const std::filesystem::path&)>& exists);

// A "sol" file (any case) whose name holds one of the window words.
bool is_window_pref_file(const std::filesystem::path& file);

// The request for the files found under prefs: the one window file alone,
// else the whole folder.
WindowFixRequest window_fix_request_for(const std::filesystem::path& prefs, std::span<const std::filesystem::path> files,
                                        std::filesystem::path backup);

// The card's button: a toast that refuses, or the App's window_fix_request.
void prepare_window_fix(App& app, double now);

// Draws the card; CORRIGIR JANELA adds a FixWindow action.
void draw_window_fix_card(ImGuiContext& ui, const Painter& painter, const Theme& theme, PlayActions& out);

}  // namespace tl
