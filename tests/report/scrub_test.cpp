#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "net/transport.h"
#include "report/scrub.h"
#include "support/env_guard.h"

namespace tl {
namespace {

struct Case {
  const char* name;
  std::string in;
  std::string out;
};

// No login name in play unless a case sets one.
class Scrub : public ::testing::Test {
protected:
  Scrub() { env.unset("USER").unset("USERNAME").unset("LOGNAME"); }

  void check(const std::vector<Case>& cases, const std::vector<std::string>& extra = {}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(scrub_personal_data(c.in, extra), c.out);
    }
  }

  test::EnvGuard env;
};

TEST_F(Scrub, UserFolders) {
  check({
      {"windows path", R"(falhou em C:\Users\Maria\AppData\Local\x.log)", R"(falhou em ~\AppData\Local\x.log)"},
      {"lower case, forward slashes", "c:/users/maria/Desktop/a.txt", "~/Desktop/a.txt"},
      {"linux home", "/home/joao/.steam/steam", "~/.steam/steam"},
      {"home folder word in capitals", "/HOME/joao/x", "~/x"},
      {"name runs to the end", "C:\\Users\\maria", "~"},
      {"quoted path", R"(abrindo "C:\Users\Maria\jogo.exe")", R"(abrindo "~\jogo.exe")"},
      {"single quotes and parentheses", "('/home/ana')", "('~')"},
      {"name stops at a colon", "/home/ana:/bin", "~:/bin"},
      {"blank in the name, slash ahead", R"(C:\Users\John Smith\AppData)", R"(~\AppData)"},
      {"blank in the name, no slash ahead", R"(C:\Users\John Smith is here)", R"(~ Smith is here)"},
      {"blank, quote before the slash", R"("C:\Users\John" and "D:\x")", R"("~" and "D:\x")"},
      {"blank, slash beyond 40 characters",
       R"(C:\Users\John aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\x)",
       R"(~ aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\x)"},
      {"blank, line feed before the slash", "/home/ana x\n/y", "~ x\n/y"},
      {"empty name stays", R"(C:\Users\\x)", R"(C:\Users\\x)"},
      {"no slash after the word", R"(C:\Users)", R"(C:\Users)"},
      {"other folder word", "/homes/ana/x", "/homes/ana/x"},
      {"drive glued to a word stays", R"(abcC:\Users\ana\x)", R"(abcC:~\x)"},
      {"drive after a non-letter goes", R"(=C:\Users\ana\x)", R"(=~\x)"},
      {"drive after an accented letter stays", "éC:\\Users\\ana\\x", "éC:~\\x"},
      {"drive after a typographic quote goes", "\u201CC:\\Users\\ana\\x", "\u201C~\\x"},
      {"no-break space ends the name", "/home/ana\u00A0x", "~\u00A0x"},
      {"two paths", R"(/home/a/x C:\Users\b\y)", R"(~/x ~\y)"},
      {"empty text", "", ""},
  });
}

TEST_F(Scrub, EmailAddresses) {
  check({
      {"plain", "fale com maria.silva+bh@exemplo.com.br hoje", "fale com [email] hoje"},
      {"end of a sentence keeps its dot", "escreva pra a@b.com.", "escreva pra [email]."},
      {"nothing before the at", "@exemplo.com", "@exemplo.com"},
      {"domain without a dot", "maria@localhost", "maria@localhost"},
      {"domain starting with a dot", "maria@.com", "maria@.com"},
      {"two addresses", "a@b.co,c@d.io", "[email],[email]"},
      {"one after the other", "a@b.co+x@y.com", "[email][email]"},
      {"dots only after the at", "x@...", "x@..."},
  });
}

TEST_F(Scrub, ValuesAfterKeywords) {
  check({
      {"bearer", "Authorization: Bearer abc123", "Authorization: [removido] [removido]"},
      {"token= any case", "url?Token=ABCDEF&x=1", "url?Token=[removido]&x=1"},
      {"token: in capitals", "TOKEN: 1234 fim", "TOKEN: [removido] fim"},
      {"senha and password", "senha=hunter2, password=\"x\"", "senha=[removido], password=\"x\""},
      {"value ends at a tab", "token=abc\tdef", "token=[removido]\tdef"},
      {"empty value", "token= depois", "token= depois"},
      {"already a marker", "token=[removido] e mais", "token=[removido] e mais"},
      // The search goes on 10 bytes after the keyword, empty value or not.
      {"skip after an empty value", "token= token=abc", "token= token=abc"},
      {"second value beyond the skip", "token=a         token=b", "token=[removido]         token=[removido]"},
      {"keyword at the end", "bearer ", "bearer "},
  });
}

TEST_F(Scrub, ExtraWords) {
  check({{"eight bytes", "id ABCDEFGH e ABCDEFGHx", "id [removido] e [removido]x"},
         {"seven bytes stay", "id 1234567", "id 1234567"},
         {"case-sensitive", "abcdefgh", "abcdefgh"}},
        {"ABCDEFGH", "1234567"});
}

TEST_F(Scrub, LoginName) {
  struct LoginCase {
    const char* name;
    const char* user;      // nullptr: unset
    const char* username;  // nullptr: unset
    std::string in, out;
  };
  const std::array<LoginCase, 7> cases{{
      {"USER", "mariana", nullptr, "log de mariana", "log de [usuario]"},
      {"USERNAME when USER is unset", nullptr, "joaquim", "joaquim joaquim", "[usuario] [usuario]"},
      {"blanks around the value", " bob ", nullptr, "bob!", "[usuario]!"},
      {"root is not replaced", nullptr, "root", "root", "root"},
      {"steamuser is not replaced", "steamuser", nullptr, "steamuser", "steamuser"},
      {"short USER hides a longer USERNAME", "ab", "joaquim", "ab joaquim", "ab joaquim"},
      {"case-sensitive", "bob", nullptr, "Bob", "Bob"},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::EnvGuard login;
    if (c.user) login.set("USER", c.user);
    if (c.username) login.set("USERNAME", c.username);
    EXPECT_EQ(scrub_personal_data(c.in, {}), c.out);
  }
}

TEST_F(Scrub, Ipv4Addresses) {
  check({
      {"address", "conectou em 192.168.0.10 agora", "conectou em [ip] agora"},
      {"end of a sentence", "ip 10.0.0.1.", "ip [ip]."},
      {"loopback stays", "127.0.0.1:8080", "127.0.0.1:8080"},
      {"any address stays", "0.0.0.0", "0.0.0.0"},
      {"glued to a letter stays", "10.0.0.1a", "10.0.0.1a"},
      {"three parts stay", "1.0.18", "1.0.18"},
      {"five parts stay", "1.2.3.4.5", "1.2.3.4.5"},
      {"part above 255 stays", "10.0.0.256", "10.0.0.256"},
      {"leading zeros", "010.001.000.009", "[ip]"},
      {"after a letter is no start", "v1.2.3.4", "v1.2.3.4"},
      {"after a colon", "host:8.8.8.8", "host:[ip]"},
      {"port after it", "8.8.4.4:443", "[ip]:443"},
  });
}

TEST_F(Scrub, KeepsTheMakersNetwork) {
  // The maker's server on an IPv4 host: its /24 stays, others go.
  set_transport_bases_for_tests("https://203.0.113.9:7443", "http://203.0.113.9");
  check({{"maker", "servidor 203.0.113.50", "servidor 203.0.113.50"},
         {"neighbour network", "outro 203.0.114.50", "outro [ip]"}});
  set_transport_bases_for_tests("https://tamberlune.invalid:7443", "http://tamberlune.invalid");
  check({{"named host", "servidor 203.0.113.50", "servidor [ip]"}});
}

TEST_F(Scrub, PassesRunInOrder) {
  env.set("USER", "maria");
  // The folder pass takes the name before the login pass could; the e-mail
  // pass sees the address before the keyword pass; the token goes as an
  // extra word inside a longer text.
  EXPECT_EQ(scrub_personal_data("C:\\Users\\maria\\x maria maria@site.com token=0123456789abcdef 1.2.3.4",
                                {"0123456789abcdef"}),
            "~\\x [usuario] [email] token=[removido] [ip]");
}

TEST_F(Scrub, IllFormedBytesAreCopied) {
  std::string in = "a\xff/home/\xfe\xfd/x \x80";
  EXPECT_EQ(scrub_personal_data(in, {}), "a\xff~/x \x80");
}

}  // namespace
}  // namespace tl
