/*
 * Decides on each frame whether the play hours must be fetched, and hands the fetch to a worker
 * thread. The first call fills the shared state from the cache and sends a request; later calls
 * compare this frame's launch and page state with the last frame's. App carries those two flags
 * and the time of the last request between frames.
 */
#include "app/pages/hours_refresh.h"

#include <algorithm>
#include <mutex>

#include "app/app.h"
#include "comunidade/store.h"
#include "core/fatal.h"
#include "core/pending.h"
#include "core/settings.h"
#include "engine/folders.h"
#include "horas/hours_worker.h"
#include "net/server_api.h"
#include "platform/env.h"
#include "platform/thread.h"

namespace tl {

namespace {
constexpr double kRepeatAfterSeconds = 2.0;
}

// Reacts to changes, not states. The flags advance even when the time gap blocks the request, so a
// change inside the gap is dropped, not postponed.
HoursTick hours_tick(bool launch_was_active, bool in_progress, bool on_hours, bool was_on_hours, double now,
                     double requested_at) {
  HoursTick t;
  bool due = (launch_was_active && !in_progress) || (on_hours && !was_on_hours);
  t.was_on_hours = on_hours;
  t.launch_was_active = in_progress;
  // With a request at 10.0, a change at 11.5 asks for nothing and one at 12.5 does.
  t.request = due && now - requested_at > kRepeatAfterSeconds;
  return t;
}

std::optional<std::uint64_t> horas_page_from_env(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  auto n = parse_plain_unsigned(*text);
  if (!n) return std::nullopt;
  return std::max<std::uint64_t>(*n, 1);
}

void start_hours_request(App& app, Gui& gui, double now) {
  app.hours.requested_at = now;
  HoursRequest request;
  request.base = server_base_url(app.settings);
  request.token = read_account_token(engine_storage_dir());
  request.page = std::max<std::uint64_t>(app.hours.page, 1);
  {
    // Recorded before the worker starts, so the worker cannot find an older page number here.
    std::lock_guard lock(app.hours.shared->mutex);
    app.hours.shared->data.requested_page = request.page;
  }
  // The captures are values, so the worker holds no reference to app or gui.
  if (!spawn_worker([request = std::move(request), hours = app.hours.shared, repaint = gui.repaint_handle(),
                     load = hold_pending_load()] {
        play_hours_worker(request, hours, repaint);
      }))
    fatal("start_hours_request: the play-hours request could not be started");
}

void load_hours_cache(App& app) { load_hours_cache_into(*app.hours.shared); }

void refresh_play_hours(App& app, Gui& gui, double now) {
  // This request sets requested_at to now, which keeps the check below from sending a second one
  // in the same frame.
  if (!app.hours.loaded) {
    app.hours.loaded = true;
    app.hours.page = 1;
    load_hours_cache(app);
    start_hours_request(app, gui, now);
  }
  bool in_progress = app.snapshot.launch && launch_in_progress(*app.snapshot.launch);
  HoursTick t = hours_tick(app.launch_was_active, in_progress, app.page == Page::hours, app.hours.was_on_page, now,
                           app.hours.requested_at);
  app.hours.was_on_page = t.was_on_hours;
  app.launch_was_active = t.launch_was_active;
  if (t.request) start_hours_request(app, gui, now);

  if (!app.hours.hook_done) {
    if (auto page = horas_page_from_env(env_get("TAMBERLUNE_HORAS_PAGE"))) {
      app.hours.hook_done = true;
      app.hours.page = *page;
      start_hours_request(app, gui, now);
    }
  }
}

}  // namespace tl
