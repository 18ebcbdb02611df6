// A stand-in child process for tests (game, Steam, engine, builder).
// Actions run in order:
//   sleep MS            sleep that many milliseconds
//   print TEXT          write TEXT and a line feed to stdout (flushed)
//   eprint TEXT         the same on stderr
//   env NAME            print NAME=value (or NAME unset)
//   envall              print every environment variable, in order
//   cwd                 print the working folder
//   args                print each argument on a line
//   write PATH TEXT     write TEXT to PATH
//   append PATH TEXT    append TEXT and a line feed to PATH (a log growing)
//   touch PATH          create an empty file
//   waitfile PATH MS    wait until PATH exists (at most MS milliseconds)
//   readline            read one line of stdin and print it back
//   exit CODE           exit with CODE (decimal, up to 4294967295)
//   crash               die of SIGSEGV / an access violation
//   spawn PATH ARGS...  start PATH with the rest of the arguments and wait for it
//   spawnkeep PATH ARGS...  the same through the launcher's process layer, in a
//                       kill-on-close group (the child must die with this process)
//   pid PATH            write the process id to PATH
//   printcr TEXT        write TEXT, a carriage return and a line feed to stdout
//   printhex HEX        write the bytes HEX spells to stdout, nothing added
// The program's own file name may be anything (Brawlhalla.exe, hl.exe...).
// With a file "<own file name>.actions" beside it (steam.exe.actions), the
// actions come from that file instead, one a line as for the fake builder,
// and each call's arguments are appended to "<own file name>.calls".
//
// Fake engine builder: when the file name starts with
// "tamberlune-engine-builder", the first argument is the subcommand. The call
// is appended to "calls.txt" beside the program (the arguments joined by
// tabs, one call a line) and the actions are read from "<subcommand>.actions"
// there, one a line ("print" and "printcr" take the rest of the line, "write"
// a path and the rest); without that file the fake exits 0.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/process.h"
#include "platform/system.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace {

int run_actions(const std::vector<std::string>& a, int argc, char** argv) {
  for (size_t i = 0; i < a.size(); ++i) {
    const std::string& op = a[i];
    auto next = [&]() -> std::string { return i + 1 < a.size() ? a[++i] : std::string(); };
    if (op == "sleep") {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::stoll(next())));
    } else if (op == "print") {
      std::cout << next() << std::endl;
    } else if (op == "eprint") {
      std::cerr << next() << std::endl;
    } else if (op == "env") {
      std::string n = next();
      const char* v = std::getenv(n.c_str());
      std::cout << n << (v ? std::string("=") + v : std::string(" unset")) << std::endl;
    } else if (op == "envall") {
#ifdef _WIN32
      for (char** e = _environ; *e; ++e) std::cout << *e << "\n";
#else
      for (char** e = environ; *e; ++e) std::cout << *e << "\n";
#endif
      std::cout.flush();
    } else if (op == "cwd") {
      std::cout << std::filesystem::current_path().string() << std::endl;
    } else if (op == "args") {
      for (int k = 0; k < argc; ++k) std::cout << argv[k] << "\n";
      std::cout.flush();
    } else if (op == "write") {
      std::string p = next();
      std::ofstream(p, std::ios::binary) << next();
    } else if (op == "append") {
      std::string p = next();
      std::ofstream(p, std::ios::binary | std::ios::app) << next() << "\n";
    } else if (op == "touch") {
      std::ofstream(next(), std::ios::binary);
    } else if (op == "waitfile") {
      std::string p = next();
      auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::stoll(next()));
      while (!std::filesystem::exists(p) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } else if (op == "readline") {
      std::string line;
      std::getline(std::cin, line);
      std::cout << line << std::endl;
    } else if (op == "exit") {
      std::fflush(stdout);
      unsigned long code = std::stoul(next());
#ifdef _WIN32
      ExitProcess(static_cast<UINT>(code));
#else
      std::exit(static_cast<int>(code & 0xFF));
#endif
    } else if (op == "crash") {
      volatile int* p = nullptr;
      *p = 1;
    } else if (op == "spawn") {
      std::vector<std::string> rest(a.begin() + long(i) + 1, a.end());
      i = a.size();
      if (rest.empty()) return 2;
#ifdef _WIN32
      std::vector<const char*> cargs;
      for (auto& s : rest) cargs.push_back(s.c_str());
      cargs.push_back(nullptr);
      return int(_spawnv(_P_WAIT, cargs[0], cargs.data()));
#else
      pid_t pid = fork();
      if (pid == 0) {
        std::vector<char*> cargs;
        for (auto& s : rest) cargs.push_back(s.data());
        cargs.push_back(nullptr);
        execv(cargs[0], cargs.data());
        _exit(127);
      }
      int st = 0;
      waitpid(pid, &st, 0);
      return WIFEXITED(st) ? WEXITSTATUS(st) : 128;
#endif
    } else if (op == "spawnkeep") {
      std::vector<std::string> rest(a.begin() + long(i) + 1, a.end());
      i = a.size();
      if (rest.empty()) return 2;
      tl::ProcessSpec req;
      req.program = rest[0];
      req.args.assign(rest.begin() + 1, rest.end());
      req.kill_on_close = true;
      auto child = tl::start_process(req);
      if (!child) {
        std::cerr << "helper: " << child.error() << std::endl;
        return 127;
      }
      auto code = child->wait();
      return code ? int(*code & 0xFF) : 128;
    } else if (op == "pid") {
#ifdef _WIN32
      std::ofstream(next(), std::ios::binary) << GetCurrentProcessId();
#else
      std::ofstream(next(), std::ios::binary) << getpid();
#endif
    } else if (op == "printcr") {
      std::cout << next() << "\r\n" << std::flush;
    } else if (op == "printhex") {
      std::string hex = next(), bytes;
      for (size_t k = 0; k + 1 < hex.size(); k += 2) bytes += char(std::stoi(hex.substr(k, 2), nullptr, 16));
      std::cout << bytes << std::flush;
    } else {
      std::cerr << "helper: unknown action " << op << std::endl;
      return 2;
    }
  }
  return 0;
}

