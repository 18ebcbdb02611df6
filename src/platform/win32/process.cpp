/*
 * Starts child processes with chosen streams, environment and console, and lets the parent talk to
 * them, wait for them and end them. start_process makes the stream handles first, then the list of
 * those the child may inherit, then the command line and environment for CreateProcessW. The
 * Process it gives owns the process handle and the parent's pipe ends through its Impl. The
 * child's ends are closed on return, so Pipe::read can see the end once the child is done.
 * is_process_running stands apart and searches a snapshot of the system's processes.
 */
#include "platform/process.h"

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <mutex>

#include "core/paths.h"
#include "platform/win32/error_text.h"
#include "platform/win32/wide.h"
#include "winreg/text.h"

namespace tl {

namespace {

std::string sys_text(DWORD e) { return win32_error_text(e); }

HANDLE handle_of(std::intptr_t h) { return reinterpret_cast<HANDLE>(h); }
std::intptr_t raw(HANDLE h) { return reinterpret_cast<std::intptr_t>(h); }

}  // namespace

// --- Pipes -----------------------------------------------------------------

Pipe& Pipe::operator=(Pipe&& o) noexcept {
  // Without this test, assigning a pipe to itself would close its handle and lose it.
  if (this != &o) {
    close();
    h_ = std::exchange(o.h_, kClosed);
  }
  return *this;
}

void Pipe::close() {
  if (h_ != kClosed) CloseHandle(handle_of(h_));
  // Makes a second close do nothing.
  h_ = kClosed;
}

// Blocks until data comes and may give fewer bytes than n. For an n above 0, a closed pipe and a
// writer that is gone both give 0, the end of the stream.
Result<std::size_t> Pipe::read(char* buf, std::size_t n) {
  if (h_ == kClosed) return std::size_t{0};
  DWORD got = 0;
  // Capped before the cast: an n of 4294967296 would otherwise become 0.
  DWORD want = n > 0x40000000 ? 0x40000000 : DWORD(n);
  if (!ReadFile(handle_of(h_), buf, want, &got, nullptr)) {
    DWORD e = GetLastError();
    if (e == ERROR_BROKEN_PIPE) return std::size_t{0};  // the writer closed its end
    return fail(sys_text(e));
  }
  return std::size_t(got);
}

Status Pipe::write_all(std::string_view bytes) {
  // Unlike read, which takes a closed pipe as the end, writing to one is an error.
  if (h_ == kClosed) return fail(sys_text(ERROR_BROKEN_PIPE));
  while (!bytes.empty()) {
    DWORD wrote = 0;
    DWORD chunk = bytes.size() > 0x40000000 ? 0x40000000 : DWORD(bytes.size());
    if (!WriteFile(handle_of(h_), bytes.data(), chunk, &wrote, nullptr)) return fail(sys_text(GetLastError()));
    // Drops just what was written, so a short write goes on from the right byte.
    bytes.remove_prefix(wrote);
  }
  return {};
}

// --- Process ---------------------------------------------------------------

struct Process::Impl {
  // While this handle is open the system keeps the exit code, even after the process has ended.
  HANDLE process = nullptr;
  DWORD pid = 0;
  Pipe in, out, err;
  ~Impl() {
    if (process) CloseHandle(process);
  }
};

Process::Process() = default;
Process::Process(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Process::~Process() = default;
Process::Process(Process&&) noexcept = default;
Process& Process::operator=(Process&&) noexcept = default;

std::uint32_t Process::pid() const { return impl_ ? impl_->pid : 0; }
// The three pipe getters do not check impl_: they need a Process that start_process gave and that
// was not moved from.
Pipe& Process::stdin_pipe() { return impl_->in; }
Pipe& Process::stdout_pipe() { return impl_->out; }
Pipe& Process::stderr_pipe() { return impl_->err; }

// An empty optional means that the limit passed with the process still running; an error means
// that the wait itself failed.
Result<std::optional<std::uint32_t>> Process::wait_for(std::chrono::milliseconds limit) {
  if (!impl_) return fail(sys_text(ERROR_INVALID_HANDLE));
  // INFINITE is 0xFFFFFFFF and would wait for ever, so a huge limit stops one below it. A negative
  // limit becomes 0 and only polls.
  long long ms = std::clamp<long long>(limit.count(), 0, INFINITE - 1);
  DWORD r = WaitForSingleObject(impl_->process, DWORD(ms));
  if (r == WAIT_TIMEOUT) return std::optional<std::uint32_t>();
  if (r != WAIT_OBJECT_0) return fail(sys_text(GetLastError()));
  DWORD code = 0;
  if (!GetExitCodeProcess(impl_->process, &code)) return fail(sys_text(GetLastError()));
  return std::optional<std::uint32_t>(code);
}

// Blocks until the process ends. A child stuck writing to a full pipe does not end, so its output
// has to be read first.
Result<std::uint32_t> Process::wait() {
  if (!impl_) return fail(sys_text(ERROR_INVALID_HANDLE));
  if (WaitForSingleObject(impl_->process, INFINITE) != WAIT_OBJECT_0) return fail(sys_text(GetLastError()));
  DWORD code = 0;
  if (!GetExitCodeProcess(impl_->process, &code)) return fail(sys_text(GetLastError()));
  return std::uint32_t(code);
}

// Only asks for the end and does not wait for it; wait tells when the process is gone.
void Process::kill(std::uint32_t exit_code) {
  if (impl_ && impl_->process) TerminateProcess(impl_->process, exit_code);  // fails harmlessly once ended
}

unsigned exit_code_bits() { return 32; }

// --- Starting ----------------------------------------------------------------

namespace {

// Handles made for one start; closed when it returns (the child has its copies).
class HandleSet {
public:
  ~HandleSet() {
    for (HANDLE h : owned_) CloseHandle(h);
  }
  // Gives h back even when it is not kept, so the caller can still test it for failure.
  HANDLE keep(HANDLE h) {
    if (h && h != INVALID_HANDLE_VALUE) owned_.push_back(h);
    return h;
  }

private:
  std::vector<HANDLE> owned_;
};

// Ignores case, as Windows does with these names. In "Path=x" the '=' is at 4, so "PATH" matches,
// while "PATHEXT" fails on its length.
bool same_name(std::wstring_view entry, std::wstring_view name) {
  // Names start after a leading '=' (the per-drive entries such as "=C:").
  std::size_t eq = entry.find(L'=', 1);
  if (eq == std::wstring_view::npos || eq != name.size()) return false;
  return CompareStringOrdinal(entry.data(), int(eq), name.data(), int(name.size()), TRUE) == CSTR_EQUAL;
}

// Lays added over this process's own environment, in the form CreateProcessW takes: each entry
// ends in a zero and the block in one more, so A=1 and B=2 become "A=1\0B=2\0\0".
std::wstring environment_block(const std::vector<std::pair<std::string, std::string>>& added) {
  std::vector<std::wstring> entries;
  if (wchar_t* env = GetEnvironmentStringsW()) {
    // Steps over an entry and its terminator; an empty entry marks the end of the block.
    for (const wchar_t* at = env; *at; at += wcslen(at) + 1) entries.emplace_back(at);
    FreeEnvironmentStringsW(env);
  }
  for (const auto& [name, value] : added) {
    std::wstring wname = widen(name);
    // The old entry goes before the new one is added, so the child sees the name once. If added
    // repeats a name, the last value wins.
    std::erase_if(entries, [&](const std::wstring& e) { return same_name(e, wname); });
    entries.push_back(wname + L"=" + widen(value));
  }
  std::wstring block;
  for (const auto& e : entries) {
    block += e;
    block += L'\0';
  }
  // An empty environment still needs two zeros.
  if (entries.empty()) block += L'\0';
  block += L'\0';
  return block;
}

}  // namespace

Result<Process> start_process(const ProcessSpec& req) {
  // TRUE makes handles created with it inheritable, which a handle must be to go on the child's
  // list further down.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HandleSet owned;
  auto impl = std::make_unique<Process::Impl>();
  HANDLE std_handles[3] = {nullptr, nullptr, nullptr};
  const StreamTarget* targets[3] = {&req.in, &req.out, &req.err};
  Pipe* parent_ends[3] = {&impl->in, &impl->out, &impl->err};
  const DWORD std_ids[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  HANDLE self = GetCurrentProcess();

  for (int i = 0; i < 3; ++i) {
    const StreamTarget& t = *targets[i];
    HANDLE h = nullptr;
    switch (t.kind) {
      case StreamTarget::Kind::Inherit: {
        HANDLE mine = GetStdHandle(std_ids[i]);
        // The parent's own handle may not be inheritable, so an inheritable duplicate is made. If
        // the parent has no such stream, h stays null.
        if (mine && mine != INVALID_HANDLE_VALUE &&
            DuplicateHandle(self, mine, self, &h, 0, TRUE, DUPLICATE_SAME_ACCESS))
          owned.keep(h);
        else
          h = nullptr;
        break;
      }
      case StreamTarget::Kind::SameAsStdout:
        // For stderr this is already filled in, as the loop handles stdout before it.
        h = std_handles[1];
        break;
      case StreamTarget::Kind::Null:
        h = owned.keep(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (h == INVALID_HANDLE_VALUE) return fail(sys_text(GetLastError()));
        break;
      case StreamTarget::Kind::File:
        // Opening the file twice would give two write positions, and the streams would overwrite
        // each other's text.
        if (i == 2 && req.out.kind == StreamTarget::Kind::File && req.out.file == t.file) {
          h = std_handles[1];  // one open file for both streams
          break;
        }
        // Input must already exist; an output file is created or emptied.
        h = owned.keep(CreateFileW(t.file.c_str(), i == 0 ? GENERIC_READ : GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inherit,
                                   i == 0 ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (h == INVALID_HANDLE_VALUE) return fail(sys_text(GetLastError()));
        break;
      case StreamTarget::Kind::Pipe: {
        HANDLE r = nullptr, w = nullptr;
        if (!CreatePipe(&r, &w, &inherit, 0)) return fail(sys_text(GetLastError()));
        HANDLE parent = i == 0 ? w : r;
        h = owned.keep(i == 0 ? r : w);
        // Both ends were made inheritable. The parent's is taken back, since a child holding the
        // far end of its own pipe would wait for an end that cannot come.
        SetHandleInformation(parent, HANDLE_FLAG_INHERIT, 0);
        *parent_ends[i] = Pipe(raw(parent));
        break;
      }
    }
    std_handles[i] = h;
  }

  // Only these handles reach the child, so a pipe being made for another child
  // on another thread never leaks into this one (its reader would never see the end).
  std::vector<HANDLE> inherited;
  // Two streams may share one handle, which must be listed once; null streams are left out.
  for (HANDLE h : std_handles)
    if (h && std::find(inherited.begin(), inherited.end(), h) == inherited.end()) inherited.push_back(h);

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  std::vector<char> attr_storage;
  // With no stream handle at all, the child starts without inheriting and lpAttributeList stays
  // null.
  if (!inherited.empty()) {
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = std_handles[0];
    si.StartupInfo.hStdOutput = std_handles[1];
    si.StartupInfo.hStdError = std_handles[2];
    SIZE_T size = 0;
    // This call only fills in size; its failure is expected and not checked.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    attr_storage.resize(size);
    si.lpAttributeList = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attr_storage.data());
    if (!InitializeProcThreadAttributeList(si.lpAttributeList, 1, 0, &size)) return fail(sys_text(GetLastError()));
    // The attribute list keeps a pointer to inherited's data, so that vector and attr_storage must
    // stay untouched until CreateProcessW is done.
    if (!UpdateProcThreadAttribute(si.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited.data(),
                                   inherited.size() * sizeof(HANDLE), nullptr, nullptr)) {
      DWORD e = GetLastError();
      DeleteProcThreadAttributeList(si.lpAttributeList);
      return fail(sys_text(e));
    }
  }

  // The environment block is UTF-16, and the system reads lpAttributeList only with the extended
  // flag set.
  DWORD flags = CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT;
  if (req.console == ConsoleMode::NoWindow) flags |= CREATE_NO_WINDOW;
  if (req.console == ConsoleMode::Detached) flags |= DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP;
  // Suspended until it is in its job, so nothing it starts escapes the job.
  if (req.kill_on_close) flags |= CREATE_SUSPENDED;

  std::wstring program = req.program.wstring();
  // Verbatim arguments bypass windows_command_line and follow the program as they stand, a space
  // before each: "/c" and "dir x" add " /c dir x".
  std::string line_text = windows_command_line(path_text(req.program), req.args_verbatim ? std::vector<std::string>{} : req.args);
  if (req.args_verbatim)
    for (const auto& a : req.args) line_text += ' ' + a;
  // CreateProcessW may write into the command line, so it gets this string's own buffer rather
  // than a constant.
  std::wstring line = widen(line_text);
  std::wstring env = environment_block(req.env);
  std::wstring cwd = req.cwd.wstring();
  PROCESS_INFORMATION pi{};
  // A bare name is searched for by the system (and gets ".exe"); a path is used as it is.
  BOOL ok = CreateProcessW(req.program.is_absolute() ? program.c_str() : nullptr, line.data(), nullptr, nullptr,
                           inherited.empty() ? FALSE : TRUE, flags, env.data(), cwd.empty() ? nullptr : cwd.c_str(),
                           &si.StartupInfo, &pi);
  // Saved before the attribute list is deleted, which could change it.
  DWORD start_error = GetLastError();
  if (si.lpAttributeList) DeleteProcThreadAttributeList(si.lpAttributeList);
  if (!ok) return fail(sys_text(start_error));

  if (req.kill_on_close) {
    // The job handle stays open for the launcher's life: closing it (at any
    // end of the launcher) ends the child. Failures leave the child unjobbed.
    if (HANDLE job = CreateJobObjectW(nullptr, nullptr)) {
      JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
      info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
      if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &info, sizeof info) ||
          !AssignProcessToJobObject(job, pi.hProcess))
        CloseHandle(job);
    }
    // Runs whether or not the job was set up; otherwise the child would stay suspended.
    ResumeThread(pi.hThread);
  }
  // The thread handle has no further use, while the process handle passes to impl, whose
  // destructor closes it.
  CloseHandle(pi.hThread);
  impl->process = pi.hProcess;
  impl->pid = pi.dwProcessId;
  return Process(std::move(impl));
}

// Also false when no snapshot can be taken, so false is no proof that the program is absent.
bool is_process_running(std::string_view exe_name) {
  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snap == INVALID_HANDLE_VALUE) return false;
  PROCESSENTRY32W pe{};
  // Process32FirstW fails unless the size is set beforehand.
  pe.dwSize = sizeof pe;
  bool found = false;
  for (BOOL more = Process32FirstW(snap, &pe); more && !found; more = Process32NextW(snap, &pe)) {
    std::u16string name(reinterpret_cast<const char16_t*>(pe.szExeFile), MAX_PATH);
    found = process_names_equal(from_wide(name.data(), name.size()), exe_name);
  }
  CloseHandle(snap);
  return found;
}

}  // namespace tl
