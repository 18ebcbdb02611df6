/*
 * Holds the launcher version twice; both texts must change together.
 */
#pragma once

namespace tl {

inline constexpr const char* kLauncherVersion = "1.0.18";
inline constexpr const char* kUserAgent = "tamberlune-launcher/1.0.18";

}  // namespace tl
