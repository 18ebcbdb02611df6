/*
 * Gives a test a randomly named folder under the system's temporary one, and helpers to store
 * bytes in files there and read them back. The constructor creates the folder; the destructor
 * first restores the owner's rights inside it, then removes the tree. Files are opened in binary
 * mode both ways, so no newline is translated.
 */
#include "support/temp_dir.h"

#include <fstream>
#include <random>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "platform/fs.h"

namespace tl::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::random_device rd;
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  for (;;) {
    path_ = base / fmt::format("tl-test-{:08x}{:08x}", rd(), rd());
    // False for a name that already exists, so a folder of someone else's is not adopted; another
    // name is drawn.
    if (fs::create_directory(path_, ec)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave read-only folders behind; make them writable first.
  for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // permissions() follows links, so changing a linked folder would change its target, perhaps
    // outside the tree.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  // The walk yields only what lies inside, so the folder itself needs its own call.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  (void)remove_tree(path_);  // never into a link a test made
}

fs::path TempDir::write(std::string_view rel, std::string_view bytes) const {
  fs::path p = path_ / rel;
  std::error_code ec;
  fs::create_directories(p.parent_path(), ec);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  return p;
}

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace tl::test
