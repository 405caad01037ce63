/*
 * Builds and queries a set of chosen texts held as three linked parts: the texts, the folders they
 * lie in and the overall figures. Each text stores a folder index rather than a path, so
 * FolderName, FullFilename and the duplicate lookup in FileIndex go through the folder list.
 * Single files come in through ToolAddAFile, which looks for a duplicate first, while a folder
 * walk adds at once and leaves duplicates to a pass at the end. Both routes meet in AddedAFile,
 * which applies the extension rule and keeps the total size in step with the list.
 */
#include "framework/chosenfilesbase_private.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

#include "platform/vx_dates.h"
#include "platform/vx_peruse_dir.h"
#include "platform/vx_strings.h"
#include "platform/vx_zip.h"

namespace vx {

namespace {

constexpr std::string_view kPreparsedExt = ".VXpreparsed";
constexpr std::string_view kEncryptedExt = ".VXencrypted";
constexpr std::string_view kAllowedLongExts = ".html.VXencrypted";

}  // namespace

std::string ChosenNameOf(const std::string& full) {
  const std::size_t p = full.find_last_of('/');
  return p == std::string::npos ? full : full.substr(p + 1);
}

std::string ChosenFolderOf(const std::string& full) {
  const std::size_t p = full.find_last_of('/');
  if (p == std::string::npos) return {};
  return full.substr(0, p);  // the root's files get "" and join back to "/name"
}

std::string ExtractFileExt(const std::string& name) {
  const std::size_t dot = name.find_last_of('.');
  const std::size_t slash = name.find_last_of('/');
  // A dot before the last slash belongs to a folder: "/a.b/c" has its dot at 2 and its slash at 4,
  // so the answer is empty.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  return name.substr(dot);
}

std::string JoinFolderAndName(const std::string& folder, const std::string& name) {
  // A folder of "/" already brings its delimiter, so "/" and "a.txt" give "/a.txt" and not
  // "//a.txt".
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// ---- holders and lists -----------------------------------------------------------------------

TChosenFileHolder::TChosenFileHolder(const TChosenFile_BaseRec& e) : data(e) {
  // SortTheJumps dereferences the list without a test, so a holder must not be left with a null
  // one. A list that e does bring is shared with e, not duplicated.
  if (!data.jumps) data.jumps = std::make_shared<T1LongintList>();
}

void TChosenFilesList::SortTheJumps() {
  for (auto& h : items) {
    MyYieldProcess();
    std::vector<std::int32_t>& v = h->data.jumps->Values();
    // Position 2147483648 is held as a negative number; a signed comparison would put it before 0,
    // the unsigned one puts it after 2147483647.
    std::sort(v.begin(), v.end(), [](std::int32_t a, std::int32_t b) { return std::uint32_t(a) < std::uint32_t(b); });
  }
}

// ---- the set ---------------------------------------------------------------------------------

TSharedChosenFilesClass::TSharedChosenFilesClass(bool ARestrictTo3LetterExtensions, TNotifyEvent AOnError,
                                                 TToolNumber ATool)
    : fErrorEvent(std::move(AOnError)), RestrictTo3LetterExtensions(ARestrictTo3LetterExtensions), fTool(ATool) {}

TSharedChosenFilesClass::~TSharedChosenFilesClass() { ClearThem(); }

void TSharedChosenFilesClass::ClearThem() {
  fNotes.Clear();
  fFiles.Clear();
  fFolders.Clear();
  fExtraStats.data = TFileInfoExtraStatsRec{};
}

bool TSharedChosenFilesClass::AddedAFile(TChosenFile_BaseRec D, const std::string& aPath) {
  MyYieldProcess();
  const std::string ext = ExtractFileExt(D.name);
  // Only extensions longer than ".txt" are examined; with a shorter one, or none, the record keeps
  // the encrypted flag it came with.
  if (ext.size() > 4) {
    if (ext == kPreparsedExt) return false;
    const std::string low = LowerAscii(ext);
    // The allowed extensions sit in one string and are found as substrings: ".html" matches at 0
    // and ".vxencrypted" at 5, while ".docx" is not found and is refused.
    if (RestrictTo3LetterExtensions && LowerAscii(std::string(kAllowedLongExts)).find(low) == std::string::npos)
      return false;
    D.encrypted = low == LowerAscii(std::string(kEncryptedExt)) ? 1 : 0;
  }
  // aPath counts only when the record has no folder index yet; a caller that has set the index may
  // pass an empty path.
  if (D.folder_index < 0) D.folder_index = GetFolderInfo(aPath).index;
  fFiles.items.push_back(std::make_unique<TChosenFileHolder>(D));
  fExtraStats.data.total_size += D.size;
  return true;
}

bool TSharedChosenFilesClass::AddIfNotInAlready(const TChosenFile_BaseRec& D, const std::string& aPath) {
  // This scans the whole list for each text, so the cost of adding many texts this way grows with
  // the square of their number.
  if (FileIndex(D.size, aPath, D.name) >= 0) return false;
  return AddedAFile(D, aPath);
}

bool TSharedChosenFilesClass::ToolAddAFile(const std::string& LongFilename) {
  MyYieldProcess();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(LongFilename, ec)) return false;
  // The folder is later compared as plain text, so a relative name must be made absolute before it
  // is split into folder and name.
  const std::string full = std::filesystem::absolute(LongFilename, ec).string();
  TChosenFile_BaseRec D;
  D.folder_index = -1;
  D.datetime = FileDateTime(full);
  D.textual_date = DateTimeToJulianAddingConst(D.datetime);
  D.size = std::int64_t(std::filesystem::file_size(full, ec));
  // A failed file_size returns the largest unsigned value, which becomes -1 here, so the size test
  // refuses it as well as an empty file.
  if (ec || D.size <= 0) return false;
  D.words = -1;
  D.name = ChosenNameOf(full);
  return AddIfNotInAlready(D, ChosenFolderOf(full));
}

// ---- walking folders ---------------------------------------------------------------------------

int TSharedChosenFilesClass::AddedFolderContents(const std::string& aPath, const std::string& AMask, bool WithSubDirs,
                                                 bool WithinZips) {
  const int before = FilesCount();
  // Cleared for each walk; enter_folder raises it again when it meets a folder the set already
  // knows.
  check_duplicates_needed = false;
  std::string root = aPath;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  TPeruseDir walker(AMask, WithinZips);
  walker.OnFolderFound = [this, &walker](const std::string& f) { enter_folder(walker, f); };
  walker.OnFileFound = [this](const TPeruseSearchRec& r, bool has_folder) { file_found(r, has_folder); };
  walker.OnZipRead = [this] {
    if (fOnZipRead) fOnZipRead();
    MyYieldProcess();
  };
  // A stop level left from an earlier run is cleared before the walk begins; StopCollecting can
  // raise it again meanwhile.
  global_panic_state = 0;
  peruse = &walker;
  // Runs once, also when the walk ends in an exception.
  struct Finish {
    TSharedChosenFilesClass* set;
    void operator()() {
      if (!set) return;
      // The walker is a local of AddedFolderContents, so this pointer must not outlive the call.
      set->peruse = nullptr;
      if (set->check_duplicates_needed) set->CheckDuplicates();
      set = nullptr;
    }
    ~Finish() { (*this)(); }
  } finish{this};
  enter_folder(walker, root);
  if (WithSubDirs) walker.ProcessAllSubDirectories(root);
  // Called by hand so that duplicates are gone before the count below is taken. The destructor
  // then finds a null set and does nothing. If the set held 10 texts and the walk adds 5, of which
  // 2 are duplicates, the answer is 3.
  finish();
  return FilesCount() - before;
}

void TSharedChosenFilesClass::enter_folder(TPeruseDir& walker, const std::string& folder) {
  TChosenDirRec d = GetFolderInfo(folder);
  // file_found reads this position for files reported without a folder, so it must be set before
  // the walker handles the folder's files.
  tempfolderPos = d.index;
  if (!d.brand_new) check_duplicates_needed = true;
  if (fOnFolder) fOnFolder(folder);
  walker.HandleAllFilesIn(folder);
  MyYieldProcess();
}

void TSharedChosenFilesClass::file_found(const TPeruseSearchRec& rec, bool name_has_folder) {
  TChosenFile_BaseRec D;
  if (name_has_folder) {
    // The name here is the archive's own full name: entries of one archive share folder and name
    // and differ in zip_entry. FullFilename therefore gives the archive, which
    // TempFilewithZipOpened opens.
    D.folder_index = GetFolderInfo(ChosenFolderOf(rec.name)).index;
    D.name = ChosenNameOf(rec.name);
    D.zip_entry = rec.number;
  } else {
    D.folder_index = tempfolderPos;
    D.name = rec.name;
  }
  D.datetime = rec.datetime;
  D.size = rec.size;
  D.words = -1;
  D.textual_date = DateTimeToJulianAddingConst(rec.datetime);
  AddedAFile(D, std::string());
  MyYieldProcess();
}

// ---- access ------------------------------------------------------------------------------------

void TSharedChosenFilesClass::Delete(int index) {
  if (index < 0 || index >= FilesCount()) return;
  // The size is taken off before the record goes. The folder stays in the list even when this was
  // its last text, since removing a line would shift the folder indices of other texts.
  fExtraStats.data.total_size -= fFiles[index].data.size;
  fFiles.items.erase(fFiles.items.begin() + index);
}

void TSharedChosenFilesClass::CopyFrom(const TSharedChosenFilesClass& Another) {
  for (int i = 0; i < Another.FilesCount(); ++i) {
    TChosenFile_BaseRec D = Another.fFiles[i].data;
    // Copying a record copies only the pointer to its jump list; without a new list both sets
    // would change the same jumps.
    D.jumps = std::make_shared<T1LongintList>();
    // The index is a line number in Another's folder list and means nothing here; -1 makes
    // AddedAFile look the folder up by name.
    D.folder_index = -1;
    AddedAFile(D, Another.FolderName(i));
  }
}

int TSharedChosenFilesClass::FileIndex(std::int64_t ASize, const std::string& aPath,
                                       const std::string& AShortname) const {
  for (int i = 0; i < FilesCount(); ++i) {
    const TChosenFile_BaseRec& d = fFiles[i].data;
    if (d.size == ASize && d.name == AShortname && FolderName(i) == aPath) return i;
  }
  return -1;
}

int TSharedChosenFilesClass::FolderIndex(const std::string& aPath) const { return fFolders.IndexOf(aPath); }

TChosenDirRec TSharedChosenFilesClass::GetFolderInfo(const std::string& adir) {
  TChosenDirRec r;
  r.index = FolderIndex(adir);
  r.brand_new = r.index < 0;
  // This is not a plain lookup: an unknown folder is added. Use FolderIndex to ask without
  // changing the set.
  if (r.brand_new) r.index = fFolders.Add(adir);
  return r;
}

TChosenFileDetailsFullRec TSharedChosenFilesClass::GetFullFileDetails(int index) {
  TChosenFileDetailsFullRec r;
  if (index < 0 || index >= FilesCount()) {
    if (fErrorEvent) fErrorEvent(*this);
    return r;
  }
  // The record is a copy, but its jump list is still the one the set holds, so changes made
  // through it reach the set.
  static_cast<TChosenFile_BaseRec&>(r) = fFiles[index].data;
  const std::int32_t f = r.folder_index;
  if (f >= 0 && f < FoldersCount()) {
    r.folder = fFolders[f];
    // Only the neighbours are compared. With folder indices 0, 0, 1 the first text starts a
    // folder, the second finishes it and the third does both; the flags mark whole folders only
    // while a folder's texts stand together.
    starting_a_folder = index == 0 || fFiles[index - 1].data.folder_index != f;
    finishing_a_folder = index == FilesCount() - 1 || fFiles[index + 1].data.folder_index != f;
  }
  return r;
}

std::string TSharedChosenFilesClass::FolderName(int FileIndex) const {
  if (FileIndex < 0 || FileIndex >= FilesCount()) return {};
  const std::int32_t f = fFiles[FileIndex].data.folder_index;
  return f >= 0 && f < FoldersCount() ? fFolders[f] : std::string();
}

std::string TSharedChosenFilesClass::FullFilename(int index) const {
  if (index < 0 || index >= FilesCount()) return {};
  std::string full = JoinFolderAndName(FolderName(index), fFiles[index].data.name);
  if (!full.empty() && full.front() != '/') {
    std::error_code ec;
    full = std::filesystem::absolute(full, ec).string();
  }
  return full;
}

std::string TSharedChosenFilesClass::TempFilewithZipOpened(int index) const {
  if (index < 0 || index >= FilesCount() || fFiles[index].data.zip_entry <= 0) return {};
  return OpenedAZipFileToTempDir(FullFilename(index), fFiles[index].data.zip_entry);
}

std::vector<std::int64_t> TSharedChosenFilesClass::ComputedByteDivisions(int divs) const {
  std::vector<std::int64_t> out;
  if (divs < 1) return out;
  const std::int64_t total = TotalBytes();
  // The product is formed in 128 bits because total times k may not fit in 64. A total of 10 in 3
  // parts gives 3, 6 and 10; fractions are dropped, yet the last is exact.
  for (int k = 1; k <= divs; ++k) out.push_back(std::int64_t((__int128)total * k / divs));
  return out;
}

std::string TSharedChosenFilesClass::SuggestedFilename() const {
  if (FilesCount() == 1) return std::filesystem::path(fFiles[0].data.name).replace_extension().string();
  // Up to four folders by their last part, joined by ", " ("..." when there are more).
  std::string names;
  for (int i = 0; i < FoldersCount() && i < 4; ++i) {
    if (!names.empty()) names += ", ";
    names += ChosenNameOf(fFolders[i]);
  }
  if (FoldersCount() > 4) names += ", ...";
  if (names.size() > 60) {
    // The limit is 60 bytes of UTF-8. If a two-byte character lies at 59 and 60, byte 60 is a
    // continuation byte and the cut moves back to 59.
    std::size_t cut = 60;
    while (cut > 0 && (static_cast<unsigned char>(names[cut]) & 0xC0) == 0x80) --cut;  // whole characters
    names.resize(cut);
  }
  while (!names.empty() && names.back() == '/') names.pop_back();
  return Format(ResStr("_VXTheseFiles"), {names});
}

void TSharedChosenFilesClass::StopCollecting() {
  // The level holds at 255, so repeated calls cannot bring it round to 0, which would mean no
  // stop.
  if (global_panic_state < 255) ++global_panic_state;
  MyYieldProcess();
}

}  // namespace vx
