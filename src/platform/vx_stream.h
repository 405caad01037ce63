// Streams: the byte-level base that every stored file of the tool goes through.
// All multi-byte values are little-endian. Positions and sizes are 64-bit.
//
// The error rule, for every layer of the program:
// - The core (platform, shell, framework, index, engine) raises its own error types, named
//   E...Error (EStreamError and EFOpenError here; EIndexError, EBraidletFileError, ... in their
//   layers), with the file's name and the reason in the message. A failed system call on a file
//   becomes one through FileError, which adds the system's reason to the name.
// - A function that answers a success flag instead converts at one boundary: it catches the
//   project's error types (or std::exception where a standard or outside library throws) and
//   answers false, saying why where the caller cannot.
// - Out of memory (std::bad_alloc) is no failure of a file: it goes on to the window.
// - The window shows the message (a message box, or the status bar for a single setting).
// - catch (...) only cleans up and throws again, or carries a failure from a worker thread to
//   the thread that waits for it; it never swallows.
#pragma once

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vx {

// An input/output failure; the message names the file where one is known.
class EStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// Opening or creating a file failed.
class EFOpenError : public EStreamError {
 public:
  using EStreamError::EStreamError;
};

// The error of a system call on filename that failed with error (errno by default):
// "<what> \"<filename>\". <the system's reason>", e.g. FileError("Cannot rename file", name).
EStreamError FileError(const std::string& what, const std::string& filename, int error = errno);

enum class SeekOrigin { Begin, Current, End };

// Opens filename with the open(2) flags given (O_CLOEXEC is added) and answers the descriptor.
// Anything that is not a regular file is refused before it can make the caller wait: a named
// pipe or a device in the file's place is opened without blocking, found out and closed. The
// descriptor answered blocks as usual. EFOpenError names the file and the reason.
int OpenRegularFile(const std::string& filename, int flags, unsigned permissions = 0644);

class TStream {
 public:
  virtual ~TStream() = default;
  // Reads up to count bytes; returns the number read (0 at the end).
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  // Writes count bytes; returns the number written (less than count on failure).
  virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
  virtual std::int64_t Seek(std::int64_t offset, SeekOrigin origin) = 0;
  virtual std::int64_t Size() = 0;
  virtual void SetSize(std::int64_t size) = 0;
  virtual std::string Name() const { return {}; }

  std::int64_t Position() { return Seek(0, SeekOrigin::Current); }
  void SetPosition(std::int64_t pos) { Seek(pos, SeekOrigin::Begin); }

  // Whole reads and writes: throw EStreamError naming the stream when short.
  void ReadBuffer(void* buffer, std::size_t count);
  void WriteBuffer(const void* buffer, std::size_t count);

  template <typename T>
  T ReadValue() {
    static_assert(std::is_trivially_copyable_v<T>);
    T v;
    ReadBuffer(&v, sizeof v);
    return v;
  }
  template <typename T>
  void WriteValue(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    WriteBuffer(&v, sizeof v);
  }
  std::int32_t ReadI32() { return ReadValue<std::int32_t>(); }
  std::uint32_t ReadU32() { return ReadValue<std::uint32_t>(); }
  std::int64_t ReadI64() { return ReadValue<std::int64_t>(); }
  std::uint8_t ReadU8() { return ReadValue<std::uint8_t>(); }
  std::int16_t ReadI16() { return ReadValue<std::int16_t>(); }
  double ReadDouble() { return ReadValue<double>(); }
  void WriteI32(std::int32_t v) { WriteValue(v); }
  void WriteU32(std::uint32_t v) { WriteValue(v); }
  void WriteI64(std::int64_t v) { WriteValue(v); }
  void WriteU8(std::uint8_t v) { WriteValue(v); }
  void WriteI16(std::int16_t v) { WriteValue(v); }
  void WriteDouble(double v) { WriteValue(v); }

  // Copies count bytes (all that is left when count is negative) from source at its position.
  std::int64_t CopyFrom(TStream& source, std::int64_t count);
};

static_assert(std::endian::native == std::endian::little, "stored formats are little-endian");

// File modes, as combinations of an open kind and a sharing kind.
enum FileMode : unsigned {
  fmOpenRead = 0x0000,
  fmOpenWrite = 0x0001,
  fmOpenReadWrite = 0x0002,
  fmCreate = 0xFF00,  // create or truncate, read and write
  fmShareDenyNone = 0x0040,
  fmShareDenyWrite = 0x0020,
};

// Writes at given offsets of an open file, made one at a time by a thread of its own while the
// caller makes the next. A failed write is raised by the next hand-over or by Wait.
class TWriterBeside {
 public:
  // With send_on, what has been written at or beyond offset send_from is sent on to the disk
  // every few tens of megabytes (the writing is started, not waited for), so that a sync at the
  // end has little left to wait for. std::system_error when no thread can be started.
  TWriterBeside(int fd, std::string name, bool send_on = false, std::int64_t send_from = 0);
  ~TWriterBeside();  // waits for the write on hand (a failure of it is then lost)
  TWriterBeside(const TWriterBeside&) = delete;
  TWriterBeside& operator=(const TWriterBeside&) = delete;
  // Hands over the first count bytes of data, to be written at offset at, after the write on
  // hand; data gets back the buffer of an earlier write (empty at first), to fill again.
  void WriteAt(std::vector<std::uint8_t>& data, std::size_t count, std::int64_t at);
  // Waits for the write on hand; raises its failure.
  void Wait();

 private:
  struct TState;
  std::unique_ptr<TState> s_;
};

// Writes count bytes at offset at of fd, whatever number of calls it takes; EStreamError naming
// name when the system refuses.
void WriteAllAt(int fd, const std::string& name, const void* data, std::size_t count, std::int64_t at);

// A buffered file stream. Reads and writes go through one buffer (default 1 MiB), so small
// record reads cost no system call each.
class TFileStream : public TStream {
 public:
  TFileStream(const std::string& filename, unsigned mode, std::size_t buffer_size = 1 << 20);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
  std::int64_t Size() override;
  void SetSize(std::int64_t size) override;
  std::string Name() const override { return filename_; }

  // Room for count bytes at the position, inside the write buffer, for the caller to fill
  // in place (a writer of many small records saves a copy and a call a record); the position
  // moves past them. Null when count is larger than the buffer. A failed write of earlier
  // bytes throws EStreamError, as Flush does.
  std::uint8_t* WriteRoom(std::size_t count) {
    if (!writing_ || pos_ != buf_start_ + std::int64_t(dirty_len_) || buf_.size() - dirty_len_ < count) {
      if (count > buf_.size()) return nullptr;
      start_writing_here();
    }
    std::uint8_t* room = buf_.data() + dirty_len_;
    dirty_len_ += count;
    pos_ += std::int64_t(count);
    return room;
  }
  // Writes buffered bytes to the file; throws EStreamError on failure.
  void Flush();
  // Flush and fsync: the data is on the disk when this returns.
  void Sync();
  // Full buffers are written on a worker thread of the stream's own while the
  // caller fills the next one: for a writer that makes its bytes as fast as the system takes
  // them. A failed write is raised by the next write, flush, read, size or sync (a Write then
  // answers 0); Flush still returns with every byte written. Without a thread to be had, the
  // writes stay with the caller. With send_on, the bytes written at or beyond send_from are
  // also sent on to the disk as they go (see TWriterBeside), for a file that is synced when
  // complete.
  void SetWriteBehind(bool on, bool send_on = false, std::int64_t send_from = 0);
  // The file's handle, every byte written.
  int Handle();

 private:
  void drop_read_buffer();
  void start_writing_here();
  // Writes the buffer; with write-behind, hands it to the writer and returns at once unless
  // wait.
  void flush_buffer(bool wait);
  // With write-behind: waits for the buffer being written, and raises its failure.
  void drain();
  std::unique_ptr<TWriterBeside> behind_;
  std::string filename_;
  int fd_ = -1;
  std::vector<std::uint8_t> buf_;
  std::int64_t pos_ = 0;        // logical position
  std::int64_t buf_start_ = 0;  // file offset of buf_[0]
  std::size_t buf_len_ = 0;     // valid bytes in buf_ (read mode)
  std::size_t dirty_len_ = 0;   // bytes to write from buf_ (write mode)
  bool writing_ = false;
};

// A growable stream in memory.
class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::vector<std::uint8_t> data) : data_(std::move(data)) {}
  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
  std::int64_t Size() override { return std::int64_t(data_.size()); }
  void SetSize(std::int64_t size) override;
  const std::vector<std::uint8_t>& Data() const { return data_; }
  std::vector<std::uint8_t>& Data() { return data_; }
  void SaveToFile(const std::string& filename) const;  // through a temporary name and a rename
  void LoadFromFile(const std::string& filename);

 private:
  std::vector<std::uint8_t> data_;
  std::int64_t pos_ = 0;
};

