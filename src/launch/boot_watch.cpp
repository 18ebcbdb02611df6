/*
 * Judges an engine launch from values alone: the boot log's text, the elapsed time, the exit code
 * and a few flags. While the engine boots, boot_watch_step turns the whole log so far into one
 * step, and after a time-limit kill time_limit_failure reads the log again for the message. When
 * the process ends by itself, after_engine_exit picks a fall-back, a missing renderer or a
 * verdict, which exit_verdict then words. Nothing is remembered between calls, so the caller must
 * carry what has already happened in the flags it passes.
 */
#include "launch/boot_watch.h"

#include <fmt/format.h>

#include <cctype>

#include "core/text.h"
#include "core/unicode.h"
#include "launch/classic_launch.h"

namespace tl {

namespace {

// The markers are matched as case-sensitive substrings, so they must stay byte for byte what the
// log holds.
constexpr std::string_view kFirstFrame = "boot: first frame";
constexpr std::string_view kMenuReached = "boot: main menu reached";
constexpr std::string_view kSession = "session";
constexpr std::string_view kRendererFailed = "boot: renderer failed";
constexpr std::string_view kCrashMarker = "uncaught in GameApp.main";
constexpr std::string_view kSteamExtension = "extension VirizUzi:";
// An extension line that also holds this text is not counted as a failure.
constexpr std::string_view kSteamExtensionOwnDll = "the install's own DLL";
constexpr std::size_t kExcerptLines = 24;

constexpr const char* kSupportContact = "suporte do Tamberlune";

constexpr const char* kUbisoftInstall = "A engine nova entra pela Steam. Escolha a versão da Steam do jogo.";
constexpr const char* kSteamClosed = "Abra a Steam e entre na sua conta antes de jogar com a engine nova.";
// The first placeholder takes the expected digest, the second the player's own, both shortened.
constexpr const char* kGameFileMismatch =
    "Esta engine foi feita pra outra versão do arquivo do jogo (precisa do original {}…, o teu é {}…). Se a Steam "
    "atualizou o jogo, a engine precisa ser refeita. Se o jogo tem outro mod, desfaça antes.";
constexpr const char* kSteamExtensionFailed =
    "A engine não conseguiu usar a Steam deste PC e foi fechada antes de entrar (sem a Steam o servidor não reconhece "
    "a tua conta). Deixe a Steam aberta e logada e tente de novo; se continuar, mande o boot.txt (abri a pasta) no "
    "Discord. Enquanto isso, jogue no Normal.";
constexpr const char* kSteamBootError =
    "A engine não conseguiu entrar pela Steam e foi fechada. Abra a Steam, entre na sua conta e tente de novo.";
constexpr const char* kBootInternalError = "A engine travou no boot por um erro interno: {}. {}";
constexpr const char* kNoMenu = "A engine não chegou no menu e foi fechada. Abra a Steam e tente de novo.";

constexpr const char* kLogSteamExtension = "engine: VirizUzi não carregou: {}";
constexpr const char* kLogSteamBootError = "engine: Steam não respondeu no boot: {}";
constexpr const char* kLogBootError = "engine: erro no boot (não é a Steam; deixando a engine seguir): {}";
constexpr const char* kLogClosedOutside = "engine: fechada de fora (0xC000013A)";
constexpr const char* kLogClosedByPlayer = "engine: fechada pelo jogador ({} na saída)";

constexpr const char* kFallBackRendererFailed =
    "a placa de vídeo ou o driver não aceitou o Vulkan; o DXVK precisa de Vulkan 1.3";
constexpr const char* kFallBackNoWindow = "a engine fechou antes de abrir a janela";

// Compared as unsigned 32-bit values; printed as signed they turn negative, so 0xC0000409 shows as
// -1073740791.
constexpr std::uint32_t kControlCExit = 0xC000013A;
constexpr std::uint32_t kEngineOwnExit = 0xCFFFFFFF;
constexpr std::uint32_t kStackBufferOverrun = 0xC0000409;

bool holds(std::string_view text, std::string_view needle) { return text.find(needle) != std::string_view::npos; }

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  // The cast matters: tolower is undefined for a negative char, which bytes of accented letters
  // can be.
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string trimmed(std::string_view text) {
  if (is_valid_utf8(text)) return std::string(unicode_trim(text));
  return std::string(text);
}

BootStep kill(std::string log_line, const char* text, bool reportable, bool open_logs) {
  BootStep s;
  s.kind = BootStep::Kind::Kill;
  s.log_line = std::move(log_line);
  s.failure = {text, reportable};
  s.open_logs = open_logs;
  return s;
}

BootStep step_of(BootStep::Kind kind) {
  BootStep s;
  s.kind = kind;
  return s;
}

}  // namespace

// One bad byte empties the whole text, so a log read in the middle of a multi-byte character shows
// no markers in that round.
std::string boot_log_text(std::string bytes) {
  if (!is_valid_utf8(bytes)) return {};
  return bytes;
}

bool first_frame_in(std::string_view t) { return holds(t, kFirstFrame); }
bool reached_menu_in(std::string_view t) { return holds(t, kMenuReached) || holds(t, kSession); }
bool renderer_failed_in(std::string_view t) { return holds(t, kRendererFailed); }

std::optional<CrashExcerpt> crash_excerpt_in(std::string_view t) {
  std::size_t at = t.find(kCrashMarker);
  if (at == std::string_view::npos) return std::nullopt;
  // Cutting at the marker drops whatever stood before it on its line, so the excerpt's first line
  // starts with the marker itself.
  auto lines = text_lines(t.substr(at));
  std::string excerpt;
  for (std::size_t i = 0; i < lines.size() && i < kExcerptLines; ++i) {
    if (i) excerpt += '\n';
    excerpt += lines[i];
  }
  // The lowered copy serves only the search, so the needles below must be lower case while the
  // excerpt keeps its own. Steam names past the 24th line do not count.
  std::string lower = lower_ascii(excerpt);
  bool steam = holds(lower, "virizuzi") || holds(lower, "steam_api") || holds(lower, "steam.");
  return CrashExcerpt{std::move(excerpt), steam};
}

std::string first_line(std::string_view text) {
  auto lines = text_lines(text);
  return lines.empty() ? std::string() : std::string(lines.front());
}

std::optional<std::string> steam_extension_failure_in(std::string_view t) {
  for (std::string_view line : text_lines(t))
    if (holds(line, kSteamExtension) && !holds(line, kSteamExtensionOwnDll)) return trimmed(line);
  return std::nullopt;
}

// The order of the tests is the priority, since the log keeps its old lines and several markers
// can stand in it at once. The text must be the whole log so far, not just what is new.
BootStep boot_watch_step(const BootWatch& watch, std::string_view text, std::chrono::nanoseconds elapsed,
                         bool dry_run) {
  using Kind = BootStep::Kind;
  if (watch.in_game) return step_of(Kind::Wait);

  // Comes before the menu test, so this failure ends the engine even when the log already shows
  // the menu. The logs folder is opened because the message asks the player for boot.txt.
  if (auto line = steam_extension_failure_in(text))
    return kill(fmt::format(kLogSteamExtension, *line), kSteamExtensionFailed, false, true);

  if (auto excerpt = crash_excerpt_in(text)) {
    // Once the menu was reached, a report no longer counts against the boot, not even a
    // Steam-related one.
    if (reached_menu_in(text)) return step_of(Kind::GameReached);
    if (excerpt->steam_related)
      return kill(fmt::format(kLogSteamBootError, excerpt->text), kSteamBootError, false, false);
    // Left running: the engine often carries on after such a report, so no
    // time limit applies while it stands in the log.
    if (watch.logged_boot_error) return step_of(Kind::Wait);
    // The caller has to set logged_boot_error after this step, or the next round would log the
    // same report again.
    BootStep s = step_of(Kind::LogBootError);
    s.log_line = fmt::format(kLogBootError, first_line(excerpt->text));
    return s;
  }

  if (reached_menu_in(text)) return step_of(Kind::GameReached);

  // A dry run returns here and never meets the limits below. At exactly 1 s it still waits.
  if (dry_run) return step_of(elapsed > kDryRunBoot ? Kind::GameReached : Kind::Wait);
  // Without a first frame the boot ends just past 90 s; with one it may go on until just past 300
  // s.
  if ((elapsed > kFirstFrameLimit && !first_frame_in(text)) || elapsed > kBootLimit) return step_of(Kind::TimeLimit);
  return step_of(Kind::Wait);
}

// The watch does not time out while an error report stands in the log, so the first branch serves
// a report that arrived after the last round. A Steam-related report gets the general no-menu
// message instead.
LaunchFailure time_limit_failure(std::string_view text) {
  auto excerpt = crash_excerpt_in(text);
  if (excerpt && !excerpt->steam_related) {
    std::string line = first_line(excerpt->text);
    return {fmt::format(kBootInternalError, line.empty() ? "erro na engine" : line, support_hint()), true};
  }
  return {kNoMenu, false};
}

// Without a renderer failure in the log, a Vulkan start that drew no frame counts as one unless it
// exited with 0. An unreadable code is not equal to 0, so it counts as well. Under DirectX 11 only
// the log's own marker does, and after the game was reached nothing does.
AfterExit after_engine_exit(const ExitFacts& f) {
  bool no_renderer;
  if (f.in_game) no_renderer = false;
  else if (f.use_dx11 || f.code == 0u) no_renderer = f.renderer_failed;
  else no_renderer = f.renderer_failed || !f.first_frame;  // Vulkan that never drew
  if (!no_renderer) return {AfterExit::Kind::Verdict, {}};
  // Only the first Vulkan failure falls back; a start after it is DirectX 11.
  if (f.use_dx11 || f.fell_back) return {AfterExit::Kind::NoRenderer, {}};
  return {AfterExit::Kind::FallBack, f.renderer_failed ? kFallBackRendererFailed : kFallBackNoWindow};
}

RendererPlan renderer_plan(bool dry_run, bool dx11, bool has_vulkan_driver, bool dxvk_found) {
  if (dry_run || dx11) return RendererPlan::AsAsked;
  // The driver is tested before DXVK, so nothing is downloaded for a PC that has no Vulkan driver
  // to run it.
  if (!has_vulkan_driver) return RendererPlan::NoVulkanDriver;
  return dxvk_found ? RendererPlan::Vulkan : RendererPlan::DownloadDxvk;
}

ExitVerdict exit_verdict(std::optional<std::uint32_t> code, bool dry_run, bool reached_menu, bool first_frame) {
  // An unreadable code matches none of these comparisons: it is normal in a dry run and otherwise
  // a failure shown with "?".
  if (code == 0u) return {true, {}, {}};
  if (code == kControlCExit) return {true, kLogClosedOutside, {}};
  // The same code before the menu is a failure and gets its own message from engine_exit_message.
  if (code == kEngineOwnExit && reached_menu)
    return {true, fmt::format(kLogClosedByPlayer, "0xCFFFFFFF da engine"), {}};
  // After a first frame this code is taken as the player closing the game; before one it is a
  // crash at start.
  if (code == kStackBufferOverrun && first_frame)
    return {true, fmt::format(kLogClosedByPlayer, "0xC0000409 do HashLink"), {}};
  // Stands below the known codes so that a dry run still gets their log lines.
  if (dry_run) return {true, {}, {}};
  return {false, {}, engine_exit_message(code.has_value(), code.value_or(0), first_frame)};
}

std::string exit_code_text(bool known, std::uint32_t code) {
  if (!known) return "?";
  if (code < 256) return std::to_string(code);
  // Larger codes are shown both signed and in hex, so either spelling can be searched for.
  return fmt::format("{} / 0x{:08X}", static_cast<std::int32_t>(code), code);
}

std::string exit_code_log_text(std::optional<std::uint32_t> code) {
  if (!code) return "None";
  // Signed, so 0xFFFFFFFF becomes "Some(-1)".
  return fmt::format("Some({})", static_cast<std::int32_t>(*code));
}

std::string support_hint() {
  return fmt::format("Aperte REPORTAR PROBLEMA pra mandar os logs, ou mande mensagem pro {} no Discord.",
                     kSupportContact);
}

std::string engine_exit_message(bool known, std::uint32_t code, bool first_frame) {
  const std::string c = exit_code_text(known, code), hint = support_hint();
  if (known && code == kStackBufferOverrun && !first_frame)
    return fmt::format(
        "A engine travou antes de abrir a janela (código {}): driver de vídeo ou Visual C++ 2013. Atualize os dois e "
        "tente de novo. {}",
        c, hint);
  // Tested before first_frame, so an engine that drew a window but never reached the menu is
  // described by the missing menu.
  if (known && code == kEngineOwnExit)
    return fmt::format("A engine fechou sozinha antes de chegar no menu (código {}). Tente de novo; se continuar, {}", c,
                       hint);
  if (known && code == 1) return fmt::format("A engine fechou por um erro interno (código 1). {}", hint);
  if (first_frame) return fmt::format("A engine fechou com erro (código {}) depois de abrir. {}", c, hint);
  return fmt::format(
      "A engine fechou antes de abrir a janela (código {}): driver de vídeo ou Visual C++ 2013. Atualize os dois e "
      "tente de novo. {}",
      c, hint);
}

// The first fact that holds gives the message: a Ubisoft install with Steam closed is told about
// the install, not about Steam. A dry run skips only the Steam test.
std::optional<LaunchFailure> engine_refusal(const RefusalFacts& f) {
  if (f.ubisoft) return LaunchFailure{kUbisoftInstall, false};
  if (f.game_running) return LaunchFailure{kGameAlreadyOpen, false};
  if (!f.dry_run && !f.steam_running) return LaunchFailure{kSteamClosed, false};
  return std::nullopt;
}

// A digest shorter than 12 characters comes back whole; substr does not throw from position 0.
std::string short_digest(std::string_view digest) { return std::string(digest.substr(0, 12)); }

std::string game_file_mismatch_message(std::string_view expected, std::string_view actual) {
  // Unlike the expected digest, a short or empty one becomes "?", so the message never shows a
  // blank.
  std::string mine = actual.size() < 12 ? std::string("?") : std::string(actual.substr(0, 12));
  return fmt::format(kGameFileMismatch, short_digest(expected), mine);
}

std::string quoted_list(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += '"';
    for (char c : items[i]) {
      // Only these two are escaped; line breaks and other control characters pass through as they
      // are. An empty list gives [].
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
    out += '"';
  }
  return out + "]";
}

std::optional<std::string> dxvk_version_in(std::string_view log_text) {
  constexpr std::string_view kTag = "DXVK:";
  for (std::string_view line : text_lines(log_text)) {
    if (!holds(line, "DXVK: v")) continue;
    std::string_view rest = line.substr(line.find(kTag) + kTag.size());
    // Keeps only what stands before a second tag: "DXVK: v1 DXVK: v1" gives "v1". With no second
    // tag find returns npos and the rest of the line stays.
    rest = rest.substr(0, rest.find(kTag));
    return trimmed(rest);
  }
  return std::nullopt;
}

}  // namespace tl
