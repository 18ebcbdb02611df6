#include "engine/engine_launch.h"

#include "work/play.h"

namespace tl {

// Until the engine road lands, an ENGINE request ends at once, honestly.
void launch_engine(const PlayContext& ctx, const launch_request&) {
  set_launch_message(ctx, "O modo Engine ainda não está disponível nesta versão do launcher.", false);
}

}  // namespace tl
