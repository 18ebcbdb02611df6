// The publisher's Ed25519 public key: the one key that manifests, patch packs
// and the skins index are signed with. Only the launcher executable links
// this file; test programs link a test key of their own instead.
#include "patchlib/signature.h"

namespace tl {

std::string_view publisher_key_hex() {
  return "40184aad1209c4242bf18268ecf739cbaa9845bbce6ac5e51294dec686e80546";
}

}  // namespace tl
