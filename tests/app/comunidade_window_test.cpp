// The community pages in the real window against a local server: screenshots
// of explore, detail, my colours, publish and create, and real
// pointer input that scrolls explore to its paging row and turns its page,
// saves and links a palette and publishes one.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/community/comunidade_editor.h"
#include "app/community/comunidade_publish.h"
#include "comunidade/store.h"
#include "core/png.h"
#include "platform/process.h"
#include "support/local_server.h"
#include "support/run.h"
#include "support/settled_frames.h"
#include "support/temp_dir.h"
#include "support/window_probe.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;
using Env = std::vector<std::pair<std::string, std::string>>;

constexpr const char* kToken = "0123456789abcdef0123";

PaletteColours colours_from(std::uint32_t seed) {
  PaletteColours c{};
  for (std::size_t i = 0; i < c.size(); ++i) c[i] = (seed * 2654435761u + std::uint32_t(i) * 0x0F1E2Du) & 0xFFFFFF;
  return c;
}

json colours_json(const PaletteColours& c) {
  json out = json::object();
  for (std::size_t i = 0; i < c.size(); ++i) out[std::string(kPaletteSlots[i].key)] = hex_upper(c[i]);
  return out;
}

json item(std::int64_t id, const char* name, std::uint32_t seed) {
  return {{"id", id},        {"name", name},      {"author", "Lia"}, {"colors", colours_json(colours_from(seed))},
          {"legend", 0},     {"downloads", 1234}, {"likes", 56},     {"approved", 1700000000},
          {"version", 2},    {"tags", {"neon", 7, "frio"}},          {"size", 2049},
          {"description", "Azul de fogo pra noite."}};
}

Color pixel(const RgbaImage& img, int x, int y) {
  const std::uint8_t* p = &img.pixels[(std::size_t(y) * img.width + std::size_t(x)) * 4];
  return {p[0], p[1], p[2], 255};
}

// With TLTEST_KEEP_SHOTS set, the image goes to that folder to be looked at.
void keep(const RgbaImage& img, const std::string& name) {
  const char* folder = std::getenv("TLTEST_KEEP_SHOTS");
  if (!folder) return;
  auto png = encode_png_rgba(img.width, img.height, img.pixels);
  if (!png) return;
  std::error_code ec;
  fs::create_directories(folder, ec);
  std::ofstream(fs::path(folder) / ("community-" + name + ".png"), std::ios::binary)
      .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
}

