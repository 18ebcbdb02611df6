/*
 * Builds requests to the community API and reduces each reply to a JSON document or a text that
 * can be shown to the player. The request helpers fill in address, token and body, then hand over
 * to community_send, which sends with a size cap and passes the outcome to read_community_reply.
 * That function alone decides what counts as an error.
 */
#include "net/server_api.h"

#include <fmt/format.h>

#include "core/json.h"
#include "net/transport.h"

namespace tl {

namespace {

void add_bearer(HttpRequest& req, std::string_view token) {
  add_authorization(req, std::string("Bearer ") + std::string(token));
}

}  // namespace

std::string base_url_from_status_url(std::string_view url) {
  constexpr std::string_view kDoc = "/status.json";
  while (url.ends_with(kDoc)) url.remove_suffix(kDoc.size());
  while (url.ends_with('/')) url.remove_suffix(1);
  return std::string(url);
}

std::string server_base_url(const Settings& settings) { return base_url_from_status_url(status_url(settings)); }

HttpAgent community_http_agent() {
  HttpAgent a = make_http_agent(10);
  // Keeps the body of a 4xx or 5xx answer, so that the server's own message in it can reach
  // read_community_reply.
  a.status_is_failure = false;
  return a;
}

Result<nlohmann::json> read_community_reply(const HttpResult& answer) {
  if (!answer) {
    if (answer.error().kind == HttpFailure::NoAnswer) return fail(kNoConnection);
    return fail(fmt::format(fmt::runtime(kInvalidReply), answer.error().status));
  }
  auto doc = parse_json(answer->body);
  if (doc.is_discarded()) return fail(fmt::format(fmt::runtime(kInvalidReply), answer->status));
  if (doc.is_object()) {
    auto ok = doc.find("ok");
    // Only a boolean false marks an error; a missing "ok", or one of another type such as 0,
    // leaves the document a success whatever the HTTP status.
    if (ok != doc.end() && ok->is_boolean() && !ok->get<bool>()) {
      auto msg = doc.find("message");
      // A missing, empty or non-text message falls through to the general text, so the caller
      // never gets an empty error from here.
      if (msg != doc.end() && msg->is_string() && !msg->get_ref<const std::string&>().empty())
        return fail(msg->get<std::string>());
      return fail(kServerError);
    }
  }
  return doc;
}

Result<nlohmann::json> community_send(HttpRequest req) {
  BodyReader reader;
  reader.limit = kCommunityReplyLimit;
  return read_community_reply(server_request(community_http_agent(), std::move(req), reader));
}

Result<nlohmann::json> community_get_me(std::string_view base, std::string_view token) {
  HttpRequest req;
  req.url = fmt::format("{}/api/comunidade/eu", base);
  add_bearer(req, token);
  return community_send(std::move(req));
}

Result<nlohmann::json> community_get_item(std::string_view base, std::int64_t id) {
  HttpRequest req;
  req.url = fmt::format("{}/api/comunidade/{}", base, id);
  return community_send(std::move(req));
}

Result<nlohmann::json> community_post(std::string_view base, std::string_view token, std::string_view path,
                                      const std::optional<nlohmann::json>& body) {
  HttpRequest req;
  req.method = "POST";
  req.url = fmt::format("{}/api/comunidade/{}", base, path);
  add_bearer(req, token);
  // An empty optional sends no content, whereas an optional holding a JSON null sends the four
  // characters "null".
  if (body) {
    add_json_content_type(req);
    // Invalid UTF-8 in a caller's string must not throw here.
    req.body = body->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  return community_send(std::move(req));
}

}  // namespace tl
