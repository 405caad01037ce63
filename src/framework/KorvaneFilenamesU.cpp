/*
 * Keeps the source texts of a concordance as entries made of a full UTF-8 name and two fixed-size
 * records, and stores, sorts, searches, renames and displays them. Two numberings run side by
 * side: an entry's place in the list, which sorting changes, and the original number it carries,
 * which sorting leaves alone. OriginalFilenumbers holds those numbers in list order, and lookups
 * by original number go through it, so it has to be rebuilt once entries move or are renumbered;
 * DoASort does so itself. Reading a list ends with a look at the disk that refreshes the entries'
 * stored statuses.
 */
#include "framework/KorvaneFilenamesU.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <set>

#include "framework/stats_unit.h"
#include "platform/tarnbuf.h"
#include "platform/vx_filetests.h"
#include "platform/vx_locale_compare.h"
#include "platform/vx_stream.h"
#include "platform/vx_streamforms.h"
#include "platform/vx_strings.h"

namespace vx {

namespace {

// Folds case by Unicode's default rules, without a locale, so the order does not vary with the
// user's language. Sorting and IndexOfAFilename share it: names that tie in the sort are the ones
// a search takes as equal.
int compare_text(const std::string& a, const std::string& b) {
  const std::u16string wa = Utf8ToUtf16(a), wb = Utf8ToUtf16(b);
  UErrorCode err = U_ZERO_ERROR;
  return u_strCaseCompare(reinterpret_cast<const UChar*>(wa.data()), int32_t(wa.size()),
                          reinterpret_cast<const UChar*>(wb.data()), int32_t(wb.size()), U_FOLD_CASE_DEFAULT, &err);
}

// The folder of a full file name (without its trailing delimiter) and the bare name.
void split_filename(const std::string& full, std::string& folder, std::string& name) {
  // "/texts/a.txt" gives "/texts" and "a.txt". "/a.txt" keeps "/" as its folder, since an empty
  // folder stands for a name without any path.
  const std::size_t p = full.find_last_of('/');
  folder = p == std::string::npos ? std::string() : full.substr(0, p == 0 ? 1 : p);
  name = p == std::string::npos ? full : full.substr(p + 1);
}

// The first occurrence of what in text, ignoring case under the locale; npos when none (or
// when upper-casing changes the text's length, so that places would not match).
std::size_t find_ignoring_case(const std::u16string& text, const std::u16string& what, TLCID lcid) {
  const std::u16string t = UpperCaseW(text, lcid), w = UpperCaseW(what, lcid);
  // The caller applies the place found to the original text, so both must have equal lengths. When
  // upper-casing alters one, as when ß becomes SS, the search falls back to an exact,
  // case-sensitive one.
  if (t.size() != text.size() || w.size() != what.size()) return text.find(what);
  return t.find(w);
}

}  // namespace

// ---- TKorvaneFilenameEntry -------------------------------------------------------------------

TKorvaneFilenameEntry::TKorvaneFilenameEntry(TVXBaseDataClass* list, const TKorvaneFilenameEntryRecPlus& rec)
    : TVXBaseListObject(list, list ? list->Holder() : nullptr), fData(rec) {}

TKorvaneFilenameEntry::TKorvaneFilenameEntry(TVXBaseDataClass* list, const TChosenFileDetailsFullRec& chosen,
                                             std::int32_t order)
    : TVXBaseListObject(list, list ? list->Holder() : nullptr) {
  fData.additional.zero_based_filename_num = order;
  fData.additional.file_size = chosen.size;
  fData.additional.TextualDateAndTime = chosen.textual_date;
  fData.additional.version = chosen.version;
  fData.additional.KindOfFile = chosen.kind;
  const std::string& folder = chosen.folder;
  // A slash is added only where the folder lacks one; an empty folder leaves the bare name rather
  // than moving the file to the root.
  fData.full_filename = (folder.empty() || folder.back() == '/' ? folder : folder + "/") + chosen.name;
  fData.old.filestatus = fs_present;
  // Zero would pass for a real count of an empty text; the grid shows negative counts as not
  // applicable.
  fData.old.words_in_source_file = -1;
}

// The record version, the kind of file and the original number are not carried over, so a trip
// through this record and back does not restore the whole entry.
void TKorvaneFilenameEntry::DataAsChosenFileRec(TChosenFileDetailsFullRec& out) const {
  out = TChosenFileDetailsFullRec{};
  out.folder_index = -1;
  out.size = fData.additional.file_size;
  out.textual_date = fData.additional.TextualDateAndTime;
  out.wanted = fw_found;
  out.jumps = std::make_shared<T1LongintList>();
  split_filename(fData.full_filename, out.folder, out.name);
}

const TKorvaneFilenamelist* TKorvaneFilenameEntry::Owner() const {
  return dynamic_cast<const TKorvaneFilenamelist*>(Parent());
}

// An entry does not know its row, so the list is scanned for it; filling a whole column this way
// takes quadratic time. Without an owning list there is no value.
float TKorvaneFilenameEntry::GetAValueAsSingle(int column) const {
  const TKorvaneFilenamelist* o = Owner();
  if (!o) return kNoValueMark;
  for (int row = 0; row < o->Count(); ++row)
    if (o->At(row) == this) return o->NumericalData(column, row);
  return kNoValueMark;
}

std::u16string TKorvaneFilenameEntry::GetAWordAsString(int) const { return Utf8ToUtf16(fData.full_filename); }

void TKorvaneFilenameEntry::SetAWordAsString(int, const std::u16string& s) { fData.full_filename = Utf16ToUtf8(s); }

bool TKorvaneFilenameEntry::ReadFromStream(TStream& s) {
  // The layout depends on the list's version, so the list must know it before its entries are
  // read. An entry without a parent is read in the current layout.
  const std::int32_t version = Parent() ? Parent()->fVersion : kKorvaneFilenameListVersion;
  ZeroTheDataRec();
  if (s.Read(&fData.old, sizeof fData.old) != sizeof fData.old) return false;
  try {
    if (version < kKorvaneVersionWithStringName) {
      const std::uint16_t cp = Holder() ? Holder()->CodePage() : 1252;
      fData.full_filename = Utf16ToUtf8(AnsiToUtf16(ReadShortString(s), cp));
    } else {
      fData.full_filename = ReadAString(s);
    }
  } catch (const EStreamError&) {
    return false;
  }
  // Older lists end the entry here; the additional record stays zero from ZeroTheDataRec.
  if (version < kKorvaneVersionWithAdditional) return true;
  if (s.Read(&fData.additional, sizeof fData.additional) != sizeof fData.additional) return false;
  // Only a number above 0 proves that numbers were stored, because 0 is also what a blank entry
  // holds.
  if (fData.additional.zero_based_filename_num > 0)
    if (auto* l = dynamic_cast<TKorvaneFilenamelist*>(Parent())) l->OriginalFilenumbersKnown = true;
  return true;
}

// Writes the current layout whatever the list's version says, which is why the list raises its
// version before saving.
bool TKorvaneFilenameEntry::SaveToStream(TStream& s) {
  if (s.Write(&fData.old, sizeof fData.old) != sizeof fData.old) return false;
  try {
    WriteAString(s, fData.full_filename);
  } catch (const EStreamError&) {
    return false;
  }
  return s.Write(&fData.additional, sizeof fData.additional) == sizeof fData.additional;
}

// ---- TKorvaneFilenamelist --------------------------------------------------------------------

TKorvaneFilenamelist::TKorvaneFilenamelist(TVXBaseHolder* APatrao, TEntriesClass TheEntriesClass,
                                           std::uint32_t ASignature, TVendraxilList AlistType)
    : TVXBaseLemmaMatchCapableList(APatrao, TheEntriesClass ? TheEntriesClass : &MakeBlankEntry<TKorvaneFilenameEntry>,
                                   ASignature, AlistType, kGridConcordanceFiles) {
  // During construction this virtual call reaches this class's headings, even when a derived list
  // is being built.
  fGridHeadings = BaseHeadings(AlistType);
  SetSortSettingsToDefault(true);
}

void TKorvaneFilenamelist::SetSortSettingsToDefault(bool resort) {
  // The base is told not to sort, so that the sort happens once, below, after the settings are in
  // place.
  TVXBaseLemmaMatchCapableList::SetSortSettingsToDefault(false);
  fSortBlock[96] = 1;
  if (resort) DoASort();
}

void TKorvaneFilenamelist::DoASort() {
  // Being stable, the sort keeps names that differ only in case in their previous order. The casts
  // require every entry to be a TKorvaneFilenameEntry or derived from it.
  std::stable_sort(fEntries.begin(), fEntries.end(), [](const auto& a, const auto& b) {
    return compare_text(static_cast<const TKorvaneFilenameEntry&>(*a).FullFilename(),
                        static_cast<const TKorvaneFilenameEntry&>(*b).FullFilename()) < 0;
  });
  fSortBlock[kSortSortedFlag] = 1;
  EnsureOrderTableAllocated();
}

void TKorvaneFilenamelist::EnsureOrderTableAllocated() {
  OriginalFilenumbers.resize(std::size_t(Count()));
  for (int i = 0; i < Count(); ++i) OriginalFilenumbers[std::size_t(i)] = Entry(i)->OriginalNumber();
}

void TKorvaneFilenamelist::SetOriginalFilenumber(int n) {
  // Changes the entry alone; lookups by original number see it after EnsureOrderTableAllocated.
  if (TKorvaneFilenameEntry* e = Entry(n)) e->SetOriginalNumber(n);
}

// With OriginalFilenumbers {2, 0, 1}, original number 0 maps to list index 1. An index beyond the
// table is used as a plain list index.
int TKorvaneFilenamelist::MappedIndex(int index) const {
  if (index >= 0 && std::size_t(index) < OriginalFilenumbers.size())
    return PositionInIntegerArray(OriginalFilenumbers, index);
  return index;
}

TVXFilestatus TKorvaneFilenamelist::GetAFileStatus(int index, bool by_original) const {
  const TKorvaneFilenameEntry* e = Entry(by_original ? MappedIndex(index) : index);
  return e ? e->FileStatus() : fs_not_tested;
}

void TKorvaneFilenamelist::SetAFileStatus(int index, bool by_original, TVXFilestatus status) {
  if (TKorvaneFilenameEntry* e = Entry(by_original ? MappedIndex(index) : index)) e->SetFileStatus(status);
}

std::string TKorvaneFilenamelist::FullFilenameOf(int index, bool by_original) const {
  const TKorvaneFilenameEntry* e = Entry(by_original ? MappedIndex(index) : index);
  return e ? e->FullFilename() : std::string();
}

int TKorvaneFilenamelist::IndexOfAFilename(const std::string& fname, bool based_on_filename_num_original) const {
  // The place of every original number, once, instead of a search per index.
  std::vector<int> place;
  if (based_on_filename_num_original) {
    place.assign(OriginalFilenumbers.size(), -1);
    for (std::size_t p = 0; p < OriginalFilenumbers.size(); ++p) {
      const std::int32_t n = OriginalFilenumbers[p];
      // The first entry with a number wins when there are duplicates; numbers outside the table
      // are ignored.
      if (n >= 0 && std::size_t(n) < place.size() && place[std::size_t(n)] < 0) place[std::size_t(n)] = int(p);
    }
  }
  for (int i = 0; i < Count(); ++i) {
    // In original-number mode the result is a number, not a row: with OriginalFilenumbers {2, 0,
    // 1}, place is {1, 2, 0}, and a name in row 0 is answered as 2. A number no entry has gives -1
    // and is passed over.
    const int j = based_on_filename_num_original && std::size_t(i) < place.size() ? place[std::size_t(i)] : i;
    const TKorvaneFilenameEntry* e = Entry(j);
    if (e && compare_text(e->FullFilename(), fname) == 0) return i;
  }
  return -1;
}

int TKorvaneFilenamelist::FilesStillExisting(bool checkUNC_files) {
  int count = 0;
  fTextFilesStillInPlace = kNoTextFound;
  // Remembers missing folders, so each costs one disk check however many texts it held.
  std::set<std::string> missing_folders;
  const int n = Count();
  for (int i = 0; i < n; ++i) {
    MyYieldProcess();
    ReportPercent(int(std::int64_t(i) * 100 / n));
    TKorvaneFilenameEntry* e = Entry(i);
    std::string folder, name;
    split_filename(e->FullFilename(), folder, name);
    if (missing_folders.count(folder)) {
      e->SetFileStatus(fs_missing);
      continue;
    }
    // The status stays as it was, for instance the one read from the stream.
    if (IsNetworkPath(folder) && !checkUNC_files) continue;  // left untested
    if (!DriveAndFolderExist(folder)) {
      e->SetFileStatus(fs_missing);
      missing_folders.insert(folder);
    } else if (DriveAndFileExist(e->FullFilename())) {
      e->SetFileStatus(fs_present);
      ++count;
      fTextFilesStillInPlace = kSomeTextFound;
    } else {
      e->SetFileStatus(fs_missing);
    }
  }
  return count;
}

bool TKorvaneFilenamelist::ReadFromStream(TStream& s) {
  const bool ok = TVXBaseLemmaMatchCapableList::ReadFromStream(s);
  // Both steps run even after a failed read; the result still reports the failure.
  FilesStillExisting(false);
  SetNewChoiceOfTextFiles(true, true);
  return ok;
}

bool TKorvaneFilenamelist::SaveToStream(TStream& s) {
  // Raises an older version but leaves a higher one, to match the layout the entries write.
  if (fVersion < kKorvaneFilenameListVersion) fVersion = kKorvaneFilenameListVersion;
  return TVXBaseLemmaMatchCapableList::SaveToStream(s);
}

int TKorvaneFilenamelist::DoAFilenameSearchAndReplace(const std::string& search, const std::string& replace,
                                                      bool within_path_only) {
  if (search.empty()) return 0;
  const TLCID lcid = Holder() ? Holder()->LCID() : kLCID_EnglishUS;
  const std::u16string what = Utf8ToUtf16(search), with = Utf8ToUtf16(replace);
  int changed = 0;
  for (int i = 0; i < Count(); ++i) {
    MyYieldProcess();
    TKorvaneFilenameEntry* e = Entry(i);
    std::string folder, name;
    // The folder comes without its trailing slash, so a search for "/old/" does not match the
    // folder "/old".
    split_filename(e->FullFilename(), folder, name);
    std::u16string part = Utf8ToUtf16(within_path_only ? folder : name);
    const std::size_t p = find_ignoring_case(part, what, lcid);
    if (p == std::u16string::npos) continue;
    // Searching "old" in "/Old/texts" finds place 1, and "new" gives "/new/texts". Replacing
    // what.size() units is right because find_ignoring_case answers places in the original text.
    part.replace(p, what.size(), with);
    const std::string done = Utf16ToUtf8(part);
    // A folder replaced by nothing becomes "/", which puts the file at the root.
    if (within_path_only) e->SetFullFilename((done.empty() || done.back() != '/' ? done + "/" : done) + name);
    else e->SetFullFilename(folder.empty() ? done : (folder.back() == '/' ? folder : folder + "/") + done);
    ++changed;
  }
  return changed;
}

// A float holds whole numbers exactly only up to 16777216, so larger file sizes are rounded.
float TKorvaneFilenamelist::NumericalData(int true_column, int row) const {
  const TKorvaneFilenameEntry* e = Entry(row);
  if (!e) return kNoValueMark;
  switch (true_column) {
    case 0: return float(row + 1);
    case 2: return float(e->fData.additional.file_size);
    case 3: return float(e->fData.old.words_in_source_file);
    case 4: return float(e->fData.additional.hits_this_file);
    default: return kNoValueMark;
  }
}

TDrawgridDataRec TKorvaneFilenamelist::DrawgridDataRec(int ACurrentCol, int& ARow, grid_alternatives aGridKind) {
  TDrawgridDataRec cell = TVXBaseLemmaMatchCapableList::DrawgridDataRec(ACurrentCol, ARow, aGridKind);
  if (!cell.to_fill || cell.filled) return cell;
  const TKorvaneFilenameEntry* e = Entry(ARow);
  // Column 0 skips NumericalData, which has a value for it, so that the row number is drawn as
  // text in the last branch.
  const float value = ACurrentCol == 0 ? kNoValueMark : NumericalData(ACurrentCol, ARow);
  if (ACurrentCol == 1) {
    cell.text = Utf8ToUtf16(e->FullFilename());
    // The state shown comes from this check and not from the entry's stored status, which is left
    // unchanged.
    cell.file_status = GetFileStatusOfAFile(e->FullFilename(), GetUNCNetworkFilesChecking());
  } else if (value != kNoValueMark) {
    cell.numeric = true;
    TNumericalDataRec n;
    n.value = value;
    FillNumberCell(cell, n);
    if (ACurrentCol == 3 && e->fData.old.words_in_source_file < 0) cell.not_applicable = true;
  } else {
    cell.numeric = false;
    cell.text = Utf8ToUtf16(std::to_string(ARow + 1));
  }
  return cell;
}

std::vector<TGridHead> TKorvaneFilenamelist::BaseHeadings(TVendraxilList) const {
  auto number_column = [](const char* title) {
    TGridHead h;
    h.title = Utf8ToUtf16(ResStr(title));
    h.data_kind = 1;
    return h;
  };
  std::vector<TGridHead> heads{number_column("_VXN")};
  // The reference must be finished with before the push_back calls below, which may move the
  // vector's elements.
  TGridHead& name = heads.emplace_back();
  name.title = Utf8ToUtf16(ResStr("_VXFilename"));
  name.width_chars = 40;  // full file names
  // The order of the headings fixes the column numbers NumericalData and DrawgridDataRec switch
  // on: size 2, words 3, hits 4.
  for (const char* title : {"_VXSize", "_VXWords", "_VXHits"}) heads.push_back(number_column(title));
  return heads;
}

}  // namespace vx