class CommunityWindow : public ::testing::Test {
protected:
  CommunityWindow() {
    storage = dir.path() / "data" / "engine" / "storage";
    https.reply("/api/comunidade/info", 200, R"({"legends":[{"id":1,"name":"ADA"},{"id":2,"name":"BÖDVAR"}]})");
    https.reply("/api/comunidade/eu", 200, R"({"items":[]})");
    // The server's address comes from the status address setting.
    std::ofstream(dir.path() / "launcher.conf") << "status_url=" << https.base() << "/status.json\n";
  }
  void SetUp() override {
    if (!test::have_display()) GTEST_SKIP() << "no X server";
  }
  Env env(const std::string& view) const {
    return {{"TAMBERLUNE_DATA", (dir.path() / "data").string()},
            {"TAMBERLUNE_CONF", (dir.path() / "launcher.conf").string()},
            {"HOME", (dir.path() / "home").string()},
            {"XDG_DATA_HOME", (dir.path() / "home/share").string()},
            {"XDG_CONFIG_HOME", (dir.path() / "home/config").string()},
            {"LIBGL_ALWAYS_SOFTWARE", "1"},
            {"TAMBERLUNE_NO_REPORTS", "1"},
            {"TAMBERLUNE_NO_SPLASH", "1"},
            {"TAMBERLUNE_VIEW", view},
            {"TLTEST_CA_FILE", test::LocalServer::ca_file()},
            {"TLTEST_HTTPS_BASE", https.base()},
            {"TLTEST_HTTP_BASE", http.base()},
            frames.env()};
  }
  // Runs the window until it writes its screenshot of the first settled
  // frame (the server's replies shown); copies it to TLTEST_KEEP_SHOTS.
  std::optional<RgbaImage> shot(const std::string& view, const std::string& name, Env extra = {}) {
    Env e = env(view);
    fs::path file = dir.path() / (name + ".png");
    e.push_back({"TAMBERLUNE_SHOT", file.string()});
    e.push_back({"TAMBERLUNE_SHOT_SETTLED", "1"});
    e.insert(e.end(), extra.begin(), extra.end());
    auto r = test::run_program(TAMBERLUNE_WINDOW_DRIVER, {}, e);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    std::string bytes = test::read_all(file);
    auto img = decode_png_rgba({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    if (!img || img->width != 1060 || img->height != 700) return std::nullopt;
    keep(*img, name);
    return img;
  }
  std::string save(const char* name, std::uint32_t seed, const char* source = "criada", std::int64_t mod = 0) {
    PaletteToSave p;
    p.name = name;
    p.colours = colours_from(seed);
    p.source = source;
    p.mod = mod;
    p.version = 1;
    p.author = "Lia";
    auto id = save_palette_file(storage, p);
    EXPECT_TRUE(id);
    std::this_thread::sleep_for(5ms);  // distinct save times: newest first
    return id.value_or("");
  }
  void link_account() {
    fs::create_directories(storage / "comunidade");
    std::ofstream(storage / "comunidade/token.txt") << kToken;
  }

  test::TempDir dir;
  fs::path storage;
  test::LocalServer https{test::LocalServer::Kind::Https};
  test::LocalServer http;
  test::SettledFrames frames{dir.path() / "settled"};
};

TEST_F(CommunityWindow, ExploreShowsTheCards) {
  json items = json::array();
  for (int i = 0; i < 5; ++i) items.push_back(item(40 + i, "Cor", 40 + i));
  https.reply("/api/comunidade", 200, json{{"items", items}, {"pages", 3}}.dump());
  auto img = shot("comunidade", "explore");
  ASSERT_TRUE(img);
  // The first card's colour strip starts with its Hair tone; the fifth card opens the second row.
  EXPECT_EQ(pixel(*img, 226, 343), rgb(colours_from(40)[1]));
  EXPECT_EQ(pixel(*img, 226, 343 + 228), rgb(colours_from(44)[1]));
  auto req = https.requests();
  auto list = std::find_if(req.begin(), req.end(), [](const auto& r) { return r.path == "/api/comunidade"; });
  ASSERT_NE(list, req.end());
  EXPECT_EQ(list->target, "/api/comunidade?sort=downloads&legend=0&q=&page=0&per=12");
}

TEST_F(CommunityWindow, DetailShowsTheColour) {
  https.reply("/api/comunidade/42", 200, json{{"item", item(42, "Fogo Azul!", 42)}}.dump());
  auto img = shot("comunidade", "detail", {{"TAMBERLUNE_COM_OPEN", "42"}});
  ASSERT_TRUE(img);
  EXPECT_EQ(https.count("/api/comunidade/42"), 1u);
  // The palette panel: CABELO's first tone as a swatch at x 684..709.
  Color want = rgb(colours_from(42)[0]);
  bool found = false;
  for (int y = 250; y < 600 && !found; ++y) found = pixel(*img, 696, y) == want;
  EXPECT_TRUE(found);
}

TEST_F(CommunityWindow, MyColoursListsThePalettes) {
  save("Primeira", 1);
  std::string second = save("Segunda", 2);
  ASSERT_TRUE(set_palette_linked(storage, second, true));
  auto img = shot("minhas-cores", "my-colours");
  ASSERT_TRUE(img);
  // Newest first: Segunda's CORPO 1 base tone is the row's first swatch.
  EXPECT_EQ(pixel(*img, 530, 312), rgb(colours_from(2)[5]));
  EXPECT_EQ(pixel(*img, 530, 376), rgb(colours_from(1)[5]));
}

TEST_F(CommunityWindow, PublishShowsTheForm) {
  save("Fogo Azul", 7);
  auto img = shot("publicar", "publish", {{"TAMBERLUNE_COM_PUBLISH", "1"}, {"TAMBERLUNE_COM_TAGS", "neon,frio"}});
  ASSERT_TRUE(img);
  // The group strip under the preview: CABELO's first tone at x 699.
  EXPECT_EQ(pixel(*img, 701, 398), rgb(colours_from(7)[0]));
}

// An 18-character name with "  ·  minha cor" behind it stops short of TROCAR:
// nothing is painted in the points before the button's outline.
TEST_F(CommunityWindow, PublishNameLineStopsShortOfTrocar) {
  save("Fogo Azul Dourados", 7);
  auto img = shot("publicar", "publish-long-name", {{"TAMBERLUNE_COM_PUBLISH", "1"}});
  ASSERT_TRUE(img);
  // The colour's box: the name line at y 204..226, TROCAR's outline from about
  // x 470 on y 211..239; row 230 runs between the name and the size line.
  const Color box = pixel(*img, 462, 246);
  int button = 0;
  for (int x = 456; x < 500 && !button; ++x)
    if (pixel(*img, x, 230) != box) button = x;
  ASSERT_GT(button, 456) << "no button";
  int ink = 0;
  for (int y = 204; y < 227; ++y)
    for (int x = button - 6; x < button; ++x) ink += pixel(*img, x, y) != box;
  EXPECT_EQ(ink, 0) << "the name line runs under TROCAR at x " << button;
}

TEST_F(CommunityWindow, CreateShowsTheFlatPreview) {
  auto img = shot("criar", "create");
  ASSERT_TRUE(img);
  PaletteEditor e = default_editor_palette();
  EXPECT_EQ(pixel(*img, 338, 235), rgb(e.colours[22]));  // the gem's table facet, ClothLt
  EXPECT_EQ(pixel(*img, 560, 277), rgb(e.colours[5]));   // CORPO 1's base swatch
}

// The window started in the background, driven with real pointer input.
class Driven {
public:
  explicit Driven(const Env& env) {
    ProcessSpec req;
    req.program = TAMBERLUNE_WINDOW_DRIVER;
    req.env = env;
    req.in = StreamTarget::null();
    auto p = start_process(req);
    if (p) process_ = std::move(*p);
  }
  ~Driven() {
    if (process_) {
      process_->kill();
      (void)process_->wait();
    }
  }
  test::WindowId window() { return process_ ? test::wait_for_process_window(process_->pid()) : 0; }

private:
  std::optional<Process> process_;
};

template <class Pred>
bool within(std::chrono::milliseconds limit, Pred pred) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    if (pred()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return pred();
}

TEST_F(CommunityWindow, SaveAndLinkWritesAndLinksThePalette) {
  test::PrivateDisplay display;
  if (!display.available()) GTEST_SKIP() << "needs an X server of its own";
  Driven run(env("criar"));
  auto w = run.window();
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(test::wait_window_visible(w, true));
  ASSERT_TRUE(frames.wait_settled()) << frames.describe();
  test::pointer_click(w, 715, 575);  // SALVAR E LIGAR
  ASSERT_TRUE(within(10s, [&] { return !list_local_palettes(storage).empty(); }));
  auto saved = list_local_palettes(storage);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].name, "Minha cor");
  EXPECT_EQ(saved[0].colours, default_editor_palette().colours);
  EXPECT_TRUE(within(5s, [&] { return linked_palette_ids(storage) == std::vector<std::string>{saved[0].id}; }));
  auto bases = base_tones(saved[0].colours);
  EXPECT_EQ(recent_colours(storage), std::vector<std::uint32_t>(bases.begin(), bases.end()));
}

