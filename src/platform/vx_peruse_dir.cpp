/*
 * Lists folders and zip archives and reports what it finds through the events. Each folder is read
 * whole and sorted before its first event, so the order does not depend on the file system and a
 * handler that changes the folder does not disturb the listing. The global stop level is tested
 * between items, so raising it in a handler ends the walk at the next one.
 */
#include "platform/vx_peruse_dir.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/vx_dates.h"
#include "platform/vx_defs.h"
#include "platform/vx_filetests.h"
#include "platform/vx_strings.h"
#include "platform/vx_zip.h"

namespace vx {

namespace fs = std::filesystem;

namespace {

std::u16string lower_ascii16(std::string_view s) { return Utf8ToUtf16(LowerAscii(s)); }

// The entries of a folder of one kind, sorted by name; unreadable folders give none.
std::vector<fs::path> entries_of(const std::string& folder, bool folders) {
  std::vector<fs::path> out;
  std::error_code ec;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code e2;
    if (folders) {
      // is_directory follows links, so the link test is what keeps a link to a parent folder from
      // sending the recursion round in circles.
      if (it->is_directory(e2) && !it->is_symlink(e2)) out.push_back(it->path());
    } else if (it->is_regular_file(e2)) {
      out.push_back(it->path());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The name ends in the zip extension that the path form looks for (any case).
bool is_zip_name(const std::string& name) {
  const std::u16string ext =
      lower_ascii16(global_current_zip_ext_slash.substr(0, global_current_zip_ext_slash.size() - 1));
  const std::u16string n = lower_ascii16(name);
  // The name must be longer than the extension: a file called just ".zip" is no archive name.
  return n.size() > ext.size() && n.compare(n.size() - ext.size(), ext.size(), ext) == 0;
}

}  // namespace

bool FileNameFitsMask(std::string_view name, std::string_view mask) {
  if (mask.empty()) return true;
  const std::u16string n = lower_ascii16(name);
  std::size_t start = 0;
  // "*.txt; *.md" is tried as "*.txt", then "*.md". Empty patterns are passed over, so the mask
  // ";" fits nothing, unlike an empty mask.
  while (start <= mask.size()) {
    std::size_t semi = mask.find(';', start);
    if (semi == std::string_view::npos) semi = mask.size();
    const std::string pattern = TrimBlanks(mask.substr(start, semi - start));
    if (!pattern.empty() && WildcardMatch(lower_ascii16(pattern), n)) return true;
    start = semi + 1;
  }
  return false;
}

void TPeruseDir::HandleAllFilesIn(const std::string& folder) {
  for (const fs::path& p : entries_of(folder, false)) {
    if (global_panic_state != 0) return;
    const std::string full = p.string();
    // The mask is not applied to the archive's own name. A file that only has the extension and
    // fails IsAZipFile goes on as an ordinary file.
    if (fWithinZips && is_zip_name(p.filename().string()) && IsAZipFile(full)) {
      handle_zip(full);
      continue;
    }
    if (!FileNameFitsMask(p.filename().string(), fMask)) continue;
    std::error_code ec;
    TPeruseSearchRec r;
    r.datetime = FileDateTime(full);
    r.size = std::int64_t(fs::file_size(p, ec));
    if (ec) continue;
    r.name = p.filename().string();
    if (OnFileFound) OnFileFound(r, false);
  }
}

void TPeruseDir::handle_zip(const std::string& archive) {
  TZipArchive z;
  if (z.Open(archive)) {
    for (std::int64_t i = 0; i < z.Count() && global_panic_state == 0; ++i) {
      TZipEntryInfo e;
      if (!z.Entry(i, e) || e.is_folder || !IsSafeZipEntryName(e.name)) continue;
      const std::size_t slash = e.name.find_last_of('/');
      // The mask sees only the part after the last slash: "docs/a.txt" is matched as "a.txt".
      if (!FileNameFitsMask(slash == std::string::npos ? e.name : e.name.substr(slash + 1), fMask)) continue;
      TPeruseSearchRec r;
      r.datetime = e.datetime;
      r.size = e.size;
      r.number = std::int32_t(std::min<std::int64_t>(i + 1, INT32_MAX));
      r.name = archive + "/" + e.name;
      if (OnFileFound) OnFileFound(r, true);
    }
  }
  // Called once for each archive handled, also when it did not open or the stop level cut it
  // short.
  if (OnZipRead) OnZipRead();
}

void TPeruseDir::ProcessAllSubDirectories(const std::string& folder) {
  for (const fs::path& p : entries_of(folder, true)) {
    if (global_panic_state != 0) return;
    if (OnFolderFound) OnFolderFound(p.string());
    ProcessAllSubDirectories(p.string());
  }
}

}  // namespace vx
