// Draws the launcher's own built-in pictures and writes them as PNG files:
// the five fall-back legend portraits, the logo in its eight sizes (a
// colour layer and a gold layer, both white shapes that the window tints)
// and the 256 × 256 window icon, also wrapped as the Windows program's icon
// (../windows/tamberlune.ico). Everything is drawn here from shapes, so
// the pictures are ours. Run after changing it:
//   g++ -std=c++2b -O2 assets/tools/make_art.cpp -lpng -o /tmp/make_art && /tmp/make_art assets/embed
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Rgba {
  float r = 0, g = 0, b = 0, a = 0;
};

struct Canvas {
  int w, h;
  std::vector<Rgba> px;
  Canvas(int width, int height) : w(width), h(height), px(std::size_t(width) * std::size_t(height)) {}

  // Paints a shape given by its coverage function (0..1 at a point) in a
  // colour given per point, with 4 × 4 samples per pixel, "over" blending.
  void shape(const std::function<bool(float, float)>& inside, const std::function<Rgba(float, float)>& color) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        int hits = 0;
        for (int sy = 0; sy < 4; ++sy)
          for (int sx = 0; sx < 4; ++sx)
            if (inside(float(x) + (float(sx) + 0.5f) / 4.0f, float(y) + (float(sy) + 0.5f) / 4.0f)) ++hits;
        if (!hits) continue;
        Rgba c = color(float(x) + 0.5f, float(y) + 0.5f);
        float a = c.a * float(hits) / 16.0f;
        Rgba& d = px[std::size_t(y) * std::size_t(w) + std::size_t(x)];
        float out_a = a + d.a * (1 - a);
        if (out_a <= 0) continue;
        d.r = (c.r * a + d.r * d.a * (1 - a)) / out_a;
        d.g = (c.g * a + d.g * d.a * (1 - a)) / out_a;
        d.b = (c.b * a + d.b * d.a * (1 - a)) / out_a;
        d.a = out_a;
      }
  }

  bool write(const std::string& path, bool with_alpha) const {
    png_image img{};
    img.version = PNG_IMAGE_VERSION;
    img.width = png_uint_32(w);
    img.height = png_uint_32(h);
    img.format = with_alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    int ch = with_alpha ? 4 : 3;
    std::vector<std::uint8_t> bytes;
    for (const Rgba& p : px) {
      auto q = [](float v) { return std::uint8_t(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
      bytes.push_back(q(p.r));
      bytes.push_back(q(p.g));
      bytes.push_back(q(p.b));
      if (with_alpha) bytes.push_back(q(p.a));
    }
    (void)ch;
    return png_image_write_to_file(&img, path.c_str(), 0, bytes.data(), 0, nullptr) != 0;
  }
};

Rgba hex(std::uint32_t c, float a = 1) {
  return {float((c >> 16) & 255) / 255.0f, float((c >> 8) & 255) / 255.0f, float(c & 255) / 255.0f, a};
}
Rgba mix(Rgba a, Rgba b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

bool in_ellipse(float x, float y, float cx, float cy, float rx, float ry) {
  float dx = (x - cx) / rx, dy = (y - cy) / ry;
  return dx * dx + dy * dy <= 1;
}
bool in_circle(float x, float y, float cx, float cy, float r) { return in_ellipse(x, y, cx, cy, r, r); }

// Inside the convex polygon of n points (either winding).
bool in_poly(float x, float y, const std::vector<std::pair<float, float>>& p) {
  bool pos = false, neg = false;
  for (std::size_t i = 0; i < p.size(); ++i) {
    auto [ax, ay] = p[i];
    auto [bx, by] = p[(i + 1) % p.size()];
    float c = (bx - ax) * (y - ay) - (by - ay) * (x - ax);
    pos |= c > 0;
    neg |= c < 0;
  }
  return !(pos && neg);
}

struct Legend {
  const char* name;
  int width;
  std::uint32_t main, dark, light;
  int emblem;  // which mark the chest carries
};

// A bust: shoulders, neck, head, hair, a chest emblem and a rim of light.
void portrait(const Legend& l, const std::string& dir) {
  const int h = 256, w = l.width;
  Canvas c(w, h);
  float cx = float(w) * 0.5f;
  Rgba main = hex(l.main), dark = hex(l.dark), light = hex(l.light);
  auto body = [&](float x, float y) {
    // Shoulders: a wide rounded block from y 170 down, narrowing upwards.
    if (y < 160) return false;
    float half = float(w) * 0.46f - (200 - std::min(y, 200.0f)) * 0.9f;
    return std::fabs(x - cx) <= half && y <= float(h) - 2 && in_ellipse(x, y, cx, 250, float(w) * 0.48f, 92);
  };
  c.shape(body, [&](float x, float y) { return mix(main, dark, (y - 160) / 96 + std::fabs(x - cx) / float(w)); });
  c.shape([&](float x, float y) { return std::fabs(x - cx) < 17 && y > 120 && y < 175; },
          [&](float, float y) { return mix(hex(0xE8B894), hex(0xB98466), (y - 120) / 55); });
  auto head = [&](float x, float y) { return in_ellipse(x, y, cx, 98, 44, 54); };
  c.shape(head, [&](float x, float y) {
    return mix(hex(0xF2CBA5), hex(0xC48F6E), (x - cx + 44) / 120 + (y - 44) / 260);
  });
  // Hair or headgear in the legend's colours.
  c.shape([&](float x, float y) { return in_ellipse(x, y, cx, 78, 48, 40) && y < 84 + (x - cx) * 0.12f; },
          [&](float x, float y) { return mix(light, main, (y - 38) / 50 + (x - cx) / 200); });
  // Eyes.
  for (float side : {-1.0f, 1.0f})
    c.shape([&](float x, float y) { return in_ellipse(x, y, cx + side * 16, 102, 6, 4); },
            [&](float, float) { return hex(0x1C1626); });
  // The emblem.
  Rgba mark = light;
  switch (l.emblem) {
    case 0:  // flame
      c.shape([&](float x, float y) { return in_ellipse(x, y, cx, 222, 16, 24) && y > 200 - std::fabs(x - cx) * 0.6f; },
              [&](float, float y) { return mix(hex(0xFFE08A), hex(0xFF5A3C), (y - 198) / 48); });
      break;
    case 1:  // sash
      c.shape([&](float x, float y) { return y > 172 && std::fabs((x - cx) - (y - 214) * 0.9f) < 10 && body(x, y); },
              [&](float, float) { return mark; });
      break;
    case 2:  // diamond
      c.shape([&](float x, float y) { return std::fabs(x - cx) / 18 + std::fabs(y - 218) / 24 <= 1; },
              [&](float, float) { return mark; });
      break;
    case 3:  // three claw marks
      for (int k = -1; k <= 1; ++k)
        c.shape([&](float x, float y) { return y > 190 && y < 246 && std::fabs((x - cx - float(k) * 16) - (y - 218) * 0.35f) < 3.5f; },
                [&](float, float) { return mark; });
      break;
    default:  // horns over the head
      for (float side : {-1.0f, 1.0f})
        c.shape(
            [&](float x, float y) {
              float dx = (x - cx) * side;
              return y > 22 && y < 78 && dx > 30 && dx < 64 && in_circle(dx, y, 66, 78, 36) && !in_circle(dx, y, 78, 86, 34);
            },
            [&](float, float y) { return mix(hex(0xF4EBD6), hex(0xB8A98A), (y - 22) / 56); });
  }
  // Rim light on the left edge of head and shoulders.
  c.shape([&](float x, float y) { return (head(x, y) && !in_ellipse(x, y, cx + 5, 98, 44, 54)) || (body(x, y) && !body(x - 5, y)); },
          [&](float, float) { return hex(0xFFFFFF, 0.55f); });
  c.write(dir + "/images/legend_" + l.name + ".png", true);
}

// The logo: a crescent moon (colour layer) and a four-pointed star (gold layer).
void logo(int size, const std::string& dir) {
  float s = float(size);
  Canvas colour(size, size), gold(size, size);
  colour.shape(
      [&](float x, float y) {
        return in_circle(x, y, s * 0.46f, s * 0.52f, s * 0.40f) && !in_circle(x, y, s * 0.62f, s * 0.40f, s * 0.33f);
      },
      [](float, float) { return Rgba{1, 1, 1, 1}; });
  auto star = [&](float x, float y) {
    float dx = std::fabs(x - s * 0.70f) / (s * 0.20f), dy = std::fabs(y - s * 0.33f) / (s * 0.20f);
    return std::sqrt(dx) + std::sqrt(dy) <= 1.0f;
  };
  gold.shape(star, [](float, float) { return Rgba{1, 1, 1, 1}; });
  colour.write(dir + "/images/mark-l" + std::to_string(size) + ".png", true);
  gold.write(dir + "/images/mark-g" + std::to_string(size) + ".png", true);
}

// The window icon: the logo in the default launcher colours on the window's
// background, opaque.
void icon(const std::string& dir) {
  const int n = 256;
  float s = float(n);
  Canvas c(n, n);
  c.shape([](float, float) { return true; }, [&](float x, float y) { return mix(hex(0x1A172E), hex(0x100E1C), (x + y) / (2 * s)); });
  c.shape([&](float x, float y) { return in_circle(x, y, s * 0.46f, s * 0.52f, s * 0.40f) && !in_circle(x, y, s * 0.62f, s * 0.40f, s * 0.33f); },
          [&](float, float y) { return mix(hex(0xC4B0FF), hex(0xA78BFA), y / s); });
  c.shape(
      [&](float x, float y) {
        float dx = std::fabs(x - s * 0.70f) / (s * 0.20f), dy = std::fabs(y - s * 0.33f) / (s * 0.20f);
        return std::sqrt(dx) + std::sqrt(dy) <= 1.0f;
      },
      [](float, float) { return hex(0xF5D28A); });
  c.write(dir + "/icon.png", false);
}

// The .exe's icon resource: one 256 × 256 image kept as PNG inside the .ico,
// which Windows reads since Vista (a width and height of 0 mean 256).
void icon_ico(const std::string& dir) {
  std::FILE* in = std::fopen((dir + "/icon.png").c_str(), "rb");
  if (!in) return;
  std::vector<unsigned char> png;
  for (int ch; (ch = std::fgetc(in)) != EOF;) png.push_back(static_cast<unsigned char>(ch));
  std::fclose(in);
  auto le = [](std::vector<unsigned char>& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
  };
  std::vector<unsigned char> ico;
  le(ico, 0, 2);  // reserved
  le(ico, 1, 2);  // an icon
  le(ico, 1, 2);  // one image
  ico.insert(ico.end(), {0, 0, 0, 0});  // 256 × 256, no palette, reserved
  le(ico, 1, 2);   // planes
  le(ico, 32, 2);  // bits per pixel
  le(ico, std::uint32_t(png.size()), 4);
  le(ico, 6 + 16, 4);  // the image follows the one directory entry
  ico.insert(ico.end(), png.begin(), png.end());
  std::FILE* out = std::fopen((dir + "/../windows/tamberlune.ico").c_str(), "wb");
  if (!out) return;
  std::fwrite(ico.data(), 1, ico.size(), out);
  std::fclose(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_art ASSETS_EMBED_DIR\n");
    return 2;
  }
  std::string dir = argv[1];
  const Legend legends[] = {{"ember", 291, 0xE0683A, 0x7A2A1E, 0xFFB36B, 0},
                            {"hattori", 222, 0x3C5FD6, 0x1B2560, 0x8FB4FF, 1},
                            {"caspian", 272, 0x7A3FC4, 0x2C1852, 0xD2A8FF, 2},
                            {"mordex", 288, 0x6B6F7C, 0x26272E, 0xC9CEDA, 3},
                            {"bodvar", 194, 0xC98B2E, 0x5C3A12, 0xFFD98A, 4}};
  for (const Legend& l : legends) portrait(l, dir);
  for (int size : {42, 63, 84, 120, 126, 180, 240, 360}) logo(size, dir);
  icon(dir);
  icon_ico(dir);
  return 0;
}