// A read-only memory map of a whole file (empty for a zero-length file).
class TMappedFile {
 public:
  explicit TMappedFile(const std::string& filename);
  ~TMappedFile();
  TMappedFile(const TMappedFile&) = delete;
  TMappedFile& operator=(const TMappedFile&) = delete;
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

 private:
  const std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
};

// Writes a whole file safely: the bytes go to a temporary file in the same folder, which is
// synced and renamed over the target only when complete. Throws EStreamError on failure and
// leaves no partial file behind. Refuses to write through a symbolic link at the target.
void WriteFileAtomically(const std::string& filename, const void* data, std::size_t size, unsigned permissions = 0644);

// ---- files by name and by handle: the system calls, with the error rule's messages --------

// Whether name is a regular file, or anything at all (links are not followed).
bool IsRegularFileAt(const std::string& name);
bool AnythingAt(const std::string& name);
// The size of the open file fd (named name in the error).
std::int64_t FileSizeOf(int fd, const std::string& name);
// Opens the regular file filename for reading, as OpenRegularFile does, and says its size.
int OpenForReading(const std::string& filename, std::int64_t& size);
// The device and file number of the open file fd (zero when the system does not say).
struct TFileId {
  std::uint64_t device = 0, inode = 0;
};
TFileId FileIdOf(int fd) noexcept;
// A read-only handle of the file name, to hold it open; -1 when it cannot be opened (links are
// not followed, nothing blocks).
int OpenToHold(const std::string& name) noexcept;
// Closes a handle that was only read through (nothing to report).
void CloseHandle(int fd) noexcept;
// Whether each handle is still the file of its name (nothing renamed over it since it opened).
bool HandlesNameTheirFiles(const std::vector<std::pair<int, std::string>>& handles);
// A second handle of the open file fd, of its own (closed on exec).
int DuplicateHandle(int fd, const std::string& name);

