#pragma once
// Ed25519 signatures of the publisher (manifest, patch packs, skins index).
#include <string_view>

namespace tl {

// The built-in publisher key, 64 hex characters. Defined by the key library
// the executable links (tests link a test key in its place).
std::string_view publisher_key_hex();

// True when signature is a valid Ed25519 signature of message under the
// publisher key (canonical s only, cofactorless, no small-order test). Any thread.
bool verify_signature(std::string_view message, std::string_view signature);

// The same check under a key given as hex text; false when the key does not decode.
bool verify_ed25519(std::string_view key_hex, std::string_view message, std::string_view signature);

}  // namespace tl
