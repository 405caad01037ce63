/*
 * Keeps settings in one SQLite table shared by several programs, each value found by its kind,
 * tool and item. Reads and writes go through with_value and write_value, or through a cached
 * statement used directly, under the mutex of a single Store. Store::ensure opens the database on
 * first use, after checks on its place and its content; an unusable file is renamed aside, and
 * when no file can be opened an in-memory database with the same table takes over. Database
 * failures are told to a hook or standard error, while getters answer with a fallback or default
 * record.
 */
#include "platform/tarnbuf.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/vx_dates.h"
#include "platform/vx_paths.h"
#include "platform/vx_strings.h"

namespace vx {

namespace {

// The database's marks: application id "VXST" and the layout version of its one table.
constexpr int kApplicationId = 0x56585354;
// Files with another number are not converted: bind_file sets them aside and starts an empty
// store.
constexpr int kSchemaVersion = 1;
// The value column has no type, so it keeps integers, text and blobs as they were bound. The
// primary key allows one row per key, which the ON CONFLICT clauses further down depend on.
constexpr const char* kCreateTable =
    "CREATE TABLE settings(kind TEXT NOT NULL, tool INTEGER NOT NULL, item INTEGER NOT NULL, value,"
    " PRIMARY KEY(kind, tool, item)) WITHOUT ROWID";

// Keys of the named settings.
constexpr const char* kKindTextSettings = "text_settings";
// These texts are stored in the rows, so changing one makes the values saved under the old text
// unreachable.
constexpr const char* kKindIndexSettings = "index_settings";
constexpr const char* kKindBraidletSettings = "braidlet_settings";
constexpr const char* kKindBraidletChecks = "braidlet_mutual_checks";
constexpr const char* kKindTagPreferences = "tag_preferences";
constexpr const char* kKindMovingWindow = "moving_window_settings";
constexpr const char* kKindSelectContext = "select_within_context";
// Rows of this kind carry the window id in item, one row per window; the two kinds below carry it
// in value, one row per tool.
constexpr const char* kKindWnd = "wnd";
constexpr const char* kKindWndMain = "wnd_main";
constexpr const char* kKindWndChild = "wnd_child";
// How the messages that say settings are not being kept begin (see TarnbufMessageLosesSettings).
constexpr std::string_view kDatabaseMessage = "the settings database ";
constexpr std::string_view kWriteFailedMessage = "a setting could not be stored: ";

// The process's one connection together with its cached statements and error state. Code that
// touches the members holds mu.
class Store {
 public:
  // Recursive because report() runs the hook while the lock is held, and a hook that reads a
  // setting on the same thread would otherwise deadlock.
  std::recursive_mutex mu;
  sqlite3* db = nullptr;
  std::string path;
  // The process that opened db. After a fork it differs from getpid(), which marks the connection
  // as inherited.
  pid_t owner = 0;
  // False while the in-memory store is in use; ensure() reads it to decide which file a forked
  // child opens.
  bool bound_to_file = false;
  // Keyed by the SQL text. The statements belong to db and are finalised before it is closed.
  std::map<std::string, sqlite3_stmt*> stmts;

  TTarnbufErrorHook hook;
  std::string last_error;
  // Generation of each swap-file kind that this process last saw (absent: never asked).
  std::map<int, std::int64_t> tag_seen;
  // Record kinds already reported as refused.
  std::set<std::string> refused_kinds;
  // A write failed and was reported: the writes that fail after it (a full disk fails them
  // all) are not reported again until one succeeds.
  bool writes_failing = false;

  void report(const std::string& msg) {
    // Stored before the hook runs, so the hook can already find the text in last_error.
    last_error = msg;
    if (hook) hook(msg);
    else std::fprintf(stderr, "settings store: %s\n", msg.c_str());
  }

  void close() {
    if (db && owner == ::getpid()) {
      // sqlite3_close_v2 keeps a connection alive while statements remain on it, so they go first.
      for (auto& [sql, st] : stmts) sqlite3_finalize(st);
      sqlite3_close_v2(db);
    }
    // A connection inherited through fork is left alone: it belongs to the parent.
    stmts.clear();
    // With these two cleared, the next database gets its own reports of refused records and failed
    // writes.
    refused_kinds.clear();
    writes_failing = false;
    db = nullptr;
    bound_to_file = false;
    path.clear();
  }

  // Returns a statement that stays owned by the cache: callers reset it but do not finalise it.
  // Asking for the same SQL again while its rows are still being read would restart that reading.
  sqlite3_stmt* prepare(const char* sql) {
    auto it = stmts.find(sql);
    if (it != stmts.end()) {
      sqlite3_reset(it->second);
      // Resetting keeps the old parameters, so they are cleared too; otherwise a value from the
      // previous use could slip into this one.
      sqlite3_clear_bindings(it->second);
      return it->second;
    }
    sqlite3_stmt* st = nullptr;
    // The flag tells SQLite that the statement will be kept for long. A failed one is not cached,
    // so a later call tries again.
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) != SQLITE_OK) {
      report(std::string("cannot prepare a query: ") + sqlite3_errmsg(db));
      return nullptr;
    }
    stmts.emplace(sql, st);
    return st;
  }

  // The outcome of a write: a failure is reported once until a write succeeds again.
  void write_done(int rc) {
    // Failures in a row give one report: the sequence fail, fail, success, fail gives two.
    if (rc == SQLITE_DONE || rc == SQLITE_ROW) {
      writes_failing = false;
      return;
    }
    if (writes_failing) return;
    // Set before reporting, so that a hook whose own write fails does not cause a further report.
    writes_failing = true;
    report(std::string(kWriteFailedMessage) + sqlite3_errmsg(db) +
           " (further settings that cannot be stored are not reported until one can)");
  }

  bool ensure();
  bool bind_file(const std::string& file);
  void bind_memory();
};

Store& S() {
  static Store* s = new Store;  // never destroyed: usable from any finalisation
  return *s;
}

