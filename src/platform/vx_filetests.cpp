/*
 * Decides whether a file belongs to the suite and to which tool, from its leading bytes, its
 * extension or its archive comment. The signature tests all go through ReadSignatureBlock, which
 * relies on read_start to turn a file that cannot be opened into a short read. Several tests write
 * the list kind they find into the caller's record, so a record may be changed by asking about it.
 * Batch archives are recognised by the comment that BatchZipComment builds, both sides sharing one
 * prefix.
 */
#include "platform/vx_filetests.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <zip.h>

#include "platform/vx_stream.h"

namespace vx {

namespace {

// Archives already written carry this text, so changing it would stop them from being recognised.
constexpr std::string_view kBatchCommentPrefix = "Vendra Batch file ";

bool ends_with_ci(std::string_view s, std::string_view tail) {
  if (tail.size() > s.size()) return false;
  return std::equal(tail.begin(), tail.end(), s.end() - std::ptrdiff_t(tail.size()), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

std::string extension_of(std::string_view name) {
  std::size_t slash = name.find_last_of('/');
  std::size_t dot = name.find_last_of('.');
  // A dot in a folder's name does not count: "a.b/c" has no extension. A leading dot does count
  // here, so ".zip" is its own extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return std::string(name.substr(dot));
}

// Reads up to count bytes from the start of a regular file; 0 when it cannot be opened or read.
std::size_t read_start(const std::string& filename, void* out, std::size_t count) {
  if (filename.empty()) return 0;
  int fd = -1;
  try {
    fd = OpenRegularFile(filename, O_RDONLY);
  } catch (const EFOpenError&) {
    return 0;  // no suite file: a missing file, a folder, a pipe or a device
  }
  std::size_t got = 0;
  while (got < count) {
    const ssize_t r = ::read(fd, static_cast<std::uint8_t*>(out) + got, count - got);
    // An interrupted read is repeated; the end of the file or a real error stops the loop, and the
    // caller sees fewer bytes than it asked for.
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += std::size_t(r);
  }
  ::close(fd);
  return got;
}

}  // namespace

bool DriveAndFileExist(const std::string& filename) {
  std::error_code ec;
  return !filename.empty() && std::filesystem::is_regular_file(filename, ec);
}

bool DriveAndFolderExist(const std::string& folder) {
  std::error_code ec;
  return !folder.empty() && std::filesystem::is_directory(folder, ec);
}

bool IsNetworkPath(const std::string& name) {
  // Both characters must be the same kind of slash, so a name starting with one of each is taken
  // as local.
  return name.size() >= 2 && ((name[0] == '/' && name[1] == '/') || (name[0] == '\\' && name[1] == '\\'));
}

TVXFilestatus GetFileStatusOfAFile(const std::string& filename, bool check_network_files) {
  if (IsNetworkPath(filename) && !check_network_files) return fs_not_tested;
  return DriveAndFileExist(filename) ? fs_present : fs_missing;
}

bool ReadSignatureBlock(const std::string& filename, TCheckSignature& block) {
  block.Clear();
  if (read_start(filename, block.bytes.data(), block.bytes.size()) != block.bytes.size()) {
    // A short file may have filled part of the block; clearing it again keeps a caller from seeing
    // half a signature.
    block.Clear();
    return false;
  }
  return true;
}

bool IsAVendraxil32BitFile(TVXStored_File_rec& rec) {
  TCheckSignature b;
  if (!ReadSignatureBlock(rec.filename, b)) return false;
  TVendraxilList kind = DiskFileType(b);
  if (kind == kListNone) return false;
  rec.list_type = kind;
  return true;
}

bool IsAVendraxil32BitFileForTool(TVXStored_File_rec& rec, TToolNumber tool) {
  // The record takes the file's list kind even when that kind belongs to another tool and the
  // answer is false.
  return IsAVendraxil32BitFile(rec) && ToolTypeFromListType(rec.list_type) == tool;
}

bool WasAVendraxil32BitFile(const TVXStored_File_rec& rec) {
  TCheckSignature b;
  return ReadSignatureBlock(rec.filename, b) && IsOldSuiteSignature(b.Signature());
}

TToolNumber WhichToolsVendraxil32BitFile(TVXStored_File_rec& rec) {
  if (IsAVendraxil32BitFile(rec)) return ToolTypeFromListType(rec.list_type);
  // Reached only without a current signature. The record's earlier kind is overwritten, also when
  // the extension is unknown.
  rec.list_type = ListTypeFromFileExt(extension_of(rec.filename));
  return ToolTypeFromListType(rec.list_type);
}

bool IsAZipFile(std::string_view filename) {
  unsigned char m[4] = {};
  const std::size_t n = read_start(std::string(filename), m, 4);
  // A local file header, or the end record of an empty archive.
  return n == 4 && m[0] == 'P' && m[1] == 'K' && ((m[2] == 3 && m[3] == 4) || (m[2] == 5 && m[3] == 6));
}

std::string BatchZipComment(TVendraxilList kind) {
  return std::string(kBatchCommentPrefix) + DefaultExtFromListType(kind);
}

bool IsABatchZipFileForListType(TVXStored_File_rec& rec) {
  rec.batch_count = 0;
  if (!IsAZipFile(rec.filename)) return false;
  int err = 0;
  zip_t* z = zip_open(rec.filename.c_str(), ZIP_RDONLY, &err);
  if (!z) return false;
  bool ok = false;
  int len = 0;
  const char* c = zip_get_archive_comment(z, &len, ZIP_FL_ENC_RAW);
  // The comment is taken by its length and not up to a terminator; a missing one becomes an empty
  // string, which cannot match the prefix.
  std::string comment = c ? std::string(c, std::size_t(std::max(len, 0))) : std::string();
  if (comment.compare(0, kBatchCommentPrefix.size(), kBatchCommentPrefix) == 0) {
    std::string ext = comment.substr(kBatchCommentPrefix.size());
    while (!ext.empty() && std::isspace(static_cast<unsigned char>(ext.back()))) ext.pop_back();
    // The dot may be missing in the comment: "Vendra Batch file abc" is treated like "Vendra Batch
    // file .abc".
    if (!ext.empty() && ext.front() != '.') ext.insert(ext.begin(), '.');
    TVendraxilList kind = ListTypeFromFileExt(ext);
    // A record that already names a different kind is left with that kind, a count of 0 and the
    // answer false.
    if (kind != kListNone && (rec.list_type == kListNone || rec.list_type == kind)) {
      ok = true;
      rec.list_type = kind;
      zip_int64_t n = zip_get_num_entries(z, 0);
      std::int32_t count = 0;
      for (zip_int64_t i = 0; i < n; ++i) {
        const char* name = zip_get_name(z, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        if (name && ends_with_ci(name, ext) && count < INT32_MAX) ++count;
      }
      rec.batch_count = count;
    }
  }
  // Closes the archive without writing anything; once zip_open has succeeded, both outcomes must
  // come through here.
  zip_discard(z);
  return ok;
}

}  // namespace vx
