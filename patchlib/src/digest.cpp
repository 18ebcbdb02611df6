/*
 * Computes SHA-256 digests as lowercase hex text through OpenSSL's EVP calls. sha256_hex takes
 * bytes already in memory in one call, while Sha256 takes them in pieces: construct, update in
 * order, then hex once at the end. sha256_file drives that class over a file in fixed blocks, so
 * its memory use does not grow with the file.
 */
#include "patchlib/digest.h"

#include <openssl/evp.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <new>
#include <system_error>

#include "patchlib/hex.h"

namespace tl {
namespace {

constexpr std::size_t kFileBlock = 65536;

// A stream can fail with errno still 0; EIO's text is used then, so that the message does not
// report success.
std::string system_error_text(int err) {
  return std::error_code(err != 0 ? err : EIO, std::generic_category()).message();
}

}  // namespace

void Sha256::Free::operator()(evp_md_ctx_st* c) const { EVP_MD_CTX_free(c); }

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
  if (!ctx_) throw std::bad_alloc();
  EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr);
}

Sha256::~Sha256() = default;

void Sha256::update(std::string_view bytes) { EVP_DigestUpdate(ctx_.get(), bytes.data(), bytes.size()); }

std::string Sha256::hex() {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx_.get(), md, &len);
  return hex_encode({reinterpret_cast<const char*>(md), len});
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(bytes.data(), bytes.size(), md, &len, EVP_sha256(), nullptr);
  return hex_encode({reinterpret_cast<const char*>(md), len});
}

std::expected<std::string, std::string> sha256_file(const std::filesystem::path& path) {
  std::ifstream in;
  // Unbuffered: each read goes straight into our one block.
  in.rdbuf()->pubsetbuf(nullptr, 0);
  errno = 0;
  in.open(path, std::ios::binary);
  if (!in) return std::unexpected(system_error_text(errno));

  Sha256 digest;
  auto block = std::make_unique_for_overwrite<char[]>(kFileBlock);
  for (;;) {
    errno = 0;
    in.read(block.get(), kFileBlock);
    const auto got = static_cast<std::size_t>(in.gcount());
    if (in.bad()) return std::unexpected(system_error_text(errno));
    if (got == 0) break;
    digest.update({block.get(), got});
    // A short last read sets eof with got > 0, so its bytes are hashed before the loop ends: 65537
    // bytes take reads of 65536 and 1.
    if (in.eof()) break;
  }
  return digest.hex();
}

}  // namespace tl