bool exec(sqlite3* db, const char* sql, std::string* err) {
  char* msg = nullptr;
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, &msg);
  if (rc != SQLITE_OK) {
    // SQLite may leave msg null, for example when memory runs out; the text of the result code
    // serves then.
    if (err) *err = msg ? msg : sqlite3_errstr(rc);
    sqlite3_free(msg);
    return false;
  }
  return true;
}

// ok separates a stored 0 from a failed query. The difference matters because 0 is what an empty
// file answers.
int pragma_int(sqlite3* db, const char* sql, bool& ok) {
  sqlite3_stmt* st = nullptr;
  int v = 0;
  ok = false;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
    v = sqlite3_column_int(st, 0);
    ok = true;
  }
  sqlite3_finalize(st);
  return v;
}

std::string pragma_text(sqlite3* db, const char* sql) {
  sqlite3_stmt* st = nullptr;
  std::string v;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
    const unsigned char* t = sqlite3_column_text(st, 0);
    if (t) v = reinterpret_cast<const char*>(t);
  }
  sqlite3_finalize(st);
  return v;
}

// Unusable speaks of the file's content and lets bind_file rename the file; CannotOpen covers
// causes such as a lock or missing rights, where the file is left where it is.
enum class OpenResult { Ok, Unusable, CannotOpen };

// Opens the database and makes sure it is ours (making the table in an empty file).
OpenResult open_checked(const std::string& file, sqlite3** out, std::string& why) {
  *out = nullptr;
  sqlite3* db = nullptr;
  // SQLite's own connection mutex is turned off, so the Store's mutex has to keep threads apart.
  int rc =
      sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the message and must be closed.
    why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    return OpenResult::CannotOpen;
  }
  // Another process may hold the database for a while; SQLite retries for up to 15 seconds before
  // it reports busy.
  sqlite3_busy_timeout(db, 15000);
  // Extended codes keep the basic code in the low byte: 267 & 0xFF is 11, SQLITE_CORRUPT. The
  // tests below mask for this reason.
  sqlite3_extended_result_codes(db, 1);
  auto unusable = [&](const std::string& reason) {
    why = reason;
    sqlite3_close_v2(db);
    return OpenResult::Unusable;
  };
  std::string err;
  // Look before touching anything: a file of another program must stay as it is.
  {
    bool ok_a, ok_v, ok_t;
    // SQLite does not read the file when opening it, so a file in another format first shows here.
    int app = pragma_int(db, "PRAGMA application_id", ok_a);
    if (!ok_a) {
      int code = sqlite3_errcode(db);
      if (code == SQLITE_NOTADB || (code & 0xFF) == SQLITE_CORRUPT)
        return unusable(std::string("not a settings database (") + sqlite3_errmsg(db) + ")");
      // A lock or a read error says nothing about whose file it is, so it must not lead to
      // renaming.
      why = sqlite3_errmsg(db);
      sqlite3_close_v2(db);
      return OpenResult::CannotOpen;
    }
    int ver = pragma_int(db, "PRAGMA user_version", ok_v);
    int tables = pragma_int(db, "SELECT count(*) FROM sqlite_master", ok_t);
    if (!ok_v || !ok_t) return unusable(std::string("not a settings database (") + sqlite3_errmsg(db) + ")");
    // All three must be zero. A file with tables but application id 0 is another program's and is
    // refused below.
    bool empty = (app == 0 && ver == 0 && tables == 0);
    if (!empty) {
      // The id is tested before the layout number, which has a meaning just within our own files.
      if (app != kApplicationId)
        return unusable("a database of another program (application id " + std::to_string(app) + ")");
      if (ver != kSchemaVersion)
        return unusable("a settings database of layout " + std::to_string(ver) + ", expected " +
                        std::to_string(kSchemaVersion));
      sqlite3_stmt* st = nullptr;
      // Compiling the query is the whole test: it fails when the table or a column is missing, and
      // no row is read.
      bool shape =
          sqlite3_prepare_v2(db, "SELECT kind, tool, item, value FROM settings LIMIT 0", -1, &st, nullptr) == SQLITE_OK;
      sqlite3_finalize(st);
      if (!shape) return unusable("the settings table is missing or has the wrong columns");
      // A sound database answers "ok". Empty text means that the check itself failed, and the
      // connection's message is used then.
      std::string check = pragma_text(db, "PRAGMA quick_check");
      if (check != "ok")
        return unusable("the database is damaged (" + (check.empty() ? std::string(sqlite3_errmsg(db)) : check) + ")");
    }
  }
  // WAL lets readers and one writer work at once; where the file system cannot do it the
  // rollback journal serves too.
  pragma_text(db, "PRAGMA journal_mode=WAL");
  // A failure is ignored here, since this setting affects durability and speed but not the
  // content.
  exec(db, "PRAGMA synchronous=NORMAL", nullptr);
  // Takes the write lock at once, so nobody can fill the file between the second look and making
  // the table. When two programs start on an empty file, the second waits here and then finds the
  // table in place.
  if (!exec(db, "BEGIN IMMEDIATE", &err)) {
    int code = sqlite3_errcode(db);
    if (code == SQLITE_NOTADB || (code & 0xFF) == SQLITE_CORRUPT)
      return unusable("not a settings database (" + err + ")");
    why = err;
    sqlite3_close_v2(db);
    return OpenResult::CannotOpen;
  }
  bool ok1, ok2, ok3;
  int app = pragma_int(db, "PRAGMA application_id", ok1);
  int ver = pragma_int(db, "PRAGMA user_version", ok2);
  int tables = pragma_int(db, "SELECT count(*) FROM sqlite_master", ok3);
  if (!ok1 || !ok2 || !ok3) {
    // Copied first, because the rollback replaces the connection's message.
    std::string m = sqlite3_errmsg(db);
    exec(db, "ROLLBACK", nullptr);
    return unusable("not a settings database (" + m + ")");
  }
  if (app == 0 && ver == 0 && tables == 0) {
    // The table and both marks are written in one transaction, so another program finds the file
    // either still empty or complete.
    std::string sql = std::string(kCreateTable) + "; PRAGMA application_id=" + std::to_string(kApplicationId) +
                      "; PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";";
    if (!exec(db, sql.c_str(), &err) || !exec(db, "COMMIT", &err)) {
      exec(db, "ROLLBACK", nullptr);
      why = "cannot make the settings table: " + err;
      sqlite3_close_v2(db);
      return OpenResult::CannotOpen;
    }
  } else {
    // Made by another program of the suite meanwhile, or already ours: checked above.
    exec(db, "COMMIT", nullptr);
    if (app != kApplicationId)
      return unusable("a database of another program (application id " + std::to_string(app) + ")");
  }
  *out = db;
  return OpenResult::Ok;
}

