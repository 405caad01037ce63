#include "engine/braidlet_files.h"

#include <fcntl.h>
#include <unistd.h>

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

std::string base_name(const std::string& path) { return fs::path(path).filename().string(); }

std::string in_folder(const std::string& folder, const std::string& name) { return (fs::path(folder) / name).string(); }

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
  if (!AnythingAt(name)) return false;
  if (!IsRegularFileAt(name)) throw EBraidletFileError(Format(ResStr("_VXBraidletPutInPlaceFaulty"), {name}));
  const int fd = OpenRegularFile(name, O_RDONLY | O_NOFOLLOW);
  std::int64_t size = 0;
  std::size_t got = 0;
  try {
    size = FileSizeOf(fd, name);
    if (size <= (1 << 16)) {
      text.assign(std::size_t(size), '\0');
      got = ReadAt(fd, name, text.data(), text.size(), 0);
    }
  } catch (const EStreamError&) {
    CloseHandle(fd);
    throw;
  }
  CloseHandle(fd);
  if (size > (1 << 16)) throw EBraidletFileError(Format(ResStr("_VXBraidletPutInPlaceFaulty"), {name}));
  if (got != text.size()) throw EStreamError("Stream read error: " + name);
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

// A read-only handle on each target of moves that is there, to be let go of by close_beside.
std::vector<int> hold_targets(const std::vector<TBraidletMove>& moves) {
  std::vector<int> fds;
  for (const TBraidletMove& m : moves) {
    const int fd = OpenToHold(m.to);
    if (fd >= 0) fds.push_back(fd);
  }
  return fds;
}

// Closes handles on a thread of its own (here when none can be started): the last handle of a
// file renamed over takes its blocks with it, which for a file of some gigabytes takes a while.
// With send_on, each file's writing to the disk is started first (not waited for).
void close_beside(std::vector<int> fds, bool send_on = false) {
  if (fds.empty()) return;
  const auto close_all = [fds, send_on] {
    for (int fd : fds) {
      if (send_on) StartWritingToDisk(fd, 0, 0);
      CloseHandle(fd);
    }
  };
  try {
    std::thread(close_all).detach();
  } catch (const std::system_error&) {  // no thread: they close here
    close_all();
  }
}

void remove_journal(const TBraidletNames& n) {
  SyncFolder(n.folder);
  RemoveFile(n.journal);
  SyncFolder(n.folder);
}

// ---- copies ---------------------------------------------------------------------------------

