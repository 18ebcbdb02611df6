// The parts of the process layer that need no OS call of their own.
#include "platform/process.h"

namespace tl {

Result<std::string> Pipe::read_to_end() {
  std::string out;
  char block[16384];
  for (;;) {
    auto n = read(block, sizeof block);
    if (!n) return fail(n.error());
    if (*n == 0) return out;
    out.append(block, *n);
  }
}

Result<RunOutput> run_and_capture(ProcessSpec req) {
  req.out = StreamTarget::pipe();
  auto p = start_process(req);
  if (!p) return fail(p.error());
  RunOutput r;
  // A read error only cuts the capture short; the exit code still counts.
  if (auto text = p->stdout_pipe().read_to_end()) r.out = std::move(*text);
  p->stdout_pipe().close();
  auto code = p->wait();
  if (!code) return fail(code.error());
  r.exit_code = *code;
  return r;
}

}  // namespace tl
