#pragma once
// Brings the signed update manifest from the maker's server.
#include <string_view>

#include "core/result.h"
#include "patchlib/manifest.h"

namespace tl {

inline constexpr const char* kSignatureUnreadable = "assinatura ilegível";
inline constexpr const char* kSignatureInvalid = "assinatura do manifesto inválida";

// GETs the manifest and then its ".sig" beside it (get_with_http_fallback, 10 s
// each), verifies the publisher signature over the exact bytes received, reads
// the manifest and records its pack count (set_manifest_stat). Errors: the
// HTTP client's or the reading error's description, the two texts above, or
// "manifesto: {}". Blocks the calling (update job's) thread.
Result<Manifest> fetch_manifest(std::string_view url);

}  // namespace tl
