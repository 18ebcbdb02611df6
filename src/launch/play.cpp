/*
 * Runs one play request and gives both roads their way to report. The setters lock the shared work
 * state and change the launch record, the renderer or the pending question; most of them go
 * through update_launch_progress, so they do nothing to a record that is already cleared. play_job
 * picks the road, waits for it to return and then decides whether the process ends.
 */
#include "launch/play.h"

#include "launch/classic_launch.h"
#include "launch/engine_launch.h"
#include "platform/system.h"

namespace tl {

// change runs under the lock and should stay short; the repaint is requested after the lock is
// released.
void update_launch_progress(const PlayContext& ctx, const std::function<void(LaunchProgress&)>& change) {
  {
    auto w = lock_work_state(ctx.work);
    if (w->launch) change(*w->launch);
  }
  ctx.repaint.request();
}

void set_launch_step(const PlayContext& ctx, std::uint64_t step) {
  update_launch_progress(ctx, [step](LaunchProgress& p) { p.step = step; });
}

void set_launch_stage(const PlayContext& ctx, LaunchProgress::Stage stage) {
  update_launch_progress(ctx, [&stage](LaunchProgress& p) { p.stage = stage; });
}

void set_launch_step_label(const PlayContext& ctx, std::size_t index, std::string label) {
  update_launch_progress(ctx, [&](LaunchProgress& p) {
    // An index past the end is ignored: with 3 steps, index 3 changes nothing.
    if (index < p.steps.size()) p.steps[index] = label;
  });
}

void set_launch_message(const PlayContext& ctx, std::string text, bool reportable) {
  set_launch_stage(ctx, LaunchProgress::Failed{std::move(text), reportable});
}

void set_engine_renderer_used(const PlayContext& ctx, bool dx11) {
  auto w = lock_work_state(ctx.work);
  w->renderer_used = dx11;
}

void store_classic_launch(const PlayContext& ctx, const GameInstall& install, std::string sha256) {
  auto w = lock_work_state(ctx.work);
  w->classic_launch = ClassicLaunchQuestion{install, std::move(sha256)};
}

void clear_launch(const PlayContext& ctx) {
  {
    auto w = lock_work_state(ctx.work);
    w->launch.reset();
  }
  ctx.repaint.request();
}

void play_job(launch_request request, PlayContext ctx) {
  if (!request.engine) launch_classic(ctx, request);
  else launch_engine(ctx, request);

  bool exit_after;
  {
    auto w = lock_work_state(ctx.work);
    // A play that failed while the window was hidden for it does not end the
    // process unseen: the window comes back with the failure, and the next
    // play starts afresh.
    bool failed = w->launch && std::holds_alternative<LaunchProgress::Failed>(w->launch->stage);
    if (failed) w->exit_after_game = false;
    // Copied out so that the process is ended after the lock is released. A record cleared by
    // clear_launch does not count as a failure, so the wish to exit still holds then.
    exit_after = w->exit_after_game;
  }
  if (exit_after) {
    if (ctx.end_process) ctx.end_process(0);
    else end_process(0);
  }
}

}  // namespace tl
