#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "core/paths.h"
#include "platform/fs.h"
#include "support/platform.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

namespace fs = std::filesystem;

// A file, a folder with a file, a link to the folder and a link to the file.
struct LinkTree {
  test::TempDir dir;
  fs::path root = dir / "prefs";
  LinkTree() {
    dir.write("prefs/a.sol", "a");
    dir.write("prefs/sub/b.sol", "b");
    dir.write("outside/big/c.sol", "c");
    fs::create_directory_symlink(root / "sub", root / "link-to-folder");
    fs::create_symlink(root / "a.sol", root / "link-to-file");
    fs::create_directory_symlink(dir / "outside", root / "link-outside");
  }
};

std::vector<fs::path> sorted(std::vector<fs::path> v) {
  std::sort(v.begin(), v.end());
  return v;
}

TEST(ListFiles, LinuxSkipsLinksToFilesAndFolders) {
  if (test::on_windows()) GTEST_SKIP() << "Linux only: mingw's std::filesystem cannot make symbolic links";
  LinkTree t;
  std::vector<fs::path> found{"already there"};
  list_files_recursive(t.root, found);
  EXPECT_EQ(found.front(), "already there");  // appended, not replaced
  found.erase(found.begin());
  EXPECT_EQ(sorted(found), (std::vector<fs::path>{t.root / "a.sol", t.root / "sub" / "b.sol"}));
}

TEST(ListFiles, UnreadableFolderAddsNothing) {
  test::TempDir dir;
  std::vector<fs::path> found;
  list_files_recursive(dir / "missing", found);
  list_files_recursive(dir.write("plain.txt", "x"), found);
  EXPECT_TRUE(found.empty());
}

TEST(ListFiles, SubfolderFilesComeBeforeLaterEntries) {
  test::TempDir dir;
  for (int i = 0; i < 4; ++i) dir.write(fmt::format("r/d{}/f1", i), "x"), dir.write(fmt::format("r/d{}/f2", i), "x");
  std::vector<fs::path> found;
  list_files_recursive(dir / "r", found);
  ASSERT_EQ(found.size(), 8u);
  for (std::size_t i = 0; i < found.size(); i += 2) EXPECT_EQ(found[i].parent_path(), found[i + 1].parent_path());
}

TEST(CopyDir, CopiesAPlainTreeKeepingTimes) {
  test::TempDir dir;
  fs::path a = dir.write("src/a.txt", "alpha");
  dir.write("src/deep/er/b.txt", "beta");
  fs::create_directory(dir / "src" / "empty");
  auto when = fs::file_time_type::clock::now() - std::chrono::hours(24 * 400);
  fs::last_write_time(a, when);
  dir.write("dst/a.txt", "an old and longer copy");
  ASSERT_TRUE(copy_dir_recursive(dir / "src", dir / "dst" ));
  EXPECT_EQ(test::read_all(dir / "dst" / "a.txt"), "alpha");
  EXPECT_EQ(test::read_all(dir / "dst" / "deep" / "er" / "b.txt"), "beta");
  EXPECT_TRUE(fs::is_directory(dir / "dst" / "empty"));
  // As stored for the source: Windows' C runtime sets whole seconds.
  EXPECT_EQ(fs::last_write_time(dir / "dst" / "a.txt"), fs::last_write_time(a));
  EXPECT_LT(std::chrono::abs(fs::last_write_time(a) - when), std::chrono::seconds(1));
}

TEST(CopyDir, LinuxALinkEndsTheCopyNamingIt) {
  if (test::on_windows()) GTEST_SKIP() << "Linux only: mingw's std::filesystem cannot make symbolic links";
  LinkTree t;
  fs::path target = t.dir / "backup" / "prefs";
  auto r = copy_dir_recursive(t.root, target);
  ASSERT_FALSE(r);
  // The first link met in listing order is named; the copy stops there.
  std::vector<std::string> texts;
  for (const char* link : {"link-to-folder", "link-to-file", "link-outside"})
    texts.push_back(fmt::format("tipo de arquivo não suportado: {}", path_text(t.root / link)));
  EXPECT_NE(std::find(texts.begin(), texts.end(), r.error()), texts.end()) << r.error();
  // Nothing was followed: no link and nothing from outside reached the target.
  for (const char* link : {"link-to-folder", "link-to-file", "link-outside"})
    EXPECT_FALSE(fs::exists(fs::symlink_status(target / link)));
  EXPECT_FALSE(fs::exists(target / "big"));
}

