// The shared-settings store: defaults, byte-exact records, other processes, bad databases.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/tarnbuf.h"
#include "platform/vx_paths.h"
#include "support/test_support.h"

using namespace vx;
namespace fs = std::filesystem;

namespace {

// Runs args[0] as a child process and waits for it. The result is the child's exit code, 127 when
// the program could not be started, or -1 when a signal ended it.
int RunHelper(std::vector<std::string> args) {
  pid_t pid = ::fork();
  if (pid == 0) {
    std::vector<char*> argv;
    // The pointers stay good until the exec because args is this function's own copy and is not
    // changed after this loop.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Fills the object byte by byte, padding included, from a generator with a fixed seed, so a
// failing test fails with the same bytes again. T must be a plain record that may be overwritten
// this way.
template <typename T>
T RandomRecord(unsigned seed) {
  T rec;
  std::mt19937 gen(seed);
  auto* p = reinterpret_cast<std::uint8_t*>(&rec);
  for (std::size_t i = 0; i < sizeof rec; ++i) p[i] = std::uint8_t(gen());
  return rec;
}

// Compares bytes and not fields: a random float may be a NaN, which is unequal to itself, yet the
// stored record must still count as the same.
template <typename T>
bool SameBytes(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Gives each test a store in a temporary home of its own, already open when the test body starts.
// Tests that need another starting state close it, change the files and open it again.
class SettingsStore : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("VX_SUITE_HOME", home.path().c_str(), 1);
    // Set before the store is opened, so that messages from opening are collected too.
    SetTarnbufErrorHook([this](const std::string& m) { errors.push_back(m); });
    ASSERT_TRUE(SetupTarnbufSharing());
  }
  // The hook holds a pointer to this fixture, so it must be cleared before the fixture goes; the
  // store is closed first, while messages can still be taken.
  void TearDown() override {
    CloseTarnbufSharing();
    SetTarnbufErrorHook({});
    ::unsetenv("VX_SUITE_HOME");
  }
  std::string db() const { return home.file("config/settings.db"); }
  // Lists the databases that were put aside, recognised by the start of their name. The -wal and
  // -shm companions that SQLite keeps beside a database are left out, so one damaged database
  // counts once.
  std::vector<fs::path> AsideFiles() const {
    std::vector<fs::path> out;
    for (auto& e : fs::directory_iterator(home.path() / "config"))
      if (e.path().filename().string().find("settings.db.damaged-") == 0 && e.path().extension() != ".db-wal" &&
          e.path().string().find("-wal") == std::string::npos && e.path().string().find("-shm") == std::string::npos)
        out.push_back(e.path());
    return out;
  }

  vxtest::TempDir home;
  // Messages in the order they were told. A test that looks only at a later step clears the list
  // first.
  std::vector<std::string> errors;
};

TEST_F(SettingsStore, FreshStoreAnswersWorkingDefaults) {
  EXPECT_EQ(TarnbufDatabasePath(), db());
  auto idx = GetVocabrollIndexSettings();
  EXPECT_EQ(idx.relation.span, 5);
  EXPECT_GE(idx.relation.min_joint_freq, 1);
  EXPECT_EQ(idx.relation.min_texts, 1);
  EXPECT_EQ(idx.relation.min_word2_freq, 1);
  EXPECT_GE(idx.relation.max_base_freq_percent, 100.0f);
  EXPECT_GE(idx.cluster.max_freq_percent, 100.0f);
  EXPECT_EQ(idx.cluster.min_freq, 1);
  EXPECT_GE(idx.min_freq_at_load, 1);  // a stored 0 takes this value, so it is never 0 here
  auto checks = GetBraidletMutualChecks();
  for (const auto& s : checks.stats) EXPECT_EQ(s.enabled, 0);
  EXPECT_EQ(GetBraidletSettings().copy_separator, u'\t');
  auto text = GetTextSettings();
  EXPECT_NE(text.lcid, 0u);
  EXPECT_EQ(FixedTextUtf8(text.language_name, 51), "English");
  EXPECT_TRUE(SameBytes(idx.text_settings, text));
  EXPECT_FALSE(GetShellWnd());
  EXPECT_FALSE(GetLogging());
  EXPECT_FALSE(GetMenuItemChecked(46));
  EXPECT_EQ(GetLastUsedFile(kListWordIndex), "");
  // Answering a default for a value that was never stored is not an error.
  EXPECT_TRUE(errors.empty());
}

// A look that answers true also takes the mark away, so the next one answers false until the tags
// are marked again. Each kind has its own mark: marking Exclude leaves GetTagModified at false.
TEST_F(SettingsStore, TagsAreModifiedAtFirstLookAndAfterEachMark) {
  EXPECT_TRUE(GetTagModified());
  EXPECT_TRUE(GetTagsExcludeModified());
  EXPECT_TRUE(GetTagTranslateModified());
  EXPECT_FALSE(GetTagModified());
  EXPECT_FALSE(GetTagsExcludeModified());
  MarkTagsModified(TTagSwapKind::Exclude);
  EXPECT_FALSE(GetTagModified());
  EXPECT_TRUE(GetTagsExcludeModified());
  EXPECT_FALSE(GetTagsExcludeModified());
  EXPECT_EQ(GetTagsWanted(), 0);
  SetTagsWanted(TTagSwapKind::Keep, 12);
  EXPECT_EQ(GetTagsWanted(), 12);
}

// Each record gets a seed of its own, so one record's bytes cannot pass for another's if two were
// mixed up.
TEST_F(SettingsStore, RecordsRoundTripByteExactAcrossReopening) {
  auto t = RandomRecord<TTextsett_rec32>(1);
  auto i = RandomRecord<TVocabroll_index_settings_rec>(2);
  auto b = RandomRecord<TBraidletSettings>(3);
  auto m = RandomRecord<TBraidletMutualChecks>(4);
  auto p = RandomRecord<tProgressParams>(5);
  auto c = RandomRecord<TSelectWithinContextW>(6);
  SetTextSettings(t);
  SetVocabrollIndexSettings(i);
  SetBraidletSettings(b);
  SetBraidletMutualChecks(m);
  SetProgressParams(p);
  SetTextSelectWithinContext(28, c);
  // Closing and opening again shows that the records outlive the session that stored them.
  CloseTarnbufSharing();
  ASSERT_TRUE(SetupTarnbufSharing());
  EXPECT_TRUE(SameBytes(GetTextSettings(), t));
  EXPECT_TRUE(SameBytes(GetVocabrollIndexSettings(), i));
  EXPECT_TRUE(SameBytes(GetBraidletSettings(), b));
  EXPECT_TRUE(SameBytes(GetBraidletMutualChecks(), m));
  tProgressParams p2;
  ASSERT_TRUE(GetProgressParams(p2));
  EXPECT_TRUE(SameBytes(p2, p));
  EXPECT_TRUE(SameBytes(GetTextSelectWithinContext(28), c));
  // Item 29 was never stored, so it must answer an all-zero record and not the one of its
  // neighbour 28.
  TSelectWithinContextW zero{};
  EXPECT_TRUE(SameBytes(GetTextSelectWithinContext(29), zero));
  EXPECT_TRUE(errors.empty());
}

TEST_F(SettingsStore, RecordsCrossToAndFromASecondProcess) {
  auto t = RandomRecord<TTextsett_rec32>(11);
  auto i = RandomRecord<TVocabroll_index_settings_rec>(12);
  auto b = RandomRecord<TBraidletSettings>(13);
  auto m = RandomRecord<TBraidletMutualChecks>(14);
  SetTextSettings(t);
  SetVocabrollIndexSettings(i);
  SetBraidletSettings(b);
  SetBraidletMutualChecks(m);
  // The peer writes the four records end to end: 3028, 3352, 96 and 256 bytes, so they start at 0,
  // 3028, 6380 and 6476, and the file has 6732 bytes.
  std::string dump = home.file("dump.bin");
  ASSERT_EQ(RunHelper({vxtest::HelperPath("settings_peer"), "dump", dump}), 0);
  auto bytes = vxtest::ReadAll(dump);
  // Fatal, because the comparisons below read up to the last of these bytes.
  ASSERT_EQ(bytes.size(), 3028u + 3352u + 96u + 256u);
  EXPECT_EQ(std::memcmp(bytes.data(), &t, 3028), 0);
  EXPECT_EQ(std::memcmp(bytes.data() + 3028, &i, 3352), 0);
  EXPECT_EQ(std::memcmp(bytes.data() + 3028 + 3352, &b, 96), 0);
  EXPECT_EQ(std::memcmp(bytes.data() + 3028 + 3352 + 96, &m, 256), 0);

  // The other direction: the peer stores records, this process reads them at once.
  for (auto& x : bytes) x = std::uint8_t(x ^ 0x5A);
  // The XOR with 0x5A changes every byte (0x00 becomes 0x5A), so a record still held from before
  // the load cannot compare equal.
  vxtest::WriteAll(dump, bytes);
  ASSERT_EQ(RunHelper({vxtest::HelperPath("settings_peer"), "load", dump}), 0);
  // The cast binds the returned record to a const reference so that its address can be taken; a
  // temporary lives until the end of the full expression, long enough for memcmp.
  EXPECT_EQ(std::memcmp(bytes.data(), &static_cast<const TTextsett_rec32&>(GetTextSettings()), 3028), 0);
  auto i2 = GetVocabrollIndexSettings();
  EXPECT_EQ(std::memcmp(bytes.data() + 3028, &i2, 3352), 0);
  auto b2 = GetBraidletSettings();
  EXPECT_EQ(std::memcmp(bytes.data() + 3028 + 3352, &b2, 96), 0);
  auto m2 = GetBraidletMutualChecks();
  EXPECT_EQ(std::memcmp(bytes.data() + 3028 + 3352 + 96, &m2, 256), 0);
}

TEST_F(SettingsStore, ConcurrentWritersInTwoProcessesLoseNothing) {
  constexpr int kCount = 1500;
  std::vector<pid_t> kids;
  // Both children are started before either is waited for, so that their writes overlap. Each goes
  // straight to exec without using the store it inherited, since an SQLite connection must not be
  // carried across a fork.
  for (const char* name : {"a", "b"}) {
    pid_t pid = ::fork();
    if (pid == 0) {
      std::string helper = vxtest::HelperPath("settings_peer");
      ::execl(helper.c_str(), helper.c_str(), "hammer", name, std::to_string(kCount).c_str(), (char*)nullptr);
      ::_exit(127);
    }
    kids.push_back(pid);
  }
  for (pid_t pid : kids) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  // Both peers raise the same counter, 1500 times each, so 3000 is due. If one peer overwrote an
  // increment of the other, the sum would be lower.
  EXPECT_EQ(TarnbufGetInt("hammer_counter", 0, 0, -1), 2 * kCount);
  // Each peer also has a row of its own, where item k holds k * 7 + 1, for example 15 at k = 2.
  // That is never -1, so a lost item, which answers the default, is noticed.
  for (const char* name : {"hammer_a", "hammer_b"})
    for (int k = 0; k < kCount; ++k) ASSERT_EQ(TarnbufGetInt(name, 0, k, -1), k * 7 + 1) << name << " " << k;
}

TEST_F(SettingsStore, RecordOfTheWrongSizeIsRefused) {
  auto i = RandomRecord<TVocabroll_index_settings_rec>(21);
  SetVocabrollIndexSettings(i);
  // A short blob where the index settings live: the getter must not read it short.
  std::vector<std::uint8_t> half(3352 / 2, 0xEE);
  // Written under the key of the index settings, this replaces the good record stored above. Half
  // of 3352 is 1676, the size the message must name.
  TarnbufSetBlob("index_settings", 0, 0, half.data(), half.size());
  auto got = GetVocabrollIndexSettings();
  // The whole default record is answered: neither the bytes that are there nor the record stored
  // earlier may show through.
  EXPECT_TRUE(SameBytes(got, DefaultVocabrollIndexSettings()));
  ASSERT_FALSE(errors.empty());
  EXPECT_NE(errors.back().find("1676 bytes"), std::string::npos) << errors.back();
  std::size_t told = errors.size();
  GetVocabrollIndexSettings();  // told once, not at every read
  EXPECT_EQ(errors.size(), told);
  // A longer one is refused the same way.
  std::vector<std::uint8_t> longer(100, 1);
  TarnbufSetBlob("braidlet_settings", 0, 0, longer.data(), longer.size());
  EXPECT_TRUE(SameBytes(GetBraidletSettings(), DefaultBraidletSettings()));
}

// On a full disk (here: files may not grow past a byte) every write fails: the first failure
// is told, the others not until a write has succeeded again.
TEST_F(SettingsStore, WritesFailingOnAFullDiskAreToldOnce) {
  // One write succeeds before the limit is set, so the failures below start from a store that
  // works.
  SetTextSettings(RandomRecord<TTextsett_rec32>(3));
  errors.clear();
  struct sigaction ign {
  }, old{};
  // Writing past the file size limit raises SIGXFSZ, which would end the process by default. With
  // the signal ignored, the write call fails with an error instead, as the store must be able to
  // handle.
  ign.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ign, &old);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  // Only the soft limit is changed. The hard limit stays as it was, so the process may raise the
  // soft one again without special rights.
  const auto full = [&](bool on) {
    rlimit lim = saved;
    if (on) lim.rlim_cur = 1;
    setrlimit(RLIMIT_FSIZE, &lim);
  };
  // Counts only the message about failed storing, so that other messages do not disturb the
  // numbers.
  const auto told = [&] {
    return std::count_if(errors.begin(), errors.end(), [](const std::string& e) {
      return e.find("a setting could not be stored") != std::string::npos;
    });
  };
  full(true);
  // Three kinds of write in 307 rounds make 921 failures, and they must give a single message
  // between them.
  for (int k = 0; k < 307; ++k) {
    SetBraidletSettings(RandomRecord<TBraidletSettings>(unsigned(k)));
    TarnbufSetInt("counter", 0, k, k);
    TarnbufAddInt("sum", 0, 0, 1);
  }
  // Lifted before anything is checked, since the limit holds for the whole process and would also
  // stop test output that goes to a file.
  full(false);
  EXPECT_EQ(told(), 1);
  // A write that succeeds ends the silence, so the next failure is told again.
  TarnbufSetInt("after", 0, 0, 42);
  EXPECT_EQ(TarnbufGetInt("after", 0, 0, -1), 42);
  full(true);
  for (int k = 0; k < 5; ++k) TarnbufSetInt("counter", 0, k, k);
  full(false);
  sigaction(SIGXFSZ, &old, nullptr);
  // One message from each of the two full periods; the five failures of the second again count as
  // one.
  EXPECT_EQ(told(), 2);
}

// A file that is no database of ours is put aside (kept, renamed) and a fresh store serves.
TEST_F(SettingsStore, DamagedOrForeignDatabaseIsRenamedAsideAndReplaced) {
  struct Case {
    const char* what;
    std::function<void(const std::string&)> make;
  };
  // Returns a function that creates a database at the given path by running the SQL. The text is
  // captured by value because the function is kept in the case table after this call has returned.
  auto sql_file = [](const std::string& sql) {
    return [sql](const std::string& file) {
      sqlite3* h = nullptr;
      ASSERT_EQ(sqlite3_open(file.c_str(), &h), SQLITE_OK);
      ASSERT_EQ(sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
      sqlite3_close(h);
    };
  };
  // The cases go from the obvious to the hidden: no SQLite file at all, a database without the
  // expected application id, the right id with another version, both right but without the
  // settings table, and a file with the right layout that has lost its second half.
  std::vector<Case> cases = {
      {"plain text", [](const std::string& f) { vxtest::WriteText(f, std::string(5000, 'x')); }},
      {"foreign database",
       sql_file("CREATE TABLE customers(id INTEGER, name TEXT); INSERT INTO customers VALUES(1,'a');")},
      {"other layout", sql_file("PRAGMA application_id=1448629076; PRAGMA user_version=9; CREATE TABLE t(x);")},
      {"missing table", sql_file("PRAGMA application_id=1448629076; PRAGMA user_version=1; CREATE TABLE t(x);")},
      {"cut short",
       [&](const std::string& f) {
         sql_file(
             "PRAGMA application_id=1448629076; PRAGMA user_version=1; CREATE TABLE settings(kind TEXT NOT NULL,"
             " tool INTEGER NOT NULL, item INTEGER NOT NULL, value, PRIMARY KEY(kind, tool, item)) WITHOUT ROWID;"
             " WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<3000)"
             " INSERT INTO settings SELECT 'k', 0, i, randomblob(200) FROM n;")(f);
         // 3000 rows of 200 random bytes fill at least 600,000 bytes, so the cut falls among the
         // rows. The first page, with the id and the version, survives, and checking those two
         // alone would not notice the damage.
         fs::resize_file(f, fs::file_size(f) / 2);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The store must be closed before its file is exchanged. The -wal and -shm files go as well,
    // because SQLite could otherwise apply an old log to the new database.
    CloseTarnbufSharing();
    // Files put aside by the previous case are removed, so the one expected below belongs to this
    // case.
    for (auto& f : AsideFiles()) fs::remove(f);
    fs::remove(db());
    fs::remove(db() + "-wal");
    fs::remove(db() + "-shm");
    c.make(db());
    // Taken before the store opens the file, to prove that the copy put aside keeps every byte.
    auto original = vxtest::ReadAll(db());
    errors.clear();
    EXPECT_TRUE(SetupTarnbufSharing());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("renamed"), std::string::npos) << errors[0];
    auto aside = AsideFiles();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(vxtest::ReadAll(aside[0].string()), original);
    EXPECT_EQ(GetVocabrollIndexSettings().relation.span, 5);
    // The replacement must take new values, not just answer defaults.
    SetLastUsedFile(kListWordIndex, "/corpus/a.tokens");
    EXPECT_EQ(GetLastUsedFile(kListWordIndex), "/corpus/a.tokens");
  }
}

// SQLite creates a missing file but not a missing folder, so opening fails here. The caller is
// told by the result and by a message, while setting and getting go on working within the process.
TEST_F(SettingsStore, UnreachableDatabaseFallsBackToThisProcessOnly) {
  CloseTarnbufSharing();
  errors.clear();
  EXPECT_FALSE(SetupTarnbufSharingAt(home.file("no/such/folder/settings.db")));
  EXPECT_FALSE(errors.empty());
  SetMyTempFilename("x.braidlet");
  EXPECT_EQ(GetMyTempFilename(), "x.braidlet");
  EXPECT_EQ(GetVocabrollIndexSettings().relation.span, 5);
}

// A database or config folder that others may change is refused as it stands (nothing renamed
// or written); the settings then serve this process alone. Read access for others is no fault.
TEST_F(SettingsStore, DatabaseOrFolderOthersMayChangeIsRefused) {
  // A mark in the database: a case that is accepted reads this name back, and one that is refused
  // answers an empty name.
  SetLastUsedFile(kListWordIndex, "/corpus/kept.tokens");
  CloseTarnbufSharing();
  const std::string folder = (home.path() / "config").string();
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* what;
    std::string path;
    mode_t mode;
    bool other_owner;
    const char* why;  // empty: accepted
  } cases[] = {
      {"folder open to all", folder, 0777, false, "others may write to it"},
      {"folder writable by its group", folder, 0770, false, "others may write to it"},
      {"database writable by all", db(), 0666, false, "others may write to it"},
      {"database readable by all", db(), 0644, false, ""},
      {"folder of another user", folder, 0755, true, "another user"},
      {"database of another user", db(), 0644, true, "another user"},
  };
  // The cases share one database, so each puts mode and owner back at its end, ready for the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.other_owner && !root) continue;  // only root can give a file away
    ::chmod(c.path.c_str(), c.mode);
    if (c.other_owner) {
      // 65534 serves only as an id other than root's, since this line is reached by root alone.
      ASSERT_EQ(::chown(c.path.c_str(), 65534, 65534), 0);
    }
    const auto before = vxtest::ReadAll(db());
    errors.clear();
    const bool refused = *c.why != 0;
    EXPECT_EQ(SetupTarnbufSharing(), !refused);
    if (refused) {
      ASSERT_EQ(errors.size(), 1u);
      EXPECT_NE(errors[0].find(c.why), std::string::npos) << errors[0];
      // The message must name the very path at fault, the folder or the database, so that the user
      // knows which one to change.
      EXPECT_NE(errors[0].find(c.path), std::string::npos) << errors[0];
      EXPECT_EQ(GetLastUsedFile(kListWordIndex), "");
      SetMyTempFilename("x.braidlet");  // kept in memory meanwhile
      EXPECT_EQ(GetMyTempFilename(), "x.braidlet");
    } else {
      EXPECT_TRUE(errors.empty()) << errors[0];
      EXPECT_EQ(GetLastUsedFile(kListWordIndex), "/corpus/kept.tokens");
    }
    CloseTarnbufSharing();
    // Compared after closing, when SQLite would have carried a pending log over into the file. The
    // name set during a refused case must not have reached it.
    EXPECT_EQ(vxtest::ReadAll(db()), before);
    if (c.other_owner) {
      ASSERT_EQ(::chown(c.path.c_str(), ::geteuid(), ::getegid()), 0);
    }
    ::chmod(c.path.c_str(), c.path == folder ? 0700 : 0600);
  }
}

// The mask 0777 drops the file type bits of st_mode and leaves the permissions.
TEST_F(SettingsStore, NewDatabaseAndFolderAreThisUsersAlone) {
  struct stat st {};
  ASSERT_EQ(::stat(db().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((home.path() / "config").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(SettingsStore, SmallSettingsKeepTheLastValueSet) {
  SetLastMainToolFileName(kToolBraidlet, "/c/idx.tokens");
  SetLastOpenedFolder(kToolBraidlet, "/c");
  SetMenuItemChecked(219, true);
  SetMenuItemChecked(300, true);  // out of range: ignored
  SetMenuShortcut(12, 0, 0x4043);
  SetLogging(true);
  SetTheLogFilename("/tmp/log.txt");
  SetVersionInfo(std::string(80, 'v'));
  SetConcSaveRecCollocHorizons({-3, 4});
  EXPECT_EQ(GetLastMainToolFileName(kToolBraidlet), "/c/idx.tokens");
  // The name is kept for each tool separately, so setting it for one leaves the other empty.
  EXPECT_EQ(GetLastMainToolFileName(kToolConcordance), "");
  EXPECT_EQ(GetLastOpenedFolder(kToolBraidlet), "/c");
  EXPECT_TRUE(GetMenuItemChecked(219));
  EXPECT_FALSE(GetMenuItemChecked(300));
  auto states = GetAllMenuCheckStates();
  EXPECT_EQ(states[219], 1);
  EXPECT_EQ(states[220], 0);
  EXPECT_EQ(GetMenuShortcut(12, 0), 0x4043);
  EXPECT_TRUE(GetLogging());
  EXPECT_EQ(GetTheLogFilename(), "/tmp/log.txt");
  // Of the 80 characters given, 51 are kept: the text is cut to its field and not refused.
  EXPECT_EQ(GetVersionInfo().size(), 51u);
  EXPECT_EQ(GetConcSaveRecCollocHorizons().left, -3);
  EXPECT_EQ(GetConcSaveRecCollocHorizons().right, 4);
}

TEST_F(SettingsStore, ShellWindowNeedsTheControllerLock) {
  TWindowId ctrl = MakeWindowId(std::uint32_t(::getpid()), 1);
  SetNewWnd(kToolController, ctrl);
  SetActiveMainToolWindow(kToolController, ctrl);
  EXPECT_EQ(GetShellWnd(), 0u);  // registered but nobody holds the lock
  {
    // The block bounds the lock's life: its destructor lets go at the closing brace, and from then
    // on the window is no longer answered.
    TControllerLock lock;
    ASSERT_TRUE(lock.Acquire());
    EXPECT_EQ(GetShellWnd(), ctrl);
    // The lock shuts out a second holder even within the same process, so it does not merely tell
    // processes apart.
    TControllerLock second;
    EXPECT_FALSE(second.Acquire());
  }
  EXPECT_EQ(GetShellWnd(), 0u);

  TWindowId tool = MakeWindowId(std::uint32_t(::getpid()), 2);
  SetNewWnd(kToolBraidlet, tool);
  SetActiveMainToolWindow(kToolBraidlet, tool);
  EXPECT_EQ(GetActiveMainToolWindow(kToolBraidlet), tool);
  EXPECT_EQ(GetToolsOpen(kToolBraidlet), 1);
  // Taking the window out both clears the active window and brings the count of open ones back
  // from 1 to 0.
  UnSetWnd(kToolBraidlet, tool);
  EXPECT_EQ(GetActiveMainToolWindow(kToolBraidlet), 0u);
  EXPECT_EQ(GetToolsOpen(kToolBraidlet), 0);
  // A window whose process has gone is not answered.
  SetActiveMainToolWindow(kToolBraidlet, MakeWindowId(0x7FFFFFF0u, 1));
  // The process number 0x7FFFFFF0 is higher than any that Linux gives out, so no running process
  // can match it.
  EXPECT_EQ(GetActiveMainToolWindow(kToolBraidlet), 0u);
}

}  // namespace
