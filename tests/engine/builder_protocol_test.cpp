/*
 * Pins down how the builder process is understood from its output and exit code. The output is
 * text with one JSON object per line, mixed with plain log lines that must be skipped.
 * LineSplitter cuts chunks into lines, parse_builder_line turns a line into a status, progress or
 * error value, and BuildProgressReader folds fed lines into throttled progress, keeping the last
 * error for finish. A status query takes the shorter path through read_status_answer. Time is
 * passed in as an argument, so the throttle is tested without waiting.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/unicode.h"
#include "engine/builder_protocol.h"

namespace tl {
namespace {

using namespace std::chrono_literals;
using Kind = BuilderOutcome::Kind;

TEST(BuilderProtocol, ReadsEveryLineKind) {
  struct Case {
    const char* name;
    std::string line;
    std::optional<BuilderLine> want;
  };
  // A field of the wrong type falls back to its default and does not reject the line, while a bad
  // "type" or broken JSON rejects it whole. Sizes must be unsigned integers: 18446744073709551615
  // is kept, one more gives 0, and so does 1e3. Percent takes integers and floats and is held
  // within 0 to 100, but eta_s takes integers only, so 2.0 leaves it empty.
  const Case cases[] = {
      {"status", R"({"type":"status","supported":true,"up_to_date":false,"next":"full","tools_bytes":10,"cache_bytes":20})",
       BuilderStatus{true, false, "full", 10, 20}},
      {"status with wrong types", R"({"type":"status","supported":1,"up_to_date":"yes","next":5,"tools_bytes":-1,"cache_bytes":1.5})",
       BuilderStatus{}},
      {"status, huge and float sizes", R"({"type":"status","tools_bytes":18446744073709551615,"cache_bytes":1e3})",
       BuilderStatus{false, false, "", 18446744073709551615u, 0}},
      {"status, sizes past 64 bits", R"({"type":"status","tools_bytes":18446744073709551616})", BuilderStatus{}},
      {"progress full", R"({"type":"progress","percent":42.5,"eta_s":90,"mode":"full","phase":"compilando"})",
       ProgressLine{42.5f, 90, "full", "compilando"}},
      {"progress integer percent", R"({"type":"progress","percent":7})", ProgressLine{7.0f, {}, "", ""}},
      {"progress bad fields", R"({"type":"progress","percent":"50","eta_s":-3,"mode":"","phase":1})", ProgressLine{}},
      {"progress float eta", R"({"type":"progress","percent":1,"eta_s":2.0})", ProgressLine{1.0f, {}, "", ""}},
      {"progress above 100 is held at 100", R"({"type":"progress","percent":250})", ProgressLine{100.0f, {}, "", ""}},
      {"progress below 0 is held at 0", R"({"type":"progress","percent":-4})", ProgressLine{}},
      {"error", R"({"type":"error","code":"E1","message":"falhou"})", ErrorLine{"E1", "falhou"}},
      {"error without fields", R"({"type":"error","code":3})", ErrorLine{}},
      {"carriage return and blanks", "  {\"type\":\"error\",\"message\":\"m\"}\r", ErrorLine{"", "m"}},
      {"other type", R"({"type":"log","text":"x"})", std::nullopt},
      {"type not a string", R"({"type":1})", std::nullopt},
      {"no type", R"({"percent":3})", std::nullopt},
      {"array", R"(["type","status"])", std::nullopt},
      {"not json", "compilando 3/10...", std::nullopt},
      {"broken json", R"({"type":"progress","percent":)", std::nullopt},
      {"two objects", R"({"type":"error"}{"type":"error"})", std::nullopt},
      {"empty", "", std::nullopt},
      {"invalid utf-8 in a string", "{\"type\":\"error\",\"message\":\"\xff\"}", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_builder_line(c.line), c.want);
  }
}

TEST(BuilderProtocol, FindsFirstLineOfType) {
  struct Case {
    const char* name;
    std::string text;
    const char* word;
    std::optional<std::string> want;
  };
  // The result is the raw line, not parsed values. Lines are cut at LF only, so the CR of a CRLF
  // pair stays in the result, and a last piece without LF still counts.
  const Case cases[] = {
      {"log line before", "preparando...\n{\"type\":\"status\"}\n", "status", "{\"type\":\"status\"}"},
      {"first of two", "{\"type\":\"status\",\"n\":1}\n{\"type\":\"status\",\"n\":2}", "status", "{\"type\":\"status\",\"n\":1}"},
      {"last piece without lf", "x\n{\"type\":\"error\"}", "error", "{\"type\":\"error\"}"},
      {"crlf piece kept whole", "{\"type\":\"status\"}\r\n", "status", "{\"type\":\"status\"}\r"},
      {"other word", "{\"type\":\"status\"}\n", "error", std::nullopt},
      {"word must match exactly", "{\"type\":\"Status\"}\n", "status", std::nullopt},
      {"empty text", "", "status", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(find_json_line_of_type(c.text, c.word), c.want);
  }
}

TEST(BuilderProtocol, ExitStatusTexts) {
  // Codes with the top bit set switch to hex: 2147483647 stays decimal, 2147483648 prints as
  // 0x80000000.
  const std::pair<std::uint32_t, const char*> cases[] = {
      {0, "exit code: 0"},
      {2, "exit code: 2"},
      {2147483647u, "exit code: 2147483647"},
      {2147483648u, "exit code: 0x80000000"},
      {0xC0000005u, "exit code: 0xc0000005"},
      {0xFFFFFFFFu, "exit code: 0xffffffff"},
  };
  for (const auto& [code, want] : cases) EXPECT_EQ(exit_status_text(code), want) << code;
}

TEST(BuilderProtocol, StatusAnswer) {
  struct Case {
    const char* name;
    std::string out;
    Result<BuilderStatus> want;
  };
  // The order of preference is a status line anywhere in the output, then the message of an error
  // line, then a general text with the exit status. An error whose message is not a string still
  // counts as an answer and gives "erro"; a progress line does not count.
  const Case cases[] = {
      {"status after a log line", "iniciando\n{\"type\":\"status\",\"supported\":true,\"next\":\"full\"}\n",
       BuilderStatus{true, false, "full", 0, 0}},
      {"status wins over an earlier error", "{\"type\":\"error\",\"message\":\"x\"}\n{\"type\":\"status\"}\n",
       BuilderStatus{}},
      {"error message", "{\"type\":\"error\",\"code\":\"E\",\"message\":\"sem jogo\"}\n", fail("sem jogo")},
      {"error without message", "{\"type\":\"error\",\"message\":false}\n", fail("erro")},
      {"nothing", "", fail("o preparador da engine não respondeu (exit code: 2)")},
      {"garbage", "???\n{\"type\":\"progress\"}\n", fail("o preparador da engine não respondeu (exit code: 2)")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_status_answer(c.out, exit_status_text(2)), c.want);
  }
}

TEST(BuilderProtocol, ModeLabelAndOutcomes) {
  // Only the exact word "full" is relabelled, and only when an engine already existed; other modes
  // pass through unchanged.
  EXPECT_EQ(builder_mode_label(true, "full"), "update");
  EXPECT_EQ(builder_mode_label(false, "full"), "full");
  EXPECT_EQ(builder_mode_label(true, "Full"), "Full");
  EXPECT_EQ(builder_mode_label(true, "incremental"), "incremental");

  struct Case {
    // Empty when there is no exit code to report, which counts as cancelled.
    std::optional<std::uint32_t> code;
    std::optional<ErrorLine> error;
    BuilderOutcome want;
    const char* log;
  };
  // The exit code decides first: 0 is Done even with an error line, and the error text is used
  // only for Failed. There the code is shown as a signed number, so 0xC0000005 reads 3221225477 -
  // 4294967296 = -1073741819, unlike the hex of exit_status_text. An empty error code leaves the
  // text starting with a blank.
  const Case cases[] = {
      {0, ErrorLine{"E1", "x"}, {Kind::Done, ""}, "Done"},
      {3, std::nullopt, {Kind::Unsupported, ""}, "Unsupported"},
      {6, std::nullopt, {Kind::Unsupported, ""}, "Unsupported"},
      {7, std::nullopt, {Kind::Cancelled, ""}, "Cancelled"},
      {std::nullopt, std::nullopt, {Kind::Cancelled, ""}, "Cancelled"},
      {1, ErrorLine{"E1", "falhou"}, {Kind::Failed, "E1 (saída 1): falhou"}, R"(Failed("E1 (saída 1): falhou"))"},
      {5, std::nullopt, {Kind::Failed, "saída 5"}, R"(Failed("saída 5"))"},
      {0xC0000005u, std::nullopt, {Kind::Failed, "saída -1073741819"}, R"(Failed("saída -1073741819"))"},
      {2, ErrorLine{"", "diz \"oi\"\nlinha"}, {Kind::Failed, " (saída 2): diz \"oi\"\nlinha"},
       R"(Failed(" (saída 2): diz \"oi\"\nlinha"))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.log);
    BuilderOutcome got = builder_outcome(c.code, c.error);
    EXPECT_EQ(got, c.want);
    // The log form quotes the text and escapes quotes and line feeds, so an outcome stays on one
    // log line.
    EXPECT_EQ(outcome_log_form(got), c.log);
  }
}

TEST(BuilderProtocol, CleanNotice) {
  EXPECT_EQ(clean_notice({}, 52428800), "Apaguei 50 MB. Se o jogo atualizar, a engine baixa de novo (~100 MB).");
  EXPECT_EQ(clean_notice({}, 524287), "Apaguei 0 MB. Se o jogo atualizar, a engine baixa de novo (~100 MB).");
  // On failure the byte count is ignored and the reason is appended as it stands.
  EXPECT_EQ(clean_notice(fail("o preparador saiu com exit code: 4"), 10),
            "Não deu pra apagar: o preparador saiu com exit code: 4");
  // Halves round up: 524288 is exactly half a MiB and gives 1, while 1572863 is one byte short of
  // 1.5 MiB and stays at 1.
  EXPECT_EQ(rounded_mebibytes(524288), 1u);
  EXPECT_EQ(rounded_mebibytes(1572863), 1u);
  EXPECT_EQ(rounded_mebibytes(1572864), 2u);
  // Adding half a MiB before dividing would wrap around here and give 0, so the rounding must work
  // without that sum.
  EXPECT_EQ(rounded_mebibytes(UINT64_MAX), UINT64_MAX / 1048576 + 1);
}

// std::to_string writes six decimals, so 5 is sent as 5.000000 and reaches the reader as a JSON
// float.
std::string progress(double percent) { return "{\"type\":\"progress\",\"percent\":" + std::to_string(percent) + "}"; }

TEST(BuilderProtocol, ProgressIsThrottledAndNeverFalls) {
  const Clock::TimePoint t0{};
  {
    SCOPED_TRACE("10, 30, 20 a little over 250 ms apart");
    BuildProgressReader r(false, "full", t0);
    std::vector<float> stored;
    Clock::TimePoint t = t0;
    // The 20 arrives after 30 and is still stored, but as 30: a lower percent refreshes the
    // progress without moving it back.
    for (double p : {10.0, 30.0, 20.0}) {
      t += 251ms;
      if (auto s = r.feed(progress(p), t)) stored.push_back(s->percent);
    }
    EXPECT_EQ(stored, (std::vector<float>{10, 30, 30}));
  }
  {
    SCOPED_TRACE("within 250 ms nothing is stored, unless the largest reached 100");
    BuildProgressReader r(false, "full", t0);
    EXPECT_EQ(r.feed(progress(5), t0 + 100ms), std::nullopt);
    // Exactly 250 ms after the start is still too early; the gap must be larger. The start time
    // given to the constructor counts as the last store.
    EXPECT_EQ(r.feed(progress(50), t0 + 250ms), std::nullopt);
    auto s = r.feed(progress(60), t0 + 251ms);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->percent, 60);
    // The gap is measured from the last stored line, at 251 ms, so only 49 ms have passed here.
    EXPECT_EQ(r.feed(progress(70), t0 + 300ms), std::nullopt);
    s = r.feed(progress(100), t0 + 310ms);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->percent, 100);
    // The throttle looks at the largest percent so far, not at this line's own, so 99 passes after
    // 10 ms and is reported as 100.
    s = r.feed(progress(99), t0 + 320ms);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->percent, 100);
    EXPECT_EQ(r.largest_percent(), 100);
  }
  {
    SCOPED_TRACE("ignored lines change nothing");
    BuildProgressReader r(false, "full", t0);
    // Both lines come long after the 250 ms gap, so the empty results are due to their content and
    // not to the throttle.
    EXPECT_EQ(r.feed("ruído", t0 + 1s), std::nullopt);
    EXPECT_EQ(r.feed("{\"type\":\"status\",\"supported\":true}", t0 + 2s), std::nullopt);
    EXPECT_EQ(r.largest_percent(), 0);
  }
}

TEST(BuilderProtocol, ProgressModeAndFields) {
  const Clock::TimePoint t0{};
  struct Case {
    const char* name;
    bool existed;
    std::string line;
    RunningProgress want;
  };
  // A mode on the progress line wins over the "full" passed to the constructor. Whichever is
  // chosen then goes through the same relabelling, so "full" becomes "update" if an engine
  // existed.
  const Case cases[] = {
      {"no mode, engine existed, status said full", true, R"({"type":"progress","percent":1})", {{}, "update", "", 1}},
      {"no mode, no engine", false, R"({"type":"progress","percent":1})", {{}, "full", "", 1}},
      {"own mode full, engine existed", true, R"({"type":"progress","percent":1,"mode":"full"})", {{}, "update", "", 1}},
      {"own mode", true, R"({"type":"progress","percent":1,"mode":"cache","eta_s":12,"phase":"baixando"})",
       {12, "cache", "baixando", 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BuildProgressReader r(c.existed, "full", t0);
    EXPECT_EQ(r.feed(c.line, t0 + 1s), c.want);
  }
}

TEST(BuilderProtocol, LastErrorLineDecidesFailure) {
  BuildProgressReader r(false, "full", {});
  // Error lines are remembered even at the start time itself, where a progress line would be
  // throttled.
  r.feed(R"({"type":"error","code":"A","message":"primeiro"})", {});
  r.feed(R"({"type":"error","code":"E1","message":"falhou"})", {});
  EXPECT_EQ(r.finish(1), (BuilderOutcome{Kind::Failed, "E1 (saída 1): falhou"}));
  // Code 7 means cancelled whatever error was remembered.
  EXPECT_EQ(r.finish(7), (BuilderOutcome{Kind::Cancelled, ""}));
}

TEST(BuilderProtocol, SplitsLines) {
  LineSplitter s;
  std::vector<std::string> lines;
  // A CR is dropped only right before an LF, even when the two arrive in different chunks: "\rd\r"
  // followed by "\n" gives "\rd". One push may complete several lines, as "c\n\n" ends "bc" and
  // adds an empty one, hence the inner loop.
  for (std::string_view chunk : {"a\r\nb", "c\n\n", "\rd\r", "\n", "tail\r"}) {
    s.push(chunk);
    while (auto l = s.next_line()) lines.push_back(*l);
  }
  // The last piece has no LF, so it comes out only here and keeps its CR. It is handed over once;
  // a second finish gives nothing.
  if (auto rest = s.finish()) lines.push_back(*rest);
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "bc", "", "\rd", "tail\r"}));
  EXPECT_EQ(s.finish(), std::nullopt);
}

TEST(EngineText, Utf8AndTokens) {
  EXPECT_TRUE(is_valid_utf8("ação \xF0\x9F\x98\x80"));
  // In order: a byte UTF-8 never uses, an overlong zero, a surrogate, a value above U+10FFFF, a
  // sequence cut short and a stray continuation byte.
  for (std::string bad : {"\xff", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "a\x80"})
    EXPECT_FALSE(is_valid_utf8(bad)) << bad.size();
  EXPECT_EQ(first_unicode_token("  abc  def"), "abc");
  EXPECT_EQ(first_unicode_token("\xE3\x80\x80x\xC2\xA0y"), "x");  // ideographic space, no-break space
  // Blank text gives an empty token, while invalid UTF-8 gives no value at all, even when a valid
  // token comes before the bad byte.
  EXPECT_EQ(first_unicode_token("\t\n"), "");
  EXPECT_EQ(first_unicode_token("ab\xff"), std::nullopt);
  EXPECT_EQ(code_point_count("ação"), 4u);
}

}  // namespace
}  // namespace tl
