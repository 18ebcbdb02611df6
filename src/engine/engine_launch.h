#pragma once
// The ENGINE road of a play request.
namespace tl {

struct PlayContext;
struct launch_request;

// Runs the engine launch to its end; reports only through the launch record.
void launch_engine(const PlayContext& ctx, const launch_request& request);

}  // namespace tl
