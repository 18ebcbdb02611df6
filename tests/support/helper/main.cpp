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
//   touch PATH          create an empty file
//   waitfile PATH MS    wait until PATH exists (at most MS milliseconds)
//   readline            read one line of stdin and print it back
//   exit CODE           exit with CODE (decimal, up to 4294967295)
//   crash               die of SIGSEGV / an access violation
//   spawn PATH ARGS...  start PATH with the rest of the arguments and wait for it
// The program's own file name may be anything (Brawlhalla.exe, hl.exe...).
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

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

int main(int argc, char** argv) {
  std::vector<std::string> a(argv + 1, argv + argc);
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
    } else {
      std::cerr << "helper: unknown action " << op << std::endl;
      return 2;
    }
  }
  return 0;
}
