#include "engine/braidlet_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/vx_strings.h"
#include "platform/vx_thread_safety.h"

namespace vx {

namespace {

namespace fs = std::filesystem;

constexpr const char* kJournalMagic = "VX32 braidlet put-in-place 1";
constexpr const char* kPartialMark = ".partial-";
constexpr std::size_t kPartialTail = 6;  // the characters mkstemp puts in place of XXXXXX

std::string errno_text() { return std::strerror(errno); }

std::string base_name(const std::string& path) { return fs::path(path).filename().string(); }

std::string in_folder(const std::string& folder, const std::string& name) { return (fs::path(folder) / name).string(); }

bool regular_file_at(const std::string& name) {
  struct stat st {};
  return ::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool anything_at(const std::string& name) {
  struct stat st {};
  return ::lstat(name.c_str(), &st) == 0;
}

// Syncs a folder, so that the renames and removals in it last; a file system that cannot sync
// folders is let be.
void sync_folder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Syncs a file, or only starts the writing of its data when not wait.
void sync_file(const std::string& name, bool wait) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) throw EStreamError("Stream write error: " + name + ". " + errno_text());
  const bool ok = wait ? ::fsync(fd) == 0 : (::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE), true);
  const std::string why = ok ? "" : errno_text();
  ::close(fd);
  if (!ok) throw EStreamError("Stream write error: " + name + ". " + why);
}

std::function<void(int)>& put_in_place_hook() {
  static std::function<void(int)> hook;
  return hook;
}

void call_hook(int step) {
  if (put_in_place_hook()) put_in_place_hook()(step);
}

// name is final's temporary form: final + ".partial-" + six letters or digits.
bool is_partial_of(const std::string& name, const std::string& final_base) {
  const std::string head = final_base + kPartialMark;
  if (name.size() != head.size() + kPartialTail || name.compare(0, head.size(), head) != 0) return false;
  for (std::size_t k = head.size(); k < name.size(); ++k)
    if (!std::isalnum(static_cast<unsigned char>(name[k]))) return false;
  return true;
}

// The names a put-in-place record may move from and to (in the index's folder).
bool may_move_from(const TBraidletNames& n, const std::string& name) {
  if (name == base_name(n.staged_pairs) || name == base_name(n.staged_index)) return true;
  for (const std::string* f : {&n.pairs, &n.index, &n.bl})
    if (is_partial_of(name, base_name(*f))) return true;
  return false;
}

bool may_move_to(const TBraidletNames& n, const std::string& name) {
  for (const std::string* f : {&n.pairs, &n.index, &n.bl, &n.staged_pairs, &n.staged_index})
    if (name == base_name(*f)) return true;
  return false;
}

// The text of a small regular file, read without following links or blocking; False when there
// is no such file.
bool read_small_file(const std::string& name, std::string& text) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) return false;
    throw EFOpenError("Cannot open file \"" + name + "\". " + errno_text());
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > (1 << 16)) {
    ::close(fd);
    throw EBraidletFileError(Format(ResStr("_VXBraidletPutInPlaceFaulty"), {name}));
  }
  text.assign(std::size_t(st.st_size), '\0');
  const ssize_t r = ::pread(fd, text.data(), text.size(), 0);
  ::close(fd);
  if (r != ssize_t(text.size())) throw EStreamError("Stream read error: " + name);
  return true;
}

std::vector<TBraidletMove> parse_journal(const TBraidletNames& n, const std::string& text) {
  std::vector<TBraidletMove> moves;
  std::size_t at = 0;
  bool first = true;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (first) {
      if (line != kJournalMagic) throw EBraidletFileError(Format(ResStr("_VXBraidletPutInPlaceFaulty"), {n.journal}));
      first = false;
      continue;
    }
    const std::size_t tab = line.find('\t');
    const std::string from = tab == std::string::npos ? "" : line.substr(0, tab);
    const std::string to = tab == std::string::npos ? "" : line.substr(tab + 1);
    if (!may_move_from(n, from) || !may_move_to(n, to))
      throw EBraidletFileError(Format(ResStr("_VXBraidletPutInPlaceFaulty"), {n.journal}));
    moves.push_back({in_folder(n.folder, from), in_folder(n.folder, to)});
  }
  if (first) throw EBraidletFileError(Format(ResStr("_VXBraidletPutInPlaceFaulty"), {n.journal}));
  return moves;
}

