/*
 * Reads and writes files and memory as streams, and offers helpers for files by name and by
 * handle. TFileStream keeps its own position and one buffer that serves either reading or writing,
 * and moves bytes with pread and pwrite, so the descriptor's own offset plays no part. With
 * write-behind on, full buffers go to a TWriterBeside, whose thread writes one at a time and keeps
 * a failure for the next Wait or WriteAt. Whoever needs the bytes in the file must call Flush, and
 * Sync to have them on the disk. The helpers mostly raise EStreamError or EFOpenError, while the
 * cleanup and probing ones answer quietly.
 */
#include "platform/vx_stream.h"
#include "platform/vx_log.h"
#include "platform/vx_thread_safety.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <random>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace vx {

namespace {
// Reads errno as it stands, so it must run before another call, such as close, can change it.
std::string errno_text() { return std::strerror(errno); }
}  // namespace

// Builds the exception and leaves throwing to the caller; some callers take only its text to raise
// an EFOpenError instead.
EStreamError FileError(const std::string& what, const std::string& filename, int error) {
  return EStreamError(what + " \"" + filename + "\". " + std::strerror(error));
}

int OpenRegularFile(const std::string& filename, int flags, unsigned permissions) {
  const auto refuse = [&](const std::string& why) -> int {
    throw EFOpenError("Cannot open file \"" + filename + "\". " + why);
  };
  const auto kind = [](mode_t m) -> std::string {
    if (S_ISDIR(m)) return "It is a folder.";
    if (S_ISFIFO(m)) return "It is a named pipe, not a regular file.";
    if (S_ISSOCK(m)) return "It is a socket, not a regular file.";
    return "It is a device, not a regular file.";
  };
  // Refused before opening where it can be seen already (a pipe opened for writing alone would
  // not open at all), and again after opening, for one put in place meanwhile.
  struct stat st {};
  if (::stat(filename.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) refuse(kind(st.st_mode));
  // O_NONBLOCK keeps the open from hanging on a pipe that took the file's place after the check
  // above. It is taken off again below, once the descriptor is known to be a regular file.
  const int fd = ::open(filename.c_str(), flags | O_CLOEXEC | O_NONBLOCK, permissions);
  if (fd < 0) refuse(errno_text());
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const std::string why = S_ISREG(st.st_mode) ? errno_text() : kind(st.st_mode);
    ::close(fd);
    refuse(why);
  }
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl == -1 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) == -1) {
    // The text is fetched before close, which may set errno anew.
    const std::string why = errno_text();
    ::close(fd);
    refuse(why);
  }
  return fd;
}

void TStream::ReadBuffer(void* buffer, std::size_t count) {
  std::size_t n = Read(buffer, count);
  // Read may answer fewer bytes than asked; here that is an error. The bytes that did arrive are
  // in the buffer, and the position has moved past them.
  if (n != count) throw EStreamError("Stream read error: " + (Name().empty() ? std::string("stream") : Name()));
}

void TStream::WriteBuffer(const void* buffer, std::size_t count) {
  std::size_t n = Write(buffer, count);
  if (n != count) throw EStreamError("Stream write error: " + (Name().empty() ? std::string("stream") : Name()));
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
  // A negative count means everything from the source's position to its end.
  if (count < 0) count = source.Size() - source.Position();
  // At most 1 MB plus one byte is held at a time: a copy of 3 MB (3145728 bytes) goes in chunks of
  // 1048577, 1048577 and 1048574.
  std::vector<std::uint8_t> buf(std::min<std::int64_t>(count, 1 << 20) + 1);
  std::int64_t left = count;
  while (left > 0) {
    std::size_t chunk = std::size_t(std::min<std::int64_t>(left, std::int64_t(buf.size())));
    source.ReadBuffer(buf.data(), chunk);
    WriteBuffer(buf.data(), chunk);
    left -= std::int64_t(chunk);
  }
  return count;
}

// ---- TWriterBeside ---------------------------------------------------------------------------

