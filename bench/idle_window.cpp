// Idle window: CPU use of the launcher's open window with no input for 5 s
// from the end of its start-up and splash (goal: under 0.5 % of one core),
// and its first-frame time next to a bare GLFW + ImGui window built here, as
// a ratio of medians, each run of one paired with a run of the other (goal:
// at most 1.3). Needs an X server (DISPLAY).
//   bench_idle_window [path-to-tamberlune]
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The process's CPU time from the scheduler's own count. /proc's tick fields
// are rescaled on every read and can step by several ticks while no thread
// of the process has run at all.
double cpu_ms(pid_t pid) {
  clockid_t clock;
  timespec t{};
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &t) != 0) return -1;
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

pid_t start(const std::vector<std::string>& argv_s, const std::vector<std::string>& extra_env, const char* err_file) {
  std::vector<std::string> envs;
  for (char** e = environ; *e; ++e) envs.emplace_back(*e);
  envs.insert(envs.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> envp, argv;
  for (auto& s : envs) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv_s;
  for (auto& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (err_file) posix_spawn_file_actions_addopen(&fa, 2, err_file, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  return pid;
}

double first_frame_ms(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  char err[] = "/tmp/tl-bench-ff-XXXXXX";
  int fd = mkstemp(err);
  close(fd);
  pid_t pid = start(argv, env, err);
  int st = 0;
  waitpid(pid, &st, 0);
  std::ifstream in(err);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  unlink(err);
  auto at = text.find("first frame after ");
  return at == std::string::npos ? -1 : std::atof(text.c_str() + at + 18);
}

// The baseline: the least a GLFW + ImGui window does before its first frame.
int bare_window() {
  auto t0 = Clock::now();
  if (!glfwInit()) return 1;
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
  GLFWwindow* w = glfwCreateWindow(1060, 700, "bare", nullptr, nullptr);
  if (!w) return 1;
  glfwMakeContextCurrent(w);
  ImGui::CreateContext();
  ImGui_ImplGlfw_InitForOpenGL(w, true);
  ImGui_ImplOpenGL3_Init("#version 330 core");
  glfwPollEvents();
  ImGui_ImplOpenGL3_NewFrame();
  ImGui_ImplGlfw_NewFrame();
  ImGui::NewFrame();
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  std::fprintf(stderr, "first frame after %.1f ms\n", ms);
  ImGui::Render();
  ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
  glfwSwapBuffers(w);
  return 0;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--bare") return bare_window();
  if (!std::getenv("DISPLAY")) {
    std::fprintf(stderr, "needs an X server (DISPLAY)\n");
    return 1;
  }
  std::string launcher = argc > 1 ? argv[1] : TAMBERLUNE_EXE;
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  self[n > 0 ? n : 0] = 0;

  char data[] = "/tmp/tl-bench-data-XXXXXX";
  mkdtemp(data);
  std::vector<std::string> env = {std::string("TAMBERLUNE_DATA=") + data,
                                  std::string("TAMBERLUNE_CONF=") + data + "/launcher.conf"};

  // Idle CPU: 5 s of ticks from the moment the launcher says its start-up
  // is done and the splash is gone (on a slow run that takes a while).
  char ready_file[] = "/tmp/tl-bench-ready-XXXXXX";
  close(mkstemp(ready_file));
  std::vector<std::string> ready_env = env;
  ready_env.push_back("TAMBERLUNE_TIMING=1");
  pid_t pid = start({launcher}, ready_env, ready_file);
  const auto give_up = Clock::now() + std::chrono::seconds(120);
  double ready_ms = -1;
  while (ready_ms < 0 && Clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(ready_file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (auto at = text.find("start-up done after "); at != std::string::npos) ready_ms = std::atof(text.c_str() + at + 20);
  }
  unlink(ready_file);
  if (ready_ms < 0) {
    std::fprintf(stderr, "the launcher never said its start-up was done (120 s)\n");
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return 1;
  }
  std::printf("start-up done and splash gone after %.0f ms\n", ready_ms);
  double a = cpu_ms(pid);
  auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(5));
  double b = cpu_ms(pid);
  double secs = std::chrono::duration<double>(Clock::now() - t0).count();
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  double pct = 100.0 * (b - a) / 1e3 / secs;
  std::printf("idle window CPU over %.1f s: %.2f %% of one core (goal < 0.5 %%)\n", secs, pct);

  // First frame, median of 15 runs each: one run of either varies by half.
  std::vector<double> ours, bare;
  std::vector<std::string> timing = env;
  timing.push_back("TAMBERLUNE_TIMING=1");
  timing.push_back("TAMBERLUNE_CLOSE_AT=0");
  for (int i = 0; i < 15; ++i) {
    ours.push_back(first_frame_ms({launcher}, timing));
    bare.push_back(first_frame_ms({self, "--bare"}, {}));
  }
  double o = median(ours), r = median(bare);
  std::vector<double> ratios;
  for (std::size_t i = 0; i < ours.size(); ++i) ratios.push_back(ours[i] / bare[i]);
  std::printf("first frame: launcher %.1f ms (min %.1f), bare GLFW + ImGui %.1f ms (min %.1f), ratio %.2f "
              "(pairs: min %.2f, median %.2f; goal <= 1.3)\n",
              o, *std::min_element(ours.begin(), ours.end()), r, *std::min_element(bare.begin(), bare.end()), o / r,
              *std::min_element(ratios.begin(), ratios.end()), median(ratios));
  std::string rm = std::string("rm -rf ") + data;
  return std::system(rm.c_str()) == 0 ? 0 : 0;
}