void rename_or_raise(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0)
    throw EStreamError("Cannot rename \"" + from + "\" to \"" + to + "\": " + errno_text());
}

// Closes handles on a thread of its own (here when none can be started): the last handle of a
// file renamed over takes its blocks with it, which for a file of some gigabytes takes a while.
void close_beside(std::vector<int> fds) {
  if (fds.empty()) return;
  try {
    std::thread([fds] {
      for (int fd : fds) ::close(fd);
    }).detach();
  } catch (const std::system_error&) {
    for (int fd : fds) ::close(fd);
  }
}

void remove_journal(const TBraidletNames& n) {
  sync_folder(n.folder);
  if (::unlink(n.journal.c_str()) != 0 && errno != ENOENT)
    throw EStreamError("Cannot remove \"" + n.journal + "\": " + errno_text());
  sync_folder(n.folder);
}

// ---- copies ---------------------------------------------------------------------------------

bool read_at(const std::string& name, std::int64_t at, void* out, std::size_t count) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t r = ::pread(fd, out, count, at);
  ::close(fd);
  return r == ssize_t(count);
}

// The end of the pair records of a .base_pairs file (sentinel 1 of its pair index), or -1 when
// the files do not say.
std::int64_t pair_records_end(const std::string& pairs, const std::string& index) {
  std::int32_t n = 0;
  if (!read_at(pairs, kIndexHeaderSize - 4, &n, 4) || n <= 0) return -1;
  std::uint8_t s[kPairIndexRecordSize];
  if (!read_at(index, kPairIndexRecordSize * std::int64_t(n), s, sizeof s)) return -1;
  std::int32_t len;
  std::uint32_t w0, w1;
  std::int64_t pos;
  std::memcpy(&len, s, 4);
  std::memcpy(&w0, s + 4, 4);
  std::memcpy(&w1, s + 8, 4);
  std::memcpy(&pos, s + 12, 8);
  struct stat st {};
  if (len != 2 || w0 != kSentinelWord || w1 != kSentinelWord || ::stat(pairs.c_str(), &st) != 0) return -1;
  return pos >= kIndexHeaderSize && pos <= std::int64_t(st.st_size) ? pos : -1;
}

// Copies the first length bytes of from (all of it when negative) into the empty file to.
void copy_file_start(const std::string& from, const std::string& to, std::int64_t length) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) throw EFOpenError("Cannot open file \"" + from + "\". " + errno_text());
  const int out = ::open(to.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (out < 0) {
    const std::string why = errno_text();
    ::close(in);
    throw EFOpenError("Cannot open file \"" + to + "\". " + why);
  }
  struct stat st {};
  std::string why;
  if (::fstat(in, &st) != 0) why = errno_text();
  std::int64_t left = length < 0 ? std::int64_t(st.st_size) : std::min<std::int64_t>(length, st.st_size);
  std::vector<std::uint8_t> buf;
  loff_t at = 0;
  while (why.empty() && left > 0) {
    ssize_t r = -1;
    if (buf.empty()) {
      loff_t in_at = at, out_at = at;
      r = ::copy_file_range(in, &in_at, out, &out_at, std::size_t(std::min<std::int64_t>(left, 1 << 30)), 0);
      if (r < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
        buf.resize(std::size_t(1) << 20);
        continue;
      }
    } else {
      r = ::pread(in, buf.data(), std::size_t(std::min<std::int64_t>(left, std::int64_t(buf.size()))), at);
      if (r > 0) {
        try {
          WriteAllAt(out, to, buf.data(), std::size_t(r), at);
        } catch (const EStreamError& e) {
          why = e.what();
          break;
        }
      }
    }
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      why = r < 0 ? errno_text() : "the file ended early";
      break;
    }
    at += r;
    left -= r;
  }
  ::close(in);
  if (::close(out) != 0 && why.empty()) why = errno_text();
  if (!why.empty()) throw EStreamError("Stream write error: " + to + ". " + why);
}