void WriteAllAt(int fd, const std::string& name, const void* data, std::size_t count, std::int64_t at) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::size_t done = 0;
  while (done < count) {
    // pwrite may take only part of the bytes, so the loop goes on from what is done. It names its
    // own offset, which lets the writer thread use the descriptor without disturbing a shared
    // position.
    ssize_t w = ::pwrite(fd, p + done, count - done, at + std::int64_t(done));
    if (w < 0 && errno == EINTR) continue;
    // A write that takes nothing without an error is reported as a full disk rather than tried
    // forever.
    if (w <= 0)
      throw EStreamError("Stream write error: " + name + ". " + (w < 0 ? errno_text() : std::strerror(ENOSPC)));
    done += std::size_t(w);
  }
}

// What the caller and the writer thread share. It lives on the heap, so the thread's pointer to it
// stays good for as long as the TWriterBeside, whose destructor joins the thread first.
struct TWriterBeside::TState {
  int fd = -1;
  std::string name;
  TMutex m;
  std::condition_variable cv;
  // The write on hand: set by WriteAt, then the writer's own while pending holds.
  std::vector<std::uint8_t> buf;
  std::size_t len = 0;
  std::int64_t at = 0;
  // Says who owns buf, len and at: the caller while false, the thread while true. That is why the
  // thread may read them without holding m.
  bool pending VX_GUARDED_BY(m) = false;
  bool quit VX_GUARDED_BY(m) = false;
  // What the last write threw, kept until Wait takes it.
  std::exception_ptr failed VX_GUARDED_BY(m);
  std::thread thread;
  // Sending on (the writer thread's own): the stretch written and not yet sent (from < 0: none).
  bool send_on = false;
  std::int64_t send_from = 0;
  std::int64_t unsent_from = -1, unsent_to = -1;

  // Only asks the system to begin writing the stretch out; it does not wait for the disk and gives
  // no promise that the bytes are there.
  void send_unsent() {
    if (unsent_from >= 0) StartWritingToDisk(fd, unsent_from, unsent_to - unsent_from);
    unsent_from = -1;
  }
  // After a write of count bytes at `from`: a stretch of 32 MB is sent on, and so is one that
  // a write elsewhere ends; bytes before send_from count for nothing.
  void written(std::int64_t from, std::size_t count) {
    if (!send_on || from + std::int64_t(count) <= send_from) return;
    // Cuts off the part before send_from: with send_from 1000, a write of 500 bytes at 800 counts
    // as 300 bytes at 1000.
    if (from < send_from) {
      count -= std::size_t(send_from - from);
      from = send_from;
    }
    // A stretch must be unbroken, since it is kept as one start and one end.
    if (unsent_from >= 0 && unsent_to != from) send_unsent();
    if (unsent_from < 0) unsent_from = from;
    unsent_to = from + std::int64_t(count);
    if (unsent_to - unsent_from >= (std::int64_t(32) << 20)) send_unsent();
  }
};

TWriterBeside::TWriterBeside(int fd, std::string name, bool send_on, std::int64_t send_from)
    : s_(std::make_unique<TState>()) {
  s_->fd = fd;
  s_->name = std::move(name);
  s_->send_on = send_on;
  s_->send_from = send_from;
  // The thread is started last, when the fields it reads without a lock are set.
  TState* st = s_.get();
  s_->thread = std::thread([st] {
    TMutexLock l(st->m);
    for (;;) {
      st->cv.wait(l.Native(), [st]() VX_NO_THREAD_SAFETY_ANALYSIS { return st->pending || st->quit; });
      // pending is looked at before quit, so a write already handed over is still done when the
      // object is being destroyed.
      if (!st->pending) return;
      // Released during the slow write, so that the destructor can set quit and Wait can go to
      // sleep meanwhile.
      l.Unlock();
      std::exception_ptr failed;
      try {
        WriteAllAt(st->fd, st->name, st->buf.data(), st->len, st->at);
        st->written(st->at, st->len);
      } catch (...) {  // the thread's entry: what the write threw goes to the next hand-over
        failed = std::current_exception();
      }
      l.Lock();
      // Stored in the same locked step that clears pending, so whoever sees the write as ended
      // also sees how it ended.
      st->failed = failed;
      st->pending = false;
      st->cv.notify_all();
    }
  });
}

