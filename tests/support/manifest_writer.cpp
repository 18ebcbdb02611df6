/*
 * Turns the manifest structs into JSON text by building one ordered tree and dumping it without
 * whitespace. The small builders in the unnamed namespace each make one object and are shared:
 * launcher and engine builder use the same one, as do changelog and upcoming releases. The
 * signature text is made separately, from the finished body.
 */
#include "support/manifest_writer.h"

#include <nlohmann/json.hpp>

#include "patchlib/hex.h"
#include "support/signer.h"

namespace tl::test {
namespace {

using nlohmann::ordered_json;

ordered_json launcher_obj(const LauncherRelease& l) {
  return {{"version", l.version},     {"windows_url", l.windows_url}, {"windows_sha256", l.windows_sha256},
          {"linux_url", l.linux_url}, {"linux_sha256", l.linux_sha256}};
}

ordered_json pack_ref_obj(const PackRef& p) { return {{"url", p.url}, {"sha256", p.sha256}}; }

ordered_json section_obj(const Section& s) {
  // A two-item brace list whose first item is a string becomes a key and its value, so the outer
  // list becomes an object.
  ordered_json o{{"title", s.title}, {"note", s.note}, {"icon", s.icon}, {"kind", s.kind}, {"text", s.text}, {"items", s.items}};
  if (s.table) o["table"] = {{"header", s.table->header}, {"rows", s.table->rows}};
  o["subs"] = ordered_json::array();
  // Subsections nest to whatever depth the section has; a leaf still gets an empty "subs" array.
  for (const auto& sub : s.subs) o["subs"].push_back(section_obj(sub));
  return o;
}

ordered_json release_obj(const Release& r) {
  ordered_json o{{"version", r.version}, {"date", r.date}, {"tag", r.tag}, {"title", r.title}, {"intro", r.intro}};
  o["sections"] = ordered_json::array();
  for (const auto& s : r.sections) o["sections"].push_back(section_obj(s));
  return o;
}

}  // namespace

std::string manifest_json(const Manifest& m) {
  ordered_json o = ordered_json::object();
  if (m.launcher) o["launcher"] = launcher_obj(*m.launcher);
  if (m.server) o["server"] = {{"host", m.server->host}, {"port", m.server->port}, {"status_url", m.server->status_url}};
  // Set to an array first, since a key that nothing is pushed to would otherwise be written as
  // null, not [].
  o["packs"] = ordered_json::array();
  for (const auto& p : m.packs) o["packs"].push_back(pack_ref_obj(p));
  o["changelog"] = ordered_json::array();
  for (const auto& r : m.changelog) o["changelog"].push_back(release_obj(r));
  if (m.engine_bundle) o["engine_bundle"] = pack_ref_obj(*m.engine_bundle);
  if (m.engine_builder) o["engine_builder"] = launcher_obj(*m.engine_builder);
  o["upcoming"] = ordered_json::array();
  for (const auto& r : m.upcoming) o["upcoming"].push_back(release_obj(r));
  return o.dump();
}

std::string release_json(const Release& r) { return release_obj(r).dump(); }

// Sign exactly the bytes that are served: dumping the JSON again with other spacing or key order
// gives a different signature.
std::string manifest_sig_text(std::string_view body) { return hex_encode(test_sign(body)) + "\n"; }

}  // namespace tl::test
