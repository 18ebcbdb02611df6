// The effects page's rules without a window: the editor's settings, sliders,
// hex field, tags and publish checks, USAR into a real storage folder, the
// preview's clip counters, tinting and texture cache, the page's switches,
// query key and list members.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>

#include "app/effects/effect_editor.h"
#include "app/effects/effect_preview.h"
#include "app/effects/effects_page.h"
#include "comunidade/store.h"
#include "efeitos/effect_file.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

using nlohmann::json;

// The tests call the page's free functions on an EffectsBlock, plain values or JSON, with no App
// behind them. Editor tests change a block and read it back through its settings, its hex text or
// the JSON written from it. Preview tests keep the counters, pixels and cache themselves and pass
// them in, while page tests supply the environment lookup and the server's replies. Settings come
// from JSON text, and json::parse throws on malformed text, so a mistyped table row fails its test
// and does not pass as defaults.
EffectSettings settings_from(const char* text) { return read_effect_settings(json::parse(text)); }

// Advanced is the default because the simple mode hides everything but colour and opacity. The
// fields are set directly, so hex.text does not match the colour until a sync or an editor call
// fills it.
EffectsBlock block_with(const char* settings, bool advanced = true, EffectTarget target = EffectTarget::All) {
  EffectsBlock fx;
  fx.settings = settings_from(settings);
  fx.advanced = advanced;
  fx.target = target;
  return fx;
}

// ---- Editor ----