// One action per line of the file, split as the header says.
std::vector<std::string> read_action_file(const std::filesystem::path& p) {
  std::vector<std::string> out;
  std::ifstream f(p, std::ios::binary);
  std::string line;
  while (std::getline(f, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    size_t sp = line.find(' ');
    std::string op = line.substr(0, sp);
    std::string rest = sp == std::string::npos ? std::string() : line.substr(sp + 1);
    out.push_back(op);
    if (op == "print" || op == "eprint" || op == "printcr") {
      out.push_back(rest);
    } else if (op == "write" || op == "append") {
      size_t sp2 = rest.find(' ');
      out.push_back(rest.substr(0, sp2));
      out.push_back(sp2 == std::string::npos ? std::string() : rest.substr(sp2 + 1));
    } else {
      size_t k = 0;
      while (k < rest.size()) {
        size_t e = rest.find(' ', k);
        if (e == std::string::npos) e = rest.size();
        if (e > k) out.push_back(rest.substr(k, e - k));
        k = e + 1;
      }
    }
  }
  return out;
}

std::filesystem::path own_path(char** argv) {
#ifdef _WIN32
  (void)argv;
  wchar_t buf[32768];
  DWORD n = GetModuleFileNameW(nullptr, buf, 32768);
  return std::filesystem::path(std::wstring(buf, n));
#else
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::absolute(argv[0]) : p;
#endif
}

int run_fake_builder(int argc, char** argv) {
  std::filesystem::path dir = own_path(argv).parent_path();
  {
    std::ofstream calls(dir / "calls.txt", std::ios::binary | std::ios::app);
    for (int k = 1; k < argc; ++k) calls << (k > 1 ? "\t" : "") << argv[k];
    calls << "\n";
  }
  std::string sub = argc > 1 ? argv[1] : "";
  std::filesystem::path script = dir / (sub + ".actions");
  if (sub.empty() || !std::filesystem::exists(script)) return 0;
  return run_actions(read_action_file(script), argc, argv);
}

}  // namespace

int helper_main(int argc, char** argv) {
  // Installer stand-in: with TL_HELPER_EXIT_CODE set, write the arguments (one
  // a line) to TL_HELPER_ARGS_FILE and exit with that code, whatever they are.
  if (const char* code = std::getenv("TL_HELPER_EXIT_CODE")) {
    if (const char* file = std::getenv("TL_HELPER_ARGS_FILE")) {
      std::ofstream out(file, std::ios::binary);
      for (int k = 1; k < argc; ++k) out << argv[k] << "\n";
    }
    return std::atoi(code);
  }
  std::string self = own_path(argv).filename().string();
  if (self.rfind("tamberlune-engine-builder", 0) == 0) return run_fake_builder(argc, argv);
  // Scripted stand-in (a fake Steam, a fake game): with "<file name>.actions"
  // beside the program, its arguments are appended to "<file name>.calls" and
  // the file's actions run instead of the arguments.
  std::filesystem::path script = own_path(argv);
  script += ".actions";
  if (std::filesystem::exists(script)) {
    std::filesystem::path calls = own_path(argv);
    calls += ".calls";
    {
      std::ofstream out(calls, std::ios::binary | std::ios::app);
      for (int k = 1; k < argc; ++k) out << (k > 1 ? "\t" : "") << argv[k];
      out << "\n";
    }
    return run_actions(read_action_file(script), argc, argv);
  }
  return run_actions(std::vector<std::string>(argv + 1, argv + argc), argc, argv);
}

// The arguments as UTF-8 on every system (Windows hands main() the ANSI code
// page's rendering of its UTF-16 command line).
int main(int argc, char** argv) {
#ifdef _WIN32
  // Byte-exact output as on Linux: no carriage return before each line feed.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
#endif
  std::vector<std::string> args = tl::process_arguments(argc, argv);
  std::vector<char*> utf8;
  for (auto& a : args) utf8.push_back(a.data());
  utf8.push_back(nullptr);
  return helper_main(int(args.size()), utf8.data());
}