// Lets a write on hand finish and ends the thread. A failure of that write is dropped here; a
// caller that must know of it calls Wait first.
TWriterBeside::~TWriterBeside() {
  {
    TMutexLock l(s_->m);
    s_->quit = true;
  }
  s_->cv.notify_all();
  s_->thread.join();
}

void TWriterBeside::Wait() {
  TMutexLock l(s_->m);
  s_->cv.wait(l.Native(), [this]() VX_NO_THREAD_SAFETY_ANALYSIS { return !s_->pending; });
  // Taken out as it is raised, so a failure is reported once and the writer can be used again
  // afterwards.
  if (std::exception_ptr e = std::exchange(s_->failed, nullptr)) std::rethrow_exception(e);
}

void TWriterBeside::WriteAt(std::vector<std::uint8_t>& data, std::size_t count, std::int64_t at) {
  // At most one write is on hand, so this blocks until the previous one has ended. If that one
  // failed, its error is raised here and data stays with the caller untouched. Wait gives the lock
  // back before the swap, so the handing over belongs to one thread.
  Wait();
  {
    TMutexLock l(s_->m);
    // Swapping avoids a copy. The caller gets the buffer of the write before, which is empty the
    // first time.
    data.swap(s_->buf);
    s_->len = count;
    s_->at = at;
    s_->pending = true;
  }
  s_->cv.notify_all();
}

// ---- TFileStream ---------------------------------------------------------------------------

TFileStream::TFileStream(const std::string& filename, unsigned mode, std::size_t buffer_size)
    : filename_(filename), buf_(std::max<std::size_t>(buffer_size, 4096)) {
  int flags = 0;
  // The high byte of mode asks for creation; otherwise the two lowest bits choose the access.
  // Other bits, such as the share flags, have no effect here.
  const bool create = (mode & 0xFF00) == fmCreate;
  if (create) {
    flags |= O_RDWR | O_CREAT;  // emptied below
  } else {
    switch (mode & 0x3) {
      case fmOpenWrite: flags |= O_WRONLY; break;
      case fmOpenReadWrite: flags |= O_RDWR; break;
      default: flags |= O_RDONLY; break;
    }
  }
  fd_ = OpenRegularFile(filename, flags);
  // Emptied only when it holds something: ext4 takes a truncation (O_TRUNC too, even of an
  // empty file) for a file being replaced, and starts writing all of the file to the disk when
  // it is closed; the next sync on that disk then waits for all of it (for a phase's new
  // temporary files, hundreds of megabytes at its put-in-place).
  struct stat st {};
  // When a constructor throws, the destructor does not run, so the descriptor is closed by hand
  // below.
  if (create && (::fstat(fd_, &st) != 0 || (st.st_size > 0 && !EmptyFile(fd_)))) {
    const std::string why = errno_text();
    ::close(fd_);
    fd_ = -1;
    throw EFOpenError("Cannot open file \"" + filename + "\". " + why);
  }
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) {
    try {
      Flush();
    } catch (const std::exception& e) {
      // A destructor cannot raise it: a writer that must know calls Flush or Sync first.
      AddToLogFile(std::string("Lost the last writes of a closed file: ") + e.what());
    }
    // Must come before close: the thread writes through fd_, and the reset waits for it to end.
    behind_.reset();
    ::close(fd_);
  }
}

void TFileStream::drop_read_buffer() {
  // buf_len_ counts bytes that were read; while writing, the buffer holds unwritten bytes and is
  // left alone.
  if (!writing_) buf_len_ = 0;
}