// The database and its folder must be this user's and writable by nobody else: a store that
// others can change would hand every program of the suite the settings they chose.
bool place_is_ours(const std::string& file, std::string& why) {
  const std::filesystem::path p(file);
  // A bare file name has no parent path and lies in the current folder.
  const std::string folder = p.has_parent_path() ? p.parent_path().string() : ".";
  return CheckOwnedByUsIfThere(folder, kNoOthersWrite, &why) && CheckOwnedByUsIfThere(file, kNoOthersWrite, &why);
}

// Makes a missing database file empty and this user's alone (its journal files take its mode).
void make_own_file(const std::string& file) {
  // O_EXCL makes this fail for an existing file, which is left alone. Other failures are passed
  // over here because open_checked meets and reports them. SQLite accepts an empty file as an
  // empty database.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) ::close(fd);
}

// Replaces whatever store was bound before. True means that the file is in use; after False the
// in-memory store stands in, so settings still work within this program.
bool Store::bind_file(const std::string& file) {
  close();
  owner = ::getpid();
  std::string why;
  // Tested before the lock file or the database is created, so nothing is written into a refused
  // place.
  if (!place_is_ours(file, why)) {
    report(std::string(kDatabaseMessage) + file + " is refused (" + why + "); settings are kept for this program only");
    bind_memory();
    return false;
  }
  // One process at a time opens or repairs the file.
  std::string lock_name = file + ".lock";
  // The lock has a file of its own because the database may be renamed below, and a lock on it
  // would move away with it. If it cannot be made, opening goes on without it.
  int lock_fd = ::open(lock_name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lock_fd >= 0) ::flock(lock_fd, LOCK_EX);
  sqlite3* h = nullptr;
  make_own_file(file);
  OpenResult r = open_checked(file, &h, why);
  if (r == OpenResult::Unusable) {
    // Date, time and process id keep files that were set aside at different times apart.
    std::string aside = file + ".damaged-" + LocalTimeText("%Y%m%d-%H%M%S") + "-" + std::to_string(::getpid());
    if (std::rename(file.c_str(), aside.c_str()) == 0) {
      // SQLite finds these companions by name. Left behind, they would be taken for those of the
      // fresh database.
      for (const char* suffix : {"-wal", "-shm"})
        if (::access((file + suffix).c_str(), F_OK) == 0)
          std::rename((file + suffix).c_str(), (aside + suffix).c_str());
      report(std::string(kDatabaseMessage) + file + " could not be used: " + why + "; it was renamed to " + aside +
             " and a fresh store was made");
      make_own_file(file);
      r = open_checked(file, &h, why);
    } else {
      report(std::string(kDatabaseMessage) + file + " could not be used: " + why +
             "; renaming it failed: " + std::strerror(errno));
      // The unusable file still occupies the name, so no fresh store can be made there and the
      // in-memory one is used.
      r = OpenResult::CannotOpen;
    }
  }
  if (lock_fd >= 0) {
    ::flock(lock_fd, LOCK_UN);
    ::close(lock_fd);
  }
  if (r != OpenResult::Ok) {
    report(std::string(kDatabaseMessage) + file + " cannot be opened (" + why +
           "); settings are kept for this program only");
    bind_memory();
    return false;
  }
  // open_checked closes its handle on every failure, so h is owned here just when the result is
  // Ok.
  db = h;
  path = file;
  bound_to_file = true;
  return true;
}

// open_checked builds the same table in memory, so the rest of the code needs no special case. The
// values end with the connection. If even this fails, db stays null and ensure() answers False.
void Store::bind_memory() {
  owner = ::getpid();
  sqlite3* h = nullptr;
  std::string why;
  if (open_checked(":memory:", &h, why) == OpenResult::Ok) db = h;
  path = ":memory:";
  bound_to_file = false;
}

// Has to come before any use of db. It opens the default file on first use and replaces a
// connection that came through a fork.
bool Store::ensure() {
  if (db && owner == ::getpid()) return true;
  if (db) {  // inherited through fork: make a connection of our own
    // Copied before close() clears path. A child of a program on the in-memory store gets no name
    // here and goes on to the default file.
    std::string file = bound_to_file ? path : std::string();
    close();
    // The result of bind_file is dropped on purpose: the in-memory store counts as usable too.
    if (!file.empty()) return bind_file(file), db != nullptr;
  }
  bind_file(UserConfigFolder() + "/settings.db");
  return db != nullptr;
}

// ---- key/value access ---------------------------------------------------------------------

void bind_key(sqlite3_stmt* st, std::string_view kind, int tool, std::int64_t item) {
  // The numbers match ?1 to ?3 in the statements below. The length is passed because a view need
  // not end in a null, and SQLITE_TRANSIENT makes SQLite take its own copy.
  sqlite3_bind_text(st, 1, kind.data(), int(kind.size()), SQLITE_TRANSIENT);
  sqlite3_bind_int(st, 2, tool);
  sqlite3_bind_int64(st, 3, item);
}

constexpr const char* kSelect = "SELECT value FROM settings WHERE kind=?1 AND tool=?2 AND item=?3";
constexpr const char* kUpsert =
    "INSERT INTO settings(kind, tool, item, value) VALUES(?1, ?2, ?3, ?4)"
    " ON CONFLICT(kind, tool, item) DO UPDATE SET value=excluded.value";
