#pragma once
// Ed25519 signing for fixtures, with the test key pair (made once with
// `openssl genpkey -algorithm ed25519`). Depends on OpenSSL only, so the
// fuzz targets compile it too.
#include <string>
#include <string_view>

namespace tl::test {

inline constexpr std::string_view kTestPublicKeyHex =
    "2df29e88e964c6046ee4bd5486d549a262f05ab8a17be022e12b242592328629";

// 64-byte signature of message under the test key.
std::string test_sign(std::string_view message);

// 64-byte signature under the key whose 32-byte private seed is given as hex.
std::string sign_with_seed(std::string_view seed_hex, std::string_view message);

}  // namespace tl::test