void TFileStream::SetWriteBehind(bool on, bool send_on, std::int64_t send_from) {
  // Asking for the state already in force changes nothing, so send_on and send_from of a second
  // call with on are ignored.
  if (on == bool(behind_)) return;
  if (on) {
    try {
      behind_ = std::make_unique<TWriterBeside>(fd_, filename_, send_on, send_from);
    } catch (const std::system_error&) {
      // No thread to be had: the writes stay with the caller.
    }
    return;
  }
  std::exception_ptr failed;
  try {
    Flush();
  } catch (...) {  // raised again below, once the writer has ended
    failed = std::current_exception();
  }
  // The writer is ended even when the flush failed; afterwards writes go straight from the caller.
  behind_.reset();
  if (failed) std::rethrow_exception(failed);
}

void TFileStream::drain() {
  if (behind_) behind_->Wait();
}

int TFileStream::Handle() {
  // Outside users of the descriptor see only what is in the file, so the buffer is written and the
  // writer waited for first.
  Flush();
  return fd_;
}

// Empties the buffer in either direction and leaves pos_ as it was. With wait false the block may
// still be in the writer's hands on return, and a failure of it then shows up at a later hand-over
// or Wait.
void TFileStream::flush_buffer(bool wait) {
  if (writing_ && dirty_len_ > 0) {
    try {
      if (behind_) {
        const std::size_t size = buf_.size();
        behind_->WriteAt(buf_, dirty_len_, buf_start_);
        // The swapped-in buffer may have another size, the first one being empty. Write takes the
        // room left from buf_.size(), so the full size has to be restored.
        if (buf_.size() != size) buf_.resize(size);
      } else {
        WriteAllAt(fd_, filename_, buf_.data(), dirty_len_, buf_start_);
      }
    } catch (...) {
      // The bytes that failed are given up, so that a later flush or the destructor does not try
      // them again.
      dirty_len_ = 0;
      writing_ = false;
      throw;
    }
  }
  dirty_len_ = 0;
  writing_ = false;
  buf_len_ = 0;
  if (wait) drain();
}

void TFileStream::Flush() { flush_buffer(true); }

void TFileStream::start_writing_here() {
  // No need to wait for the writer: the new block gets its own place in the file and is written
  // after the one on hand.
  flush_buffer(false);
  writing_ = true;
  buf_start_ = pos_;
}

void TFileStream::Sync() {
  // fsync covers only what has reached the system, so the buffer and the writer must be done
  // before it.
  Flush();
  if (::fsync(fd_) != 0) throw EStreamError("Stream write error: " + filename_ + ". " + errno_text());
}

// Serves from the buffer what it holds at pos_, then refills it or reads around it. With a
// 4096-byte buffer holding 1000 bytes from pos_, a read of 5000 copies those 1000, refills at the
// new position and copies 4000 more.
std::size_t TFileStream::Read(void* buffer, std::size_t count) {
  // The buffer serves one direction at a time, so unwritten bytes have to leave it before it can
  // be filled by reading.
  if (writing_) Flush();
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t total = 0;
  while (count > 0) {
    if (pos_ >= buf_start_ && pos_ < buf_start_ + std::int64_t(buf_len_)) {
      std::size_t off = std::size_t(pos_ - buf_start_);
      std::size_t n = std::min(count, buf_len_ - off);
      std::memcpy(out, buf_.data() + off, n);
      out += n;
      count -= n;
      total += n;
      pos_ += std::int64_t(n);
      continue;
    }
    if (count >= buf_.size()) {  // large read: straight into the caller's buffer
      ssize_t r = ::pread(fd_, out, count, pos_);
      if (r < 0 && errno == EINTR) continue;
      // The end of the file and a read error both end the loop with a short count; ReadBuffer
      // turns that into an exception.
      if (r <= 0) break;
      out += r;
      count -= std::size_t(r);
      total += std::size_t(r);
      pos_ += r;
      continue;
    }
    ssize_t r = ::pread(fd_, buf_.data(), buf_.size(), pos_);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      buf_len_ = 0;
      break;
    }
    buf_start_ = pos_;
    buf_len_ = std::size_t(r);
  }
  return total;
}