// The end of the pair records of a .base_pairs file (sentinel 1 of its pair index), or -1 when
// the files do not say.
std::int64_t pair_records_end(const std::string& pairs, const std::string& index) {
  std::int32_t n = 0;
  if (!ReadAtIfThere(pairs, kIndexHeaderSize - 4, &n, 4) || n <= 0) return -1;
  std::uint8_t s[kPairIndexRecordSize];
  if (!ReadAtIfThere(index, kPairIndexRecordSize * std::int64_t(n), s, sizeof s)) return -1;
  std::int32_t len;
  std::uint32_t w0, w1;
  std::int64_t pos;
  std::memcpy(&len, s, 4);
  std::memcpy(&w0, s + 4, 4);
  std::memcpy(&w1, s + 8, 4);
  std::memcpy(&pos, s + 12, 8);
  if (len != 2 || w0 != kSentinelWord || w1 != kSentinelWord) return -1;
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(pairs, ec);
  return !ec && pos >= kIndexHeaderSize && pos <= std::int64_t(size) ? pos : -1;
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

// The process the lock file names (the holder writes its number there), or "".
std::string holder_process(int fd, const std::string& name) {
  char buf[32] = {};
  std::size_t r = 0;
  try {
    r = ReadAt(fd, name, buf, sizeof buf - 1, 0);
  } catch (const EStreamError&) {
    return "";  // not to be read: the busy message names no process
  }
  std::string s(buf, r);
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
  const int fd = OpenLockFile(names.lock, writable);
  const TFileId id = FileIdOf(fd);
  const std::pair<dev_t, ino_t> key{dev_t(id.device), ino_t(id.inode)};
  std::shared_ptr<TBraidletWriteLock> lock;
  TLockRegistry& reg = registry();
  {
    TMutexLock l(reg.m);
    auto it = reg.locks.find(key);
    if (it != reg.locks.end()) lock = it->second.lock();
  }
  if (lock) {
    CloseHandle(fd);
    return lock;
  }
  if (!LockWithin(fd, wait_ms)) {
    const std::string pid = holder_process(fd, names.lock);
    CloseHandle(fd);
    if (!raise_busy) return nullptr;
    throw EBraidletBusyError(pid.empty() ? Format(ResStr("_VXBraidletFilesBusyElsewhere"), {names.pairs})
                                         : Format(ResStr("_VXBraidletFilesBusy"), {names.pairs, pid}));
  }
  if (writable) {
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (EmptyFile(fd)) WriteAllAt(fd, names.lock, pid.data(), pid.size(), 0);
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
  (void)EmptyFile(fd_);
  CloseHandle(fd_);  // lets go of the lock
}

// ---- putting in place -----------------------------------------------------------------------------

void SetPutInPlaceHookForTests(std::function<void(int step)> hook) { put_in_place_hook() = std::move(hook); }

// Files not synced are sent on to the disk only once they are in place: on ext4 (data=ordered)
// a sync waits until all data already being written to that disk is written, so files sent on
// before would make the record's sync wait for every byte of them. For the same reason their
// targets are removed just before the renames: ext4 starts writing a file renamed over another
// at once. (A rename that then fails has lost its target: only staged pairs, built again.)
void PutInPlaceTogether(const TBraidletNames& names, const std::vector<TBraidletMove>& moves, bool sync) {
  std::string record = std::string(kJournalMagic) + "\n";
  for (const TBraidletMove& m : moves) {
    if (AnythingAt(m.to) && !IsRegularFileAt(m.to))
      throw EFOpenError("Cannot replace \"" + m.to + "\": it is not a regular file.");
    if (sync) SyncFile(m.from);
    record += base_name(m.from) + "\t" + base_name(m.to) + "\n";
  }
  WriteFileAtomically(names.journal, record.data(), record.size(), 0644);
  SyncFolder(names.folder);
  call_hook(0);
  // The files replaced are let go of on a worker thread, in parallel with the renames.
  std::vector<int> replaced = hold_targets(moves);
  for (std::size_t k = 0; k < moves.size(); ++k) {
    try {
      if (!sync) RemoveFile(moves[k].to);
      RenameFile(moves[k].from, moves[k].to);
    } catch (const EStreamError&) {
      close_beside(std::move(replaced));
      // Nothing moved yet: the record goes, and the files stay as they were (but for a target
      // removed).
      if (k == 0) remove_journal(names);
      throw;
    }
    call_hook(int(k) + 1);
  }
  close_beside(std::move(replaced));
  remove_journal(names);
  if (sync) return;
  close_beside(hold_targets(moves), true);
}

void FinishPutInPlace(const TBraidletNames& names) {
  std::string text;
  if (!read_small_file(names.journal, text)) return;
  for (const TBraidletMove& m : parse_journal(names, text))
    if (AnythingAt(m.from)) RenameFile(m.from, m.to);
  remove_journal(names);
}

void RemoveStaleBraidletFiles(const TBraidletNames& names) {
  const std::string finals[] = {base_name(names.pairs), base_name(names.index), base_name(names.bl)};
  // A record being written under WriteFileAtomically's temporary name.
  const std::string record_tmp = "." + base_name(names.journal) + ".tmp";
  std::vector<std::string> stale;
  for (const std::string& name : FolderEntries(names.folder)) {
    bool ours = name.size() > record_tmp.size() && name.compare(0, record_tmp.size(), record_tmp) == 0 &&
                name.find_first_not_of("0123456789", record_tmp.size()) == std::string::npos;
    for (const std::string& f : finals) ours = ours || is_partial_of(name, f);
    if (ours) stale.push_back(name);
  }
  for (const std::string& name : stale) DiscardFile(in_folder(names.folder, name));
  const bool staged_pairs = AnythingAt(names.staged_pairs), staged_index = AnythingAt(names.staged_index);
  if (staged_pairs != staged_index) DiscardFile(staged_pairs ? names.staged_pairs : names.staged_index);
}

TBraidletSettling SettleBraidletFiles(const TBraidletNames& names) {
  if (!AnythingAt(names.journal)) return TBraidletSettling::settled;
  try {
    // Taking the lock anew finishes the moves.
    if (!TBraidletWriteLock::TryTake(names)) return TBraidletSettling::under_way;
  } catch (const EStreamError&) {
    return TBraidletSettling::stuck;
  } catch (const EBraidletFileError&) {
    return TBraidletSettling::stuck;
  }
  return AnythingAt(names.journal) ? TBraidletSettling::under_way : TBraidletSettling::settled;
}

int MakeFileBeside(const std::string& final_name, std::string& tmp) {
  tmp = final_name + kPartialMark + "XXXXXX";
  return CreateUniqueFile(tmp);
}

// ---- the files of a phase run ---------------------------------------------------------------------

std::unique_ptr<TBraidletWork> TBraidletWork::ForPairs(const TBraidletNames& names,
                                                       std::shared_ptr<TBraidletWriteLock> lock) {
  std::unique_ptr<TBraidletWork> w(new TBraidletWork(names, std::move(lock)));
  for (const std::string* final_name : {&names.pairs, &names.index}) {
    std::string tmp;
    CloseHandle(MakeFileBeside(*final_name, tmp));
    w->temporary_.push_back(tmp);
  }
  w->paths_ = {w->temporary_[0], w->temporary_[1], ""};
  return w;
}

std::unique_ptr<TBraidletWork> TBraidletWork::ForGroups(const TBraidletNames& names,
                                                        std::shared_ptr<TBraidletWriteLock> lock, bool pairs_only) {
  std::unique_ptr<TBraidletWork> w(new TBraidletWork(names, std::move(lock)));
  if (IsRegularFileAt(names.staged_pairs) && IsRegularFileAt(names.staged_index)) {
    w->paths_ = {names.staged_pairs, names.staged_index, ""};
    return w;
  }
  if (!IsRegularFileAt(names.pairs) || !IsRegularFileAt(names.index))
    throw EFOpenError("Cannot open file \"" + names.pairs + "\"");
  // The complete set stays as it is until the new one replaces it: phase 1 works on copies.
  const std::int64_t pairs_length = pairs_only ? pair_records_end(names.pairs, names.index) : -1;
  const std::pair<const std::string*, std::int64_t> copies[] = {{&names.pairs, pairs_length}, {&names.index, -1}};
  for (const auto& [from, length] : copies) {
    std::string tmp;
    CloseHandle(MakeFileBeside(*from, tmp));
    w->temporary_.push_back(tmp);
    CopyFileStart(*from, tmp, length);
  }
  w->paths_ = {w->temporary_[0], w->temporary_[1], ""};
  return w;
}

TBraidletWork::~TBraidletWork() {
  for (const std::string& t : temporary_) DiscardFile(t);
}

void TBraidletWork::PutStaged() {
  try {
    // Not synced: the complete set is, and a staged set lost with the power is only built again.
    PutInPlaceTogether(names_, {{paths_.pairs, names_.staged_pairs}, {paths_.index, names_.staged_index}}, false);
  } catch (const EStreamError&) {
    // Moves begun are finished by the next run, from these files.
    if (AnythingAt(names_.journal)) temporary_.clear();
    throw;
  }
  temporary_.clear();
}

void TBraidletWork::PutComplete(const std::string& group_index) {
  temporary_.push_back(group_index);
  try {
    PutInPlaceTogether(names_, {{paths_.pairs, names_.pairs}, {paths_.index, names_.index}, {group_index, names_.bl}});
  } catch (const EStreamError&) {
    if (AnythingAt(names_.journal)) temporary_.clear();
    throw;
  }
  temporary_.clear();
}

}  // namespace vx