TEST(CopyDir, LinuxEntriesBeforeTheLinkStay) {
  if (test::on_windows()) GTEST_SKIP() << "Linux only: mingw's std::filesystem cannot make symbolic links";
  test::TempDir dir;
  dir.write("src/only.txt", "x");
  fs::create_directory(dir / "src" / "nested");
  fs::create_symlink(dir / "src" / "only.txt", dir / "src" / "nested" / "zz-link");
  auto r = copy_dir_recursive(dir / "src", dir / "dst");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "tipo de arquivo não suportado: " + path_text(dir / "src" / "nested" / "zz-link"));
  EXPECT_TRUE(fs::is_directory(dir / "dst" / "nested"));
}

TEST(CopyDir, MissingSourceOrBlockedTargetIsAnError) {
  test::TempDir dir;
  EXPECT_FALSE(copy_dir_recursive(dir / "missing", dir / "dst"));
  dir.write("src/a", "x");
  dir.write("blocked", "a file where the folder should go");
  EXPECT_FALSE(copy_dir_recursive(dir / "src", dir / "blocked"));
}

TEST(CopyFile, KeepsTheModificationTime) {
  test::TempDir dir;
  fs::path from = dir.write("engine.dll", "bytes");
  auto when = fs::file_time_type::clock::now() - std::chrono::hours(1000);
  fs::last_write_time(from, when);
  fs::path to = dir.write("copy.dll", "older and longer content");
  ASSERT_TRUE(copy_file_keep_mtime(from, to));
  EXPECT_EQ(test::read_all(to), "bytes");
  // As stored for the source: Windows' C runtime sets whole seconds.
  EXPECT_EQ(fs::last_write_time(to), fs::last_write_time(from));
  EXPECT_LT(std::chrono::abs(fs::last_write_time(from) - when), std::chrono::seconds(1));
  EXPECT_FALSE(copy_file_keep_mtime(dir / "missing", dir / "x"));
}

TEST(HardLink, LinksOrFallsBackToACopy) {
  test::TempDir dir;
  fs::path from = dir.write("bin/hl.exe", "engine");
  fs::create_directory(dir / "mirror");

  // A fresh target: a hard link.
  ASSERT_TRUE(hard_link_or_copy(from, dir / "mirror" / "hl.exe"));
  EXPECT_TRUE(fs::equivalent(from, dir / "mirror" / "hl.exe"));
  // Already the same file: left alone, the source intact.
  ASSERT_TRUE(hard_link_or_copy(from, dir / "mirror" / "hl.exe"));
  EXPECT_EQ(test::read_all(from), "engine");

  // The link is refused (the name is taken by another file): a copy over it.
  fs::path taken = dir.write("mirror/other.exe", "stale");
  ASSERT_TRUE(hard_link_or_copy(from, taken));
  EXPECT_EQ(test::read_all(taken), "engine");
  EXPECT_FALSE(hard_link_or_copy(dir / "missing", dir / "mirror" / "x"));
}