TEST_F(CommunityWindow, PublishPostsTheFormsBody) {
  test::PrivateDisplay display;
  if (!display.available()) GTEST_SKIP() << "needs an X server of its own";
  https.on_post("/api/comunidade/publicar", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"ok":true,"id":321})", "application/json");
  });
  link_account();
  std::string id = save("Fogo Azul", 9);
  Driven run(env("publicar"));
  auto w = run.window();
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(test::wait_window_visible(w, true));
  ASSERT_TRUE(frames.wait_settled()) << frames.describe();
  test::pointer_click(w, 865, 597);  // PUBLICAR
  ASSERT_TRUE(within(10s, [&] { return https.count("/api/comunidade/publicar") == 1; }));
  auto req = https.requests();
  auto post = std::find_if(req.begin(), req.end(), [](const auto& r) { return r.path == "/api/comunidade/publicar"; });
  ASSERT_NE(post, req.end());
  EXPECT_EQ(post->header("Authorization"), std::string("Bearer ") + kToken);
  json body = json::parse(post->body);
  json want = {{"name", "Fogo Azul"}, {"description", ""}, {"legend", 0}, {"tags", json::array()},
               {"palette", write_palette_json("Fogo Azul", colours_from(9))}, {"previews", json::array()}};
  EXPECT_EQ(body, want);
  // The server's id is recorded on the local palette.
  EXPECT_TRUE(within(5s, [&] {
    auto list = list_local_palettes(storage);
    return !list.empty() && list[0].id == id && list[0].mod == 321;
  }));
}

