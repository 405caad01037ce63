/*
 * One libzip handle is opened by the constructor and kept until Close or the destructor gives it
 * up. AddFile and SetComment only record changes on it; Close makes libzip read the sources and
 * write the result, so source files must stay in place until then. Both calls need an open handle
 * and so come before Close, after which FileCount answers 0.
 */
#include "platform/vx_zip_writer.h"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/vx_stream.h"

namespace vx {

namespace {

std::int64_t files_in(zip_t* z) {
  std::int64_t files = 0;
  const zip_int64_t n = zip_get_num_entries(z, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* name = zip_get_name(z, zip_uint64_t(i), ZIP_FL_ENC_RAW);
    // libzip gives null for a deleted entry, and the test for an empty name protects the index
    // length - 1. "a/" is a folder, "a/b.txt" is counted.
    if (name && *name && name[std::strlen(name) - 1] != '/') ++files;
  }
  return files;
}

std::string open_error(const std::string& archive, int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  std::string text = archive + ": cannot open the zip archive: " + zip_error_strerror(&e);
  zip_error_fini(&e);
  return text;
}

// "name (n).ext" for the n-th name of the same entry.
std::string numbered_name(const std::string& entry, int n) {
  const std::size_t slash = entry.find_last_of('/');
  const std::size_t dot = entry.find_last_of('.');
  // A dot counts only inside the last path part and not as its first character: "docs/a.txt" gives
  // "docs/a (2).txt", "a.b/readme" gives "a.b/readme (2)" and "docs/.rc" gives "docs/.rc (2)".
  const bool has_ext = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
  const std::string stem = has_ext ? entry.substr(0, dot) : entry;
  return stem + " (" + std::to_string(n) + ")" + (has_ext ? entry.substr(dot) : std::string());
}

void progress_trampoline(zip_t*, double fraction, void* self) {
  auto* a = static_cast<TZipArchiver*>(self);
  if (a->OnZipProgress) a->OnZipProgress(fraction);
}

}  // namespace

TZipArchiver::TZipArchiver(const std::string& archive, bool truncate) : name_(archive) {
  int err = 0;
  z_ = zip_open(archive.c_str(), ZIP_CREATE | (truncate ? ZIP_TRUNCATE : 0), &err);
  if (!z_) throw EStreamError(open_error(archive, err));
}

TZipArchiver::~TZipArchiver() {
  if (z_) zip_discard(z_);
}

std::int64_t TZipArchiver::FileCount() const { return z_ ? files_in(z_) : 0; }

void TZipArchiver::SetComment(std::string_view comment) {
  // The length is passed in 16 bits. Without the cap a comment of 65536 bytes would wrap to length
  // 0; with it the first 65535 bytes are kept.
  if (zip_set_archive_comment(z_, comment.data(), zip_uint16_t(std::min<std::size_t>(comment.size(), 0xFFFF))) != 0)
    throw EStreamError(name_ + ": cannot set the archive comment: " + zip_strerror(z_));
}

std::string TZipArchiver::AddFile(const std::string& source, const std::string& entry_name) {
  std::string name = entry_name;
  // Each try starts again from entry_name, so a third "a.txt" becomes "a (3).txt" and not "a (2)
  // (3).txt".
  for (int n = 2; zip_name_locate(z_, name.c_str(), ZIP_FL_ENC_RAW) >= 0; ++n) name = numbered_name(entry_name, n);
  zip_source_t* src = zip_source_file(z_, source.c_str(), 0, -1);
  if (!src) throw EStreamError(source + ": cannot be added to " + name_ + ": " + zip_strerror(z_));
  if (zip_file_add(z_, name.c_str(), src, ZIP_FL_ENC_UTF_8) < 0) {
    // libzip takes over the source only when the add succeeds; after a failure it is still ours to
    // free.
    zip_source_free(src);
    throw EStreamError(source + ": cannot be added to " + name_ + ": " + zip_strerror(z_));
  }
  if (OnAddingToZip) OnAddingToZip(name);
  return name;
}

void TZipArchiver::Close() {
  if (OnZipProgress) zip_register_progress_callback_with_state(z_, 0.01, &progress_trampoline, nullptr, this);
  if (zip_close(z_) != 0) {
    // The message belongs to the handle, so it is copied before the discard. A failed zip_close
    // leaves the handle open, and clearing z_ keeps the destructor from discarding it again.
    std::string why = zip_strerror(z_);
    zip_discard(z_);
    z_ = nullptr;
    throw EStreamError(name_ + ": the zip archive could not be written: " + why);
  }
  z_ = nullptr;
}

}  // namespace vx
