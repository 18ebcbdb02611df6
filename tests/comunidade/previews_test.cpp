/*
 * Checks how preview images are fetched, decoded and remembered. A worker downloads one image and
 * stores the result in the shared community state under its mutex, with an empty entry for a
 * failure. The page side asks for a texture, which notes the image as wanted, and
 * start_wanted_previews then starts the fetch; a known result, even a failed one, stops further
 * requests. A local HTTPS fixture serves the replies and counts them.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "comunidade/community.h"
#include "core/png.h"
#include "net/net_fixture.h"

namespace tl {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A 1 x 1 PNG of that colour.
std::string png_of(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // Alpha is 255, so the decoded pixels can be compared without any blending in the way.
  auto bytes = encode_png_rgba(1, 1, std::vector<std::uint8_t>{r, g, b, 255});
  return std::string(bytes->begin(), bytes->end());
}

class Previews : public test::NetTest {
protected:
  Previews() {
    set_transport_choice_for_tests(TransportChoice::Https);
    env.base = https.base();
    // The page and the worker link must point at the same shared state, or results stored by the
    // worker would not reach the page.
    page.community = link.shared;
  }
  CommunityLink link{std::make_shared<CommunityShared>(), {}};
  CommunityEnv env;
  CommunityPageState page;
};

TEST_F(Previews, FetchedDecodedOrMarkedFailed) {
  https.reply("/api/comunidade/3/previa/0.png", 200, png_of(9, 8, 7), "image/png");
  // The body is a valid PNG, so only the status code can make this one fail.
  https.reply("/api/comunidade/3/previa/1.png", 404, png_of(9, 8, 7), "image/png");
  https.reply_large("/api/comunidade/3/previa/2.png", 2u << 20);
  https.reply("/api/comunidade/3/previa/3.png", 200, "not a png", "image/png");
  // The worker function is called directly on this thread, so all four results are stored when the
  // loop ends.
  for (std::uint64_t n = 0; n < 4; ++n) fetch_preview_worker(link, https.base(), 3, n);
  std::lock_guard lock(link.shared->mu);
  auto& previews = link.shared->previews;
  // Counted before the lookups below, because operator[] would add an absent key and hide a result
  // that was never stored.
  ASSERT_EQ(previews.size(), 4u);
  const auto& first = previews[PreviewKey{3, 0}];
  ASSERT_TRUE(first);
  EXPECT_EQ(first->pixels, (Bytes{9, 8, 7, 0xFF}));
  for (std::uint64_t n : {1u, 2u, 3u}) {  // 404, 2 MiB, not a PNG
    // Built outside the macro: the preprocessor would take the comma inside the braces as an
    // argument separator.
    const PreviewKey key{3, n};
    EXPECT_FALSE(previews[key]) << n;
  }
}

TEST_F(Previews, AskedForOncePerRun) {
  https.reply("/api/comunidade/3/previa/1.png", 404, "");
  EXPECT_EQ(preview_texture(page, 3, 1), nullptr);
  start_wanted_previews(page, env);
  // Waits up to 200 * 10 ms, or 2 s. The lock ends with the inner block, so the worker can take
  // the mutex and store its result during the sleep.
  for (int i = 0; i < 200; ++i) {
    {
      std::lock_guard lock(link.shared->mu);
      if (link.shared->previews.contains({3, 1})) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The page turns the failed image into a failed texture; it is never asked for again.
  page.preview_textures[{3, 1}] = nullptr;
  // The key is present with a null texture, which has to count as already answered and not as
  // still wanted.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(preview_texture(page, 3, 1), nullptr);
    start_wanted_previews(page, env);
  }
  EXPECT_EQ(https.count("/api/comunidade/3/previa/1.png"), 1u);

  auto texture = std::make_shared<int>(5);
  page.preview_textures[{3, 0}] = texture;
  EXPECT_EQ(preview_texture(page, 3, 0), texture);
  start_wanted_previews(page, env);
  EXPECT_EQ(https.count("/api/comunidade/3/previa/0.png"), 0u);
}

}  // namespace
}  // namespace tl
