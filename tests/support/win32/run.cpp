/*
 * Runs a program to its end and returns its exit code, output and run time. The parent's
 * environment is copied into a map, changed by the caller's entries and flattened into the block
 * CreateProcessW takes, and the arguments are joined into one quoted command line. Output goes to
 * files in a temporary folder rather than pipes, so a child that writes a lot cannot block while
 * the parent only waits.
 */
#include "support/run.h"

#include <windows.h>

#include <map>

#include "platform/win32/wide.h"
#include "support/temp_dir.h"

namespace tl::test {

namespace {
// One argument quoted the way CommandLineToArgvW and the C runtime read it back.
std::wstring quote(const std::wstring& a) {
  if (!a.empty() && a.find_first_of(L" \t\n\v\"") == std::wstring::npos) return a;
  std::wstring out = L"\"";
  size_t slashes = 0;
  for (wchar_t c : a) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    // Backslashes are special only before a quote: n of them become 2n + 1, the last one escaping
    // the quote. One backslash and a quote are thus written as three backslashes and the quote;
    // before other characters the run stays as it is.
    out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
    slashes = 0;
    out += c;
  }
  out.append(slashes * 2, L'\\');
  return out + L"\"";
}

// Environment names are case-insensitive on Windows; the block is sorted.
struct NoCase {
  bool operator()(const std::wstring& a, const std::wstring& b) const {
    return CompareStringOrdinal(a.c_str(), int(a.size()), b.c_str(), int(b.size()), TRUE) == CSTR_LESS_THAN;
  }
};

HANDLE open_for_child(const std::filesystem::path& p, bool write) {
  // TRUE makes the handle inheritable; without it the child could not use its standard streams.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return CreateFileW(p.c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa,
                     write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}
}  // namespace

RunResult run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::vector<std::pair<std::string, std::string>>& env,
                      const std::filesystem::path& cwd) {
  TempDir io;
  std::map<std::wstring, std::wstring, NoCase> vars;
  if (wchar_t* block = GetEnvironmentStringsW()) {
    for (const wchar_t* e = block; *e; e += wcslen(e) + 1) {
      std::wstring kv = e;
      size_t eq = kv.find(L'=', 1);  // "=C:=C:\..." entries start with '='
      if (eq != std::wstring::npos) vars[kv.substr(0, eq)] = kv.substr(eq + 1);
    }
    FreeEnvironmentStringsW(block);
  }
  for (const auto& [k, v] : env) {
    // This marker value removes a variable the parent has, which setting it to an empty text would
    // not express.
    if (v == "\x01unset") vars.erase(widen(k));
    else vars[widen(k)] = widen(v);
  }
  std::wstring block;
  for (const auto& [k, v] : vars) block += k + L"=" + v + L'\0';
  // A second NUL after the last entry ends the block.
  block += L'\0';

  std::wstring cmd = quote(program.wstring());
  for (const auto& a : args) cmd += L" " + quote(widen(a));

  HANDLE in = open_for_child("NUL", false);
  HANDLE out = open_for_child(io / "out", true);
  HANDLE err = open_for_child(io / "err", true);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out;
  si.hStdError = err;

  RunResult r;
  auto start = std::chrono::steady_clock::now();
  PROCESS_INFORMATION pi{};
  // If the start fails, exit_code keeps RunResult's initial value and both output files stay
  // empty.
  if (CreateProcessW(program.c_str(), cmd.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW,
                     block.data(), cwd.empty() ? nullptr : cwd.c_str(), &si, &pi)) {
    WaitForSingleObject(pi.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    r.exit_code = int(code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  r.took = std::chrono::steady_clock::now() - start;
  // Closed before io is destroyed: the handles do not share deletion, so while open they would
  // keep the files in place.
  for (HANDLE h : {in, out, err})
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  r.out = read_all(io / "out");
  r.err = read_all(io / "err");
  return r;
}

// A Windows session always has a desktop to open windows on.
bool have_display() { return true; }

}  // namespace tl::test