// The sum is made inside one statement, so two programs adding at once both count. Adding 1 to a
// stored 4 returns 5; without a row the result is 1.
constexpr const char* kAdd =
    "INSERT INTO settings(kind, tool, item, value) VALUES(?1, ?2, ?3, ?4)"
    " ON CONFLICT(kind, tool, item) DO UPDATE SET value=value+excluded.value RETURNING value";
constexpr const char* kDelete = "DELETE FROM settings WHERE kind=?1 AND tool=?2 AND item=?3";

// Runs a statement that writes; reports a failure.
void step_write(Store& s, sqlite3_stmt* st) {
  // The outcome is judged before the reset, while the connection's message still belongs to this
  // step.
  s.write_done(sqlite3_step(st));
  sqlite3_reset(st);
}

// Looks up one value and returns whether it was found together with what fn made of it. fn runs
// under the lock with the statement on its row, and must copy what it keeps, since the reset ends
// the life of SQLite's pointers.
template <typename Fn>
auto with_value(std::string_view kind, int tool, std::int64_t item, Fn fn) {
  Store& s = S();
  std::lock_guard lock(s.mu);
  bool found = false;
  if (s.ensure())
    if (sqlite3_stmt* st = s.prepare(kSelect)) {
      bind_key(st, kind, tool, item);
      int rc = sqlite3_step(st);
      if (rc == SQLITE_ROW) {
        found = true;
        auto r = fn(st);
        sqlite3_reset(st);
        return std::make_pair(found, r);
      }
      // SQLITE_DONE means there is no such row, which is an ordinary answer and not reported.
      if (rc != SQLITE_DONE) s.report(std::string("a setting could not be read: ") + sqlite3_errmsg(s.db));
      sqlite3_reset(st);
    }
  // decltype takes just the type from this call and does not run fn, so the value is a default
  // one, such as 0 or an empty text.
  return std::make_pair(found, decltype(fn(nullptr)){});
}

// Stores one value, replacing an earlier one. bind has to fill parameter 4 and nothing else.
// Callers get no result; a failed write shows through report().
template <typename BindValue>
void write_value(std::string_view kind, int tool, std::int64_t item, BindValue bind) {
  Store& s = S();
  std::lock_guard lock(s.mu);
  if (!s.ensure()) return;
  if (sqlite3_stmt* st = s.prepare(kUpsert)) {
    bind_key(st, kind, tool, item);
    bind(st);
    step_write(s, st);
  }
}

// Uses the byte count, so a null character inside the text survives. SQL NULL becomes empty text.
std::string u8(const unsigned char* t, int n) {
  return t ? std::string(reinterpret_cast<const char*>(t), std::size_t(n)) : std::string();
}

// defaults is called just when no stored record was accepted, so rec is filled on both paths.
template <typename T>
T get_record(const char* kind, int tool, std::int64_t item, T (*defaults)()) {
  T rec;
  if (!TarnbufGetRecord(kind, tool, item, rec)) rec = defaults();
  return rec;
}

std::string home_folder() {
  // An empty HOME is treated like a missing one.
  const char* h = std::getenv("HOME");
  return (h && *h) ? std::string(h) : std::string("/");
}

}  // namespace

// ---- general access -------------------------------------------------------------------------

std::optional<std::vector<std::uint8_t>> TarnbufGetBlob(std::string_view kind, int tool, std::int64_t item) {
  auto [found, bytes] = with_value(kind, tool, item, [](sqlite3_stmt* st) {
    std::vector<std::uint8_t> v;
    if (!st) return v;
    const void* p = sqlite3_column_blob(st, 0);
    int n = sqlite3_column_bytes(st, 0);
    // SQLite gives a null pointer for an empty blob, which leaves v empty. The caller can still
    // tell it from a missing row, which is nullopt.
    if (p && n > 0) v.assign(static_cast<const std::uint8_t*>(p), static_cast<const std::uint8_t*>(p) + n);
    return v;
  });
  if (!found) return std::nullopt;
  return bytes;
}

void TarnbufSetBlob(std::string_view kind, int tool, std::int64_t item, const void* bytes, std::size_t size) {
  write_value(kind, tool, item, [&](sqlite3_stmt* st) { sqlite3_bind_blob64(st, 4, bytes, size, SQLITE_TRANSIENT); });
}

// Copies the raw bytes into rec when the stored size matches exactly, and leaves rec untouched
// otherwise. With 48 bytes expected, a stored record of 40 is refused. A changed layout of equal
// size passes unnoticed, so such a change needs a new kind.
bool TarnbufGetRecordBytes(std::string_view kind, int tool, std::int64_t item, void* rec, std::size_t size) {
  auto blob = TarnbufGetBlob(kind, tool, item);
  if (!blob) return false;
  if (blob->size() != size) {
    Store& s = S();
    std::lock_guard lock(s.mu);
    // Told once per record kind, not at every read.
    if (!s.refused_kinds.insert(std::string(kind)).second) return false;
    s.report("the stored " + std::string(kind) + " record has " + std::to_string(blob->size()) + " bytes, expected " +
             std::to_string(size) + "; it was refused and the defaults are used");
    return false;
  }
  std::memcpy(rec, blob->data(), size);
  return true;
}

// The fallback stands in for a missing row or a failed read; a stored 0 is returned as 0.
std::int64_t TarnbufGetInt(std::string_view kind, int tool, std::int64_t item, std::int64_t fallback) {
  auto [found, v] = with_value(kind, tool, item,
                               [](sqlite3_stmt* st) -> std::int64_t { return st ? sqlite3_column_int64(st, 0) : 0; });
  return found ? v : fallback;
}

void TarnbufSetInt(std::string_view kind, int tool, std::int64_t item, std::int64_t value) {
  write_value(kind, tool, item, [&](sqlite3_stmt* st) { sqlite3_bind_int64(st, 4, value); });
}