// ---- the lock ---------------------------------------------------------------------------------

// The locks this process holds, by the lock file's device and inode.
struct TLockRegistry {
  TMutex m;
  std::map<std::pair<dev_t, ino_t>, std::weak_ptr<TBraidletWriteLock>> locks VX_GUARDED_BY(m);
};
TLockRegistry& registry() {
  static auto* r = new TLockRegistry;  // never destroyed: locks may end in any finalisation
  return *r;
}

int open_lock_file(const std::string& name, bool& writable) {
  writable = true;
  int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0 && (errno == EACCES || errno == EROFS)) {
    writable = false;
    fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  }
  if (fd < 0) throw EFOpenError("Cannot open file \"" + name + "\". " + errno_text());
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw EFOpenError("Cannot open file \"" + name + "\". It is not a regular file.");
  }
  return fd;
}

bool lock_within(int fd, int wait_ms) {
  if (wait_ms < 0) {
    while (::flock(fd, LOCK_EX) != 0)
      if (errno != EINTR) return false;
    return true;
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The process the lock file names (the holder writes its number there), or "".
std::string holder_process(int fd) {
  char buf[32] = {};
  const ssize_t r = ::pread(fd, buf, sizeof buf - 1, 0);
  std::string s = r > 0 ? std::string(buf, std::size_t(r)) : std::string();
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  for (char c : s)
    if (c < '0' || c > '9') return "";
  return s;
}

}  // namespace

TBraidletNames BraidletNamesOf(const std::string& base_pairs_name) {
  TBraidletNames n;
  const fs::path p(base_pairs_name);
  n.folder = p.has_parent_path() ? p.parent_path().string() : std::string(".");
  n.pairs = ChangeFileExt(base_pairs_name, ".base_pairs");
  n.index = BraidletIndexName(n.pairs);
  n.bl = BraidletIndexBLName(n.pairs);
  n.staged_pairs = n.pairs + ".staged";
  n.staged_index = n.index + ".staged";
  n.lock = ChangeFileExt(n.pairs, ".base_lock");
  n.journal = ChangeFileExt(n.pairs, ".base_commit");
  return n;
}

// ---- lock -------------------------------------------------------------------------------------

std::shared_ptr<TBraidletWriteLock> TBraidletWriteLock::take(const TBraidletNames& names, int wait_ms,
                                                             bool raise_busy) {
  bool writable = true;
  const int fd = open_lock_file(names.lock, writable);
  struct stat st {};
  ::fstat(fd, &st);
  const std::pair<dev_t, ino_t> key{st.st_dev, st.st_ino};
  std::shared_ptr<TBraidletWriteLock> lock;
  TLockRegistry& reg = registry();
  {
    TMutexLock l(reg.m);
    auto it = reg.locks.find(key);
    if (it != reg.locks.end()) lock = it->second.lock();
  }
  if (lock) {
    ::close(fd);
    return lock;
  }
  if (!lock_within(fd, wait_ms)) {
    const std::string pid = holder_process(fd);
    ::close(fd);
    if (!raise_busy) return nullptr;
    throw EBraidletBusyError(pid.empty() ? Format(ResStr("_VXBraidletFilesBusyElsewhere"), {names.pairs})
                                         : Format(ResStr("_VXBraidletFilesBusy"), {names.pairs, pid}));
  }
  if (writable) {
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0) WriteAllAt(fd, names.lock, pid.data(), pid.size(), 0);
  }
  lock.reset(new TBraidletWriteLock(fd, key.first, key.second));
  {
    TMutexLock l(reg.m);
    reg.locks[key] = lock;
  }
  // What a killed run left: its moves are finished and its temporary files removed.
  FinishPutInPlace(names);
  RemoveStaleBraidletFiles(names);
  return lock;
}

