/*
 * Checks Ed25519 verification against published vectors, then against altered forms of the same
 * inputs, so each refusal starts from a signature that was just accepted. The built-in key is
 * tested through verify_signature, which takes no key, with signatures from the test signer. The
 * last test reads the built launcher and the key source as plain bytes to tell which key was
 * linked in. Keys are passed on as hex text, while messages and signatures go through unhex first.
 */
#include <gtest/gtest.h>

#include <array>
#include <regex>
#include <string>

#include "patchlib/hex.h"
#include "patchlib/signature.h"
#include "support/signer.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

// For literals known to be valid hex: value() leaves no path for a failed decode.
std::string unhex(std::string_view h) { return hex_decode(h).value(); }

// RFC 8032, section 7.1, tests 1 to 3 (seed, public key, message, signature).
struct Rfc8032Vector {
  const char* seed;
  const char* key;
  const char* message;
  const char* signature;
};
// The messages are zero, one and two bytes long, so code that changes a message must cope with the
// empty one.
constexpr std::array kRfc8032{
    Rfc8032Vector{"9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
                  "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", "",
                  "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"},
    Rfc8032Vector{"4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
                  "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", "72",
                  "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00"},
    Rfc8032Vector{"c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
                  "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", "af82",
                  "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed28dc027beceea1ec40a"},
};

// s + L (little-endian), keeping the same point: the non-canonical twin of a signature.
std::string add_group_order(std::string sig) {
  const std::string l = unhex("edd3f55c1a631258d69cf7a2def9de1400000000000000000000000000000010");
  unsigned carry = 0;
  // The scalar fills bytes 32 to 63, lowest byte first, so the carry moves towards higher indexes.
  // In the first vector 0x5f + 0xed = 0x14c stores 0x4c and carries 1 into the next byte.
  for (std::size_t i = 0; i < 32; ++i) {
    // Without the casts, bytes from 0x80 up would count as negative wherever char is signed.
    const unsigned sum = static_cast<unsigned char>(sig[32 + i]) + static_cast<unsigned char>(l[i]) + carry;
    sig[32 + i] = static_cast<char>(sum & 0xFF);
    carry = sum >> 8;
  }
  return sig;
}

TEST(Signature, Rfc8032VectorsAndTheirMutations) {
  for (const auto& v : kRfc8032) {
    SCOPED_TRACE(v.key);
    const std::string msg = unhex(v.message);
    const std::string sig = unhex(v.signature);
    // Ed25519 signing is deterministic, so the bytes can be compared whole.
    EXPECT_EQ(test::sign_with_seed(v.seed, msg), sig);  // the fixture signer agrees with the RFC
    EXPECT_TRUE(verify_ed25519(v.key, msg, sig));

    // An empty message has no bit to flip and becomes "x"; the message byte 0x72 becomes 0x73.
    std::string changed = msg.empty() ? std::string("x") : msg;
    if (!msg.empty()) changed[0] ^= 0x01;
    EXPECT_FALSE(verify_ed25519(v.key, changed, sig));

    EXPECT_FALSE(verify_ed25519(v.key, msg, sig.substr(0, 63)));
    // Adding the char '\0' appends a real 65th byte, which an empty C string would not.
    EXPECT_FALSE(verify_ed25519(v.key, msg, sig + '\0'));

    std::string top_bit = sig;
    // A valid scalar is below 2^253, so this bit starts clear: the first vector's last byte goes
    // from 0x0b to 0x8b.
    top_bit[63] = static_cast<char>(top_bit[63] | 0x80);
    EXPECT_FALSE(verify_ed25519(v.key, msg, top_bit));

    const std::string plus_l = add_group_order(sig);
    // The first vector ends in 0x0b, and 0x0b + 0x10 = 0x1b leaves the top bit clear.
    EXPECT_EQ(static_cast<unsigned char>(plus_l[63]) & 0x80, 0);  // only the range check can refuse it
    EXPECT_FALSE(verify_ed25519(v.key, msg, plus_l));

    // y = 2 has no x on the curve, so these R bytes encode no point.
    std::string not_a_point = sig;
    // Only the first half is replaced; the scalar half stays valid.
    not_a_point.replace(0, 32, unhex("0200000000000000000000000000000000000000000000000000000000000000"));
    EXPECT_FALSE(verify_ed25519(v.key, msg, not_a_point));
  }
}

TEST(Signature, KeyMustDecodeToThirtyTwoBytes) {
  const auto& v = kRfc8032[0];
  const std::string sig = unhex(v.signature);
  EXPECT_TRUE(verify_ed25519(std::string(" ") + v.key + "\n", "", sig));  // hex_decode trims
  // 62 digits are still valid hex but decode to 31 bytes, so the length has to be checked after
  // decoding.
  EXPECT_FALSE(verify_ed25519(std::string(v.key).substr(0, 62), "", sig));
  EXPECT_FALSE(verify_ed25519("zz", "", sig));
  // A key that is no curve point (y = 2).
  EXPECT_FALSE(verify_ed25519("0200000000000000000000000000000000000000000000000000000000000000", "", sig));
}

TEST(Signature, BuiltInKeyIsTheTestKeyInTests) {
  // The loop below depends on this: test_sign's signatures verify only if the built-in key is the
  // matching one.
  EXPECT_EQ(publisher_key_hex(), test::kTestPublicKeyHex);
  for (std::string_view msg : {std::string_view(""), std::string_view("manifest body")}) {
    const std::string sig = test::test_sign(msg);
    EXPECT_TRUE(verify_signature(msg, sig));
    EXPECT_FALSE(verify_signature(std::string(msg) + " ", sig));
  }
}

// The launcher executable links the release key, never the test key.
TEST(Signature, ReleaseExecutableCarriesNoTestKey) {
  const std::string exe = test::read_all(TAMBERLUNE_EXE);
  // An unreadable file giving an empty string would let the search for the test key pass without
  // looking at anything.
  ASSERT_FALSE(exe.empty());
  EXPECT_EQ(exe.find(test::kTestPublicKeyHex), std::string::npos);
  const std::string key_source = test::read_all(std::string(TAMBERLUNE_SOURCE_DIR) + "/patchlib/key/publisher_key.cpp");
  EXPECT_EQ(key_source.find(test::kTestPublicKeyHex), std::string::npos);
  std::smatch key;
  // Group 1 holds the 64 digits without their quotes. The match points into key_source, so that
  // string must outlive it.
  ASSERT_TRUE(std::regex_search(key_source, key, std::regex("\"([0-9a-f]{64})\"")));
  EXPECT_NE(exe.find(key[1].str()), std::string::npos);  // the release key is the one built in
}

}  // namespace
}  // namespace tl
