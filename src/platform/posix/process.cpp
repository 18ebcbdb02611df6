#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <tuple>

#include "platform/env.h"
#include "platform/posix/error_text.h"
#include "platform/thread.h"
#include "winreg/text.h"

extern char** environ;

namespace tl {

namespace {

std::string sys_text(int e) { return errno_text(e); }

// --- Pipes -----------------------------------------------------------------

int fd_of(std::intptr_t h) { return static_cast<int>(h); }

}  // namespace

Pipe& Pipe::operator=(Pipe&& o) noexcept {
  if (this != &o) {
    close();
    h_ = std::exchange(o.h_, kClosed);
  }
  return *this;
}

void Pipe::close() {
  if (h_ != kClosed) ::close(fd_of(h_));
  h_ = kClosed;
}

Result<std::size_t> Pipe::read(char* buf, std::size_t n) {
  if (h_ == kClosed) return std::size_t{0};
  for (;;) {
    ssize_t got = ::read(fd_of(h_), buf, n);
    if (got >= 0) return std::size_t(got);
    if (errno != EINTR) return fail(sys_text(errno));
  }
}

Status Pipe::write_all(std::string_view bytes) {
  if (h_ == kClosed) return fail(sys_text(EPIPE));
  // A reader that went away raises SIGPIPE, which would end the launcher:
  // block it on this thread for the write and swallow a pending one.
  sigset_t pipe_set, old;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old);
  int error = 0;
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_of(h_), bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    bytes.remove_prefix(std::size_t(n));
  }
  if (error == EPIPE) {
    timespec zero{};
    sigtimedwait(&pipe_set, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  if (error != 0) return fail(sys_text(error));
  return {};
}

// --- Process ---------------------------------------------------------------

struct Process::Impl {
  pid_t pid = 0;
  int pidfd = -1;  // -1 on kernels without pidfd_open: waits poll instead
  std::mutex m;
  bool reaped = false;
  std::uint32_t code = 0;
  Pipe in, out, err;

  ~Impl() {
    if (pidfd >= 0) ::close(pidfd);
    if (reaped || pid <= 0) return;
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    // Reap it when it ends, so no zombie stays behind.
    pid_t p = pid;
    spawn_worker([p] {
      while (::waitpid(p, nullptr, 0) < 0 && errno == EINTR) {
      }
    });
  }

  static std::uint32_t decode(int status) {
    if (WIFEXITED(status)) return std::uint32_t(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return 128u + std::uint32_t(WTERMSIG(status));
    return 0;
  }
};

Process::Process() = default;
Process::Process(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Process::~Process() = default;
Process::Process(Process&&) noexcept = default;
Process& Process::operator=(Process&&) noexcept = default;

std::uint32_t Process::pid() const { return impl_ ? std::uint32_t(impl_->pid) : 0; }
Pipe& Process::stdin_pipe() { return impl_->in; }
Pipe& Process::stdout_pipe() { return impl_->out; }
Pipe& Process::stderr_pipe() { return impl_->err; }

Result<std::optional<std::uint32_t>> Process::wait_for(std::chrono::milliseconds limit) {
  if (!impl_) return fail(sys_text(ECHILD));
  Impl& s = *impl_;
  auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    {
      std::lock_guard lk(s.m);
      if (s.reaped) return std::optional<std::uint32_t>(s.code);
      int status = 0;
      pid_t r = ::waitpid(s.pid, &status, WNOHANG);
      if (r == s.pid) {
        s.reaped = true;
        s.code = Impl::decode(status);
        return std::optional<std::uint32_t>(s.code);
      }
      if (r < 0 && errno != EINTR) return fail(sys_text(errno));
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::optional<std::uint32_t>();
    if (s.pidfd >= 0) {
      pollfd p{s.pidfd, POLLIN, 0};
      ::poll(&p, 1, int(std::min<long long>(left.count() + 1, INT_MAX)));
    } else {
      ::usleep(useconds_t(std::min<long long>(left.count(), 10)) * 1000);
    }
  }
}

Result<std::uint32_t> Process::wait() {
  for (;;) {
    auto r = wait_for(std::chrono::hours(24));
    if (!r) return fail(r.error());
    if (*r) return **r;
  }
}

void Process::kill(std::uint32_t) {  // Linux has no chosen code for a kill
  if (!impl_) return;
  std::lock_guard lk(impl_->m);
  if (impl_->reaped) return;
  if (impl_->pidfd >= 0) ::syscall(SYS_pidfd_send_signal, impl_->pidfd, SIGKILL, nullptr, 0);
  else ::kill(impl_->pid, SIGKILL);
}

unsigned exit_code_bits() { return 8; }

namespace {

// --- Starting ----------------------------------------------------------------

// Everything the child needs, prepared before fork: between fork and exec
// only async-signal-safe calls are allowed.
struct ChildPlan {
  const char* path = nullptr;
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  const char* cwd = nullptr;
  int fd[3] = {-1, -1, -1};  // -1: inherit
  bool err_to_out = false;
  bool new_session = false;
  bool new_group = false;
  bool parent_death = false;
  pid_t parent = 0;
  int report = -1;  // write end of the exec-error pipe
};

[[noreturn]] void child_failed(int report, int e) {
  while (::write(report, &e, sizeof e) < 0 && errno == EINTR) {
  }
  ::_exit(127);
}

[[noreturn]] void run_child(const ChildPlan& p) {
  auto die = [&](int e) { child_failed(p.report, e); };
  if (p.new_session) ::setsid();
  else if (p.new_group) ::setpgid(0, 0);
  if (p.parent_death) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != p.parent) ::_exit(127);  // the launcher died before the line above
  }
  for (int i = 0; i < 3; ++i)
    if (p.fd[i] >= 0 && ::dup2(p.fd[i], i) < 0) die(errno);
  if (p.err_to_out && ::dup2(1, 2) < 0) die(errno);
  if (p.cwd && ::chdir(p.cwd) != 0) die(errno);
  // Descriptors opened without O_CLOEXEC by libraries must not leak into the child.
  ::syscall(SYS_close_range, 3u, ~0u, 4u /* CLOSE_RANGE_CLOEXEC */);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::signal(SIGPIPE, SIG_DFL);
  ::execve(p.path, p.argv, p.envp);
  child_failed(p.report, errno);
}

// A parent-death signal fires when the *thread* that forked ends, and workers
// are short-lived: children that must die with the launcher are forked by one
// thread that lives as long as the process.
class Forker {
public:
  static Forker& get() {
    static Forker* f = new Forker;  // never destroyed: its thread outlives statics
    return *f;
  }

  // Runs fork_fn on the forking thread; gives its pid and errno.
  std::pair<pid_t, int> run(const std::function<pid_t()>& fork_fn) {
    std::unique_lock lk(m_);
    if (!started_) started_ = spawn_worker([this] { loop(); });
    if (!started_) {
      pid_t pid = fork_fn();  // no thread to be had: fork here, the child dies with this thread
      return {pid, errno};
    }
    Job job{&fork_fn};
    queue_.push_back(&job);
    cv_.notify_all();
    cv_.wait(lk, [&] { return job.done; });
    return {job.pid, job.error};
  }

private:
  struct Job {
    const std::function<pid_t()>* fn;
    pid_t pid = -1;
    int error = 0;
    bool done = false;
  };

  void loop() {
    std::unique_lock lk(m_);
    for (;;) {
      cv_.wait(lk, [&] { return !queue_.empty(); });
      Job* job = queue_.front();
      queue_.pop_front();
      job->pid = (*job->fn)();
      job->error = errno;
      job->done = true;
      cv_.notify_all();
    }
  }

  std::mutex m_;
  std::condition_variable cv_;
  std::deque<Job*> queue_;
  bool started_ = false;
};

class FdSet {
public:
  ~FdSet() {
    for (int fd : fds_) ::close(fd);
  }
  int keep(int fd) {
    if (fd >= 0) fds_.push_back(fd);
    return fd;
  }

private:
  std::vector<int> fds_;
};


bool is_executable_file(const std::string& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

// A bare name is looked up in the launcher's PATH, as the Windows loader
// searches its own; a relative path is taken from the launcher's folder.
Result<std::string> resolve_program(const std::filesystem::path& program) {
  std::string text = program.string();
  if (text.empty()) return fail(sys_text(ENOENT));
  if (text.find('/') != std::string::npos) return std::filesystem::absolute(program).string();
  std::string path = env_get("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
  std::size_t start = 0;
  for (;;) {
    std::size_t end = path.find(':', start);
    std::string dir = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + text;
    if (is_executable_file(candidate)) return std::filesystem::absolute(candidate).string();
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return fail(sys_text(ENOENT));
}

std::vector<std::string> child_environment(const std::vector<std::pair<std::string, std::string>>& added) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) env.emplace_back(*e);
  for (const auto& [name, value] : added) {
    std::erase_if(env, [&](const std::string& entry) {
      return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=';
    });
    env.push_back(name + "=" + value);
  }
  return env;
}

std::vector<char*> c_array(std::vector<std::string>& items) {
  std::vector<char*> out;
  for (auto& s : items) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

}  // namespace

Result<Process> start_process(const ProcessSpec& req) {
  auto path = resolve_program(req.program);
  if (!path) return fail(path.error());

  std::vector<std::string> argv_text{req.program.string()};
  argv_text.insert(argv_text.end(), req.args.begin(), req.args.end());
  std::vector<std::string> env_text = child_environment(req.env);
  std::vector<char*> argv = c_array(argv_text);
  std::vector<char*> envp = c_array(env_text);
  std::string cwd = req.cwd.string();

  auto impl = std::make_unique<Process::Impl>();
  FdSet owned;  // the child's ends, closed in the parent once it has started
  ChildPlan plan;
  const StreamTarget* targets[3] = {&req.in, &req.out, &req.err};
  Pipe* parent_ends[3] = {&impl->in, &impl->out, &impl->err};
  for (int i = 0; i < 3; ++i) {
    const StreamTarget& t = *targets[i];
    int fd = -1;
    switch (t.kind) {
      case StreamTarget::Kind::Inherit:
        break;
      case StreamTarget::Kind::SameAsStdout:
        if (i == 2) plan.err_to_out = true;
        break;
      case StreamTarget::Kind::Null:
        fd = owned.keep(::open("/dev/null", O_RDWR | O_CLOEXEC));
        if (fd < 0) return fail(sys_text(errno));
        break;
      case StreamTarget::Kind::File:
        fd = owned.keep(i == 0 ? ::open(t.file.c_str(), O_RDONLY | O_CLOEXEC)
                               : ::open(t.file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (fd < 0) return fail(sys_text(errno));
        break;
      case StreamTarget::Kind::Pipe: {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return fail(sys_text(errno));
        int child = i == 0 ? ends[0] : ends[1];
        int parent = i == 0 ? ends[1] : ends[0];
        *parent_ends[i] = Pipe(parent);
        fd = owned.keep(child);
        break;
      }
    }
    plan.fd[i] = fd;
  }
  // Same file for both output streams: one open file, so the writes do not
  // overwrite each other.
  if (req.err.kind == StreamTarget::Kind::File && req.out.kind == StreamTarget::Kind::File &&
      req.err.file == req.out.file)
    plan.err_to_out = true, plan.fd[2] = -1;
  // Every source descriptor goes to 3 or above, so dup2 onto 0-2 in the child
  // cannot clobber another one (and never meets dup2(fd, fd), which keeps CLOEXEC).
  for (int& fd : plan.fd) {
    if (fd < 0 || fd > 2) continue;
    fd = owned.keep(::fcntl(fd, F_DUPFD_CLOEXEC, 3));
    if (fd < 0) return fail(sys_text(errno));
  }

  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return fail(sys_text(errno));
  plan.path = path->c_str();
  plan.argv = argv.data();
  plan.envp = envp.data();
  plan.cwd = cwd.empty() ? nullptr : cwd.c_str();
  plan.new_session = req.console == ConsoleMode::Detached;
  plan.new_group = req.kill_on_close;
  plan.parent_death = req.kill_on_close;
  plan.parent = ::getpid();
  plan.report = report[1];

  std::function<pid_t()> do_fork = [&plan]() -> pid_t {
    pid_t pid = ::fork();
    if (pid == 0) run_child(plan);
    return pid;
  };
  pid_t pid;
  int fork_error;
  if (req.kill_on_close) {
    std::tie(pid, fork_error) = Forker::get().run(do_fork);
  } else {
    pid = do_fork();
    fork_error = errno;
  }
  ::close(report[1]);
  if (pid < 0) {
    ::close(report[0]);
    return fail(sys_text(fork_error));
  }
  int child_error = 0;
  ssize_t got;
  while ((got = ::read(report[0], &child_error, sizeof child_error)) < 0 && errno == EINTR) {
  }
  ::close(report[0]);
  if (got > 0) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return fail(sys_text(child_error));
  }
  impl->pid = pid;
  impl->pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
  return Process(std::move(impl));
}

// --- Running processes --------------------------------------------------------

namespace {

std::string_view base_name(std::string_view p) {
  std::size_t cut = p.find_last_of("/\\");
  return cut == std::string_view::npos ? p : p.substr(cut + 1);
}

}  // namespace

// Matches the executable's file name (the /proc/N/exe link) or the file name
// of argv[0], which is where programs run by Wine show their Windows name.
bool is_process_running(std::string_view exe_name) {
  DIR* dir = ::opendir("/proc");
  if (!dir) return false;
  bool found = false;
  char buf[PATH_MAX + 1];
  while (!found) {
    dirent* e = ::readdir(dir);
    if (!e) break;
    std::string_view name = e->d_name;
    if (name.empty() || name.find_first_not_of("0123456789") != std::string_view::npos) continue;
    std::string base = "/proc/" + std::string(name);
    ssize_t n = ::readlink((base + "/exe").c_str(), buf, PATH_MAX);
    if (n > 0) {
      std::string_view target(buf, std::size_t(n));
      constexpr std::string_view kDeleted = " (deleted)";
      if (target.ends_with(kDeleted)) target.remove_suffix(kDeleted.size());
      if (process_names_equal(base_name(target), exe_name)) found = true;
    }
    if (found) break;
    int fd = ::open((base + "/cmdline").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    ssize_t got = ::read(fd, buf, PATH_MAX);
    ::close(fd);
    if (got <= 0) continue;
    std::string_view argv0(buf, std::size_t(got));
    argv0 = argv0.substr(0, argv0.find('\0'));
    if (process_names_equal(base_name(argv0), exe_name)) found = true;
  }
  ::closedir(dir);
  return found;
}

}  // namespace tl