std::shared_ptr<TBraidletWriteLock> TBraidletWriteLock::Take(const TBraidletNames& names, int wait_ms) {
  return take(names, wait_ms, true);
}

std::shared_ptr<TBraidletWriteLock> TBraidletWriteLock::TryTake(const TBraidletNames& names) {
  return take(names, 0, false);
}

TBraidletWriteLock::~TBraidletWriteLock() {
  {
    TLockRegistry& reg = registry();
    TMutexLock l(reg.m);
    auto it = reg.locks.find({dev_, ino_});
    if (it != reg.locks.end() && it->second.expired()) reg.locks.erase(it);
  }
  // The process number goes while the lock is still held (on a read-only handle it stays).
  [[maybe_unused]] const int emptied = ::ftruncate(fd_, 0);
  ::close(fd_);  // lets go of the lock
}

// ---- putting in place -----------------------------------------------------------------------------

void SetPutInPlaceHookForTests(std::function<void(int step)> hook) { put_in_place_hook() = std::move(hook); }

void PutInPlaceTogether(const TBraidletNames& names, const std::vector<TBraidletMove>& moves, bool sync) {
  std::string record = std::string(kJournalMagic) + "\n";
  for (const TBraidletMove& m : moves) {
    if (anything_at(m.to) && !regular_file_at(m.to))
      throw EFOpenError("Cannot replace \"" + m.to + "\": it is not a regular file.");
    sync_file(m.from, sync);
    record += base_name(m.from) + "\t" + base_name(m.to) + "\n";
  }
  WriteFileAtomically(names.journal, record.data(), record.size(), 0644);
  sync_folder(names.folder);
  call_hook(0);
  // The files replaced are let go of beside the renames.
  std::vector<int> replaced;
  for (const TBraidletMove& m : moves) {
    const int fd = ::open(m.to.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd >= 0) replaced.push_back(fd);
  }
  for (std::size_t k = 0; k < moves.size(); ++k) {
    try {
      rename_or_raise(moves[k].from, moves[k].to);
    } catch (const EStreamError&) {
      close_beside(std::move(replaced));
      // Nothing moved yet: the record goes, and the files stay as they were.
      if (k == 0) remove_journal(names);
      throw;
    }
    call_hook(int(k) + 1);
  }
  close_beside(std::move(replaced));
  remove_journal(names);
}

void FinishPutInPlace(const TBraidletNames& names) {
  std::string text;
  if (!read_small_file(names.journal, text)) return;
  for (const TBraidletMove& m : parse_journal(names, text))
    if (anything_at(m.from)) rename_or_raise(m.from, m.to);
  remove_journal(names);
}

void RemoveStaleBraidletFiles(const TBraidletNames& names) {
  DIR* d = ::opendir(names.folder.c_str());
  if (!d) return;
  const std::string finals[] = {base_name(names.pairs), base_name(names.index), base_name(names.bl)};
  // A record being written under WriteFileAtomically's temporary name.
  const std::string record_tmp = "." + base_name(names.journal) + ".tmp";
  std::vector<std::string> stale;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    bool ours = name.size() > record_tmp.size() && name.compare(0, record_tmp.size(), record_tmp) == 0 &&
                name.find_first_not_of("0123456789", record_tmp.size()) == std::string::npos;
    for (const std::string& f : finals) ours = ours || is_partial_of(name, f);
    if (ours) stale.push_back(name);
  }
  for (const std::string& name : stale) ::unlinkat(::dirfd(d), name.c_str(), 0);
  ::closedir(d);
  const bool staged_pairs = anything_at(names.staged_pairs), staged_index = anything_at(names.staged_index);
  if (staged_pairs != staged_index) ::unlink((staged_pairs ? names.staged_pairs : names.staged_index).c_str());
}

