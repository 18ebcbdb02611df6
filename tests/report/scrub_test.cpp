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
      // With no slash ahead the name runs to the end of its line (the
      // surname would be left otherwise).
      {"blank in the name, no slash ahead", R"(C:\Users\John Smith is here)", R"(~)"},
      {"blank, quote before the slash", R"("C:\Users\John" and "D:\x")", R"("~" and "D:\x")"},
      {"blank, slash beyond 40 characters",
       R"(C:\Users\John aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\x)",
       R"(~ aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\x)"},
      {"blank, line feed before the slash", "/home/ana x\n/y", "~\n/y"},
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
      {"senha and password", "senha=hunter2, password=\"x\"", "senha=[removido], password=\"[removido]\""},
      {"value ends at a tab", "token=abc\tdef", "token=[removido]\tdef"},
      {"empty value", "token= depois", "token= depois"},
      {"already a marker", "token=[removido] e mais", "token=[removido] e mais"},
      // An empty value hides nothing after it.
      {"search goes on after an empty value", "token= token=abc", "token= token=[removido]"},
      {"second value beyond the skip", "token=a         token=b", "token=[removido]         token=[removido]"},
      {"keyword at the end", "bearer ", "bearer "},
  });
}

TEST_F(Scrub, ExtraWords) {
  check({{"eight bytes", "id ABCDEFGH e ABCDEFGHx", "id [removido] e [removido]x"},
         {"seven bytes stay", "id 1234567", "id 1234567"},
         {"any letter case", "abcdefgh", "[removido]"}},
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
      {"any letter case", "bob", nullptr, "Bob", "[usuario]"},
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
      {"leading zeros make a version", "010.001.000.009", "010.001.000.009"},
      {"version number", "versão 8.03.1.2", "versão 8.03.1.2"},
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

// Paths as logs really hold them: JSON lines double every backslash, URLs
// encode them, and a user folder's name may hold blanks.
TEST_F(Scrub, UserFoldersInEscapedForms) {
  check({
      {"JSON-escaped", R"({"path":"C:\\Users\\Joana\\AppData\\x.log"})", R"({"path":"~\\AppData\\x.log"})"},
      {"JSON-escaped forward slashes", R"("C:\/Users\/joana\/x")", R"("~\/x")"},
      {"JSON inside a JSON string", R"(\"C:\\\\Users\\\\Joana\\\\x\")", R"(\"~\\\\x\")"},
      {"JSON-escaped letter in the name", R"("C:\\Users\\Jos\u00e9\\x")", R"("~\\x")"},
      {"JSON-escaped empty name stays", R"(C:\\Users\\\\x)", R"(C:\\Users\\\\x)"},
      {"JSON-escaped folder beside Users is no server", R"("C:\\Games\\Users\\x\\y")", R"("C:\\Games~\\y")"},
      {"URL-encoded", "C%3A%5CUsers%5CJoana%5CAppData", "~%5CAppData"},
      {"URL-encoded, lower-case hex, blank in the name", "path=c%3a%5cusers%5cJoana%20Silva%5cx", "path=~%5cx"},
      {"file URL", "file:///C:/Users/Joana%20Silva/Documents/x.txt", "file:///~/Documents/x.txt"},
      {"file URL, URL-encoded", "file%3A%2F%2F%2FC%3A%2FUsers%2FJoana%2Fx", "file%3A%2F%2F%2F~%2Fx"},
      {"blank, end of the text", R"(pasta: C:\Users\Joana Silva)", "pasta: ~"},
      {"blank, end of the line", "C:\\Users\\Joana Silva\r\nok", "~\r\nok"},
      {"blank, closing quote", R"(abrindo "C:\Users\Joana Silva" agora)", R"(abrindo "~" agora)"},
      {"blank, JSON string", R"({"home":"C:\\Users\\Joana Silva"})", R"({"home":"~"})"},
      {"blank, a field after it", "C:\\Users\\Joana Silva, 3 arquivos", "~, 3 arquivos"},
      {"blank, a quote that the path does not close", R"(C:\Users\Ana disse "oi")", R"(~ disse "oi")"},
      {"Documents and Settings", R"(C:\Documents and Settings\Joana\Desktop)", R"(~\Desktop)"},
      {"Documents and Settings, URL-encoded", "C%3A%5CDocuments%20and%20Settings%5CJoana%5Cx", "~%5Cx"},
      {"network home", R"(\\SERVIDOR\Users$\joana\perfil)", R"(~\perfil)"},
      {"network home, JSON-escaped", R"("\\\\SRV-01\\home$\\joana\\x")", R"("~\\x")"},
  });
}

// A name with blanks and no slash after it is taken as the environment knows
// it: the login name or the home folder's last part.
TEST_F(Scrub, FolderNamesTheEnvironmentKnows) {
  struct EnvCase {
    const char* name;
    const char* var;
    const char* value;
    std::string in, out;
  };
  const std::array<EnvCase, 3> cases{{
      {"home folder", "USERPROFILE", R"(C:\Users\Joana Silva)", R"(C:\Users\Joana Silva não existe)", "~ não existe"},
      {"Linux home, another letter case", "HOME", "/home/joana silva/", "/home/Joana Silva tem 3 arquivos",
       "~ tem 3 arquivos"},
      {"login name", "USERNAME", "Joana Silva", R"(C:\Users\Joana Silva não existe)", "~ não existe"},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::EnvGuard home;
    home.unset("USERPROFILE").unset("HOME").set(c.var, c.value);
    EXPECT_EQ(scrub_personal_data(c.in, {}), c.out);
  }
}

// The login name in any letter case and form, but only as a word or a path
// part of its own.
TEST_F(Scrub, LoginNameAsAWord) {
  struct LoginCase {
    const char* name;
    const char* var;
    const char* value;
    std::string in, out;
  };
  const std::array<LoginCase, 16> cases{{
      {"inside a word stays", "USER", "ana", "banana e mariana", "banana e mariana"},
      {"a word of its own", "USER", "ana", "Ana e ANA, ana.", "[usuario] e [usuario], [usuario]."},
      {"path part", "USER", "ana", R"(D:\Jogos\ana\x)", R"(D:\Jogos\[usuario]\x)"},
      {"after a JSON-escaped line feed", "USER", "ana", R"("linha\nana entrou")", R"("linha\n[usuario] entrou")"},
      {"URL-encoded path part", "USER", "ana", "D%3A%5Cana%5Cx", "D%3A%5C[usuario]%5Cx"},
      {"URL query", "USER", "ana", "?u=ana&x=1", "?u=[usuario]&x=1"},
      {"file name with it stays", "USER", "game", "game-dx11.hl game_2 game.hl", "game-dx11.hl game_2 game.hl"},
      {"the word itself goes", "USER", "game", "o game caiu", "o [usuario] caiu"},
      {"longer name stays", "USERNAME", "Admin", "Administrator e admin", "Administrator e [usuario]"},
      {"generic name in another case", "USERNAME", "User", "User-Agent do user", "User-Agent do user"},
      {"accented, other case", "USER", "josé", "JOSÉ e José", "[usuario] e [usuario]"},
      {"accented, JSON-escaped", "USER", "josé", R"("Jos\u00e9")", R"("[usuario]")"},
      {"accented, URL-encoded", "USER", "josé", "u=Jos%C3%A9", "u=[usuario]"},
      {"with a blank, URL-encoded", "USER", "Joana Silva", "u=Joana+Silva&v=Joana%20Silva", "u=[usuario]&v=[usuario]"},
      {"a marker that reads like it stays", "USER", "email", "[email] e email", "[email] e [usuario]"},
      {"digits around it", "USER", "bob", "bob2 2bob bob", "bob2 2bob [usuario]"},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::EnvGuard login;
    login.set(c.var, c.value);
    EXPECT_EQ(scrub_personal_data(c.in, {}), c.out);
  }
}

// Secrets as programs write them: quoted, in JSON, in headers, encoded.
TEST_F(Scrub, CredentialsInEveryForm) {
  check({
      {"JSON", R"({"token": "a1b2c3", "ok": true})", R"({"token": "[removido]", "ok": true})"},
      {"compact JSON, prefixed key", R"({"access_token":"a1b2c3"})", R"({"access_token":"[removido]"})"},
      {"quoted after =", R"(token="a1b2c3" x)", R"(token="[removido]" x)"},
      {"single quotes with a blank", "password='hunter 2'", "password='[removido]'"},
      {"JSON inside a JSON string", R"("{\"senha\":\"hunter2\"}")", R"("{\"senha\":\"[removido]\"}")"},
      {"Basic after Authorization", "Authorization: Basic dXNlcjpwYXNz", "Authorization: [removido] [removido]"},
      {"Basic in JSON", R"("authorization":"Basic dXNlcjpwYXNz")", R"("authorization":"[removido]")"},
      {"Basic credential on its own", "usando Basic dXNlcjpwYXNz", "usando Basic [removido]"},
      {"basic as a word stays", "basic settings loaded", "basic settings loaded"},
      {"Bearer after a tab", "Bearer\ta1b2c3", "Bearer\t[removido]"},
      {"key after a tab", "token:\ta1b2c3", "token:\t[removido]"},
      {"other keys", "pwd=a passwd=b api_key=c x-api-key: d client_secret=e",
       "pwd=[removido] passwd=[removido] api_key=[removido] x-api-key: [removido] client_secret=[removido]"},
      {"cookie header, whole", "Cookie: sid=abc; tema=escuro\nfim", "Cookie: [removido]\nfim"},
      {"set-cookie", "Set-Cookie: sid=abc; Path=/; HttpOnly", "Set-Cookie: [removido]"},
      {"session", "session=abc123&x=1 sessionid: 99", "session=[removido]&x=1 sessionid: [removido]"},
      {"URL-encoded pair", "next=%2Fx%3Ftoken%3Dabc123%26y%3D1", "next=%2Fx%3Ftoken%3D[removido]%26y%3D1"},
      {"words stay", "a session started; password reset; tokens: 3; Session::start()",
       "a session started; password reset; tokens: 3; Session::start()"},
      {"JSON null and empty stay", R"({"token": null} {"token":""})", R"({"token": null} {"token":""})"},
      {"a line cut inside the value", R"({"token": "a1b2)", R"({"token": "[removido])"},
  });
}

TEST_F(Scrub, AccountTokenInEveryForm) {
  const std::vector<std::string> token{"AABBCCDD00112233445566778899EEFF"};
  check({{"lower case", "conta aabbccdd00112233445566778899eeff ok", "conta [removido] ok"},
         {"URL-encoded", "t=%41%41BBCCDD00112233445566778899EEFF&x", "t=[removido]&x"},
         {"JSON-escaped", R"("\u0041ABBCCDD00112233445566778899eeff")", R"("[removido]")"},
         {"twice in a row", "aabbccdd00112233445566778899eeffAABBCCDD00112233445566778899EEFF", "[removido][removido]"}},
        token);
}

// Addresses and account numbers other than IPv4 and e-mail.
TEST_F(Scrub, OtherIdentifiers) {
  check({
      {"IPv6", "de 2001:db8:85a3::8a2e:370:7334 porta", "de [ip] porta"},
      {"IPv6 in full", "2001:0db8:85a3:0000:0000:8a2e:0370:7334", "[ip]"},
      {"link-local with its zone", "fe80::1c2b:3aff:fe4d:5e6f%12 ok", "[ip] ok"},
      {"in brackets with a port", "https://[2001:db8::1]:7443/x", "https://[[ip]]:7443/x"},
      {"IPv4 inside IPv6", "::ffff:192.168.1.20", "[ip]"},
      {"after a label", "ip:fe80::1", "ip:[ip]"},
      {"loopback and empty stay", "[::1]:80 e ::", "[::1]:80 e ::"},
      {"C++ names stay", "tl::update Abc::Def std::vector", "tl::update Abc::Def std::vector"},
      {"times stay", "12:34:56 e 10:30", "12:34:56 e 10:30"},
      {"MAC", "mac 00:1A:2B:3C:4D:5E", "mac [removido]"},
      {"MAC with dashes", "Endereço Físico: 00-1A-2B-3C-4D-5E.", "Endereço Físico: [removido]."},
      {"MAC after a label", "mac:00:1a:2b:3c:4d:5e", "mac:[removido]"},
      {"broadcast stays", "ff:ff:ff:ff:ff:ff", "ff:ff:ff:ff:ff:ff"},
      {"Steam ID", "steamid=76561198012345678", "steamid=[removido]"},
      {"Steam ID in a profile address", "steamcommunity.com/profiles/76561198012345678/",
       "steamcommunity.com/profiles/[removido]/"},
      {"longer number stays", "765611980123456789", "765611980123456789"},
      {"Steam ID, second form", "conta STEAM_0:1:12345678.", "conta [removido]."},
      {"Steam ID, third form", "[U:1:24691357]", "[removido]"},
      {"account SID", R"(HKEY_USERS\S-1-5-21-1004336348-1177238915-682003330-1001\Software)",
       R"(HKEY_USERS\[removido]\Software)"},
      {"well-known SIDs stay", "S-1-5-18 S-1-5-32-544", "S-1-5-18 S-1-5-32-544"},
      {"e-mail with an accented letter", "de joão.silva@exemplo.com.br", "de [email]"},
      {"e-mail with an encoded at", "email=joana%40exemplo.com", "email=[email]"},
      {"e-mail with a JSON-escaped at", R"(joana\u0040exemplo.com)", "[email]"},
  });
}

TEST_F(Scrub, IllFormedBytesAreCopied) {
  std::string in = "a\xff/home/\xfe\xfd/x \x80";
  EXPECT_EQ(scrub_personal_data(in, {}), "a\xff~/x \x80");
}

}  // namespace
}  // namespace tl
