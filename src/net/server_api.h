#pragma once
// The maker's community API under "/api/comunidade": its base address, the
// shared request routines and the one reader of its replies. Every request
// goes through server_request (transport.h), so those carrying the account
// token travel only over HTTPS. No retry, no fall-back to HTTP.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/result.h"
#include "core/settings.h"
#include "net/http.h"

namespace tl {

inline constexpr const char* kNoConnection = "Sem conexão com o servidor do Tamberlune.";
inline constexpr const char* kInvalidReply = "Resposta inválida do servidor ({}).";
inline constexpr const char* kServerError = "Erro no servidor.";
inline constexpr std::uint64_t kCommunityReplyLimit = 4u * 1024u * 1024u;

// status_url without its trailing "/status.json"s, then without trailing "/".
std::string base_url_from_status_url(std::string_view url);
// base_url_from_status_url(status_url(settings)).
std::string server_base_url(const Settings& settings);

// make_http_agent(10), but answers with status 400 to 599 are read like any other.
HttpAgent community_http_agent();

// The reply convention: {"ok": false, "message": ...} is an error, any other
// JSON document a success; no answer, an unreadable or oversize body, or not
// JSON give the texts above.
Result<nlohmann::json> read_community_reply(const HttpResult& answer);

// Sends req through server_request with community_http_agent, reads at most
// 4 MiB and hands the answer to read_community_reply. The community and
// effects pages send all their requests through it. Any thread.
Result<nlohmann::json> community_send(HttpRequest req);

// GET {base}/api/comunidade/eu with "Authorization: Bearer {token}".
Result<nlohmann::json> community_get_me(std::string_view base, std::string_view token);
// GET {base}/api/comunidade/{id}, without authorization.
Result<nlohmann::json> community_get_item(std::string_view base, std::int64_t id);
// POST {base}/api/comunidade/{path} with the token; a body goes as compact
// JSON with sorted keys and "content-type: application/json", none as an
// empty body without a content type.
Result<nlohmann::json> community_post(std::string_view base, std::string_view token, std::string_view path,
                                      const std::optional<nlohmann::json>& body);

}  // namespace tl