// The editor's hex field with a quick Ctrl+A, as a program or a fast hand
// sends it (down and up between two frames): typing replaces the colour's
// text, and Backspace then empties the field (an empty text is no colour:
// the red outline).
TEST_F(CommunityWindow, SelectAllInTheHexFieldReplacesTheColour) {
  test::PrivateDisplay display;
  if (!display.available()) GTEST_SKIP() << "needs an X server of its own";
  Driven run(env("criar"));
  auto w = run.window();
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(test::wait_window_visible(w, true));
  ASSERT_TRUE(frames.wait_settled()) << frames.describe();
  test::pointer_click(w, 900, 388);  // the hex field, (772, 371)-(1024, 405)
  ASSERT_TRUE(frames.wait_taken(2)) << frames.describe();
  test::keyboard_press(w, test::Key::select_all);
  test::keyboard_type(w, "00ff00");
  // The current colour beside the square, (998, 209)-(1024, 359).
  EXPECT_TRUE(frames.until([](const RgbaImage& img) { return pixel(img, 1010, 280) == rgb(0x00FF00); }))
      << "the typed colour was not taken; " << frames.describe();
  if (frames.last()) keep(*frames.last(), "editor-hex-replaced");
  test::keyboard_press(w, test::Key::select_all);
  test::keyboard_press(w, test::Key::backspace);
  EXPECT_TRUE(frames.until([](const RgbaImage& img) { return pixel(img, 773, 388) == Color{0xFF, 0x6B, 0x81, 255}; }))
      << "the field was not emptied; " << frames.describe();
  if (frames.last()) keep(*frames.last(), "editor-hex-emptied");
}

// Escape over the licence view closes only that view; the detail under it
// stays, and the next Escape goes back to the list.
TEST_F(CommunityWindow, EscapeOverTheLicenceLeavesTheDetailOpen) {
  test::PrivateDisplay display;
  if (!display.available()) GTEST_SKIP() << "needs an X server of its own";
  https.reply("/api/comunidade/42", 200, json{{"item", item(42, "Fogo Azul!", 42)}}.dump());
  https.reply("/api/comunidade", 200, json{{"items", json::array()}, {"pages", 1}}.dump());
  Env e = env("comunidade");
  e.push_back({"TAMBERLUNE_COM_OPEN", "42"});
  e.push_back({"TAMBERLUNE_LICENSE", "1"});
  Driven run(e);
  auto w = run.window();
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(test::wait_window_visible(w, true));
  // The palette panel's CABELO swatch, covered while the licence view is open.
  const Color want = rgb(colours_from(42)[0]);
  auto detail = [&](const RgbaImage& img) {
    for (int y = 250; y < 600; ++y)
      if (pixel(img, 696, y) == want) return true;
    return false;
  };
  ASSERT_TRUE(frames.wait_settled()) << frames.describe();
  const auto first = frames.image();
  ASSERT_TRUE(first);
  ASSERT_FALSE(detail(*first)) << "the licence view does not cover the detail";
  test::keyboard_press(w, test::Key::escape);
  ASSERT_TRUE(frames.until(detail)) << "Escape closed the detail under the licence view; " << frames.describe();
  keep(*frames.last(), "escape-licence-detail");
  test::keyboard_press(w, test::Key::escape);
  EXPECT_TRUE(frames.until([&](const RgbaImage& img) { return !detail(img); }))
      << "the second Escape left the detail open; " << frames.describe();
}