std::size_t TFileStream::Write(const void* buffer, std::size_t count) {
  if (!writing_) {
    // Bytes read earlier are dropped, because from here on the buffer collects what is to be
    // written.
    buf_len_ = 0;
    writing_ = true;
    buf_start_ = pos_;
    dirty_len_ = 0;
  }
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  std::size_t total = 0;
  try {
    while (count > 0) {
      // The buffer stands for one unbroken stretch of the file from buf_start_, so a write
      // elsewhere sends it off and starts a new one.
      if (pos_ != buf_start_ + std::int64_t(dirty_len_)) {  // not contiguous with the buffer
        flush_buffer(false);
        writing_ = true;
        buf_start_ = pos_;
      }
      std::size_t room = buf_.size() - dirty_len_;
      if (room == 0) {
        // Flushing clears writing_, hence the restart by hand. With 4000 of 4096 bytes in use, a
        // write of 200 puts in 96, sends the block off and puts the other 104 at the start of the
        // next.
        flush_buffer(false);
        writing_ = true;
        buf_start_ = pos_;
        continue;
      }
      std::size_t n = std::min(room, count);
      std::memcpy(buf_.data() + dirty_len_, in, n);
      dirty_len_ += n;
      in += n;
      count -= n;
      total += n;
      pos_ += std::int64_t(n);
    }
  } catch (const EStreamError&) {
    // A failed write answers 0, which WriteBuffer turns into an exception of its own.
    return 0;
  }
  return total;
}

std::int64_t TFileStream::Seek(std::int64_t offset, SeekOrigin origin) {
  std::int64_t target = offset;
  if (origin == SeekOrigin::Current) target = pos_ + offset;
  if (origin == SeekOrigin::End) target = Size() + offset;
  if (target < 0) throw EStreamError("Stream seek error: " + filename_);
  // Going back to the spot where the buffered bytes end keeps the buffer, since the next write
  // still joins on.
  if (target != pos_ && writing_ && target != buf_start_ + std::int64_t(dirty_len_)) flush_buffer(false);
  pos_ = target;
  return pos_;
}

std::int64_t TFileStream::Size() {
  // A block still with the writer might extend the file, so its end is awaited before the size is
  // asked.
  drain();
  struct stat st {};
  if (::fstat(fd_, &st) != 0) throw EStreamError("Stream error: " + filename_ + ". " + errno_text());
  std::int64_t sz = st.st_size;
  // Unflushed bytes count as well: a file of 100 bytes with 50 buffered from offset 80 has size
  // 130.
  if (writing_) sz = std::max(sz, buf_start_ + std::int64_t(dirty_len_));
  return sz;
}

void TFileStream::SetSize(std::int64_t size) {
  // Flushed first, or bytes still buffered would be written after the cut and make the file longer
  // again.
  Flush();
  if (::ftruncate(fd_, size) != 0) throw EStreamError("Stream write error: " + filename_ + ". " + errno_text());
  if (pos_ > size) pos_ = size;
}

// ---- TMemoryStream -------------------------------------------------------------------------

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
  if (pos_ >= std::int64_t(data_.size())) return 0;
  std::size_t n = std::min(count, data_.size() - std::size_t(pos_));
  std::memcpy(buffer, data_.data() + pos_, n);
  pos_ += std::int64_t(n);
  return n;
}

std::size_t TMemoryStream::Write(const void* buffer, std::size_t count) {
  std::size_t end = std::size_t(pos_) + count;
  // A write inside the data leaves what follows it; one past the end fills the gap with zeros.
  // With 3 bytes and position 5, writing 2 bytes gives 7, of which bytes 3 and 4 are 0.
  if (end > data_.size()) data_.resize(end);
  if (count) std::memcpy(data_.data() + pos_, buffer, count);
  pos_ = std::int64_t(end);
  return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, SeekOrigin origin) {
  std::int64_t target = offset;
  if (origin == SeekOrigin::Current) target = pos_ + offset;
  if (origin == SeekOrigin::End) target = std::int64_t(data_.size()) + offset;
  if (target < 0) throw EStreamError("Stream seek error: memory stream");
  pos_ = target;
  return pos_;
}

void TMemoryStream::SetSize(std::int64_t size) {
  data_.resize(std::size_t(size));
  if (pos_ > size) pos_ = size;
}

