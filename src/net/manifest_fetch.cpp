#include "net/manifest_fetch.h"

#include <fmt/format.h>

#include "net/transport.h"
#include "patchlib/hex.h"
#include "patchlib/signature.h"

namespace tl {

namespace {

constexpr unsigned kFetchSeconds = 10;

Result<std::string> fetch_body(std::string_view url, std::uint64_t limit) {
  BodyReader reader;
  reader.limit = limit;
  HttpResult r = get_with_http_fallback(url, kFetchSeconds, reader);
  if (!r) return fail(r.error().description);
  return std::move(r->body);
}

}  // namespace

Result<Manifest> fetch_manifest(std::string_view url) {
  auto body = fetch_body(url, kManifestMaxBytes);
  if (!body) return fail(body.error());
  // Beside the address as given, not as routed.
  auto sig_text = fetch_body(fmt::format(fmt::runtime(kManifestSigUrl), url), kManifestSigMaxBytes);
  if (!sig_text) return fail(sig_text.error());

  // Invalid UTF-8 would become U+FFFD, which is not hex either: decoding the
  // raw bytes gives the same answer.
  auto sig = hex_decode(*sig_text);
  if (!sig) return fail(kSignatureUnreadable);
  if (!verify_signature(*body, *sig)) return fail(kSignatureInvalid);

  auto manifest = read_manifest(*body);
  if (!manifest) return fail(manifest.error());
  set_manifest_stat(manifest->packs.size());
  return std::move(*manifest);
}

}  // namespace tl
