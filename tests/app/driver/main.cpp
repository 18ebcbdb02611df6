// The launcher's window as it ships, with two test seams:
//   TLTEST_CA_FILE         a certificate the transport trusts too (the local
//                          HTTPS test server's), for the window's own requests
// and a NORMAL play started before the first frame, when TLTEST_GAME_DIR is
// set, for the tests that close the window around a running game:
//   TLTEST_GAME_DIR        the game folder (holds BrawlhallaAir.swf)
//   TLTEST_STEAM_EXE       the stand-in Steam the play starts the game through
//   TLTEST_CLOCK_DIVISOR   the play's waits pass this many times faster
// (without TLTEST_GAME_DIR no play starts), and for tests against local servers:
//   TLTEST_CA_FILE         the local HTTPS server's certificate, trusted
//   TLTEST_HTTPS_BASE, TLTEST_HTTP_BASE  where the maker's server is reached
// Everything else is the launcher as it ships.
#include <chrono>
#include <string>

#include "app/app.h"
#include "app/frame/window.h"
#include "core/crash.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "launch/play.h"
#include "net/http.h"
#include "net/transport.h"
#include "platform/env.h"
#include "platform/registry.h"
#include "platform/thread.h"
#include "support/scaled_clock.h"

int main() {
  using namespace tl;
  install_crash_hook();
  const int divisor = int(parse_float(env_get("TLTEST_CLOCK_DIVISOR").value_or("1")).value_or(1));
  static test::ScaledClock clock(divisor < 1 ? 1 : divisor);
  if (auto ca = env_get("TLTEST_CA_FILE")) {
    HttpTestOverrides o;
    o.ca_file = *ca;
    set_http_test_overrides(o);
  }
  if (auto https = env_get("TLTEST_HTTPS_BASE")) {
    set_transport_bases_for_tests(*https, env_get("TLTEST_HTTP_BASE").value_or(*https));
    set_transport_choice_for_tests(TransportChoice::Https);
  }
  WindowHooks hooks;
  hooks.after_create = [](App& app, Gui& gui) {
    if (!env_get("TLTEST_GAME_DIR")) return;
    (void)write_registry_string(RegistryRoot::CurrentUser, R"(Software\Valve\Steam)", "SteamExe",
                                env_get("TLTEST_STEAM_EXE").value_or(""));
    launch_request r;
    r.install = GameInstall{env_path("TLTEST_GAME_DIR").value_or(std::filesystem::path()), std::nullopt, false, false};
    r.server_host = "jogo.teste";
    r.server_port = 23001;
    lock_work_state(app.work)->launch = LaunchProgress{{"a", "b", "c"}, LaunchProgress::Working{}, 0, false};
    spawn_worker([r, ctx = PlayContext{app.work, gui.repaint_handle(), &clock, {}}] { play_job(r, ctx); });
  };
  return run_window(std::chrono::steady_clock::now(), hooks);
}