void TMemoryStream::SaveToFile(const std::string& filename) const {
  WriteFileAtomically(filename, data_.data(), data_.size());
}

void TMemoryStream::LoadFromFile(const std::string& filename) {
  TFileStream f(filename, fmOpenRead | fmShareDenyNone);
  std::int64_t sz = f.Size();
  data_.resize(std::size_t(sz));
  // Raises when the file has become shorter since its size was taken.
  f.ReadBuffer(data_.data(), data_.size());
  pos_ = 0;
}

// ---- TMappedFile ---------------------------------------------------------------------------

TMappedFile::TMappedFile(const std::string& filename) {
  int fd = OpenRegularFile(filename, O_RDONLY);
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    throw EFOpenError("Cannot open file \"" + filename + "\". " + errno_text());
  }
  size_ = std::size_t(st.st_size);
  // mmap refuses a length of 0, so an empty file keeps no mapping and the destructor has nothing
  // to undo.
  if (size_ > 0) {
    void* p = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) {
      ::close(fd);
      throw EFOpenError("Cannot map file \"" + filename + "\". " + errno_text());
    }
    ::madvise(p, size_, MADV_SEQUENTIAL);
    // The mapping stays valid after the descriptor is closed below.
    data_ = static_cast<const std::uint8_t*>(p);
  }
  ::close(fd);
}

TMappedFile::~TMappedFile() {
  if (data_) ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

// ---- atomic whole-file write ---------------------------------------------------------------

void WriteFileAtomically(const std::string& filename, const void* data, std::size_t size, unsigned permissions) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The rename at the end would replace the link itself and not the file it points to.
  if (fs::is_symlink(fs::symlink_status(filename, ec)))
    throw EStreamError("Refusing to write through a symbolic link: " + filename);
  fs::path target(filename);
  // The temporary file goes into the target's own folder, because rename works only within one
  // file system.
  fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::random_device rd;
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 20 && fd < 0; ++attempt) {
    tmp = (dir / ("." + target.filename().string() + ".tmp" + std::to_string(rd()))).string();
    // O_EXCL makes sure the file is new. Only a name already taken is worth another random number;
    // other errors end the attempts.
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) throw EStreamError("Cannot create file \"" + filename + "\". " + errno_text());
  const auto* p = static_cast<const std::uint8_t*>(data);
  std::size_t done = 0;
  bool ok = true;
  while (done < size) {
    ssize_t w = ::write(fd, p + done, size - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      ok = false;
      break;
    }
    done += std::size_t(w);
  }
  std::string why = ok ? "" : errno_text();
  // The data must be on the disk before the rename, or a crash could leave the final name on an
  // incomplete file.
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    why = errno_text();
  }
  // Closed in either case, but an error of close counts only if nothing failed earlier, so the
  // first cause is the one reported.
  if (::close(fd) != 0 && ok) {
    ok = false;
    why = errno_text();
  }
  // Readers see either the old file or the whole new one under this name, since rename swaps them
  // in one step.
  if (ok && ::rename(tmp.c_str(), filename.c_str()) != 0) {
    ok = false;
    why = errno_text();
  }
  if (!ok) {
    ::unlink(tmp.c_str());
    throw EStreamError("Cannot write file \"" + filename + "\". " + why);
  }
}

}  // namespace vx

// ---- files by name and by handle ------------------------------------------------------------

namespace vx {

bool IsRegularFileAt(const std::string& name) {
  struct stat st {};
  // lstat looks at the entry itself, so a symbolic link to a regular file answers False.
  return ::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A link whose target is gone still counts as something. An entry that cannot be looked at, for
// instance for lack of permission, answers False.
bool AnythingAt(const std::string& name) {
  struct stat st {};
  return ::lstat(name.c_str(), &st) == 0;
}

std::int64_t FileSizeOf(int fd, const std::string& name) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) throw FileError("Cannot open file", name);
  return std::int64_t(st.st_size);
}

