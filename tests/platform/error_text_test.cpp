// What a Linux player reads when the system refuses something: the errors a
// player meets in Portuguese, never the system's English phrase. Windows
// keeps the system's own message, which it gives in the user's language.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "core/files.h"
#include "platform/autostart.h"
#include "platform/file_io.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "support/env_guard.h"
#include "support/platform.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

// The first of the system's English error phrases found in text, or "".
std::string english_phrase_in(const std::string& text) {
  // Covers error numbers 1 to 133 in order and compares case-sensitively, so the lowest numbered
  // phrase present is the one returned.
  for (int e = 1; e < 134; ++e) {
    std::string phrase = std::strerror(e);
    // Numbers with no error assigned give this filler, which is not a phrase to look for.
    if (phrase.rfind("Unknown error", 0) == 0) continue;
    if (text.find(phrase) != std::string::npos) return phrase;
  }
  return {};
}

TEST(ErrorText, LinuxErrorsInThePlayersWords) {
  if (test::on_windows()) GTEST_SKIP() << "Windows gives its own message in the user's language";
  struct Case {
    int e;
    const char* text;
  };
  // Some errors share one text on purpose, such as EACCES with EPERM and EBUSY with ETXTBSY. The
  // last two show the fallback, which carries the symbolic name and not the number.
  const Case cases[] = {
      {ENOENT, "arquivo ou pasta não encontrado"},
      {EACCES, "sem permissão"},
      {EPERM, "sem permissão"},
      {EROFS, "o disco só permite leitura"},
      {ENOSPC, "o disco está cheio"},
      {ENOTDIR, "não é uma pasta"},
      {EISDIR, "é uma pasta"},
      {EBUSY, "em uso por outro programa"},
      {ETXTBSY, "em uso por outro programa"},
      {ENAMETOOLONG, "nome longo demais"},
      {ELOOP, "atalhos demais no caminho"},
      {EMLINK, "links demais"},
      {EIO, "erro de leitura ou gravação no disco"},
      // The rest: a general phrase with the error's name, for whoever helps.
      {EOVERFLOW, "erro do sistema (EOVERFLOW)"},
      {EDOM, "erro do sistema (EDOM)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(file_error_text(std::error_code(c.e, std::generic_category())), c.text);
    // On Linux both categories hold errno values, so the wording must not depend on which one a
    // caller used.
    EXPECT_EQ(file_error_text(std::error_code(c.e, std::system_category())), c.text);
  }
}

TEST(ErrorText, LinuxFailingRoadsSayItInPortuguese) {
  if (test::on_windows()) GTEST_SKIP() << "Windows gives its own message in the user's language";
  test::TempDir dir;
  // A plain file that later stands where a folder is needed, which makes the system answer
  // ENOTDIR.
  const fs::path file = dir.write("um-arquivo", "x");
  const fs::path plain = dir.write("sem-permissao.sh", "#!/bin/sh\n");  // not executable
  test::EnvGuard env;

  struct Road {
    const char* what;
    std::string text;
    const char* says;
  };
  // Each operation runs once while the list is built; the texts are judged together in the loop at
  // the end.
  std::vector<Road> roads;
  // An operation that succeeds gives an empty text, which cannot contain the expected words, so it
  // fails the check below. The lambda is generic so that it accepts whichever result type a call
  // returns.
  auto error_of = [](const auto& r) { return r ? std::string() : r.error(); };

  ProcessSpec missing;
  // This file is never written, so starting it meets a missing path.
  missing.program = dir / "Brawlhalla.exe";
  roads.push_back({"starting a program that is not there", error_of(start_process(missing)),
                   "arquivo ou pasta não encontrado"});
  ProcessSpec refused;
  refused.program = plain;
  roads.push_back({"starting a file that may not run", error_of(start_process(refused)), "sem permissão"});
  roads.push_back({"writing under a file", error_of(write_file_atomic(file / "x.json", "{}")), "não é uma pasta"});
  roads.push_back({"copying a folder that is not there", error_of(copy_dir_recursive(dir / "nada", dir / "copia")),
                   "arquivo ou pasta não encontrado"});
  // The config folder is now the plain file, so the autostart folder cannot be made under it. HOME
  // moves into the temporary folder as well, away from the user's own.
  env.set("XDG_CONFIG_HOME", file.string());
  env.set("HOME", (dir / "home").string());
  // The parentheses are part of the expected text: the system's reason stands inside them, after
  // the launcher's own sentence.
  roads.push_back({"start with the system under a file", error_of(register_start_with_system(dir / "tamberlune")),
                   "(não é uma pasta)"});

  for (const auto& r : roads) {
    SCOPED_TRACE(r.what);
    EXPECT_NE(r.text.find(r.says), std::string::npos) << r.text;
    // Both checks are needed, since a message could hold the Portuguese words and still have the
    // system's phrase attached.
    EXPECT_EQ(english_phrase_in(r.text), "") << r.text;
  }
}

}  // namespace
}  // namespace tl
