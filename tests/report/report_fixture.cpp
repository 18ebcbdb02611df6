/*
 * Fills the data folder that the report tests read: logs, crash files, an install id, an account
 * token, palettes and a pack. Files made through write get an age relative to the fixed time,
 * which decides what a report picks up. The planted strings are kept in a separate list, so a new
 * secret in the tree goes unnoticed until it is added there.
 */
#include "report_fixture.h"

#include <tuple>

#include "comunidade/store.h"

namespace tl::test {

using namespace std::chrono_literals;

void ReportTest::write_report_tree(std::chrono::seconds erro_age) const {
  write("launcher.log",
        "1741430000 launcher 1.0.18 iniciado em C:\\Users\\Maria Souza\\AppData\\Local\\tamberlune\n"
        "1741430001 rede: usando HTTPS (:7443) de 192.168.1.23\n"
        "1741430002 conta maria.souza@exemplo.com.br ligada, token=9f8e7d6c5b4a\n"
        "1741430003 jogo em \"c:/users/maria/Games/Brawlhalla\"\n"
        "1741430004 motor do joaquim pronto\n"
        "1741430005 comunidade: mod-3 baixado com a conta 00112233445566778899aabbccddeeff\n",
        10min);
  // Five frame lines give the engine log filter something to drop, and "registered as colour 12"
  // agrees with the number that estado.json gives mod-3 below.
  write("engine/logs/boot.txt",
        "boot-time: 12ms\n"
        "engine 2.1 em /home/joaquim/.local/share/tamberlune/engine\n"
        "gpu at frame 1: 16ms\ngpu at frame 2: 17ms\ngpu at frame 3: 15ms\ngpu at frame 4: 18ms\n"
        "servidor 8.8.8.8 respondeu\n"
        "comunidade: mod-3 registered as colour 12\n"
        "comunidade: minha-1 not loaded from /home/joaquim/cores (Bearer 00112233445566778899aabbccddeeff)\n"
        "gpu at frame 5: 16ms\n",
        2h);
  write("engine/logs/console.txt", "console aberto por joaquim\r\nAuthorization: Bearer abcdef123456\r\n", 2h);
  write("engine/logs/boot-erro.txt", "boot falhou em \"C:\\Users\\Joaquim\\jogo.exe\"\nboot-time: 3ms\n", erro_age);
  write("engine/logs/console-erro.txt", "erro de shader, senha=hunter22\n", erro_age);
  write("engine/logs/boot.prev.txt", "abertura anterior ok\n", 30h);
  write("engine/logs/console.prev.txt", "console anterior ok\n", 30h);
  write("engine/storage/bh-controllers.txt", "controle 0: Xbox Controller (joaquim)\n", 2h);
  write("engine/logs/crash-stack.txt", "stack em C:\\Users\\Maria Souza\\Desktop\\x.hl\n", 1h);
  write("engine/logs/crash/b-crash.txt", "crash b, ip 10.1.2.3\n", 2h);
  write("engine/logs/crash/a-crash.txt", "crash a, password=abc123\n", 1h);
  write("engine/logs/crash/old-crash.txt", "crash antigo\n", 73h);
  write("engine/storage/bh-errors.txt", "erro: textura de maria.souza@exemplo.com.br\n", 2h);
  write("launcher-crash.txt",
        "1741435200 launcher 1.0.18 travou: panic em C:\\Users\\Maria Souza\\src\\app.cpp\n"
        "   0: tl::update\n   1: main\n",
        3h);
  write("install-id", "0123456789abcdef0123456789ABCDEF\n");
  write("engine/storage/comunidade/token.txt", "00112233445566778899aabbccddeeff\n");
  // Two of the palettes carry personal data in their names. minha-2 is not in the "on" list of
  // estado.json, so a manual report has two cores, not three.
  for (auto [id, name, mod] : {std::tuple{"mod-3", "Azul da maria@exemplo.com.br", 3}, std::tuple{"minha-1", "C:\\Users\\Joaquim", 0},
                               std::tuple{"minha-2", "Sem uso", 0}}) {
    PaletteToSave p;
    p.id = id;
    p.name = name;
    p.mod = mod;
    p.source = mod ? "baixada" : "criada";
    // A failed ASSERT returns from this method only; the calling test goes on with an unfinished
    // tree.
    ASSERT_TRUE(save_palette_file(folders.storage, p));
  }
  write("engine/storage/comunidade/estado.json", R"({"ids":{"mod-3":12},"on":["mod-3","minha-1"],"recent":[]})");
  write("packs/engine-pack-1.4.2.tle", "pacote");
}

const std::vector<std::string>& ReportTest::planted() {
  // "Users" and "/home/" are listed because a home path must go as a whole, not just the name in
  // it. The install id is not listed, as automatic reports carry it.
  static const std::vector<std::string> kPlanted{
      "Maria Souza", "Souza", "maria", "Joaquim", "joaquim", "exemplo.com.br", "192.168.1.23", "8.8.8.8",
      "10.1.2.3", "9f8e7d6c5b4a", "abcdef123456", "hunter22", "abc123", "Users", "users", "/home/",
      "00112233445566778899aabbccddeeff",
  };
  return kPlanted;
}

}  // namespace tl::test