TFileId FileIdOf(int fd) noexcept {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return {};
  // Device and inode together identify a file whatever name it is reached by.
  return {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
}

int OpenToHold(const std::string& name) noexcept {
  // Answers a negative number on failure instead of raising. A symbolic link is refused, and a
  // pipe does not make the open wait.
  return ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
}

void CloseHandle(int fd) noexcept {
  if (fd >= 0) ::close(fd);
}

int OpenForReading(const std::string& filename, std::int64_t& size) {
  const int fd = OpenRegularFile(filename, O_RDONLY);
  try {
    size = FileSizeOf(fd, filename);
  } catch (const EStreamError&) {
    CloseHandle(fd);
    throw;
  }
  return fd;
}

// True while the names still lead to the very files that are open. A file replaced by a rename has
// another inode and gives False, as does a name that is gone; an empty list gives True.
bool HandlesNameTheirFiles(const std::vector<std::pair<int, std::string>>& handles) {
  for (const auto& [fd, name] : handles) {
    struct stat open {
    }, named{};
    if (::fstat(fd, &open) != 0 || ::stat(name.c_str(), &named) != 0) return false;
    if (open.st_dev != named.st_dev || open.st_ino != named.st_ino) return false;
  }
  return true;
}

int DuplicateHandle(int fd, const std::string& name) {
  // The copy is closed on its own but shares the file offset with fd, which does not matter to
  // reads that name their offset.
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) throw EFOpenError(FileError("Cannot open file", name).what());
  return copy;
}

std::size_t ReadAt(int fd, const std::string& name, void* out, std::size_t count, std::int64_t at) {
  auto* d = static_cast<std::uint8_t*>(out);
  std::size_t done = 0;
  while (done < count) {
    const ssize_t r = ::pread(fd, d + done, count - done, at + std::int64_t(done));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) throw FileError("Stream read error: cannot read", name);
    // The end of the file is not an error here: the caller learns of it from a count lower than
    // asked.
    if (r == 0) break;
    done += std::size_t(r);
  }
  return done;
}

bool ReadAtIfThere(const std::string& name, std::int64_t at, void* out, std::size_t count) {
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t r = ::pread(fd, out, count, at);
  ::close(fd);
  // A file too short for the whole stretch answers False too, and out may then be partly filled.
  return r == ssize_t(count);
}

