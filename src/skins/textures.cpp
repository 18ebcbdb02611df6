#include "skins/textures.h"

#include <fmt/format.h>

#include "skins/skins.h"

namespace tl {

TextureHandle recoloured_preview_texture(RecolouredTextures& cache, const TextureMaker& make, const Repaint& repaint,
                                         const SkinsIndex& index, std::int64_t skin, const PaletteColours& colours,
                                         double now) {
  const auto key = std::pair{skin, colours};
  if (auto it = cache.entries.find(key); it != cache.entries.end()) {
    it->second.last_use = now;
    return it->second.texture;
  }
  if (cache.skin_request_budget == 0) {
    repaint.request();
    return nullptr;
  }
  --cache.skin_request_budget;
  auto decoded = get_or_request_skin(index, skin);
  if (!decoded) return nullptr;
  repaint.request();
  TextureHandle texture =
      make(fmt::format("skin-{}", skin), decoded->width, decoded->plane_height, recolour_skin(*decoded, colours));
  cache.entries[key] = {texture, now};
  if (cache.entries.size() > kMaxRecolouredTextures) {
    // The least recently used other than the one just made.
    auto oldest = cache.entries.end();
    for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it)
      if (it->first != key && (oldest == cache.entries.end() || it->second.last_use < oldest->second.last_use))
        oldest = it;
    cache.entries.erase(oldest);
  }
  return texture;
}

}  // namespace tl