// Every failure names what was tried, the path, and the system's own words for
// the error (strerror's on Linux, the system message on Windows), not a bare code.
TEST(FileHelpers, FailuresCarryTheSystemsDescription) {
  test::TempDir dir;
  fs::create_directory(dir / "folder");
  const fs::path in_missing = dir / "missing" / "f.txt", missing = dir / "missing.txt", target = dir / "t.txt";
  struct Case {
    const char* name;
    std::function<Status()> run;
    std::string start;        // the launcher's own words and the path
    std::string system_text;  // the system's part
  };
  const Case cases[] = {
      {"write into a missing folder", [&] { return write_and_sync(in_missing, "x"); },
       "não foi possível criar " + path_text(in_missing) + ": ", test::missing_folder_text()},
      {"write over a folder", [&] { return write_and_sync(dir / "folder", "x"); },
       "não foi possível criar " + path_text(dir / "folder") + ": ", test::folder_as_file_text()},
      {"flush a missing file", [&] { return sync_file(missing); },
       "não foi possível abrir " + path_text(missing) + ": ", test::missing_file_text()},
      {"rename a missing file", [&] { return replace_file(missing, target); },
       "não foi possível substituir " + path_text(target) + ": ", test::missing_file_text()},
      {"copy a missing file", [&] { return copy_file_keep_mtime(missing, target); },
       "não foi possível copiar " + path_text(missing) + ": ", test::missing_file_text()},
      {"copy a missing tree", [&] { return copy_dir_recursive(dir / "missing", dir / "copy"); },
       "não foi possível ler a pasta " + path_text(dir / "missing") + ": ", test::missing_folder_text()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.system_text.empty());
    Status st = c.run();
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().rfind(c.start, 0), 0u) << st.error();
    EXPECT_NE(st.error().find(c.system_text, c.start.size()), std::string::npos) << st.error();
  }
}

// A tree holding links to a folder and a file outside it; what they point
// to must survive every removal. Under Wine a link is the Unix side's, which
// Wine lists as a reparse point but cannot remove as itself: the removal
// then fails on the link, still never entering it.
TEST(RemoveTree, NeverEntersALink) {
  struct Case {
    const char* name;
    const char* removed;  // relative to the temp folder
  };
  const Case cases[] = {
      {"a tree with links inside", "tree"},
      {"a link to a folder itself", "tree/to-outside"},
      {"a link to a folder, named with a trailing separator", "tree/to-outside/"},
      {"a link to a file", "tree/to-file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    dir.write("outside/keep/deep.txt", "deep");
    fs::path kept_file = dir.write("outside/kept.txt", "kept");
    dir.write("tree/sub/plain.txt", "plain");
    test::make_link(dir / "tree" / "to-outside", dir / "outside");
    // Wine shows a Unix link to a file as that file (Windows marks it a
    // reparse point): there only links to folders can be told apart.
    const bool file_links = !test::under_wine();
    if (!file_links && std::string_view(c.removed) == "tree/to-file") continue;
    if (file_links) test::make_link(dir / "tree" / "sub" / "to-file", kept_file);
    if (file_links) test::make_link(dir / "tree" / "to-file", kept_file);
    fs::path removed = dir / c.removed;
    std::error_code ec = remove_tree(removed);
    EXPECT_EQ(test::read_all(dir / "outside" / "keep" / "deep.txt"), "deep");
    EXPECT_EQ(test::read_all(kept_file), "kept");
    if (test::under_wine()) continue;
    EXPECT_FALSE(ec) << ec.message();
    std::error_code st_ec;
    EXPECT_EQ(fs::symlink_status(removed.has_filename() ? removed : removed.parent_path(), st_ec).type(),
              fs::file_type::not_found);
  }
}

TEST(RemoveTree, RemovesPlainTreesAndMissingPaths) {
  test::TempDir dir;
  dir.write("tree/a/b/c.txt", "c");
  dir.write("tree/a/d.txt", "d");
  fs::create_directories(dir / "tree" / "empty");
  fs::path file = dir.write("single.txt", "s");
  EXPECT_FALSE(remove_tree(dir / "tree"));
  EXPECT_FALSE(fs::exists(dir / "tree"));
  EXPECT_FALSE(remove_tree(file));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(remove_tree(dir / "missing"));
  EXPECT_FALSE(remove_tree(dir / "missing" / "deeper"));
}

}  // namespace
}  // namespace tl