// Returns the new total, or 0 when nothing could be stored, which looks the same as a total of 0.
std::int64_t TarnbufAddInt(std::string_view kind, int tool, std::int64_t item, std::int64_t delta) {
  Store& s = S();
  std::lock_guard lock(s.mu);
  if (!s.ensure()) return 0;
  std::int64_t result = 0;
  if (sqlite3_stmt* st = s.prepare(kAdd)) {
    bind_key(st, kind, tool, item);
    sqlite3_bind_int64(st, 4, delta);
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
      result = sqlite3_column_int64(st, 0);
      // The first step delivered the new total; this one runs the statement to its end, and its
      // outcome decides whether the write succeeded.
      rc = sqlite3_step(st);
    }
    s.write_done(rc);
    sqlite3_reset(st);
  }
  return result;
}

std::string TarnbufGetText(std::string_view kind, int tool, std::int64_t item, std::string_view fallback) {
  auto [found, v] = with_value(kind, tool, item, [](sqlite3_stmt* st) {
    return st ? u8(sqlite3_column_text(st, 0), sqlite3_column_bytes(st, 0)) : std::string();
  });
  // Stored empty text counts as found and wins over the fallback.
  return found ? v : std::string(fallback);
}

void TarnbufSetText(std::string_view kind, int tool, std::int64_t item, std::string_view text) {
  write_value(kind, tool, item, [&](sqlite3_stmt* st) {
    // An empty view may have a null pointer, which SQLite stores as NULL; reading turns it back
    // into empty text.
    sqlite3_bind_text64(st, 4, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  });
}

// Deleting a key that has no row succeeds and changes nothing.
void TarnbufDelete(std::string_view kind, int tool, std::int64_t item) {
  Store& s = S();
  std::lock_guard lock(s.mu);
  if (!s.ensure()) return;
  if (sqlite3_stmt* st = s.prepare(kDelete)) {
    bind_key(st, kind, tool, item);
    step_write(s, st);
  }
}

// ---- binding --------------------------------------------------------------------------------

bool SetupTarnbufSharing() {
  Store& s = S();
  std::lock_guard lock(s.mu);
  return s.bind_file(UserConfigFolder() + "/settings.db");
}

bool SetupTarnbufSharingAt(const std::string& database_file) {
  Store& s = S();
  std::lock_guard lock(s.mu);
  return s.bind_file(database_file);
}

// The bound file name is forgotten as well: the next access opens the default file, even if
// SetupTarnbufSharingAt had chosen another.
void CloseTarnbufSharing() {
  Store& s = S();
  std::lock_guard lock(s.mu);
  s.close();
}

std::string TarnbufDatabasePath() {
  Store& s = S();
  std::lock_guard lock(s.mu);
  // Asking for the path opens the store if need be. The answer is ":memory:" when no file could be
  // used.
  s.ensure();
  return s.path;
}

// An empty hook sends the messages to standard error again. The hook is called with the store's
// lock held, so it should not wait for another thread that uses settings.
void SetTarnbufErrorHook(TTarnbufErrorHook hook) {
  Store& s = S();
  std::lock_guard lock(s.mu);
  s.hook = std::move(hook);
}

// Judges by the beginning of the text alone. Failed reads and refused records begin otherwise and
// answer False.
bool TarnbufMessageLosesSettings(std::string_view message) {
  return message.starts_with(kDatabaseMessage) || message.starts_with(kWriteFailedMessage);
}

std::string TarnbufLastError() {
  Store& s = S();
  std::lock_guard lock(s.mu);
  return s.last_error;
}

void ClearTarnbufLastError() {
  Store& s = S();
  std::lock_guard lock(s.mu);
  s.last_error.clear();
}

// Each record is a write of its own, so another program can see some of them reset before the
// others.
void SetAllDefaults() {
  SetTextSettings(DefaultTextSettings());
  SetVocabrollIndexSettings(DefaultVocabrollIndexSettings());
  SetBraidletSettings(DefaultBraidletSettings());
  SetBraidletMutualChecks(DefaultBraidletMutualChecks());
  SetTagPreferences(DefaultTagPreferences());
}

// ---- windows --------------------------------------------------------------------------------

TWindowId GetShellWnd() {
  TWindowId w = TWindowId(TarnbufGetInt(kKindWndMain, kToolController, 0, 0));
  if (w == 0) return 0;
  // A controller that ended abruptly leaves its window id in the store, so the id counts just
  // while the lock is held.
  return ControllerLockHeld() ? w : 0;
}

// The stored flag can outlive the controller that set it, hence the second condition.
bool GetVShellInitialised() { return TarnbufGetInt("vshell_initialised", 0, 0, 0) != 0 && GetShellWnd() != 0; }
void SetVShellInitialised(bool ready) { TarnbufSetInt("vshell_initialised", 0, 0, ready ? 1 : 0); }

// The id is part of the key, so announcing a window twice leaves one row. The value 1 is not read
// by GetToolsOpen, which goes by the rows.
void SetNewWnd(TToolNumber tool, TWindowId wnd) {
  if (wnd == 0) return;
  TarnbufSetInt(kKindWnd, tool, std::int64_t(wnd), 1);
}

// Each tool has one such entry, so a later window replaces the earlier one, and 0 clears it.
void SetActiveMainToolWindow(TToolNumber tool, TWindowId wnd) {
  TarnbufSetInt(kKindWndMain, tool, 0, std::int64_t(wnd));
}
void SetActiveChildToolWindow(TToolNumber tool, TWindowId wnd) {
  TarnbufSetInt(kKindWndChild, tool, 0, std::int64_t(wnd));
}

// The main and child entries are cleared just if they still name this window. If window B has
// replaced A as the main one, removing A leaves B in place.
void UnSetWnd(TToolNumber tool, TWindowId wnd) {
  TarnbufDelete(kKindWnd, tool, std::int64_t(wnd));
  if (TWindowId(TarnbufGetInt(kKindWndMain, tool, 0, 0)) == wnd) TarnbufSetInt(kKindWndMain, tool, 0, 0);
  if (TWindowId(TarnbufGetInt(kKindWndChild, tool, 0, 0)) == wnd) TarnbufSetInt(kKindWndChild, tool, 0, 0);
}

TWindowId GetActiveMainToolWindow(TToolNumber tool) {
  TWindowId w = TWindowId(TarnbufGetInt(kKindWndMain, tool, 0, 0));
  // An entry left by a program that has ended is hidden, not deleted.
  return (w != 0 && WindowProcessAlive(w)) ? w : 0;
}

TWindowId GetActiveChildToolWindow(TToolNumber tool) {
  TWindowId w = TWindowId(TarnbufGetInt(kKindWndChild, tool, 0, 0));
  return (w != 0 && WindowProcessAlive(w)) ? w : 0;
}

// Counts tools, not windows: two live windows of tool 3 and one of tool 5 give 2. Rows of
// processes that have ended are skipped.
int GetToolsOpen(TToolNumber /*tool*/) {
  Store& s = S();
  std::lock_guard lock(s.mu);
  if (!s.ensure()) return 0;
  std::set<int> tools;
  if (sqlite3_stmt* st = s.prepare("SELECT tool, item FROM settings WHERE kind=?1")) {
    sqlite3_bind_text(st, 1, kKindWnd, -1, SQLITE_STATIC);
    while (sqlite3_step(st) == SQLITE_ROW)
      if (WindowProcessAlive(TWindowId(sqlite3_column_int64(st, 1)))) tools.insert(sqlite3_column_int(st, 0));
    sqlite3_reset(st);
  }
  // The controller has window rows like the others but is left out of the count; erasing an absent
  // number does nothing.
  tools.erase(kToolController);
  return int(tools.size());
}

// ---- progress relay -------------------------------------------------------------------------

void SetProgressParams(const tProgressParams& params) { TarnbufSetRecord("progress_params", 0, 0, params); }

bool GetProgressParams(tProgressParams& params) {
  if (TarnbufGetRecord("progress_params", 0, 0, params)) return true;
  // Without a stored record the caller gets zeros, not leftover memory.
  std::memset(&params, 0, sizeof params);
  return false;
}

void SetProgressWnd(TWindowId wnd) { TarnbufSetInt("progress_wnd", 0, 0, std::int64_t(wnd)); }
// The id is returned as stored, without testing that its process still exists; 0 means none was
// set.
TWindowId GetProgressWnd() { return TWindowId(TarnbufGetInt("progress_wnd", 0, 0, 0)); }

// ---- log ------------------------------------------------------------------------------------

bool GetLogging() { return TarnbufGetInt("logging", 0, 0, 0) != 0; }
void SetLogging(bool on) { TarnbufSetInt("logging", 0, 0, on ? 1 : 0); }

// A stored name comes first, then VXlog.txt in the private temporary folder, and empty text when
// there is no such folder. Storing an empty name brings the default back.
std::string GetTheLogFilename() {
  std::string name = TarnbufGetText("log_filename", 0, 0);
  if (!name.empty()) return name;
  std::string tmp = PrivateTempFolder();
  return tmp.empty() ? std::string() : tmp + "/VXlog.txt";
}
void SetTheLogFilename(const std::string& filename) { TarnbufSetText("log_filename", 0, 0, filename); }

// ---- records --------------------------------------------------------------------------------

void GetTextSettings(TTextsett_rec32& rec) { rec = get_record(kKindTextSettings, 0, 0, &DefaultTextSettings); }
// The store is read at each call and nothing is remembered in between, so a change by another
// program shows at the next call.
TTextsett_rec32 GetTextSettings() { return get_record(kKindTextSettings, 0, 0, &DefaultTextSettings); }
// Tool 0 and item 0 make this one record for the whole suite, as with the records below.
void SetTextSettings(const TTextsett_rec32& rec) { TarnbufSetRecord(kKindTextSettings, 0, 0, rec); }

void GetVocabrollIndexSettings(TVocabroll_index_settings_rec& rec) {
  rec = get_record(kKindIndexSettings, 0, 0, &DefaultVocabrollIndexSettings);
}
TVocabroll_index_settings_rec GetVocabrollIndexSettings() {
  return get_record(kKindIndexSettings, 0, 0, &DefaultVocabrollIndexSettings);
}
void SetVocabrollIndexSettings(const TVocabroll_index_settings_rec& rec) {
  TarnbufSetRecord(kKindIndexSettings, 0, 0, rec);
}

void GetBraidletSettings(TBraidletSettings& rec) {
  rec = get_record(kKindBraidletSettings, 0, 0, &DefaultBraidletSettings);
}
TBraidletSettings GetBraidletSettings() { return get_record(kKindBraidletSettings, 0, 0, &DefaultBraidletSettings); }
void SetBraidletSettings(const TBraidletSettings& rec) { TarnbufSetRecord(kKindBraidletSettings, 0, 0, rec); }

void GetBraidletMutualChecks(TBraidletMutualChecks& rec) {
  rec = get_record(kKindBraidletChecks, 0, 0, &DefaultBraidletMutualChecks);
}
TBraidletMutualChecks GetBraidletMutualChecks() {
  return get_record(kKindBraidletChecks, 0, 0, &DefaultBraidletMutualChecks);
}
void SetBraidletMutualChecks(const TBraidletMutualChecks& rec) { TarnbufSetRecord(kKindBraidletChecks, 0, 0, rec); }

TTagPreferences GetTagPreferences() { return get_record(kKindTagPreferences, 0, 0, &DefaultTagPreferences); }
void SetTagPreferences(const TTagPreferences& rec) { TarnbufSetRecord(kKindTagPreferences, 0, 0, rec); }

TMovingWindowSettings GetMovingWindowSettings() {
  return get_record(kKindMovingWindow, 0, 0, &DefaultMovingWindowSettings);
}
void SetMovingWindowSettings(const TMovingWindowSettings& rec) { TarnbufSetRecord(kKindMovingWindow, 0, 0, rec); }

// ---- markup settings --------------------------------------------------------------------------

int GetTagsWanted() { return int(TarnbufGetInt("tags_wanted", 0, int(TTagSwapKind::Keep), 0)); }
// The number of the enumerator is the item in the key, so renumbering TTagSwapKind would mix up
// stored counts and generations.
int GetTagsExcludeWanted() { return int(TarnbufGetInt("tags_wanted", 0, int(TTagSwapKind::Exclude), 0)); }
int GetTagsTranslateWanted() { return int(TarnbufGetInt("tags_wanted", 0, int(TTagSwapKind::Translate), 0)); }
void SetTagsWanted(TTagSwapKind kind, int count) { TarnbufSetInt("tags_wanted", 0, int(kind), count); }

namespace {
// Compares the shared generation with the one this process saw last, then remembers it, so asking
// uses up the answer. If 3 was seen and a change makes it 4, the next call is True and the one
// after it False. The first call in a process is True.
bool tag_modified(TTagSwapKind kind) {
  std::int64_t gen = TarnbufGetInt("tags_generation", 0, int(kind), 0);
  Store& s = S();
  std::lock_guard lock(s.mu);
  auto it = s.tag_seen.find(int(kind));
  bool modified = (it == s.tag_seen.end()) || it->second != gen;
  s.tag_seen[int(kind)] = gen;
  return modified;
}
}  // namespace

bool GetTagModified() { return tag_modified(TTagSwapKind::Keep); }
bool GetTagsExcludeModified() { return tag_modified(TTagSwapKind::Exclude); }
bool GetTagTranslateModified() { return tag_modified(TTagSwapKind::Translate); }
// The number itself has no meaning, it just has to differ from the one seen. TarnbufAddInt keeps
// marks made by several programs at once.
void MarkTagsModified(TTagSwapKind kind) { TarnbufAddInt("tags_generation", 0, int(kind), 1); }

bool GetTextSelectingWithin() { return TarnbufGetInt("text_selecting_within", 0, 0, 0) != 0; }
void SetTextSelectingWithin(bool on) { TarnbufSetInt("text_selecting_within", 0, 0, on ? 1 : 0); }

void GetTextSelectWithinContext(int n, TSelectWithinContextW& ctx) {
  // Cleared first, so a number outside 1 to 28 or a missing record gives an all-zero context.
  std::memset(&ctx, 0, sizeof ctx);
  if (n < 1 || n > 28) return;
  // Read into a separate record, so ctx keeps its zeros unless the whole read succeeds.
  TSelectWithinContextW stored;
  if (TarnbufGetRecord(kKindSelectContext, 0, n, stored)) ctx = stored;
}
TSelectWithinContextW GetTextSelectWithinContext(int n) {
  TSelectWithinContextW c;
  GetTextSelectWithinContext(n, c);
  return c;
}
void SetTextSelectWithinContext(int n, const TSelectWithinContextW& ctx) {
  // The same range as in the getter; other numbers are dropped without a message.
  if (n < 1 || n > 28) return;
  TarnbufSetRecord(kKindSelectContext, 0, n, ctx);
}

void SetNewChoiceOfTextFiles(bool changed, bool files_too) {
  TarnbufSetInt("new_choice_of_text_files", 0, 0, changed ? 1 : 0);
  TarnbufSetInt("new_choice_of_text_files", 0, 1, files_too ? 1 : 0);
}

// ---- last files and folders -------------------------------------------------------------------

void SetLastUsedFile(TVendraxilList kind, const std::string& name) { TarnbufSetText("last_used_file", 0, kind, name); }
std::string GetLastUsedFile(TVendraxilList kind) { return TarnbufGetText("last_used_file", 0, kind); }
void SetLastMainToolFileName(TToolNumber tool, const std::string& name) {
  TarnbufSetText("last_main_file", tool, 0, name);
}
std::string GetLastMainToolFileName(TToolNumber tool) { return TarnbufGetText("last_main_file", tool, 0); }
void SetMyTempFilename(const std::string& name) { TarnbufSetText("my_temp_filename", 0, 0, name); }
std::string GetMyTempFilename() { return TarnbufGetText("my_temp_filename", 0, 0); }
void SetLastOpenedFolder(TToolNumber tool, const std::string& folder) {
  TarnbufSetText("last_opened_folder", tool, 0, folder);
}
std::string GetLastOpenedFolder(TToolNumber tool) { return TarnbufGetText("last_opened_folder", tool, 0); }
void SetDefaultFolder(TToolNumber tool, const std::string& folder) {
  TarnbufSetText("default_folder", tool, 0, folder);
}
std::string GetDefaultFolder(TToolNumber tool) {
  std::string f = TarnbufGetText("default_folder", tool, 0);
  // Empty text counts as no choice, so storing it brings back the home folder.
  return f.empty() ? home_folder() : f;
}
std::string GetUserReadWriteFolder() { return UserReadWriteFolder(); }
std::string GetTempZipFolder() {
  std::string f = TarnbufGetText("temp_zip_folder", 0, 0);
  // As with the default folder, an empty entry selects the built-in place.
  return f.empty() ? PrivateTempFolder() : f;
}

// ---- menus ----------------------------------------------------------------------------------

bool GetMenuItemChecked(int tag) {
  if (tag < 0 || tag >= kMenuTagCount) return false;
  return TarnbufGetInt("menu_checked", 0, tag, 0) != 0;
}
void SetMenuItemChecked(int tag, bool checked) {
  if (tag < 0 || tag >= kMenuTagCount) return;
  TarnbufSetInt("menu_checked", 0, tag, checked ? 1 : 0);
}
// Fetches the states with one query in place of a lookup per tag. Tags without a row stay 0.
std::array<std::uint8_t, kMenuTagCount> GetAllMenuCheckStates() {
  std::array<std::uint8_t, kMenuTagCount> states{};
  Store& s = S();
  std::lock_guard lock(s.mu);
  if (!s.ensure()) return states;
  if (sqlite3_stmt* st = s.prepare("SELECT item, value FROM settings WHERE kind=?1 AND tool=0")) {
    sqlite3_bind_text(st, 1, "menu_checked", -1, SQLITE_STATIC);
    while (sqlite3_step(st) == SQLITE_ROW) {
      std::int64_t tag = sqlite3_column_int64(st, 0);
      // Guards the array: a stored tag outside its bounds is passed over.
      if (tag >= 0 && tag < kMenuTagCount) states[std::size_t(tag)] = sqlite3_column_int64(st, 1) != 0 ? 1 : 0;
    }
    sqlite3_reset(st);
  }
  return states;
}
// The shortcut's number n takes the tool's place in the key and the tag is the item, so each tag
// can have several shortcuts. 0 means none is stored.
std::uint16_t GetMenuShortcut(int tag, int n) { return std::uint16_t(TarnbufGetInt("menu_shortcut", n, tag, 0)); }
void SetMenuShortcut(int tag, int n, std::uint16_t shortcut) { TarnbufSetInt("menu_shortcut", n, tag, shortcut); }
// Removes the rows of all tags in one statement, after which GetPopupMenuTagInUse answers False
// until a tag is set again.
void ClearPopupMenuTagsInUse() {
  Store& s = S();
  std::lock_guard lock(s.mu);
  if (!s.ensure()) return;
  if (sqlite3_stmt* st = s.prepare("DELETE FROM settings WHERE kind=?1")) {
    sqlite3_bind_text(st, 1, "popup_tag_in_use", -1, SQLITE_STATIC);
    step_write(s, st);
  }
}
void SetPopupMenuTagInUse(int tag, bool in_use) { TarnbufSetInt("popup_tag_in_use", 0, tag, in_use ? 1 : 0); }
bool GetPopupMenuTagInUse(int tag) { return TarnbufGetInt("popup_tag_in_use", 0, tag, 0) != 0; }

// ---- word lists -------------------------------------------------------------------------------

std::string GetLemmaMatchStopFilename(TToolNumber tool, int n) {
  return TarnbufGetText("lemma_match_stop_file", tool, n);
}
// n is the item in the key, so each tool keeps several file names side by side.
void SetLemmaMatchStopFilename(TToolNumber tool, int n, const std::string& name) {
  TarnbufSetText("lemma_match_stop_file", tool, n, name);
}
void SetRelationMatchWanted(TToolNumber tool, int choice) { TarnbufSetInt("relation_match_wanted", tool, 0, choice); }
int GetRelationMatchWanted(TToolNumber tool) { return int(TarnbufGetInt("relation_match_wanted", tool, 0, 0)); }

// ---- concordance save settings ------------------------------------------------------------------

TCollocHorizons GetConcSaveRecCollocHorizons() {
  // These values stand unless a stored record replaces them.
  TCollocHorizons h{5, 5};
  TarnbufGetRecord("conc_colloc_horizons", 0, 0, h);
  return h;
}
void SetConcSaveRecCollocHorizons(TCollocHorizons h) { TarnbufSetRecord("conc_colloc_horizons", 0, 0, h); }
void SetConcSaveRecCollocatesStopAt(int stop_at_kind) { TarnbufSetInt("conc_colloc_stop_at", 0, 0, stop_at_kind); }
int GetConcSaveRecCollocatesStopAt() { return int(TarnbufGetInt("conc_colloc_stop_at", 0, 0, 0)); }
std::int32_t GetConcSaveRecIndexValue() { return std::int32_t(TarnbufGetInt("conc_index_value", 0, 0, 0)); }
void SetConcSaveRecIndexValue(std::int32_t v) { TarnbufSetInt("conc_index_value", 0, 0, v); }

// ---- suite-wide choices -----------------------------------------------------------------------

std::string GetVersionInfo() { return TarnbufGetText("version_info", 0, 0, "7.0"); }
void SetVersionInfo(const std::string& text) {
  // The length is limited in UTF-16 units, not bytes. Of 60 units 51 are kept, or 50 when the 51st
  // is the first half of a pair.
  std::u16string w = Utf8ToUtf16(text);
  if (w.size() > 51) w.resize(w[50] >= 0xD800 && w[50] <= 0xDBFF ? 50 : 51);  // no half pair at the cut
  TarnbufSetText("version_info", 0, 0, Utf16ToUtf8(w));
}
std::string GetHelpfilename() { return TarnbufGetText("help_filename", 0, 0); }
// The fallback is 1 here, while the neighbouring choices fall back to 0.
int GetVXHelpAccessMode() { return int(TarnbufGetInt("help_access_mode", 0, 0, 1)); }
int GetOpenAndSaveDialogOption() { return int(TarnbufGetInt("open_save_dialog_option", 0, 0, 0)); }
int GetDefaultMonitor() { return int(TarnbufGetInt("default_monitor", 0, 0, 0)); }
// This flag and those below are stored as integers: a missing row reads as False and any value but
// 0 as True.
bool GetDeadKeyListCustomised() { return TarnbufGetInt("deadkeys_customised", 0, 0, 0) != 0; }
bool GetRestrictTo3LetterExtensions() { return TarnbufGetInt("restrict_3_letter_ext", 0, 0, 0) != 0; }
bool GetDisplayWordsPerMillion() { return TarnbufGetInt("display_words_per_million", 0, 0, 0) != 0; }
bool GetShouldColourPercentages() { return TarnbufGetInt("colour_percentages", 0, 0, 0) != 0; }
bool GetLemmaHeadWordFreqOnly() { return TarnbufGetInt("lemma_headword_freq_only", 0, 0, 0) != 0; }
bool GetUNCNetworkFilesChecking() { return TarnbufGetInt("unc_network_files_checking", 0, 0, 0) != 0; }

}  // namespace vx
