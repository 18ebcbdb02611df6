/*
 * Makes Ed25519 signatures for fixtures: the hex seed becomes raw bytes, the bytes a private key,
 * and the key signs the whole message in one call, with an abort if OpenSSL refuses a step.
 */
#include "support/signer.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <memory>

namespace tl::test {
namespace {

// Private seed of the test key pair; its public half is kTestPublicKeyHex.
constexpr std::string_view kTestSeedHex = "1d8590f063dc52b2df3d69540e5f2f1968c3073b8f53a1fb69d658529e270880";

// Each pair of digits gives one byte: "0aff" becomes 10 and 255. An odd last digit is dropped, and
// std::stoi throws on a pair that does not start with a number.
std::string unhex(std::string_view h) {
  std::string out;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2)
    out.push_back(static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
  return out;
}

}  // namespace

std::string sign_with_seed(std::string_view seed_hex, std::string_view message) {
  const std::string seed = unhex(seed_hex);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                   reinterpret_cast<const unsigned char*>(seed.data()), seed.size()),
      &EVP_PKEY_free);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  std::string sig(64, '\0');
  std::size_t len = sig.size();
  // No digest is named because Ed25519 does its own hashing.
  if (!key || !ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(sig.data()), &len,
                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1)
    std::abort();  // a fixture that cannot sign is a broken test set-up
  return sig;
}

std::string test_sign(std::string_view message) { return sign_with_seed(kTestSeedHex, message); }

}  // namespace tl::test
