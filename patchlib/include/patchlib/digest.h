#pragma once
// SHA-256 digests as 64 lower-case hex characters; compared as text.
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace tl {

// A digest fed in pieces, in order; the text is taken once, at the end.
class Sha256 {
public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void update(std::string_view bytes);
  std::string hex();  // ends the digest

private:
  struct Free {
    void operator()(evp_md_ctx_st* c) const;
  };
  std::unique_ptr<evp_md_ctx_st, Free> ctx_;
};

// Digest text of the bytes.
std::string sha256_hex(std::string_view bytes);

// Digest text of the file, read in 64 KiB blocks; the error is the system's
// text for the failed open or read, unchanged. Any thread.
std::expected<std::string, std::string> sha256_file(const std::filesystem::path& path);

}  // namespace tl