TEST(EffectEditor, SimpleModeUsesOnlyColourAndOpacity) {
  const char* loaded = R"({"all":"#00ff00","alpha":150,"scale":120,"dash":{"color":"rainbow","speed":80},
                            "parts":{"bits":false,"puff":true,"streak":true}})";
  // The block is in simple mode yet holds the full settings: the snapshot filters a copy and
  // leaves fx.settings alone, which is why switching advanced on below brings back every value.
  EffectsBlock fx = block_with(loaded, false);
  EXPECT_EQ(write_effect_settings(snapshot_effect_settings(fx)), json::parse(R"({"all":"#00ff00","alpha":150})"));
  fx.advanced = true;
  EXPECT_EQ(snapshot_effect_settings(fx), fx.settings);

  // AVANÇADO and back to SIMPLES drops everything per move, size, speed and parts.
  fx.target = EffectTarget::Dash;
  set_editor_mode(fx, true);
  EXPECT_EQ(fx.target, EffectTarget::All);
  // Unlike the snapshot, this changes fx.settings itself, so the dropped values are gone even if
  // AVANÇADO is chosen again.
  set_editor_mode(fx, false);
  EXPECT_EQ(write_effect_settings(fx.settings), json::parse(R"({"all":"#00ff00","alpha":150})"));
  EXPECT_FALSE(fx.advanced);
  // The field shows upper-case digits while the settings keep the colour as loaded, in lower case.
  EXPECT_EQ(fx.hex.text, "#00FF00");
}

TEST(EffectEditor, TargetsAndPicker) {
  struct Case {
    const char* name;
    const char* settings;
    EffectTarget target;
    const char* hex;
    const char* caption;
  };
  const Case cases[] = {
      {"legend", R"({"all":"legend"})", EffectTarget::All, "#4A7BD0", "LEGEND"},
      {"rainbow", R"({"all":"rainbow"})", EffectTarget::All, "#FF3232", "ARCO-ÍRIS"},
      {"default", R"({})", EffectTarget::All, "#FFFFFF", "PADRÃO"},
      {"a move following all", R"({"all":"#12ab34"})", EffectTarget::Jump, "#12AB34", "#12AB34 (todos)"},
      {"a move of its own", R"({"all":"#12ab34","landing":"#0000ff"})", EffectTarget::Landing, "#0000FF", "#0000FF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EffectsBlock fx = block_with(c.settings, true, c.target);
    // Set beforehand so that the check below proves the sync clears the mark.
    fx.hex.invalid = true;
    sync_effect_color_picker(fx);
    EXPECT_EQ(fx.hex.text, c.hex);
    EXPECT_FALSE(fx.hex.invalid);
    EXPECT_EQ(effect_target_caption(fx.settings, c.target), c.caption);
  }

  // With Dash as the target, a new colour goes to slot 0 of move_color and all keeps "legend".
  // follow_all must then clear the move's opacity as well as its colour: if the 200 stayed, the
  // written JSON would hold more than all.
  EffectsBlock fx = block_with(R"({"all":"legend"})", true, EffectTarget::Dash);
  set_target_color(fx, "#010203");
  EXPECT_EQ(fx.settings.all, "legend");
  EXPECT_EQ(fx.settings.move_color[0], "#010203");
  fx.settings.move_alpha[0] = 200;
  follow_all(fx);
  EXPECT_EQ(write_effect_settings(fx.settings), json::parse(R"({"all":"legend"})"));
}

TEST(EffectEditor, Sliders) {
  EffectsBlock fx = block_with(R"({})");
  std::vector<std::string> seen;
  // The text is read before each step, so seen[i] is the value after i steps of 25: seen[12] is
  // 100 + 12 * 25 = 400, and the thirteenth step has nowhere to go.
  for (int i = 0; i < 14; ++i) {
    seen.push_back(effect_slider_text(fx, EffectSlider::opacity));
    step_effect_slider(fx, EffectSlider::opacity, +1);
  }
  EXPECT_EQ(seen.front(), "100% (DO JOGO)");
  EXPECT_EQ(seen[1], "125%");
  EXPECT_EQ(seen[12], "400% (SÓLIDO)");
  EXPECT_EQ(seen[13], "400% (SÓLIDO)");  // stays at the top
  EXPECT_EQ(effect_slider_text(fx, EffectSlider::size), "100% (DO JOGO)");
  for (int i = 0; i < 5; ++i) step_effect_slider(fx, EffectSlider::size, -1);
  EXPECT_EQ(fx.settings.scale, 50u);

  // A move shows the global value until it has its own.
  fx.target = EffectTarget::Jump;
  EXPECT_EQ(effect_slider_text(fx, EffectSlider::speed), "100% (DO JOGO) · TODOS");
  step_effect_slider(fx, EffectSlider::speed, +1);
  EXPECT_EQ(fx.settings.move_speed[1], 125u);
  EXPECT_EQ(fx.settings.speed, 100u);
  EXPECT_EQ(effect_slider_text(fx, EffectSlider::speed), "125%");
}

TEST(EffectEditor, HexField) {
  struct Case {
    const char* typed;
    bool invalid;
    const char* colour;  // the target's colour afterwards
  };
  // The "#" is optional, but there must be exactly six hex digits. A good value is stored with "#"
  // and in lower case; a bad one, the empty text included, only sets the mark and leaves the
  // colour at "default".
  const Case cases[] = {
      {"00ff00", false, "#00ff00"}, {"#A1b2C3", false, "#a1b2c3"}, {"00ff0", true, "default"},
      {"00ffgg", true, "default"},  {"", true, "default"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    EffectsBlock fx = block_with(R"({})");
    fx.hex.text = c.typed;
    edit_effect_hex(fx);
    EXPECT_EQ(fx.hex.invalid, c.invalid);
    EXPECT_EQ(fx.settings.all, c.colour);
    // Leaving the field shows the target's colour again.
    sync_effect_color_picker(fx);
    EXPECT_FALSE(fx.hex.invalid);
  }
  EffectsBlock fx = block_with(R"({})");
  fx.hex.text = "abcdef";
  edit_effect_hex(fx);
  // Typing upper-cases the digits in place and adds no "#", which the synced form does have.
  EXPECT_EQ(fx.hex.text, "ABCDEF");
}

TEST(EffectEditor, TagsAndPublishChecks) {
  EffectsBlock fx;
  // nullopt means the toggle was carried out. Four tags fill the list, so a fifth is refused with
  // a message and not added, while toggling a chosen tag removes it even when the list is full.
  // The rest keep their order.
  for (const char* t : {"neon", "frio", "claro", "metal"}) EXPECT_EQ(toggle_effect_tag(fx, t), std::nullopt);
  EXPECT_EQ(toggle_effect_tag(fx, "quente"), kTooManyTags);
  EXPECT_EQ(toggle_effect_tag(fx, "frio"), std::nullopt);
  EXPECT_EQ(fx.tags, (std::vector<std::string>{"neon", "claro", "metal"}));
  // Plain upper-casing would give "TEMATICA", so this tag needs a label with its accent.
  EXPECT_EQ(tag_label("tematica"), "TEMÁTICA");
  EXPECT_EQ(tag_label("neon"), "NEON");

  struct Case {
    const char* name;
    bool token;
    const char* effect_name;
    const char* settings;
    std::optional<std::string> refusal;
  };
  // Each refused row breaks one rule only, so the message can come from nothing else. The name is
  // measured without its outer blanks: "  a  " counts as one letter, while the two of "Éé" are
  // enough. One setting away from its default, be it opacity, a part or a colour, makes an effect
  // worth publishing.
  const Case cases[] = {
      {"no token", false, "Azul", R"({"all":"#0000ff"})", kNotLinkedHint},
      {"one letter between blanks", true, "  a  ", R"({"all":"#0000ff"})", kEffectNameTooShort},
      {"everything at default", true, "Meu efeito", R"({})", kEffectIsDefault},
      {"an opacity alone", true, "Meu efeito", R"({"alpha":125})", std::nullopt},
      {"a part off", true, "Meu efeito", R"({"parts":{"bits":false}})", std::nullopt},
      {"a colour", true, "Éé", R"({"all":"legend"})", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EffectsBlock b = block_with(c.settings);
    b.name = c.effect_name;
    EXPECT_EQ(effect_publish_refusal(b, c.token), c.refusal);
  }
}

TEST(EffectEditor, NewEffect) {
  EffectsBlock fx = block_with(R"({"all":"#ff0000","scale":150})", true, EffectTarget::Dash);
  fx.name = "Velho";
  fx.description = "x";
  fx.tags = {"neon"};
  // A non-zero edit_id ties the editor to an existing effect. It must return to 0, or the new
  // effect would carry the old one's id.
  fx.edit_id = 57;
  reset_effect_editor(fx);
  EXPECT_EQ(fx.settings, default_effect_settings());
  EXPECT_FALSE(fx.advanced);
  EXPECT_EQ(fx.target, EffectTarget::All);
  EXPECT_EQ(fx.name, "Meu efeito");
  EXPECT_TRUE(fx.description.empty());
  EXPECT_TRUE(fx.tags.empty());
  EXPECT_EQ(fx.edit_id, 0);
  EXPECT_EQ(fx.hex.text, "#FFFFFF");
}

TEST(EffectEditor, Layout) {
  // Chips of 100 px: two fit a row of 272 (100 + 6 + 100 + 16s), the third wraps.
  const std::array<float, 5> widths{84, 84, 84, 84, 84};
  // The first argument is the top of the first row. The second chip starts at 470 + 100 + 6 = 576,
  // and rows are 30 apart with chips 26 high, giving tops at 300, 330 and 360. Five chips at two a
  // row need three rows, so two are extra.
  auto rects = effect_preset_layout(300, widths);
  ASSERT_EQ(rects.size(), 5u);
  EXPECT_EQ(rects[0].min.x, 470);
  EXPECT_EQ(rects[1].min.x, 576);
  EXPECT_EQ(rects[2].min.x, 470);
  EXPECT_EQ(rects[2].min.y, 330);
  EXPECT_EQ(rects[4].min.y, 360);
  EXPECT_EQ(rects[4].max.y, 386);
  EXPECT_EQ(effect_preset_extra_rows(widths), 2);

  EXPECT_EQ(effect_editor_height(false, false, 4), 372);
  // The first flag takes the height from 372 to 464, and the second adds 34 more, to 498.
  EXPECT_EQ(effect_editor_height(true, false, 4), 248 + 120 + 26 + 56 + 14);
  EXPECT_EQ(effect_editor_height(true, true, 4), 248 + 120 + 26 + 34 + 56 + 14);
}

TEST(EffectEditor, UseWritesTheEffectFile) {
  test::TempDir dir;
  // Nothing creates this folder beforehand; use_effect has to make it on the first call.
  const auto storage = dir / "storage";
  EffectsBlock fx = block_with(R"({"all":"#ff2a2a","alpha":150,"jump":"#00ff00"})", false);
  struct Case {
    bool engine, running;
    const char* toast;
  };
  const Case cases[] = {
      {true, false, "Efeito pronto: vale na próxima vez que a engine abrir."},
      {true, true, "Efeito pronto: vale na próxima vez que a engine abrir. Feche e abra o jogo pra valer."},
      {false, false,
       "Efeito guardado. Só vale jogando com a ENGINE (JOGAR > Cliente: ENGINE); no cliente NORMAL o efeito do jogo "
       "não muda."},
  };
  // The running flag only adds the advice to restart when the engine is the client in use.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.toast);
    EXPECT_EQ(use_effect(fx, {storage, c.engine, c.running}), c.toast);
  }
  // The simple mode leaves the jump colour out; the file is the engine's form.
  EXPECT_EQ(test::read_all(effect_file_path(storage)),
            "{\n  \"all\": \"#ff2a2a\",\n  \"alpha\": 150,\n  \"format\": \"tamberlune-dash-fx\"\n}");
  // Three uses of the same colour leave one entry, so a repeat does not fill the list.
  EXPECT_EQ(recent_colours(storage), (std::vector<std::uint32_t>{0xFF2A2A}));

  // In AVANÇADO every fixed colour goes to the recent ones.
  fx.advanced = true;
  (void)use_effect(fx, {storage, true, false});
  // The newest colour comes first: jump puts 0x00FF00 in front, then landing uses the colour of
  // all and moves 0xFF2A2A ahead of it again.
  EXPECT_EQ(recent_colours(storage), (std::vector<std::uint32_t>{0xFF2A2A, 0x00FF00}));  // landing follows TODOS, last

  // A folder that cannot be made.
  dir.write("blocked", "a file where the folder goes");
  // A plain file already has this name, so no folder can be made there. The text after the prefix
  // depends on the system's error, so only the prefix is compared.
  const std::string toast = use_effect(fx, {dir / "blocked", true, false});
  EXPECT_TRUE(toast.starts_with("Não guardou: ")) << toast;
}

// ---- Preview ----

TEST(EffectPreview, ClipCounters) {
  struct Case {
    const char* name;
    std::uint32_t speed;
    std::size_t n;
    std::vector<std::uint64_t> frames;  // after each drawn frame
  };
  // Five frames have indexes 0 to 4. The counter moves before it is read, so the first value is 1;
  // index 4 is seen once on arrival and 14 times more while held, and then the clip restarts at 0.
  std::vector<std::uint64_t> normal = {1, 2, 3, 4};
  for (int i = 0; i < 14; ++i) normal.push_back(4);  // held for 14 drawn frames
  normal.push_back(0);
  normal.push_back(1);
  // Speed is a percentage of one frame per drawn frame. At 200 the counter goes up by two and
  // stops on the last index; at 50 half a frame is carried over, so it moves on every second call:
  // 0, 1, 1, 2. Clips of one frame or none must stay at 0, without a division by zero or an index
  // below it.
  const Case cases[] = {
      {"five frames at 100", 100, 5, normal},  {"speed 200", 200, 5, {2, 4, 4}},     {"speed 50", 50, 5, {0, 1, 1, 2}},
      {"a clip of one frame", 100, 1, {0, 0}}, {"no frames at all", 100, 0, {0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The function keeps no state: these three counters belong to the caller and carry over from
    // one call to the next, so each clip needs its own set, starting at zero.
    std::uint64_t frame = 0;
    std::int32_t hold = 0;
    float accum = 0;
    for (std::size_t i = 0; i < c.frames.size(); ++i) {
      advance_preview_clip(frame, hold, accum, c.speed, c.n);
      EXPECT_EQ(frame, c.frames[i]) << "drawn frame " << i;
    }
  }
}

TEST(EffectPreview, Tinting) {
  // Two RGBA pixels with alpha 100 and 200. Opacity scales alpha alone and stops at 255: at 400
  // both reach it.
  const std::vector<std::uint8_t> px = {200, 100, 50, 100, 255, 255, 255, 200};
  EXPECT_EQ(tint_effect_frame(px, std::nullopt, 100), px);
  EXPECT_EQ(tint_effect_frame(px, std::nullopt, 400),
            (std::vector<std::uint8_t>{200, 100, 50, 255, 255, 255, 255, 255}));
  // A tint multiplies each channel by the colour's share of 255. The green of the first pixel
  // gives 100 * 128 / 255, about 50, and its blue becomes 0. At 150 its alpha goes from 100 to
  // 150, and the second pixel's 200 would be 300, so it stops at 255.
  EXPECT_EQ(tint_effect_frame(px, 0xFF8000, 150), (std::vector<std::uint8_t>{200, 50, 0, 150, 255, 128, 0, 255}));
  // The tick is unsigned, so a time before the start has to become 0 and not wrap round; one
  // second is 30 ticks.
  EXPECT_EQ(effect_tick(-1), 0u);
  EXPECT_EQ(effect_tick(1.0), 30u);
}

TEST(EffectPreview, TextureCacheDropsTheLeastRecentlyUsed) {
  std::map<EffectTextureKey, EffectTexture> cache;
  int made = 0;
  // Counting up before the cast gives each call a different, non-zero id, so no graphics device is
  // needed and made tells how many textures were asked for.
  auto make = [&] { return reinterpret_cast<TextureId>(std::uintptr_t(++made)); };
  // The third argument is the time of use: texture f is stamped f, so ages run from 0 to 95, and
  // the later calls at 500 and 501 are newer than all of these.
  for (std::uint64_t f = 0; f < kEffectTextureCacheMax; ++f)
    effect_frame_texture(cache, {0, f, false, 0, 100}, double(f), make);
  EXPECT_EQ(made, 96);
  // A hit refreshes frame 0, so frame 1 is the oldest when the 97th comes.
  effect_frame_texture(cache, {0, 0, false, 0, 100}, 500, make);
  EXPECT_EQ(made, 96);
  // A new key on a full cache makes one texture and drops one, so the size stays at 96. Frame 0
  // now carries 500, which leaves frame 1, stamped 1, as the oldest.
  effect_frame_texture(cache, {1, 0, true, 0xFF0000, 100}, 501, make);
  EXPECT_EQ(made, 97);
  EXPECT_EQ(cache.size(), 96u);
  EXPECT_TRUE(cache.contains({0, 0, false, 0, 100}));
  EXPECT_FALSE(cache.contains({0, 1, false, 0, 100}));
}

// ---- Page ----

TEST(EffectsPage, Switches) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> env;
    std::uint8_t tab;
    EffectTarget target;
    const char* all;
    bool advanced;
  };
  // Numbers past the end are pulled back to the last choice: mode 7 to tab 2, target 9 to landing.
  // Text that is no number leaves the start value. A scheme turns advanced on and its colour name
  // is stored in lower case, while broken JSON changes nothing and must not throw.
  const Case cases[] = {
      {"none", {}, 0, EffectTarget::All, "default", false},
      {"mode 7 opens my effects", {{"TAMBERLUNE_EFX_MODE", "7"}}, 2, EffectTarget::All, "default", false},
      {"mode with a plus", {{"TAMBERLUNE_EFX_MODE", "+1"}}, 1, EffectTarget::All, "default", false},
      {"mode x leaves the tab", {{"TAMBERLUNE_EFX_MODE", "x"}}, 0, EffectTarget::All, "default", false},
      {"target 9 is landing", {{"TAMBERLUNE_EFX_TARGET", "9"}}, 0, EffectTarget::Landing, "default", false},
      {"target x is all", {{"TAMBERLUNE_EFX_TARGET", "x"}}, 0, EffectTarget::All, "default", false},
      {"scheme",
       {{"TAMBERLUNE_EFX_SCHEME", R"({"all":"Rainbow","scale":120})"}},
       0,
       EffectTarget::All,
       "rainbow",
       true},
      {"scheme that is no JSON", {{"TAMBERLUNE_EFX_SCHEME", "{"}}, 0, EffectTarget::All, "default", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EffectsBlock fx;
    // The lookup is passed in, so rows can use a map and leave the process environment alone;
    // nullopt stands for a variable that is not set.
    apply_effects_switches(fx, [&](std::string_view name) -> std::optional<std::string> {
      auto it = c.env.find(std::string(name));
      return it == c.env.end() ? std::nullopt : std::optional(it->second);
    });
    EXPECT_EQ(fx.tab, c.tab);
    EXPECT_EQ(fx.target, c.target);
    EXPECT_EQ(fx.settings.all, c.all);
    EXPECT_EQ(fx.advanced, c.advanced);
  }
}

TEST(EffectsPage, QueryKeyAndListMembers) {
  // The search text is trimmed before it enters the key, so outer blanks do not make a different
  // query.
  EXPECT_EQ(effects_query_key(0, "  azul ", 0), "downloads|azul|0");
  EXPECT_EQ(effects_query_key(2, "", 3), "likes||3");

  // These values come from a server and may have the wrong type. 18446744073709551615 is 2^64 - 1,
  // too large for int64; 2.5 is no integer, "2" is text and the name is a number. Each of them,
  // like a missing member, gives the fallback: 0 unless the caller passes another.
  const json item = json::parse(R"({"id": 5, "likes": 18446744073709551615, "downloads": 2.5, "version": "2",
                                   "name": 7, "author": "Ana", "liked": 1})");
  EXPECT_EQ(effect_item_int(item, "id"), 5);
  EXPECT_EQ(effect_item_int(item, "likes"), 0);
  EXPECT_EQ(effect_item_int(item, "downloads"), 0);
  EXPECT_EQ(effect_item_int(item, "version", 1), 1);
  EXPECT_EQ(effect_item_int(item, "reports"), 0);
  EXPECT_EQ(effect_item_text(item, "name", "?"), "?");
  EXPECT_EQ(effect_item_text(item, "author", "?"), "Ana");
  EXPECT_EQ(effect_item_text(item, "description", ""), "");

  struct Case {
    const char* reply;
    std::optional<std::uint64_t> pages;
  };
  // The pager appears only for an integer above 1. A single page needs none, 2.0 is a float to the
  // JSON library, and a reply that is an array has no members, which must give nullopt and not an
  // exception.
  const Case cases[] = {{R"({"pages": 3})", 3},
                        {R"({"pages": 2})", 2},
                        {R"({"pages": 1})", std::nullopt},
                        {R"({"pages": 2.0})", std::nullopt},
                        {R"({"pages": "4"})", std::nullopt},
                        {R"({})", std::nullopt},
                        {R"([])", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    EXPECT_EQ(effects_pager_pages(json::parse(c.reply)), c.pages);
  }
}

// Counts as the rows show them: digits grouped by "." in thousands.
TEST(EffectsPage, CountLinesGroupThousands) {
  struct Case {
    const char* item;
    std::int64_t likes;
    const char* explore;
    const char* mine;
  };
  // The explore line takes its likes from the argument, 678 in the first row, and not from the
  // item's 1234567, which the other line shows. Missing members fall back to author "?", version 1
  // and counts of 0, while reports are left out altogether when absent.
  const Case cases[] = {
      {R"({"author": "Ana", "downloads": 12345, "likes": 1234567, "version": 3, "reports": 1000})", 678,
       "por Ana · 12.345 downloads · 678 curtidas", "versão 3 · 12.345 downloads · 1.234.567 curtidas · 1.000 denúncias"},
      {R"({"author": "Bia", "downloads": 999, "likes": 0})", 1000, "por Bia · 999 downloads · 1.000 curtidas",
       "versão 1 · 999 downloads · 0 curtidas"},
      {R"({})", 0, "por ? · 0 downloads · 0 curtidas", "versão 1 · 0 downloads · 0 curtidas"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    const json item = json::parse(c.item);
    EXPECT_EQ(effect_explore_counts(item, c.likes), c.explore);
    EXPECT_EQ(effect_mine_counts(item), c.mine);
  }
}

}  // namespace
}  // namespace tl
