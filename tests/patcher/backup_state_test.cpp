/*
 * Checks the text record kept beside a backup and the decision made from it. A key lookup reads
 * single lines, the parser builds a state from those keys, and the unpatch decision compares the
 * state's two digests with the current file's. The tests work on strings alone and touch no game
 * file.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "patcher/backup_state.h"

namespace tl {
namespace {

// As long as a SHA-256 in hex, and different from each other, so a mix-up of two digests shows in
// a comparison.
const std::string kOrig(64, 'a');
const std::string kPatched(64, 'b');
const std::string kOther(64, 'c');

TEST(ConfValue, Table) {
  struct Case {
    const char* name;
    const char* text;
    const char* key;
    const char* want;
  };
  const Case cases[] = {
      {"first matching line wins", "k=1\nk=2\n", "k", "1"},
      {"the value is not trimmed", "k= a b \n", "k", " a b "},
      {"a trailing carriage return is dropped", "k=v\r\n", "k", "v"},
      {"a space before '=' is another key", "k =v\nk=w\n", "k", "w"},
      {"a longer key is passed over", "kk=1\nk=2\n", "k", "2"},
      {"no such line", "other=1\n", "k", ""},
      {"the rest of the line after the first '='", "k=a=b\n", "k", "a=b"},
      {"an empty value", "k=\n", "k", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A missing key and an empty value both come back as an empty string, so a caller cannot tell
    // them apart.
    EXPECT_EQ(conf_value(c.text, c.key), c.want);
  }
}

TEST(BackupStateText, FiveLinesAndReadBack) {
  BackupState s{kOrig, kPatched, "snap", true};
  std::string text = backup_state_text("/games/Brawlhalla", s);
  // The exact text is pinned, order included, because the record is read back by key name. The
  // flag is written as 1.
  EXPECT_EQ(text, "path=/games/Brawlhalla\nbackup_sha256=" + kOrig + "\npatched_sha256=" + kPatched +
                      "\nvariant=snap\ncreated_appid=1\n");
  auto back = parse_backup_state(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->backup_sha256, kOrig);
  EXPECT_EQ(back->patched_sha256, kPatched);
  EXPECT_EQ(back->variant, "snap");
  EXPECT_TRUE(back->created_appid);

  s.created_appid = false;
  EXPECT_FALSE(parse_backup_state(backup_state_text("/g", s))->created_appid);
}

// A state exists only when both digests have a value; an empty one counts as missing.
// "backup_sha256 =" fails too, since the space becomes part of the key.
TEST(BackupStateText, NeedsBothDigests) {
  struct Case {
    const char* name;
    std::string text;
    bool present;
  };
  const Case cases[] = {
      {"both digests", "backup_sha256=" + kOrig + "\npatched_sha256=" + kPatched + "\n", true},
      {"no backup digest", "patched_sha256=" + kPatched + "\n", false},
      {"empty patched digest", "backup_sha256=" + kOrig + "\npatched_sha256=\n", false},
      {"space before '='", "backup_sha256 =" + kOrig + "\npatched_sha256=" + kPatched + "\n", false},
      {"empty file", "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_backup_state(c.text).has_value(), c.present);
  }
  // Digests "x" and "y" are accepted: the parser asks only that they are present, not that they
  // look like a SHA-256. A missing variant is no obstacle either.
  auto odd = parse_backup_state("backup_sha256=x\npatched_sha256=y\ncreated_appid=yes\n");
  ASSERT_TRUE(odd);
  EXPECT_FALSE(odd->created_appid);  // only "1" means created
  EXPECT_EQ(odd->variant, "");
}

// The order of the checks matters: no state, then original, then our patch, then known file, and
// otherwise ask. With kPatched current and known true, the patch check answers first and gives
// Restore, not GameUpdated.
TEST(DecideUnpatch, Table) {
  const BackupState state{kOrig, kPatched, "snap", false};
  struct Case {
    const char* name;
    std::optional<BackupState> state;
    std::string current;
    bool known;
    UnpatchAction want;
  };
  const Case cases[] = {
      {"no state", std::nullopt, kPatched, false, UnpatchAction::Nothing},
      {"no state, known original", std::nullopt, kOther, true, UnpatchAction::Nothing},
      {"original in place", state, kOrig, false, UnpatchAction::AlreadyOriginal},
      {"our patch in place", state, kPatched, false, UnpatchAction::Restore},
      {"game updated to a known original", state, kOther, true, UnpatchAction::GameUpdated},
      {"someone else's file", state, kOther, false, UnpatchAction::Ask},
      {"game file unreadable", state, "", false, UnpatchAction::Ask},
      {"the original check comes before the known-file check", state, kOrig, true, UnpatchAction::AlreadyOriginal},
      {"the patch check comes before the known-file check", state, kPatched, true, UnpatchAction::Restore},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decide_unpatch(c.state, c.current, c.known), c.want);
  }
}

}  // namespace
}  // namespace tl
