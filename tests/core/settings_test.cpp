#include <gtest/gtest.h>

#include "core/settings.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

namespace tl {
namespace {

TEST(Settings, ParsesTrimmedPairsAndKeepsOrder) {
  Settings s = parse_settings_text("  beta = 1  \na=b=c\r\nheading\n=empty key\nclient=engine\nclient=normal\n");
  ASSERT_EQ(s.pairs.size(), 5u);
  EXPECT_EQ(s.pairs[0], (std::pair<std::string, std::string>{"beta", "1"}));
  EXPECT_EQ(s.pairs[1], (std::pair<std::string, std::string>{"a", "b=c"}));
  EXPECT_EQ(s.pairs[2], (std::pair<std::string, std::string>{"", "empty key"}));
  EXPECT_TRUE(get_setting_bool(s, "beta", false));
  EXPECT_EQ(get_setting(s, "client"), "engine");
  EXPECT_EQ(settings_text(s), "beta=1\na=b=c\n=empty key\nclient=engine\nclient=normal\n");
}

}  // namespace
}  // namespace tl
