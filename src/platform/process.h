#pragma once
// Child processes: start with an argument list, added environment pairs, a
// working folder and redirected standard streams; wait, read the exit code,
// kill. Also the running-process check by executable name.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"

namespace tl {

// Where one standard stream of the child goes.
struct StreamTarget {
  enum class Kind { Inherit, Null, Pipe, File, SameAsStdout };
  Kind kind = Kind::Inherit;
  std::filesystem::path file;  // Kind::File: created or truncated

  static StreamTarget inherit() { return {}; }
  static StreamTarget null() { return {Kind::Null, {}}; }
  static StreamTarget pipe() { return {Kind::Pipe, {}}; }
  static StreamTarget to_file(std::filesystem::path p) { return {Kind::File, std::move(p)}; }
  static StreamTarget same_as_stdout() { return {Kind::SameAsStdout, {}}; }  // standard error only
};

enum class ConsoleMode {
  Shared,    // the launcher's console, if any
  NoWindow,  // CREATE_NO_WINDOW; nothing on Linux
  Detached,  // DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP; a new session on Linux
};

struct ProcessSpec {
  std::filesystem::path program;  // a path, or a bare name looked up in PATH
  std::vector<std::string> args;  // after the program
  // Windows: the arguments go on the command line exactly as given, joined by
  // spaces, for a program that parses its line by rules of its own (Explorer).
  // Linux passes arguments as they are anyway.
  bool args_verbatim = false;
  std::filesystem::path cwd;      // empty: the launcher's
  // Added to the launcher's environment in this order; a later pair replaces
  // an earlier or inherited one of the same name (names ignore case on Windows).
  std::vector<std::pair<std::string, std::string>> env;
  StreamTarget in, out, err;
  ConsoleMode console = ConsoleMode::Shared;
  // The child ends when the launcher ends, however it ends: a job object with
  // the kill-on-close limit on Windows; on Linux its own process group and a
  // parent-death signal.
  bool kill_on_close = false;
};

// One end of a pipe to a child. Move-only; closed when dropped.
class Pipe {
public:
  Pipe() = default;
  explicit Pipe(std::intptr_t handle) : h_(handle) {}
  ~Pipe() { close(); }
  Pipe(Pipe&& o) noexcept : h_(std::exchange(o.h_, kClosed)) {}
  Pipe& operator=(Pipe&& o) noexcept;
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;

  bool is_open() const { return h_ != kClosed; }
  // Up to n bytes; 0 at the end of the stream (also when the pipe is not open).
  Result<std::size_t> read(char* buf, std::size_t n);
  Result<std::string> read_to_end();
  Status write_all(std::string_view bytes);  // a closed reader is an error, never a signal
  void close();

private:
  static constexpr std::intptr_t kClosed = -1;
  std::intptr_t h_ = kClosed;
};

// A started child. Dropping it neither waits nor kills (an unwaited child is
// reaped in the background). Use from one thread at a time; kill() may come
// from another thread.
class Process {
public:
  Process();
  ~Process();
  Process(Process&&) noexcept;
  Process& operator=(Process&&) noexcept;

  std::uint32_t pid() const;
  Pipe& stdin_pipe();   // open when req.in was Pipe
  Pipe& stdout_pipe();  // open when req.out was Pipe
  Pipe& stderr_pipe();  // open when req.err was Pipe

  // Waits for the end and gives the exit code, read as unsigned 32-bit. On
  // Linux a code is 8 bits and a death by signal N reads 128 + N.
  Result<std::uint32_t> wait();
  // The same with a limit: nullopt when the child still runs after it.
  Result<std::optional<std::uint32_t>> wait_for(std::chrono::milliseconds limit);
  // Ends the child at once (TerminateProcess with exit_code; SIGKILL on
  // Linux). A child that already ended is not an error.
  void kill(std::uint32_t exit_code = 1);

  struct Impl;

private:
  explicit Process(std::unique_ptr<Impl> impl);
  friend Result<Process> start_process(const ProcessSpec& req);
  std::unique_ptr<Impl> impl_;
};

// Starts the child; the error is the system's text. Any thread.
Result<Process> start_process(const ProcessSpec& req);

struct RunOutput {
  std::uint32_t exit_code = 0;
  std::string out;
};
// Runs to the end with standard output captured (req.out is replaced by a
// pipe). Error: the child could not be started or waited for.
Result<RunOutput> run_and_capture(ProcessSpec req);

// Bits of an exit code the system keeps: 32 on Windows, 8 on Linux.
unsigned exit_code_bits();

// A process whose executable file name equals exe_name by the Windows rule
// (ASCII letters without case). False when the process list cannot be read.
bool is_process_running(std::string_view exe_name);

}  // namespace tl