void CopyFileStart(const std::string& from, const std::string& to, std::int64_t length) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) throw EFOpenError(FileError("Cannot open file", from).what());
  // The target must exist already and is not cut, so bytes it has beyond the copied length stay.
  const int out = ::open(to.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (out < 0) {
    const int error = errno;
    ::close(in);
    throw EFOpenError(FileError("Cannot open file", to, error).what());
  }
  struct stat st {};
  std::string why;
  if (::fstat(in, &st) != 0) why = errno_text();
  // A negative length copies the whole source, and a length beyond its end is cut to its size.
  std::int64_t left = length < 0 ? std::int64_t(st.st_size) : std::min<std::int64_t>(length, st.st_size);
  std::vector<std::uint8_t> buf;
  loff_t at = 0;
  while (why.empty() && left > 0) {
    ssize_t r = -1;
    // An empty buf also means that the system still does the copying. Once it has a size, the loop
    // reads and writes by itself from the same offset on.
    if (buf.empty()) {
      // Passed as copies, so that at moves in one place only, at the end of the loop.
      loff_t in_at = at, out_at = at;
      r = ::copy_file_range(in, &in_at, out, &out_at, std::size_t(std::min<std::int64_t>(left, 1 << 30)), 0);
      // These errors say that the call is not possible for this pair of files, not that the data
      // is bad, so the slower way takes over.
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
      // Nothing read while bytes are still due means the source was shortened during the copy.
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

int CreateUniqueFile(std::string& name, std::size_t suffix_length, unsigned permissions) {
  // Kept for the message, because mkostemps writes the name it chose into name. It needs six X
  // characters just before the suffix.
  const std::string asked = name;
  const int fd = ::mkostemps(name.data(), int(suffix_length), O_CLOEXEC);
  if (fd < 0) throw EFOpenError(FileError("Cannot create file", asked).what());
  // The mask can be read only by setting it, so it is put back at once. mkostemps gives just the
  // owner access; permissions 0644 under a mask of 027 become 0640.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, permissions & ~mask);
  return fd;
}

// Leaves a closed file holding data and answers the name it was given; the file then belongs to
// the caller. If writing or closing fails, the file is removed before the error goes on.
std::string WriteUniqueFile(std::string name, std::size_t suffix_length, const void* data, std::size_t size) {
  const int fd = CreateUniqueFile(name, suffix_length, 0600);
  try {
    WriteAllAt(fd, name, data, size, 0);
  } catch (const EStreamError&) {
    ::close(fd);
    DiscardFile(name);
    throw;
  }
  // Kept apart from the write above because CloseWrittenFile has already called close when it
  // raises, and a second close could hit a descriptor opened by someone else meanwhile.
  try {
    CloseWrittenFile(fd, name);
  } catch (const EStreamError&) {
    DiscardFile(name);
    throw;
  }
  return name;
}

void CloseWrittenFile(int fd, const std::string& name) {
  // Linux releases the descriptor even when close reports EINTR, so this is neither an error nor a
  // reason to try again.
  if (::close(fd) != 0 && errno != EINTR) throw FileError("Stream write error: cannot close", name);
}

void SyncHandle(int fd, const std::string& name) {
  if (::fsync(fd) != 0) throw FileError("Stream write error: cannot sync", name);
}

void StartWritingToDisk(int fd, std::int64_t from, std::int64_t length) noexcept {
  ::sync_file_range(fd, from, length, SYNC_FILE_RANGE_WRITE);
}

void SyncFile(const std::string& name) {
  // Reading access is enough, because fsync on Linux covers the file's data whichever descriptor
  // wrote it.
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) throw FileError("Stream write error: cannot open", name);
  const bool ok = ::fsync(fd) == 0;
  const int error = errno;
  ::close(fd);
  if (!ok) throw FileError("Stream write error: cannot sync", name, error);
}

// Makes new, renamed or removed entries of the folder last through a crash. It is done as far as
// possible: failures are not reported.
void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

void RenameFile(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) throw FileError("Cannot rename \"" + from + "\" to", to);
}

bool RemoveFile(const std::string& name) {
  if (::unlink(name.c_str()) == 0) return true;
  // A file that was not there is no failure but answers False, so the caller can tell who removed
  // it.
  if (errno == ENOENT) return false;
  throw FileError("Cannot remove", name);
}

// For paths already dealing with an error: a failure is ignored, so it cannot hide the first one.
void DiscardFile(const std::string& name) noexcept { ::unlink(name.c_str()); }

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* d = ::opendir(folder.c_str());
  // A folder that cannot be opened looks the same as an empty one. The names come in the order the
  // system gives them, unsorted.
  if (!d) return names;
  while (const dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(d);
  return names;
}

int OpenLockFile(const std::string& name, bool& writable) {
  writable = true;
  int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  // On a read-only disk or without the right to write, the file is opened for reading, since flock
  // works on such a descriptor too; writable tells the caller which it got.
  if (fd < 0 && (errno == EACCES || errno == EROFS)) {
    writable = false;
    fd = ::open(name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  }
  if (fd < 0) throw EFOpenError(FileError("Cannot open file", name).what());
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw EFOpenError("Cannot open file \"" + name + "\". It is not a regular file.");
  }
  return fd;
}

// A negative wait_ms waits without limit, and 0 makes a single try. The lock goes with the open
// file, so it ends when the last copy of the descriptor is closed.
bool LockWithin(int fd, int wait_ms) {
  if (wait_ms < 0) {
    while (::flock(fd, LOCK_EX) != 0)
      if (errno != EINTR) return false;
    return true;
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    // Checked after a failed try, so the last try may come one pause late: for 50 ms, tries fall
    // at about 0, 20, 40 and 60 ms.
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool EmptyFile(int fd) noexcept { return ::ftruncate(fd, 0) == 0; }

}  // namespace vx
