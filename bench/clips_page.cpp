// Clips page at scale: the window thread's CPU time per frame on the clips
// page with 10, 100 and 1000 clips in the library, scrolled into the list,
// and the ratio 1000 / 10 (goal: at most 1.2). Each run is a child process
// of this program that opens the launcher's window, lets it settle, then
// draws frames back to back and times each one with the thread's CPU clock.
// The runs of the three sizes alternate, five rounds. Needs an X server.
//   bench_clips_page
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/gui.h"
#include "core/pending.h"
#include "core/png.h"
#include "gfx/painter.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kWarmFrames = 30, kFrames = 300, kRounds = 5;
constexpr std::size_t kSizes[] = {10, 100, 1000};

double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A library of n clips: an engine folder with its index and one thumbnail
// per clip, and n small files as the videos (only their listing matters).
void make_library(const fs::path& dir, std::size_t n) {
  const fs::path engine = dir / "data" / "engine", storage = engine / "storage", videos = dir / "videos";
  fs::create_directories(engine / "bin");
  fs::create_directories(storage / "clip-thumbs");
  fs::create_directories(videos);
  std::ofstream(engine / "bin" / "hl.exe") << "x";
  std::ofstream(engine / "bin" / "game-dx11.hl") << "x";
  std::vector<std::uint8_t> px(160 * 90 * 4, 0xC0);
  const auto png = tl::encode_png_rgba(160, 90, px);
  std::string index = R"({"clips":[)";
  for (std::size_t i = 0; i < n; ++i) {
    const std::string name = "partida " + std::to_string(i);
    std::ofstream(videos / (name + ".mp4"), std::ios::binary) << std::string(1000 + i, 'v');
    std::ofstream(storage / "clip-thumbs" / (name + ".png"), std::ios::binary)
        .write(reinterpret_cast<const char*>(png->data()), std::streamsize(png->size()));
    index += (i ? "," : "") + std::string(R"({"file":")") + name + R"(.mp4","made":)" +
             std::to_string(4102444800000 - 60000 * i) +
             R"(,"seconds":42,"map":"Kings Pass","mode":"1v1","players":[{"name":"Lua","legends":["Ada","Orion"]},)"
             R"({"name":"Kai","legends":["Bödvar"]}],"replay":"r.replay","start":0,"end":42000,)"
             R"("audio":{"source":"pc","mic":true}})";
  }
  std::ofstream(storage / "clips-index.json", std::ios::binary) << index << "]}";
}

// The child: the launcher's window on the clips page; prints the median and
// the minimum of the frames' window-thread CPU time in ms.
int child() {
  if (!glfwInit()) return 1;
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
  glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
  GLFWwindow* window = glfwCreateWindow(1060, 700, "bench", nullptr, nullptr);
  if (!window) return 1;
  glfwMakeContextCurrent(window);
  glfwSwapInterval(0);
  std::shared_ptr<tl::StartWork> early = tl::begin_start_work();
  ImGui::CreateContext(tl::start_work_atlas(*early));
  ImGui::GetIO().IniFilename = nullptr;
  ImGui_ImplGlfw_InitForOpenGL(window, true);
  ImGui_ImplOpenGL3_Init("#version 330 core");
  tl::Gui gui(window, tl::Repaint([](std::chrono::milliseconds) { glfwPostEmptyEvent(); }));
  std::unique_ptr<tl::App> app = tl::create_app(gui, std::chrono::steady_clock::now(), early);

  auto frame = [&] {
    glfwPollEvents();
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    tl::update(*app, gui);
    ImGui::Render();
    tl::prepare_premultiplied(ImGui::GetDrawData());
    glViewport(0, 0, 1060, 700);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(window);
  };
  // Settle: past the scroll hook (1 s in), the library read, the fades.
  int warm = 0;
  while (warm < kWarmFrames || glfwGetTime() < 3.0 || tl::pending_loads() > 0) {
    frame();
    ++warm;
  }
  std::vector<double> ms;
  for (int i = 0; i < kFrames; ++i) {
    const double t0 = thread_cpu_ms();
    frame();
    ms.push_back(thread_cpu_ms() - t0);
  }
  std::printf("%.4f %.4f\n", median(ms), *std::min_element(ms.begin(), ms.end()));
  std::fflush(stdout);
  std::_Exit(0);  // the launcher's workers are not waited for
}

// Runs this program as a child over the library in dir; its median per
// frame in ms, or a negative value when it failed.
double run_child(const std::string& self, const fs::path& dir) {
  std::vector<std::string> envs;
  for (char** e = environ; *e; ++e) envs.emplace_back(*e);
  for (const auto& [k, v] : std::vector<std::pair<std::string, std::string>>{
           {"TAMBERLUNE_DATA", (dir / "data").string()},
           {"TAMBERLUNE_CONF", (dir / "launcher.conf").string()},
           {"TAMBERLUNE_CLIPS_DIR", (dir / "videos").string()},
           {"TAMBERLUNE_VIEW", "clipes"},
           {"TAMBERLUNE_SCROLL", "400"},
           {"TAMBERLUNE_NO_SPLASH", "1"},
           {"TAMBERLUNE_NO_REPORTS", "1"},
           {"TLBENCH_CHILD", "1"}})
    envs.push_back(k + "=" + v);
  std::vector<char*> envp, argv;
  for (auto& s : envs) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string prog = self;
  argv = {prog.data(), nullptr};
  const fs::path out = dir / "figures.txt";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, prog.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int st = 0;
  waitpid(pid, &st, 0);
  std::ifstream in(out);
  double med = -1, min = -1;
  if (!(in >> med >> min) || !WIFEXITED(st) || WEXITSTATUS(st) != 0) return -1;
  return med;
}

}  // namespace

int main() {
  if (std::getenv("TLBENCH_CHILD")) return child();
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "needs an X server (DISPLAY)\n");
    return 1;
  }
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  self[n > 0 ? n : 0] = 0;
  char root_name[] = "/tmp/tl-bench-clips-XXXXXX";
  const fs::path root = mkdtemp(root_name);
  for (std::size_t size : kSizes) make_library(root / std::to_string(size), size);

  std::vector<std::vector<double>> per_size(std::size(kSizes));
  std::vector<double> ratios;
  for (int round = 0; round < kRounds; ++round) {
    for (std::size_t i = 0; i < std::size(kSizes); ++i) {
      const double ms = run_child(self, root / std::to_string(kSizes[i]));
      if (ms < 0) {
        std::fprintf(stderr, "a run over %zu clips failed\n", kSizes[i]);
        fs::remove_all(root);
        return 1;
      }
      per_size[i].push_back(ms);
    }
    ratios.push_back(per_size.back().back() / per_size.front().back());
  }
  for (std::size_t i = 0; i < std::size(kSizes); ++i)
    std::printf("%4zu clips: window-thread CPU per frame %.3f ms (min %.3f, median of %d runs of %d frames)\n",
                kSizes[i], median(per_size[i]), *std::min_element(per_size[i].begin(), per_size[i].end()), kRounds,
                kFrames);
  std::printf("1000 / 10 clips: ratio min %.2f, median %.2f (goal <= 1.2)\n",
              *std::min_element(ratios.begin(), ratios.end()), median(ratios));
  fs::remove_all(root);
  return 0;
}
