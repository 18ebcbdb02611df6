/*
 * Checks how the update manifest is read: signature text to bytes, signature over the body, then
 * JSON into a Manifest. read_manifest takes each record either as an object with named fields or
 * as an array of values in field order, and the tables pin which forms pass and the exact error
 * text and position of those that do not. Separate tests cover the pack count kept for the whole
 * process and how resolve_url joins a link to the manifest's address.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "patchlib/hex.h"
#include "patchlib/manifest.h"
#include "patchlib/signature.h"
#include "support/manifest_writer.h"

namespace tl {
namespace {

// The manifest fetch's order: decode the ".sig" text, verify, then read.
std::expected<Manifest, std::string> check_and_read(std::string_view body, std::string_view sig_text) {
  // Text that is not hex is told apart from a signature that does not match. The body is read
  // last, so a body whose signature fails never reaches the JSON reader.
  const auto sig = hex_decode(sig_text);
  if (!sig) return std::unexpected(std::string("assinatura ilegível"));
  if (!verify_signature(body, *sig)) return std::unexpected(std::string("assinatura do manifesto inválida"));
  return read_manifest(body);
}

TEST(Manifest, ReadsEveryField) {
  // Mixes both record forms on purpose. In an array the position names the field, so ["b.tlp",
  // "22"] is url and then sha256. Unknown keys are skipped with all they contain.
  const std::string body = R"({
    "launcher": {"version": "1.0.19", "windows_url": "tamberlune.exe", "windows_sha256": "ab", "linux_url": "l", "linux_sha256": "cd"},
    "server": {"host": "game.example.invalid", "port": 23001, "status_url": "s"},
    "packs": [{"url": "a.tlp", "sha256": "11"}, ["b.tlp", "22"]],
    "changelog": [{"version": "1.0.19", "date": "1 jan 2027", "tag": "NOVO", "title": "t", "intro": "i",
                   "sections": [{"title": "Launcher", "note": "n", "icon": "launcher", "kind": "highlights", "text": "p",
                                 "items": ["**a**", "> b"], "table": {"header": ["", "x"], "rows": [["r", "1"]]},
                                 "subs": [{"title": "Sub", "items": []}]}]}],
    "engine_bundle": {"url": "engine.zip", "sha256": "33"},
    "engine_builder": ["2.0", "builder.exe", "44"],
    "upcoming": [["Bot", "planejado", "EM BREVE"]],
    "unknown": {"deep": [1, 2, {"x": null}]}
  })";
  const auto m = read_manifest(body);
  ASSERT_TRUE(m) << m.error();
  ASSERT_TRUE(m->launcher);
  EXPECT_EQ(m->launcher->version, "1.0.19");
  EXPECT_EQ(m->launcher->windows_url, "tamberlune.exe");
  EXPECT_EQ(m->launcher->linux_sha256, "cd");
  ASSERT_TRUE(m->server);
  EXPECT_EQ(m->server->host, "game.example.invalid");
  EXPECT_EQ(m->server->port, 23001);
  ASSERT_EQ(m->packs.size(), 2u);
  EXPECT_EQ(m->packs[1].url, "b.tlp");
  EXPECT_EQ(m->packs[1].sha256, "22");
  ASSERT_EQ(m->changelog.size(), 1u);
  const Section& s = m->changelog[0].sections.at(0);
  EXPECT_EQ(s.kind, "highlights");
  EXPECT_EQ(s.items, (std::vector<std::string>{"**a**", "> b"}));
  ASSERT_TRUE(s.table);
  EXPECT_EQ(s.table->rows, (std::vector<std::vector<std::string>>{{"r", "1"}}));
  ASSERT_EQ(s.subs.size(), 1u);
  EXPECT_EQ(s.subs[0].title, "Sub");
  EXPECT_EQ(m->engine_bundle->url, "engine.zip");
  // The array has three of the record's five values: version, windows_url and windows_sha256.
  // Fields left off the end keep their empty defaults.
  EXPECT_EQ(m->engine_builder->windows_sha256, "44");
  EXPECT_EQ(m->engine_builder->linux_url, "");
  ASSERT_EQ(m->upcoming.size(), 1u);
  // The third value of a release is its tag; the title, intro and sections are left out here.
  EXPECT_EQ(m->upcoming[0].tag, "EM BREVE");
  EXPECT_TRUE(m->upcoming[0].sections.empty());
}

TEST(Manifest, AcceptedForms) {
  struct Case {
    const char* name;
    const char* body;
  };
  // Only required fields must be present, so an empty object and an empty array are both a valid
  // manifest. A null body marks the case whose text is built in the loop.
  const std::array cases{
      Case{"empty object", "{}"},
      Case{"empty array", "[]"},
      Case{"white space around", " \t\r\n{}\n "},
      Case{"unknown top-level key", R"({"future": [1, {"a": 2}]})"},
      Case{"null optionals", R"({"launcher": null, "server": null, "engine_bundle": null, "engine_builder": null})"},
      Case{"release with only version", R"({"launcher": {"version": "1"}})"},
      Case{"server as empty array", R"({"server": []})"},
      Case{"port omitted", R"({"server": {"host": "h"}})"},
      Case{"null table", R"({"changelog": [{"version": "1", "sections": [{"title": "t", "table": null}]}]})"},
      Case{"depth 128", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string body = c.body ? c.body : "";
    // The outer object is one level and the 127 arrays bring it to 128, the deepest nesting
    // accepted.
    if (!c.body) body = R"({"x":)" + std::string(127, '[') + std::string(127, ']') + "}";
    const auto m = read_manifest(body);
    EXPECT_TRUE(m) << m.error();
  }
  // For an optional record null means the same as leaving it out, while an omitted port reads as
  // 0. A list is stricter: "packs": null is refused in the next test.
  EXPECT_FALSE(read_manifest(R"({"launcher": null})")->launcher);
  EXPECT_EQ(read_manifest(R"({"server": {"host": "h"}})")->server->port, 0);
  EXPECT_FALSE(read_manifest(R"({"changelog": [{"version": "1", "sections": [{"title": "t", "table": null}]}]})")
                   ->changelog[0].sections[0].table);
}

TEST(Manifest, RefusedFormsNameTheProblemAndPosition) {
  struct Case {
    const char* name;
    std::string body;
    const char* want;
  };
  // The position is that of the last character read when the problem shows. A duplicate field is
  // found at the closing quote of its second key, column 21, and a missing field at the brace that
  // closes the record. A number ends only when the character after it is read, so 70000 in columns
  // 21 to 25 is reported at column 26, but the text "80" at its own last quote, column 24. At
  // depth 129 the five characters before the arrays put the 128th bracket at column 133.
  const std::array cases{
      Case{"packs twice", R"({"packs": [], "packs": []})", "manifesto: duplicate field `packs` at line 1 column 21"},
      Case{"packs null", R"({"packs": null})", "manifesto: invalid type: null, expected a list at line 1 column 14"},
      Case{"release without version", R"({"launcher": {"windows_url": "x"}})",
           "manifesto: missing field `version` at line 1 column 33"},
      Case{"port too large", R"({"server": {"port": 70000}})",
           "manifesto: invalid value: integer 70000, expected an integer from 0 to 65535 at line 1 column 26"},
      Case{"port negative", R"({"server": {"port": -1}})",
           "manifesto: invalid value: integer -1, expected an integer from 0 to 65535 at line 1 column 23"},
      Case{"port as text", R"({"server": {"port": "80"}})",
           "manifesto: invalid type: string, expected an integer from 0 to 65535 at line 1 column 24"},
      Case{"table without rows", R"({"changelog": [{"version": "1", "sections": [{"title": "t", "table": {"header": []}}]}]})",
           "manifesto: missing field `rows` at line 1 column 83"},
      Case{"pack ref array too short", R"({"packs": [["u"]]})",
           "manifesto: invalid length 1, expected record PackRef with 2 values at line 1 column 16"},
      Case{"launcher array empty", R"({"launcher": []})",
           "manifesto: invalid length 0, expected record LauncherRelease with 5 values at line 1 column 15"},
      Case{"release array too short", R"({"upcoming": [[]]})",
           "manifesto: invalid length 0, expected record Release with 6 values at line 1 column 16"},
      Case{"section array too short", R"({"upcoming": [["v", "", "", "", "", [[]]]]})",
           "manifesto: invalid length 0, expected record Section with 8 values at line 1 column 39"},
      Case{"table array too short", R"({"upcoming": [["v", "", "", "", "", [["t", "", "", "", "", [], [[]]]]]]})",
           "manifesto: invalid length 1, expected record Table with 2 values at line 1 column 67"},
      Case{"too many values", R"({"packs": [["u", "s", "x"]]})",
           "manifesto: invalid length, more than 2 values for record PackRef at line 1 column 25"},
      Case{"string field given a number", R"({"launcher": {"version": 1}})",
           "manifesto: invalid type: integer 1, expected a string at line 1 column 27"},
      Case{"string list with null", R"({"upcoming": [{"version": "v", "sections": [{"title": "t", "items": [null]}]}]})",
           "manifesto: invalid type: null, expected a string at line 1 column 73"},
      Case{"manifest as text", R"("x")", "manifesto: invalid type: string, expected record Manifest at line 1 column 3"},
      Case{"trailing content", "{} x",
           "manifesto: syntax error while parsing value - invalid literal; last read: '{} x'; expected end of input at line 1 column 4"},
      Case{"depth 129", R"({"x":)" + std::string(128, '[') + std::string(128, ']') + "}",
           "manifesto: nesting deeper than 128 levels at line 1 column 133"},
      Case{"byte order mark", "\xEF\xBB\xBF{}", "manifesto: unexpected byte order mark at line 1 column 1"},
      Case{"empty body", "", "manifesto: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal at line 1 column 0"},
      Case{"position on a later line", "{\n  \"packs\": [],\n  \"packs\": []\n}",
           "manifesto: duplicate field `packs` at line 3 column 9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto m = read_manifest(c.body);
    ASSERT_FALSE(m);
    // The whole text is compared, so a change of wording, field name or column in the reader has
    // to be made here too.
    EXPECT_EQ(m.error(), c.want);
  }
}

TEST(Manifest, InvalidUtf8InMessagesIsEscaped) {
  // The byte 0xff never occurs in valid UTF-8. Copied raw into the message, it would make the
  // message invalid text as well.
  const auto m = read_manifest("{\"a\": \"\xff\"}");
  ASSERT_FALSE(m);
  EXPECT_NE(m.error().find("\\xff"), std::string::npos) << m.error();
  // The loop variable has to be unsigned: as a signed char 0xff is -1, which would pass the
  // comparison.
  for (unsigned char c : m.error()) EXPECT_LT(c, 0x80);
}

TEST(Manifest, SignatureFileChecks) {
  Manifest doc;
  doc.packs = {{"a.tlp", "11"}, {"b.tlp", "22"}, {"c.tlp", "33"}};
  const std::string body = test::manifest_json(doc);
  // A signature is 64 bytes, two digits each. The line feed is trimmed when the text is decoded.
  const std::string sig = test::manifest_sig_text(body);  // 128 digits + line feed

  struct Case {
    const char* name;
    std::string body;
    std::string sig;
    const char* want;  // nullptr: reads
  };
  std::string upper = sig;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  std::string changed = body;
  // One added byte is enough to refuse the body: the signature covers the exact bytes, not the
  // values read from them.
  changed.insert(1, " ");
  // 127 digits are an odd number and do not decode at all. 126 digits decode to 63 bytes, so that
  // case gets past the hex step and is refused by the signature check, with the other message.
  const std::array cases{
      Case{"hex and line feed", body, sig, nullptr},
      Case{"upper case digits, blanks", body, "  " + upper, nullptr},
      Case{"127 digits", body, sig.substr(0, 127), "assinatura ilegível"},
      Case{"not hex", body, "zz" + sig.substr(2), "assinatura ilegível"},
      Case{"126 digits (63 bytes)", body, sig.substr(0, 126), "assinatura do manifesto inválida"},
      Case{"one blank added to the body", changed, sig, "assinatura do manifesto inválida"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto m = check_and_read(c.body, c.sig);
    if (!c.want) {
      ASSERT_TRUE(m) << m.error();
      EXPECT_EQ(m->packs.size(), 3u);
    } else {
      ASSERT_FALSE(m);
      EXPECT_EQ(m.error(), c.want);
    }
  }
}

// The only test touching the process-wide value: before any set, then after.
TEST(Manifest, StatStartsEmptyAndKeepsTheLastCount) {
  // This holds only while nothing earlier in the same process has called set_manifest_stat.
  EXPECT_EQ(read_manifest_stat(), std::nullopt);
  EXPECT_EQ(manifest_stat_text(), "não lido ainda");
  set_manifest_stat(3);
  EXPECT_EQ(read_manifest_stat(), 3u);
  EXPECT_EQ(manifest_stat_text(), "3");
  // A manifest with no packs is a real count: it shows as "0" and not as the text for a manifest
  // that was not read yet.
  set_manifest_stat(0);
  EXPECT_EQ(manifest_stat_text(), "0");
}

TEST(Manifest, ResolveUrlCases) {
  constexpr const char* kBase = "https://updates.example.invalid/updates/launcher/stable/manifest.json";
  constexpr const char* kFolder = "https://updates.example.invalid/updates/launcher/stable/";
  struct Case {
    const char* base;
    const char* href;
    std::string want;
  };
  // A link containing "://" is returned as it is, whatever its scheme. Otherwise the base is cut
  // after its last slash and the link is added without its leading slashes, so "/packs/a.tlp"
  // lands in the manifest's folder and not at the root of the host. A base without a slash has no
  // folder, which leaves just the link; "/m.json" has the folder "/", giving "/a".
  const std::array cases{
      Case{kBase, "tamberlune.exe", std::string(kFolder) + "tamberlune.exe"},
      Case{kBase, "packs/a.tlp", std::string(kFolder) + "packs/a.tlp"},
      Case{kBase, "/packs/a.tlp", std::string(kFolder) + "packs/a.tlp"},
      Case{kBase, "//packs/a.tlp", std::string(kFolder) + "packs/a.tlp"},
      Case{kBase, "http://other.invalid/x", "http://other.invalid/x"},
      Case{kBase, "x://y", "x://y"},
      Case{"manifest.json", "a.tlp", "a.tlp"},
      Case{"/m.json", "a", "/a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.href);
    EXPECT_EQ(resolve_url(c.base, c.href), c.want);
  }
}

}  // namespace
}  // namespace tl
