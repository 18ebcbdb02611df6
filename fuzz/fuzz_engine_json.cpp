// engine.json as the engine launch reads and rewrites it: any text gives a
// renderer choice, and the rewritten text holds the wanted renderer.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "engine/engine_env.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::optional<std::string> in(std::string(reinterpret_cast<const char*>(data), size));
  (void)tl::renderer_in_engine_json(in);
  for (const char* renderer : {"vulkan", "dx11"}) {
    auto out = tl::engine_json_with_renderer(in, renderer);
    if (!out) continue;
    const auto choice = tl::renderer_in_engine_json(out);
    if (choice != (std::string(renderer) == "vulkan" ? tl::RendererChoice::Vulkan : tl::RendererChoice::Dx11))
      std::abort();
    if (tl::engine_json_with_renderer(out, renderer)) std::abort();  // already holds it
  }
  return 0;
}
