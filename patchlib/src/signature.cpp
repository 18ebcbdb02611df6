#include "patchlib/signature.h"

#include <openssl/evp.h>

#include <memory>

#include "patchlib/hex.h"

namespace tl {
namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

}  // namespace

// OpenSSL's Ed25519 verify is the plain RFC 8032 check: it refuses s >= L
// (and any s with the top bits set), compares the encoding of [s]B - [k]A
// with R byte for byte without decoding R, and makes no small-order or
// cofactor test. A key that is no curve point fails inside the verify.
bool verify_ed25519(std::string_view key_hex, std::string_view message, std::string_view signature) {
  const auto key = hex_decode(key_hex);
  if (!key || key->size() != 32) return false;
  if (signature.size() != 64) return false;
  std::unique_ptr<EVP_PKEY, PkeyFree> pkey(EVP_PKEY_new_raw_public_key(
      EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(key->data()), key->size()));
  if (!pkey) return false;
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1) return false;
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                          signature.size(), reinterpret_cast<const unsigned char*>(message.data()),
                          message.size()) == 1;
}

bool verify_signature(std::string_view message, std::string_view signature) {
  return verify_ed25519(publisher_key_hex(), message, signature);
}

}  // namespace tl
