// The layouts of an index's stored settings block: only the current one is read.
#include <gtest/gtest.h>

#include <cstring>

#include "index/index_test_util.h"
#include "platform/tarnbuf.h"

using namespace vx;

TEST(StoredSettingsLayout, OnlyTheCurrentLayoutIsReadAndTheOthersAreRefusedClearly) {
  struct Case {
    std::int32_t stored_base;  // the first i32 of the settings block
    std::int32_t header_flag;  // the i32 at offset 12 of the token file's header
    int layout;
  };
  // In these cases a negative base with a flag of -1 is the current layout, 7. A negative base
  // with another flag gives 5, and a base of zero or more gives 0 whatever the flag.
  const Case cases[] = {{-1, -1, 7}, {-6, -1, 7}, {-1, 0, 5}, {-1, 3, 5}, {0, -1, 0}, {5, 0, 0}};
  vxtest::TempDir dir;
  TVXBaseHolder holder;
  const std::string base = dir.file("layouts");
  const int tokens = vxtest::BuildIndex(base, {vxtest::ParseText("a b c")}, holder);
  const std::vector<std::uint8_t> built = vxtest::ReadAll(base + ".tokens");
  // The settings are shared beyond this test, so the destructor puts them back even when an
  // exception leaves the test early.
  struct Restore {
    TVocabroll_index_settings_rec saved = GetVocabrollIndexSettings();
    ~Restore() { SetVocabrollIndexSettings(saved); }
  } restore;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stored_base << " / " << c.header_flag);
    EXPECT_EQ(StoredSettingsLayout(c.stored_base, c.header_flag), c.layout);
    std::vector<std::uint8_t> bytes = built;
    std::memcpy(bytes.data() + 12, &c.header_flag, 4);
    // The settings block follows a 61-byte header and 16 bytes for each token: with 3 tokens its
    // first value is at 61 + 48 = 109.
    std::memcpy(bytes.data() + 61 + 16 * tokens, &c.stored_base, 4);
    vxtest::WriteAll(base + ".tokens", bytes);
    TVocabroll_index_settings_rec shared = GetVocabrollIndexSettings();
    // A marker value: if a refused file's settings were handed on, the 77 would be overwritten.
    shared.min_freq_at_load = 77;
    SetVocabrollIndexSettings(shared);
    TIndexHandler h(&holder, nullptr, base, ifomReadOnly);
    if (c.layout == 7) {
      EXPECT_TRUE(h.LoadedTheFiles());
      EXPECT_EQ(h.CurrentTokenIndexSize(), tokens);
      continue;
    }
    try {
      h.LoadedTheFiles();
      ADD_FAILURE() << "loaded";
    } catch (const EIndexError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(base + ".tokens"), std::string::npos) << what;
      EXPECT_NE(what.find("older layout (" + std::to_string(c.layout) + ")"), std::string::npos) << what;
    }
    EXPECT_FALSE(h.Ok());
    EXPECT_EQ(GetVocabrollIndexSettings().min_freq_at_load, 77);  // not handed on
  }
}
