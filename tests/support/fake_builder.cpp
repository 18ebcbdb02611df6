/*
 * Sets up a temporary folder tree and an environment in which a copied helper program plays the
 * engine builder. Tests queue actions for a subcommand with script(), let the builder run, then
 * read its arguments back with calls(). Both sides meet in folder b, where the helper reads the
 * action files and appends to calls.txt.
 */
#include "support/fake_builder.h"

#include <fstream>
#include <sstream>

namespace tl::test {

namespace fs = std::filesystem;

FakeBuilder::FakeBuilder() {
  // The helper acts as the builder only under a file name that starts with
  // tamberlune-engine-builder.
  builder = t / "b" / "tamberlune-engine-builder.exe";
  game = t / "steam" / "Brawlhalla";
  data = t / "data";
  out = data / "engine" / "bin";
  package = data / "packs" / "1.0.0-win64.tle";
  fs::create_directories(builder.parent_path());
  fs::copy_file(TAMBERLUNE_TEST_HELPER, builder);
  t.write("steam/Brawlhalla/BrawlhallaAir.swf", "original game file");
  t.write("data/packs/1.0.0-win64.tle", "package");
  // Variables unset here could otherwise leak in from the machine running the tests. env is
  // declared after t, so it restores them before the folder object goes.
  env.set("TAMBERLUNE_DATA", data.string())
      .set("TAMBERLUNE_CONF", (t / "launcher.conf").string())
      .set("TAMBERLUNE_BUILDER", builder.string())
      .set("HOME", (t / "home").string())
      .set("XDG_DATA_HOME", (t / "local").string())
      .set("TAMBERLUNE_GAME_EXE", "tl-no-such-game.exe")
      .unset("TAMBERLUNE_BUILDER_TOOLS")
      .unset("TAMBERLUNE_BUILDER_CACHE")
      .unset("TAMBERLUNE_ENGINE_DEV")
      .unset("USERPROFILE")
      .unset("APPDIR")
      .unset("APPIMAGE");
}

void FakeBuilder::script(const std::string& subcommand, const std::vector<std::string>& lines) const {
  std::string text;
  for (const auto& l : lines) text += l + "\n";
  t.write("b/" + subcommand + ".actions", text);
}

std::vector<std::vector<std::string>> FakeBuilder::calls() const {
  std::vector<std::vector<std::string>> all;
  std::istringstream in(read_all(t / "b" / "calls.txt"));
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> args;
    std::size_t start = 0;
    // Two tabs in a row give an empty argument between them, and a call without arguments comes
    // back as one empty string.
    while (true) {
      std::size_t tab = line.find('\t', start);
      args.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    all.push_back(args);
  }
  return all;
}

std::vector<std::string> FakeBuilder::write_engine() const {
  return {"write " + (out / "hl.exe").string() + " x", "write " + (out / "game-dx11.hl").string() + " x"};
}

std::string FakeBuilder::log() const { return read_all(data / "launcher.log"); }

WorkStateRef FakeBuilder::work() const {
  WorkStateRef w = make_work_state();
  lock_work_state(w)->steam_install = GameInstall{game, std::nullopt, false, false};
  return w;
}

std::string progress_line(double percent, const std::string& extra) {
  std::ostringstream s;
  // extra goes in just before the closing brace, so it must begin with its own comma.
  s << "print {\"type\":\"progress\",\"percent\":" << percent << extra << "}";
  return s.str();
}

}  // namespace tl::test
