// One page's worth of text (300 runs of mixed weights, sizes and wraps) laid
// out and painted every frame through the layout cache, beside Dear ImGui's
// own AddText of the same strings; prints both and their ratio (goal: at
// most 1.5).
#include <imgui.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "assets/fonts.h"
#include "gfx/painter.h"
#include "gfx/text.h"

namespace {

using namespace tl;

struct Item {
  std::string text;
  TextWeight weight;
  float size;
  float wrap;
};

std::vector<Item> page() {
  const char* words[] = {"Jogar", "opções", "pasta do jogo", "Atualização disponível", "ENGINE", "NORMAL",
                         "Steam", "Ubisoft Connect", "O launcher aplica os patches e devolve o original", "1.0.18"};
  const TextWeight weights[] = {TextWeight::w600, TextWeight::w700, TextWeight::w800, TextWeight::disp, TextWeight::mono};
  const float sizes[] = {9.6f, 11.2f, 12.16f, 13.6f, 16.0f, 22.4f};
  std::vector<Item> items;
  for (int i = 0; i < 300; ++i) {
    std::string t = words[i % 10];
    if (i % 3 == 0) t += std::string(" · ") + words[(i * 7) % 10];
    items.push_back({t, weights[i % 5], sizes[i % 6], i % 4 == 0 ? 160.0f : kNoWrap});
  }
  return items;
}

template <class F>
double per_frame_us(F&& frame, int frames) {
  for (int i = 0; i < 20; ++i) frame();  // warm up: glyphs and layouts exist
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) frame();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / frames;
}

}  // namespace

int main() {
  ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.DisplaySize = ImVec2(1060, 700);
  io.DeltaTime = 1.0f / 60.0f;
  Fonts fonts(builtin_font_files());
  fonts.install_imgui_font(*io.Fonts);
  Canvas canvas(fonts);
  const std::vector<Item> items = page();
  const Color color{0xEE, 0xF0, 0xFA, 255};
  const int frames = 2000;

  double ours = per_frame_us(
      [&] {
        ImGui::NewFrame();
        canvas.begin_frame(ImGui::GetBackgroundDrawList(), {{0, 0}, {1060, 700}}, 0, {-1, -1});
        Painter p = canvas.painter(Layer::normal);
        float y = 0;
        for (const Item& it : items) {
          if (it.wrap == kNoWrap) {
            paint_text(p, {10, y}, {}, it.text, it.weight, it.size, color, 0.5f);
          } else {
            auto g = canvas.type().layout(text_job(it.text, it.weight, it.size, color, 0.5f, it.wrap));
            paint_galley(p, {10, y}, *g);
          }
          y = y > 680 ? 0 : y + 2;
        }
        canvas.end_frame();
        ImGui::EndFrame();
      },
      frames);

  ImFont* font = io.Fonts->Fonts[0];
  double imgui = per_frame_us(
      [&] {
        ImGui::NewFrame();
        ImDrawList* list = ImGui::GetBackgroundDrawList();
        float y = 0;
        for (const Item& it : items) {
          list->AddText(font, it.size, ImVec2(10, y), color.packed(), it.text.c_str(), it.text.c_str() + it.text.size(),
                        it.wrap == kNoWrap ? 0.0f : it.wrap);
          y = y > 680 ? 0 : y + 2;
        }
        ImGui::EndFrame();
      },
      frames);

  std::printf("300 text runs per frame: ours %.1f us, Dear ImGui AddText %.1f us, ratio %.2f (goal <= 1.5)\n", ours,
              imgui, ours / imgui);
  ImGui::DestroyContext();
  return 0;
}
