/*
 * Keeps the statistics of a set of texts, one TStatsEntry for each text plus Overall_stats for the
 * whole, and saves, loads, merges and displays them. An entry stores a bare filename and a
 * folder_index into the owner's folderlist, so a full name exists only when the two are joined
 * again, and folders must keep their positions while entries refer to them. Grid figures come from
 * NumericalData, whose column numbers must match the order of BaseHeadings. On loading, fVersion
 * decides the layout of records and strings, so it has to be known before they are read.
 */
#include "framework/stats_unit.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <set>

#include "framework/framework_settings.h"
#include "platform/tarnbuf.h"
#include "platform/vx_filetests.h"
#include "platform/vx_stream.h"
#include "platform/vx_streamforms.h"
#include "platform/vx_strings.h"

namespace vx {

namespace {

// Folder (without a trailing delimiter; "/" for the root) and bare name of a path.
void split_filename(const std::string& full, std::string& folder, std::string& name) {
  // "/a/b.txt" gives "/a" and "b.txt", "/b.txt" gives "/" and "b.txt", and "b.txt" gives an empty
  // folder and "b.txt".
  std::size_t p = full.find_last_of('/');
  if (p == std::string::npos) {
    folder.clear();
    name = full;
    return;
  }
  folder = p == 0 ? std::string("/") : full.substr(0, p);
  name = full.substr(p + 1);
}

// Undoes split_filename: an empty folder adds no delimiter, and the root, which already ends in
// one, does not get a second.
std::string join_folder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

bool drive_and_file_exist(const std::string& name) {
  // The error_code overload reports trouble, such as a folder that may not be searched, as false
  // instead of throwing.
  std::error_code ec;
  return !name.empty() && std::filesystem::is_regular_file(name, ec);
}

bool folder_exists(const std::string& folder) {
  std::error_code ec;
  // An empty folder comes from a name without a path, which is relative to the current directory,
  // so that directory is tested.
  return std::filesystem::is_directory(folder.empty() ? std::string(".") : folder, ec);
}

// Reads one record in the layout of the list's version: 360 bytes from version 22 on; the
// 328-byte record of older files, whose bytes are the first 328 of the current layout.
bool read_record(TStream& s, std::int32_t version, TOneTextStatsBytes& rec) {
  // Cleared first, so that the fields beyond the 328 bytes of an older record are zero and not
  // left from earlier use.
  rec = TOneTextStatsBytes{};
  if (version >= kStatsListVersion) return s.Read(&rec, kStatsRecordSize) == kStatsRecordSize;
  std::uint8_t old[kOldStatsRecordSize];
  if (s.Read(old, kOldStatsRecordSize) == kOldStatsRecordSize) std::memcpy(&rec, old, kOldStatsRecordSize);
  return true;
}

// Lists before version 11 hold their names in the short string form; reading them with the wrong
// form would put the stream out of step for everything after.
std::string read_string_of_version(TStream& s, std::int32_t version) {
  return version < 11 ? ReadShortString(s) : ReadAString(s);
}

void fill_zero_basis(TOneTextStatsBytes& rec) {
  // The basis is the divisor of the sttr columns in NumericalData, so a stored zero is replaced by
  // the current setting.
  if (rec.sttr_basis == 0) rec.sttr_basis = GetVocabrollSttrBasis();
}

}  // namespace

double CurrentJulianDate() {
  using namespace std::chrono;
  double secs = double(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count()) / 1000.0;
  // 2440587.5 is the Julian date of 1 January 1970, 00:00 UTC, where the system clock's count
  // starts; 43200 seconds later the result is 2440588.0.
  return secs / 86400.0 + 2440587.5;
}

// Combines two summaries as if their items had been measured together, without needing the items.
// Counts 2 and 2, means 10 and 20 and deviations 0 give count 4, mean 15 and a deviation of
// sqrt(100 / 3), about 5.77.
TCountMeanSD MergedTextStats(const TCountMeanSD& a, const TCountMeanSD& b) {
  TCountMeanSD r{};
  double na = a.count, nb = b.count, n = na + nb;
  r.count = a.count + b.count;
  if (n <= 0) return r;
  double m = (na * a.mean + nb * b.mean) / n;
  r.mean = float(m);
  if (n > 1) {
    // (count - 1) * sd * sd gives back each side's sum of squares around its own mean; the last
    // two terms move those sums to the common mean m. A side with fewer than two items has no
    // spread of its own to add.
    double ss = (na > 1 ? (na - 1) * double(a.sd) * a.sd : 0) + (nb > 1 ? (nb - 1) * double(b.sd) * b.sd : 0) +
                na * (a.mean - m) * (a.mean - m) + nb * (b.mean - m) * (b.mean - m);
    r.sd = float(std::sqrt(ss / (n - 1)));
  }
  return r;
}

// Expects each sd to hold a sum of squared deviations and replaces it with the sample deviation: a
// sum of 8 over 3 items becomes sqrt(8 / 2) = 2. It must run once for a record, since a second run
// would treat the finished deviation as a sum.
void FinishTextStatsDeviations(TOneTextStatsBytes& rec) {
  auto finish = [](std::int32_t count, float& sd) {
    if (count > 1) {
      // The quotient is rounded to float before the root is taken, so doing it all in double could
      // change the last digits of the result.
      float q = float(double(sd) / double(count - 1));
      sd = float(std::sqrt(q));
    } else {
      sd = 0.0f;
    }
  };
  finish(rec.sentences.count, rec.sentences.sd);
  finish(rec.paragraphs.count, rec.paragraphs.sd);
  finish(rec.headings.count, rec.headings.sd);
  finish(rec.sections.count, rec.sections.sd);
  finish(rec.sttr.count, rec.sttr.sd);
}

// ---- TStatsEntry -----------------------------------------------------------------------------

TStatsEntry::TStatsEntry(const TOne_text_stats_rec& rec, TVXStatsList* owner, bool clear_folderlist)
    : TVXBaseListObject(owner, owner ? owner->Holder() : nullptr) {
  // Must come before SetData, which enters this text's folder in the list; clearing afterwards
  // would leave folder_index pointing at nothing. Entries already in the list lose their folders
  // too, so ask for it only when starting afresh.
  if (owner && clear_folderlist) owner->ClearFolders();
  SetData(rec);
}

TVXStatsList* TStatsEntry::Owner() const { return static_cast<TVXStatsList*>(Parent()); }

// Takes a record with a full filename and splits it: the name stays in the entry and the folder
// goes to the owner's list. Without an owner, folder_index is -1 and the folder is not kept. A
// zero date means not set and becomes the present time.
void TStatsEntry::SetData(const TOne_text_stats_rec& rec) {
  fdata = rec;
  std::string folder, name;
  split_filename(rec.filename, folder, name);
  fdata.filename = name;
  if (fdata.date == 0) fdata.date = CurrentJulianDate();
  fdata.folder_index = Owner() ? Owner()->FolderIndex(folder) : -1;
}

TOne_text_stats_rec TStatsEntry::DataWithFullFilename() const {
  TOne_text_stats_rec r = fdata;
  const TVXStatsList* o = Owner();
  // With an index outside folderlist the bare filename is returned unchanged.
  if (o && fdata.folder_index >= 0 && std::size_t(fdata.folder_index) < o->folderlist.size())
    r.filename = join_folder(o->folderlist[std::size_t(fdata.folder_index)], fdata.filename);
  return r;
}

// Uses the column numbers of TVXStatsList::NumericalData, but only for these four counts; other
// columns give 0. A float holds whole numbers exactly only up to 16,777,216, so larger counts may
// be rounded.
float TStatsEntry::GetAValueAsSingle(int column) const {
  switch (column) {
    case 2: return float(fdata.text_size);
    case 3: return float(fdata.tokens);
    case 4: return float(fdata.tokens_used.count);
    case 6: return float(fdata.types);
    default: return 0.0f;
  }
}

std::u16string TStatsEntry::GetAWordAsString(int) const { return Utf8ToUtf16(DataWithFullFilename().filename); }

bool TStatsEntry::ReadFromStream(TStream& s) {
  // The parent's fVersion has to be set before its entries are read; an entry without a parent is
  // read in the current layout.
  const std::int32_t version = Parent() ? Parent()->fVersion : kStatsListVersion;
  ZeroTheDataRec();
  if (!read_record(s, version, fdata.Bytes())) return false;
  fill_zero_basis(fdata.Bytes());
  fdata.filename = read_string_of_version(s, version);
  return true;
}

// Writes the record and then the bare filename. The folder goes out only as folder_index inside
// the record, so it has a meaning only together with the folderlist that the owner saves.
bool TStatsEntry::SaveToStream(TStream& s) {
  fdata.sentinel = sentinel_const;
  s.WriteBuffer(&fdata.Bytes(), kStatsRecordSize);
  WriteAString(s, fdata.filename);
  return true;
}

// ---- TVXStatsList ----------------------------------------------------------------------------

TVXStatsList::TVXStatsList(TVXBaseHolder* APatrao, TEntriesClass TheEntriesClass, std::uint32_t ASignature)
    : TVXBaseLemmaMatchCapableList(APatrao, TheEntriesClass ? TheEntriesClass : &MakeBlankEntry<TStatsEntry>,
                                   ASignature, kListStats, kGridStats) {
  Overall_stats.filename = ResStr("_VXOverall");
  // Inside a constructor a virtual call does not reach a derived class, so these are the headings
  // of this class even when a derived list is being built.
  fGridHeadings = BaseHeadings(kListStats);
  SetSort(stats_filename);
}

TVXStatsList::~TVXStatsList() { folderlist.clear(); }

// Returns the position of the folder, adding it at the end when new, so positions handed out
// earlier stay valid. The comparison is exact: "/Texts" and "/texts" get two positions.
std::int32_t TVXStatsList::FolderIndex(const std::string& folder) {
  for (std::size_t i = 0; i < folderlist.size(); ++i)
    if (folderlist[i] == folder) return std::int32_t(i);
  folderlist.push_back(folder);
  return std::int32_t(folderlist.size() - 1);
}

bool TVXStatsList::SaveToStream(TStream& s) {
  try {
    // Entries and totals are written in the current layout whatever the list was loaded from, so
    // the version is raised before anything is written. Otherwise a later load would read the new
    // records as old ones.
    if (fVersion < kStatsListVersion) fVersion = kStatsListVersion;
    if (!TVXBaseLemmaMatchCapableList::SaveToStream(s)) return false;
    Overall_stats.sentinel = sentinel_const;
    // After the base part come the overall record, the number of folders, the folder names and the
    // overall label; ReadFromStream takes them in the same order.
    s.WriteBuffer(&Overall_stats.Bytes(), kStatsRecordSize);
    s.WriteI32(std::int32_t(folderlist.size()));
    for (const auto& f : folderlist) WriteAString(s, f);
    WriteAString(s, Overall_stats.filename);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TVXStatsList::ReadFromStream(TStream& s) {
  try {
    // The base part comes first in the stream, and fVersion must be right before read_record and
    // read_string_of_version use it.
    if (!TVXBaseLemmaMatchCapableList::ReadFromStream(s)) return false;
    if (!read_record(s, fVersion, Overall_stats.Bytes())) return false;
    fill_zero_basis(Overall_stats.Bytes());
    std::int32_t n = s.ReadI32();
    if (n < 0) return false;
    // Entries refer to folders by position, so the names are appended in file order, and
    // folderlist has to be empty beforehand for the stored indexes to fit.
    for (std::int32_t i = 0; i < n; ++i) folderlist.push_back(read_string_of_version(s, fVersion));
    Overall_stats.filename = read_string_of_version(s, fVersion);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TVXStatsList::ReadFromFile(const std::string& filename) {
  TFileStream f(filename, fmOpenRead | fmShareDenyNone);
  TCheckSignature block;
  if (f.Read(block.bytes.data(), kSignatureBlockSize) != kSignatureBlockSize) return false;
  // Accepts only a file whose signature belongs to the current tool and whose type is a statistics
  // list; a file shorter than the signature block is refused above.
  if (block.Signature() != CurrentSignature(current_tool_var) || DiskFileType(block) != kListStats) return false;
  return ReadFromStream(f);
}

bool TVXStatsList::SaveToFile(const std::string& filename) {
  // Everything is built in memory first, so when SaveToStream fails, an existing file of that name
  // has not been touched.
  TMemoryStream m;
  TCheckSignature block = MakeSignatureBlock(kListStats);
  m.WriteBuffer(block.bytes.data(), kSignatureBlockSize);
  if (!SaveToStream(m)) return false;
  m.SaveToFile(filename);
  return true;
}

// The folder stays in folderlist even when no entry uses it any more, because erasing it would
// shift the positions that other entries hold.
void TVXStatsList::Remove(int i) { TVXBaseLemmaMatchCapableList::Remove(i); }

std::string TVXStatsList::FullFilenameOf(int index) const {
  const TStatsEntry* e = Entry(index);
  return e ? e->DataWithFullFilename().filename : std::string();
}

// Compares full names with ASCII letters in lower case and returns the first match or -1. Each
// call rebuilds the names as it goes, so the cost grows with the list.
int TVXStatsList::FindFullFilename(const std::string& fullname) const {
  std::string key = LowerAscii(fullname);
  for (int i = 0; i < Count(); ++i)
    if (LowerAscii(FullFilenameOf(i)) == key) return i;
  return -1;
}

int TVXStatsList::FilesStillExisting(bool) {
  // A folder counts as missing only when the folder itself is gone; then its later texts are
  // not looked for one by one.
  std::set<std::string> missing_folders;
  int found = 0;
  for (int i = 0; i < Count(); ++i) {
    MyYieldProcess();
    TStatsEntry* e = Entry(i);
    std::string full = e->DataWithFullFilename().filename;
    std::string folder, name;
    split_filename(full, folder, name);
    bool exists = false;
    if (!missing_folders.count(folder)) {
      // The file is tested first and the folder only after a miss, so a text that is present costs
      // a single look at the disk.
      exists = drive_and_file_exist(full);
      if (!exists && !folder_exists(folder)) missing_folders.insert(folder);
    }
    e->fdata.still_exists = exists ? 1 : 0;
    if (exists) ++found;
  }
  return found;
}

void TVXStatsList::ComputeTotalWordStats() {
  std::int64_t sum = 0;
  for (int i = 0; i < Count(); ++i) sum += Entry(i)->fdata.tokens_used.count;
  // Only the count is replaced; the mean and sd of tokens_used stay as they were.
  Overall_stats.tokens_used.count = std::int32_t(sum);
}

// Records what the stop list took out and, when the setting asks for it, takes it off the totals:
// 1000 tokens used with 300 removed leave 700. The subtraction works on the current totals, so a
// second call would subtract again, whereas the two removed counts are simply overwritten.
void TVXStatsList::SetStopListInfo(std::int32_t types, std::int32_t tokens,
                                   const std::array<std::int32_t, 51>& lengths) {
  if (GetStopListSubtracts()) {
    Overall_stats.types -= types;
    Overall_stats.tokens_used.count -= tokens;
    for (int l = 0; l < 51; ++l) Overall_stats.word_lengths[l] -= lengths[std::size_t(l)];
  }
  Overall_stats.stoplist_tokens_removed = tokens;
  Overall_stats.stoplist_types_removed = types;
}

void TVXStatsList::SetSort(stats_sort_system column) {
  // Only notes the chosen order; no entry is moved here.
  sort_system = column;
  fSortBlock[99] = 0;
}

void TVXStatsList::ClearCentralityScores() {
  for (int i = 0; i < Count(); ++i) std::memset(Entry(i)->fdata.centrality, 0, 8);
}

// Replaces the first match in each string, ignoring the case of ASCII letters: searching "data"
// for "new" turns "/Data/data" into "/new/data". The result counts changed strings, so with
// within_path_only it is the number of folders, not of texts, and one changed folder renames the
// path of all its entries.
int TVXStatsList::DoAFilenameSearchAndReplace(const std::string& search, const std::string& replace,
                                              bool within_path_only) {
  if (search.empty()) return 0;
  const std::string key = LowerAscii(search);
  auto treat = [&](std::string& s) {
    // The position found in the lowered copy is used on the original, which works because lowering
    // ASCII letters does not change the length.
    std::size_t p = LowerAscii(s).find(key);
    if (p == std::string::npos) return false;
    s.replace(p, search.size(), replace);
    return true;
  };
  int changed = 0;
  if (within_path_only) {
    for (std::size_t i = 0; i < folderlist.size(); ++i) {
      ReportPercent(int(i * 100 / folderlist.size()));
      MyYieldProcess();
      if (treat(folderlist[i])) ++changed;
    }
  } else {
    for (int i = 0; i < Count(); ++i) {
      ReportPercent(i * 100 / Count());
      MyYieldProcess();
      if (treat(Entry(i)->fdata.filename)) ++changed;
    }
  }
  return changed;
}

// Adds the texts of another list that are not here yet, then combines the two overall records
// directly instead of recomputing them from the entries.
bool TVXStatsList::MergeWith(TVXStatsList& another, std::int32_t EntriesCount, std::int32_t tokenlimit,
                             std::int32_t another_tokenlimit) {
  ReportMessage(ResStr("_VXStatistics"));
  for (int i = 0; i < another.Count(); ++i) {
    if (another.Count() > 0) ReportPercent(i * 100 / another.Count());
    MyYieldProcess();
    // The full name is needed because folder_index counts in the other list's folderlist; the new
    // entry registers the folder in this one. Passing false keeps the folders that the present
    // entries use.
    TOne_text_stats_rec r = another.Entry(i)->DataWithFullFilename();
    if (FindFullFilename(r.filename) < 0) Add(std::make_unique<TStatsEntry>(r, this, false));
  }
  TOne_text_stats_rec& S = Overall_stats;
  const TOne_text_stats_rec& A = another.Overall_stats;
  // Figures made with different token limits cannot be averaged, so the mean is set to zero
  // instead.
  if (tokenlimit != another_tokenlimit) S.sttr.mean = 0;
  else S.sttr = MergedTextStats(S.sttr, A.sttr);
  S.text_size += A.text_size;
  // Types cannot be added up, as a word found in both lists is one type: 100 and 80 types with 30
  // in common make 150. The caller therefore supplies the number.
  S.types = EntriesCount;
  S.tokens += A.tokens;
  S.stoplist_tokens_removed += A.stoplist_tokens_removed;
  S.stoplist_types_removed += A.stoplist_types_removed;
  S.numbers_removed += A.numbers_removed;
  S.tokens_used = MergedTextStats(S.tokens_used, A.tokens_used);
  S.sentences = MergedTextStats(S.sentences, A.sentences);
  S.paragraphs = MergedTextStats(S.paragraphs, A.paragraphs);
  S.headings = MergedTextStats(S.headings, A.headings);
  S.sections = MergedTextStats(S.sections, A.sections);
  for (int l = 0; l < 51; ++l) S.word_lengths[l] += A.word_lengths[l];
  return true;
}

bool TVXStatsList::IsEmptyDataColumn(int true_column) const {
  // The row number and filename columns are not judged by their figures and are never reported as
  // empty.
  if (true_column <= 1) return false;
  for (int row = 0; row < Count(); ++row)
    if (NumericalData(true_column, row).value > 0) return false;
  return true;
}

// Works from the counts of words by length, leaving out slot 0. Two words of 3 letters and two of
// 5 give mean 16 / 4 = 4 and sd sqrt(4 / 3), about 1.15. No words give mean 0, and fewer than two
// give sd 0.
void TVXStatsList::MeanAndSDWordLength(const TOneTextStatsBytes& rec, double& mean, double& sd) {
  double total = 0, sum = 0;
  for (int L = 1; L <= 50; ++L) {
    total += rec.word_lengths[L];
    sum += double(rec.word_lengths[L]) * L;
  }
  mean = total >= 1 ? sum / total : 0;
  sd = 0;
  if (total > 1) {
    double ss = 0;
    for (int L = 1; L <= 50; ++L) ss += rec.word_lengths[L] * (mean - L) * (mean - L);
    if (ss > 0) sd = std::sqrt(ss / (total - 1));
  }
}

const TOne_text_stats_rec& TVXStatsList::RowRecord(int row) const {
  if (row == 0 && OverallCount() == 1) return Overall_stats;
  // With an overall row on top, row 3 is entry 2; without one, row 3 is entry 3.
  int i = row - OverallCount();
  // Static, because a reference is returned and must outlive the call; it stands in for a row that
  // has no entry.
  static const TOne_text_stats_rec kEmpty;
  const TStatsEntry* e = Entry(i);
  return e ? e->fdata : kEmpty;
}

// Gives the figure of one cell with its display kind. Rows are grid rows, so row 0 is the overall
// record when one is shown.
TNumericalDataRec TVXStatsList::NumericalData(int true_column, int row) const {
  const TOne_text_stats_rec& r = RowRecord(row);
  TNumericalDataRec n;
  // A share of a number of tokens, labelled as one.
  auto share_of = [&n](double part, double whole) {
    // The kind is set before the calculation, which needs it to choose the scale: 50 of 200 is 25
    // as a percentage and 250,000 per million. The raw part and whole are kept beside the result.
    n.display_kind = SharePerMillionOrPercent();
    n.heading = Utf8ToUtf16(ResStr("_VXTokens"));
    n.second = float(part);
    n.total = float(whole);
    return AsPercentOrPPMOfTotal(part, whole, n.display_kind);
  };
  auto with_decimals = [&n](double v) {
    n.display_kind = nd_decimals;
    return float(v);
  };
  switch (true_column) {
    case 0: n.value = float(row + 1); break;
    case 1: n.value = kNoValueMark; break;
    case 2: n.value = float(r.text_size); break;
    case 3: n.value = float(r.tokens); break;
    case 4: n.value = float(r.tokens_used.count); break;
    case 5: n.value = float(r.running_words_in_list); break;
    case 6: n.value = float(r.types); break;
    case 7: n.value = share_of(r.types, r.tokens_used.count); break;
    case 8: n.value = share_of(r.sttr.mean, r.sttr_basis); break;
    // Scales the deviation as a percentage of the basis, so 25 on a basis of 1000 shows 2.5; a
    // basis that is not positive would make the division meaningless.
    case 9: n.value = r.sttr_basis > 0 ? with_decimals(double(r.sttr.sd) * 100.0 / r.sttr_basis) : kNoValueMark; break;
    case 10: n.value = float(r.sttr_basis); break;
    case 11:
    case 12: {
      double mean, sd;
      MeanAndSDWordLength(r, mean, sd);
      n.value = with_decimals(true_column == 11 ? mean : sd);
      break;
    }
    case 13: n.value = float(r.sentences.count); break;
    case 14: n.value = with_decimals(r.sentences.mean); break;
    case 15: n.value = with_decimals(r.sentences.sd); break;
    case 16: n.value = float(r.paragraphs.count); break;
    case 17: n.value = with_decimals(r.paragraphs.mean); break;
    case 18: n.value = with_decimals(r.paragraphs.sd); break;
    case 19: n.value = float(r.headings.count); break;
    case 20: n.value = with_decimals(r.headings.mean); break;
    case 21: n.value = with_decimals(r.headings.sd); break;
    case 22: n.value = float(r.sections.count); break;
    case 23: n.value = with_decimals(r.sections.mean); break;
    case 24: n.value = with_decimals(r.sections.sd); break;
    case 25: n.value = float(r.numbers_removed); break;
    case 26: n.value = float(r.stoplist_tokens_removed); break;
    case 27: n.value = float(r.stoplist_types_removed); break;
    default:
      // Column 28 shows the words of one letter, word_lengths[1], and column 77 those of 50
      // letters, word_lengths[50].
      n.value = true_column >= 28 && true_column <= 77 ? float(r.word_lengths[true_column - 27]) : kNoValueMark;
      break;
  }
  return n;
}

// Lets the base class prepare the cell and fills in what it leaves open. The grid of concordance
// files has no overall row and shows just a number and the full filename.
TDrawgridDataRec TVXStatsList::DrawgridDataRec(int ACurrentCol, int& ARow, grid_alternatives aGridKind) {
  const bool file_grid = aGridKind == kGridConcordanceFiles;
  const bool overall_row = !file_grid && ARow == 0 && OverallCount() == 1;
  int entry = file_grid ? ARow : ARow - OverallCount();
  // The base class counts in entries, so it gets the shifted number in a variable of its own, and
  // ARow keeps the grid row. For the overall row that number is -1.
  TDrawgridDataRec cell = TVXBaseLemmaMatchCapableList::DrawgridDataRec(ACurrentCol, entry, aGridKind);
  // The overall row is not an entry, so it is filled here even when the base class does not ask
  // for it.
  if (cell.filled || !(cell.to_fill || overall_row)) return cell;
  if (file_grid) {
    if (ACurrentCol == 0) {
      cell.text = Utf8ToUtf16(std::to_string(ARow + 1));
    } else if (ACurrentCol == 1) {
      const std::string name = FullFilenameOf(entry);
      cell.text = Utf8ToUtf16(name);
      cell.file_status = GetFileStatusOfAFile(name, GetUNCNetworkFilesChecking());
    }
    return cell;
  }
  cell.number = TNumberDisplayAndSinglesRec{};
  if (ACurrentCol == 1) {
    cell.text = Utf8ToUtf16(overall_row ? Overall_stats.filename : Entry(entry)->fdata.filename);
  } else if (ACurrentCol == 0) {
    cell.pending = pf_none;
    // Below an overall row, the grid row is already the entry's number counted from 1, and the
    // overall row itself stays without one.
    if (ARow != 0) cell.text = Utf8ToUtf16(std::to_string(ARow));
  } else {
    FillNumberCell(cell, NumericalData(ACurrentCol, ARow));
  }
  return cell;
}

// The position of a heading is its column number: 0 the row number, 1 the filename, 2 to 27 the
// table below and 28 to 77 the word lengths, 78 in all. Inserting a title means renumbering the
// cases of NumericalData.
std::vector<TGridHead> TVXStatsList::BaseHeadings(TVendraxilList) const {
  // Titles of columns 2 to 27, and whether each shows decimals.
  static const std::pair<const char*, bool> kFigures[] = {{"_VXStatsTextSize", false},
                                                          {"_VXStatsTokens", false},
                                                          {"_VXStatsTokensUsed", false},
                                                          {"_VXStatsWordsInList", false},
                                                          {"_VXStatsTypes", false},
                                                          {"_VXStatsTypeTokenRatio", true},
                                                          {"_VXStatsSTTR", true},
                                                          {"_VXStatsSTTRDeviation", true},
                                                          {"_VXStatsSTTRBasis", false},
                                                          {"_VXStatsMeanWordLength", true},
                                                          {"_VXStatsWordLengthDeviation", true},
                                                          {"_VXStatsSentences", false},
                                                          {"_VXStatsSentenceMean", true},
                                                          {"_VXStatsSentenceDeviation", true},
                                                          {"_VXStatsParagraphs", false},
                                                          {"_VXStatsParagraphMean", true},
                                                          {"_VXStatsParagraphDeviation", true},
                                                          {"_VXStatsHeadings", false},
                                                          {"_VXStatsHeadingMean", true},
                                                          {"_VXStatsHeadingDeviation", true},
                                                          {"_VXStatsSections", false},
                                                          {"_VXStatsSectionMean", true},
                                                          {"_VXStatsSectionDeviation", true},
                                                          {"_VXStatsNumbersRemoved", false},
                                                          {"_VXStatsStoplistTokens", false},
                                                          {"_VXStatsStoplistTypes", false}};
  auto number_column = [](const std::string& title, bool decimals) {
    TGridHead h;
    h.title = Utf8ToUtf16(title);
    h.data_kind = 1;
    h.decimals = decimals ? 2 : 0;
    return h;
  };
  std::vector<TGridHead> heads{number_column(ResStr("_VXN"), false)};
  // This reference is good only until the vector grows again, so the filename heading is completed
  // before the loops append more.
  TGridHead& name = heads.emplace_back();
  name.title = Utf8ToUtf16(ResStr("_VXFilename"));
  name.width_chars = 30;
  for (const auto& [title, decimals] : kFigures) heads.push_back(number_column(ResStr(title), decimals));
  for (int length = 1; length <= 50; ++length)
    heads.push_back(number_column(Format(ResStr("_VXStatsNLetterWords"), {length}), false));
  return heads;
}

}  // namespace vx
