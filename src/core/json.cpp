/*
 * Parses JSON text into a tree while counting open arrays and objects, so nesting past the limit
 * stops the parse before the deeper level is built. DepthLimitedSax passes the parser's events on
 * to nlohmann's tree builder and remembers why it stopped. parse_json_or_error turns that into a
 * value or a message, and parse_json drops the message.
 */
#include "core/json.h"

#include <fmt/format.h>

namespace tl {

namespace {

using Json = nlohmann::json;

// nlohmann's own tree builder, refusing to open a level past the limit.
class DepthLimitedSax {
public:
  // dom_ fills root by reference, so root must outlive this object.
  DepthLimitedSax(Json& root, std::size_t max_depth) : dom_(root, /*allow_exceptions=*/false), max_depth_(max_depth) {}

  bool null() { return dom_.null(); }
  bool boolean(bool v) { return dom_.boolean(v); }
  bool number_integer(Json::number_integer_t v) { return dom_.number_integer(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return dom_.number_unsigned(v); }
  bool number_float(Json::number_float_t v, const Json::string_t& s) { return dom_.number_float(v, s); }
  bool string(Json::string_t& v) { return dom_.string(v); }
  bool binary(Json::binary_t& v) { return dom_.binary(v); }
  // enter() comes first: past the limit the short circuit keeps dom_ from opening the level, and
  // false makes sax_parse stop.
  bool start_object(std::size_t n) { return enter() && dom_.start_object(n); }
  bool key(Json::string_t& v) { return dom_.key(v); }
  bool end_object() {
    --depth_;
    return dom_.end_object();
  }
  bool start_array(std::size_t n) { return enter() && dom_.start_array(n); }
  bool end_array() {
    --depth_;
    return dom_.end_array();
  }
  template <class Exception>
  bool parse_error(std::size_t at, const std::string& token, const Exception& ex) {
    error_ = ex.what();
    return dom_.parse_error(at, token, ex);
  }
  bool failed() const { return too_deep_ || dom_.is_errored(); }
  std::string error() const {
    // A stop for depth does not go through parse_error, so error_ is empty then.
    if (too_deep_) return fmt::format("JSON aninhado além de {} níveis", max_depth_);
    return error_.empty() ? std::string("JSON inválido") : error_;
  }

private:
  bool enter() {
    // With max_depth 2, "[[1]]" passes, while the third bracket of "[[[" makes depth_ 3 and fails.
    // Closing a level lowers the count, so siblings do not add up.
    if (++depth_ > max_depth_) too_deep_ = true;
    return !too_deep_;
  }

  nlohmann::detail::json_sax_dom_parser<Json> dom_;
  std::size_t max_depth_;
  std::size_t depth_ = 0;
  bool too_deep_ = false;
  std::string error_;
};

}  // namespace

std::expected<Json, std::string> parse_json_or_error(std::string_view text, std::size_t max_depth) {
  Json doc;
  DepthLimitedSax sax(doc, max_depth);
  const bool ok = Json::sax_parse(text.begin(), text.end(), &sax, Json::input_format_t::json, /*strict=*/true,
                                  /*ignore_comments=*/false);
  if (!ok || sax.failed()) return std::unexpected(sax.error());
  return doc;
}

Json parse_json(std::string_view text, std::size_t max_depth) {
  auto doc = parse_json_or_error(text, max_depth);
  return doc ? std::move(*doc) : Json(Json::value_t::discarded);
}

}  // namespace tl