// Reads count bytes at offset at of fd (from any thread), whatever number of calls it takes;
// answers how many, fewer than count only where the file ends. FileError when the system
// refuses.
std::size_t ReadAt(int fd, const std::string& name, void* out, std::size_t count, std::int64_t at);
// The first count bytes at offset at of the file name; False when it cannot be opened or ends
// before them.
bool ReadAtIfThere(const std::string& name, std::int64_t at, void* out, std::size_t count);
// Copies the first length bytes of from (all of it when negative) into the empty file to.
void CopyFileStart(const std::string& from, const std::string& to, std::int64_t length);

// Makes a new file of a name no other file has: the six X before the last suffix_length
// characters of name are replaced, and name is the file's. Made for reading and writing, with
// permissions (less the umask); answers its handle.
int CreateUniqueFile(std::string& name, std::size_t suffix_length = 0, unsigned permissions = 0666);
// Writes data to a new file made from name as CreateUniqueFile does (readable by this user
// alone), closed when complete; a failure leaves no file. Answers the file's name.
std::string WriteUniqueFile(std::string name, std::size_t suffix_length, const void* data, std::size_t size);
// Closes a handle of a file written through it: a failure of the last writes is raised.
void CloseWrittenFile(int fd, const std::string& name);
// Syncs the open file fd: its data is on the disk when this returns.
void SyncHandle(int fd, const std::string& name);
// Starts the writing to the disk of length bytes at offset from of fd, without waiting for it
// (a later sync then has little left to wait for).
void StartWritingToDisk(int fd, std::int64_t from, std::int64_t length) noexcept;

// Syncs the file name (opened for the purpose): its data is on the disk when this returns.
void SyncFile(const std::string& name);
// Syncs a folder, so that the renames and removals in it last; a file system that cannot sync
// folders is let be.
void SyncFolder(const std::string& folder);
void RenameFile(const std::string& from, const std::string& to);
// Removes the file name; False when there was none.
bool RemoveFile(const std::string& name);
// Removes a file the program made and no longer needs, as far as it can: for clean-up, where a
// file left behind is harmless (the next run removes it) and no error may be raised.
void DiscardFile(const std::string& name) noexcept;
// The names of the entries of folder (without "." and ".."); empty when it cannot be read.
std::vector<std::string> FolderEntries(const std::string& folder);

// An advisory lock on a whole file, the process's own, let go when the handle closes.
// Opens (making it when missing) the lock file name without following links or blocking;
// writable says whether it could be opened for writing (a read-only folder still locks).
int OpenLockFile(const std::string& name, bool& writable);
// Takes the lock of fd, waiting up to wait_ms milliseconds (for ever when negative).
bool LockWithin(int fd, int wait_ms);
// Empties the open file fd; False when the system refuses.
bool EmptyFile(int fd) noexcept;

}  // namespace vx