TBraidletSettling SettleBraidletFiles(const TBraidletNames& names) {
  if (!anything_at(names.journal)) return TBraidletSettling::settled;
  try {
    // Taking the lock anew finishes the moves.
    if (!TBraidletWriteLock::TryTake(names)) return TBraidletSettling::under_way;
  } catch (const EStreamError&) {
    return TBraidletSettling::stuck;
  } catch (const EBraidletFileError&) {
    return TBraidletSettling::stuck;
  }
  return anything_at(names.journal) ? TBraidletSettling::under_way : TBraidletSettling::settled;
}

bool HandlesNameTheirFiles(const std::vector<std::pair<int, std::string>>& handles) {
  for (const auto& [fd, name] : handles) {
    struct stat open {}, named {};
    if (::fstat(fd, &open) != 0 || ::stat(name.c_str(), &named) != 0) return false;
    if (open.st_dev != named.st_dev || open.st_ino != named.st_ino) return false;
  }
  return true;
}

int MakeFileBeside(const std::string& final_name, std::string& tmp) {
  tmp = final_name + kPartialMark + "XXXXXX";
  const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) throw EFOpenError("Cannot create file \"" + tmp + "\": " + errno_text());
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  return fd;
}

// ---- the files of a phase run ---------------------------------------------------------------------

std::unique_ptr<TBraidletWork> TBraidletWork::ForPairs(const TBraidletNames& names,
                                                        std::shared_ptr<TBraidletWriteLock> lock) {
  std::unique_ptr<TBraidletWork> w(new TBraidletWork(names, std::move(lock)));
  for (const std::string* final_name : {&names.pairs, &names.index}) {
    std::string tmp;
    ::close(MakeFileBeside(*final_name, tmp));
    w->temporary_.push_back(tmp);
  }
  w->paths_ = {w->temporary_[0], w->temporary_[1], ""};
  return w;
}

std::unique_ptr<TBraidletWork> TBraidletWork::ForGroups(const TBraidletNames& names,
                                                         std::shared_ptr<TBraidletWriteLock> lock, bool pairs_only) {
  std::unique_ptr<TBraidletWork> w(new TBraidletWork(names, std::move(lock)));
  if (regular_file_at(names.staged_pairs) && regular_file_at(names.staged_index)) {
    w->paths_ = {names.staged_pairs, names.staged_index, ""};
    return w;
  }
  if (!regular_file_at(names.pairs) || !regular_file_at(names.index))
    throw EFOpenError("Cannot open file \"" + names.pairs + "\"");
  // The complete set stays as it is until the new one replaces it: phase 1 works on copies.
  const std::int64_t pairs_length = pairs_only ? pair_records_end(names.pairs, names.index) : -1;
  const std::pair<const std::string*, std::int64_t> copies[] = {{&names.pairs, pairs_length}, {&names.index, -1}};
  for (const auto& [from, length] : copies) {
    std::string tmp;
    ::close(MakeFileBeside(*from, tmp));
    w->temporary_.push_back(tmp);
    copy_file_start(*from, tmp, length);
  }
  w->paths_ = {w->temporary_[0], w->temporary_[1], ""};
  return w;
}

TBraidletWork::~TBraidletWork() {
  for (const std::string& t : temporary_) ::unlink(t.c_str());
}

void TBraidletWork::PutStaged() {
  try {
    // Not synced: the complete set is, and a staged set lost with the power is only built again.
    PutInPlaceTogether(names_, {{paths_.pairs, names_.staged_pairs}, {paths_.index, names_.staged_index}}, false);
  } catch (const EStreamError&) {
    // Moves begun are finished by the next run, from these files.
    if (anything_at(names_.journal)) temporary_.clear();
    throw;
  }
  temporary_.clear();
}

void TBraidletWork::PutComplete(const std::string& group_index) {
  temporary_.push_back(group_index);
  try {
    PutInPlaceTogether(names_, {{paths_.pairs, names_.pairs}, {paths_.index, names_.index}, {group_index, names_.bl}});
  } catch (const EStreamError&) {
    if (anything_at(names_.journal)) temporary_.clear();
    throw;
  }
  temporary_.clear();
}

}  // namespace vx