// Where a count would run under a card's button, it is cut with "…" short
// of it: the likes of a card whose downloads take much of the row.
TEST_F(CommunityWindow, ExploreCardCountsStopShortOfTheButton) {
  json dourado = item(40, "Dourado", 40);
  dourado["downloads"] = 123456789;  // "123,4 mi"
  dourado["likes"] = 100;
  https.reply("/api/comunidade", 200, json{{"items", json::array({dourado})}, {"pages", 1}}.dump());
  auto img = shot("comunidade", "explore-counts");
  ASSERT_TRUE(img);
  // The first card: x 222..414, top 221; BAIXAR's outline on the counts' row (top + 190).
  const Color card = pixel(*img, 300, 221 + 165);
  int button = 0;
  for (int x = 300; x < 405 && !button; ++x)
    if (pixel(*img, x, 221 + 178) != card) button = x;  // the outline's top edge, above the texts
  ASSERT_GT(button, 300) << "no button";
  int ink = 0;
  for (int y = 221 + 180; y < 221 + 201; ++y)
    for (int x = button - 6; x < button; ++x) ink += pixel(*img, x, y) != card;
  EXPECT_EQ(ink, 0) << "the likes run under the button at x " << button;
}

// The wheel over the cards scrolls to the paging row (two rows of cards and
// paging make the content 672 high, 59 more than the page shows), and PRÓXIMA
// asks the server for the next page.
TEST_F(CommunityWindow, TheWheelReachesThePagingRowAndNextAsksForPageTwo) {
  test::PrivateDisplay display;
  if (!display.available()) GTEST_SKIP() << "needs an X server of its own";
  json items = json::array();
  for (int i = 0; i < 5; ++i) items.push_back(item(40 + i, "Cor", 40 + i));
  https.reply("/api/comunidade", 200, json{{"items", items}, {"pages", 3}}.dump());
  Driven run(env("comunidade"));
  auto w = run.window();
  ASSERT_NE(w, 0u);
  ASSERT_TRUE(test::wait_window_visible(w, true));
  auto shows = [&](int strip_y) {
    auto img = test::capture_window(w);
    return img && img->width == 1060 && img->height == 700 &&
           pixel(*img, 226, strip_y) == rgb(colours_from(40)[1]) &&
           pixel(*img, 226, strip_y + 228) == rgb(colours_from(44)[1]);
  };
  ASSERT_TRUE(within(15s, [&] { return shows(343); })) << "the list never showed";
  test::pointer_wheel(w, 600, 400, -3);
  EXPECT_TRUE(within(10s, [&] { return shows(343 - 59); })) << "the page did not scroll to its end";
  // PRÓXIMA is pressed once the smooth scroll has come to rest.
  ASSERT_TRUE(frames.wait_settled(3)) << frames.describe();
  if (auto img = test::capture_window(w)) keep(*img, "explore-end");
  test::pointer_click(w, 978, 632);  // PRÓXIMA
  auto asked_page_two = [&] {
    for (const auto& r : https.requests())
      if (r.target == "/api/comunidade?sort=downloads&legend=0&q=&page=1&per=12") return true;
    return false;
  };
  EXPECT_TRUE(within(10s, asked_page_two));
}

}  // namespace
}  // namespace tl
