#pragma once
// Starting the launcher with the user's session. Windows: the per-user Run
// key (HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run,
// value "Tamberlune", the executable's path in double quotes). Linux: an XDG
// autostart entry, tamberlune.desktop in $XDG_CONFIG_HOME/autostart (else
// ~/.config/autostart). Errors are Portuguese texts that say why. Any thread.
#include <filesystem>
#include <string_view>

#include "core/result.h"

namespace tl {

inline constexpr std::string_view kAutostartNoPath = "Não achei o caminho do launcher.";
inline constexpr std::string_view kAutostartWriteFailed = "Não deu pra registrar o início com o sistema ({}).";
inline constexpr std::string_view kAutostartRemoveFailed = "Não deu pra tirar o início com o sistema ({}).";

// Registers exe to start with the session, replacing an older entry.
Status register_start_with_system(const std::filesystem::path& exe);
// Removes the entry; one that is not there counts as removed.
Status unregister_start_with_system();
// The entry is there and starts exe.
bool start_with_system_registered(const std::filesystem::path& exe);

}  // namespace tl
