// Chosen-texts set: duplicates, sorting, and the existence, encoding and conversion checks.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/chosenfilesbase_private.h"
#include "platform/tarnbuf.h"
#include "platform/vx_dates.h"
#include "platform/vx_locale_compare.h"
#include "platform/vx_stream.h"
#include "platform/vx_zip.h"

namespace vx {

namespace {

template <typename T>
int three_way(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Folds only ASCII letters and compares the other bytes as unsigned values, so bytes above 127
// sort after ASCII. When one text begins the other, the shorter comes first: "Ab" and "abc" tie
// for two bytes, then 2 < 3 gives -1.
int compare_text(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
    if (x != y) return x < y ? -1 : 1;
  }
  return three_way(a.size(), b.size());
}

int compare_by(TChosenFileSort_type kind, const TChosenFile_BaseRec& a, const TChosenFile_BaseRec& b) {
  switch (kind) {
    case chosen_caminho: return three_way(a.folder_index, b.folder_index);
    case chosen_nome_arquivo: return compare_text(a.name, b.name);
    case chosen_tamanho: return three_way(a.size, b.size);
    case chosen_palavras: return three_way(a.words, b.words);
    case chosen_tipo_de_arquivo: return FileContentsComparison(a.kind, b.kind);
    case chosen_data_textual: return CompareJulianDates(a.textual_date, b.textual_date);
    default: return three_way(a.wanted, b.wanted);  // random and wanted state
  }
}

// Folder indexes are compared as numbers, so both records must belong to the same set. Names must
// match byte for byte here, unlike in compare_text, and word counts, kinds and textual dates play
// no part.
bool same_text(const TChosenFile_BaseRec& a, const TChosenFile_BaseRec& b) {
  return a.size == b.size && a.datetime == b.datetime && a.zip_entry == b.zip_entry &&
         a.folder_index == b.folder_index && a.name == b.name;
}

}  // namespace

// ---- duplicates --------------------------------------------------------------------------------

void TSharedChosenFilesClass::remove_duplicates_by_size() {
  auto& v = fFiles.items;
  for (std::size_t i = 0; i < v.size(); ++i) {
    MyYieldProcess();
    // Every later copy among the texts of the same size, wherever it stands in their run.
    for (std::size_t j = i + 1; j < v.size() && v[j]->data.size == v[i]->data.size;) {
      if (same_text(v[i]->data, v[j]->data)) {
        // The size is taken off the total before the erase destroys the record. After it j stays
        // put, since the next text has moved into its place: with sizes 5, 5, 5, 8 and the third a
        // copy of the first, j = 2 then meets the 8 and the run ends.
        fExtraStats.data.total_size -= v[j]->data.size;
        v.erase(v.begin() + std::ptrdiff_t(j));
      } else {
        ++j;
      }
    }
  }
}

void TSharedChosenFilesClass::CheckDuplicates() {
  const TChosenFileStage remembered = CurrentSort;
  // With size already the first sort key, the list is taken to stand in that order and neither
  // sort is run.
  const bool changed = CurrentSort[0] != chosen_tamanho;
  if (changed) {
    CurrentSort[0] = chosen_tamanho;
    DoASort(true);
  }
  remove_duplicates_by_size();
  if (changed) {
    // The earlier keys must be back in place before DoASort, which reads them from CurrentSort.
    CurrentSort = remembered;
    DoASort(true);
  }
}

// Unlike CheckDuplicates, leaves the set ordered by size with size as its first sort key.
void TSharedChosenFilesClass::RemoveDuplicates() {
  CurrentSort[0] = chosen_tamanho;
  DoASort(true);
  remove_duplicates_by_size();
}

// ---- sorting -----------------------------------------------------------------------------------

void TSharedChosenFilesClass::DoASort(bool main_sort_ascending) {
  Sorting = true;
  SortsAscending = {main_sort_ascending, true, true};
  SortsWanted = {true, true, false};
  auto& v = fFiles.items;
  // Fewer than two texts need no sorting, and the check also keeps v.size() - 1 below from
  // wrapping round on an empty list.
  if (v.size() >= 2) {
    Has_Sorted = true;
    if (CurrentSort[0] == chosen_randomico) {
      // With RandomSeed set, the same starting order is shuffled the same way again; otherwise
      // each shuffle draws a fresh seed.
      std::mt19937_64 rng(RandomSeed ? *RandomSeed : std::random_device{}());
      std::uniform_int_distribution<std::size_t> any(0, v.size() - 1);
      for (std::size_t i = 0; i < v.size(); ++i) {
        MyYieldProcess();
        const std::size_t j = any(rng);
        if (j != i) std::swap(v[i], v[j]);
      }
    } else {
      const TChosenFileSort_type first = CurrentSort[0], second = CurrentSort[1];
      const int dir = main_sort_ascending ? 1 : -1;
      std::stable_sort(v.begin(), v.end(), [&](const auto& a, const auto& b) {
        // For a descending sort dir turns the sign round: sizes 5 and 8 compare as -1, become 1,
        // and the 8 goes first.
        const int c = dir * compare_by(first, a->data, b->data);
        return c != 0 ? c < 0 : compare_by(second, a->data, b->data) < 0;
      });
    }
  }
  Sorting = false;
}

// ---- existence -----------------------------------------------------------------------------------

void TSharedChosenFilesClass::report_percent(int percent, int& last) const {
  if (fOnFilesPercent && percent != last) fOnFilesPercent(percent);
  last = percent;
}

// Removes from the set each text that cannot be found and answers how many remain. A nonzero
// global_panic_state ends the loop early, and the texts not yet reached then stay in the set
// unchecked.
int TSharedChosenFilesClass::CheckFilesExist() {
  global_panic_state = 0;
  const int n = FilesCount();
  int last = -1;
  for (int i = 0; i < FilesCount() && i < n && global_panic_state == 0;) {
    MyYieldProcess();
    if (fOnFilesPercent) {
      report_percent(int(std::lround(i * 100.0 / n)), last);
      fOnFilesPercent(int(std::lround(i * 100.0 / FilesCount() + 1)));
    }
    const std::string full = FullFilename(i);
    bool exists;
    // A positive zip_entry marks a text inside a zip archive, which exists only if that entry can
    // be opened.
    if (fFiles[i].data.zip_entry > 0) {
      TZipArchive z;
      std::int64_t index;
      exists = OpenedZipEntry(full, fFiles[i].data.zip_entry, z, index);
    } else {
      std::error_code ec;
      // The error_code form does not throw; a path that cannot be examined counts as missing.
      exists = std::filesystem::is_regular_file(full, ec);
    }
    // After a deletion i stays, because the next text now has this index.
    if (exists) ++i;
    else Delete(i);
  }
  return FilesCount();
}

// ---- encodings -----------------------------------------------------------------------------------

namespace {

// The kind of a zip entry; False when it cannot be read.
bool zip_entry_kind(const std::string& full, std::int32_t number, bool thorough, TFileContentsSet& kind) {
  TZipArchive z;
  std::int64_t index;
  if (!OpenedZipEntry(full, number, z, index)) return false;
  TFileContentsClassifier c;
  TZipEntryInfo info;
  z.Entry(index, info);
  const std::int64_t limit = thorough ? -1 : std::int64_t(kQuickContentsTestBytes);
  if (!z.ReadEntry(index, limit, [&](const std::uint8_t* p, std::size_t n) {
        c.Feed(p, n);
        return true;
      }))
    return false;
  // The argument is true when the classifier was fed the whole entry, which also holds for a quick
  // test of an entry no longer than the quick limit.
  kind = c.Result(thorough || info.size <= std::int64_t(kQuickContentsTestBytes));
  return true;
}

}  // namespace

// Stores the detected kind in each text it can read. A text that cannot be read keeps its old kind
// and has no influence on either answer. If the loop is stopped early, both answers cover only the
// texts reached.
void TSharedChosenFilesClass::CheckForUnicode(bool thorough, bool& mixed_formats, bool& someUTF8) {
  global_panic_state = 0;
  mixed_formats = someUTF8 = false;
  bool have_previous = false;
  TFileContentsSet previous = 0;
  int last = -1;
  for (int i = 0; i < FilesCount() && global_panic_state == 0; ++i) {
    MyYieldProcess();
    report_percent(int(std::lround(i * 100.0 / FilesCount())), last);
    const std::string full = FullFilename(i);
    TFileContentsSet kind = 0;
    std::error_code ec;
    if (fFiles[i].data.zip_entry > 0 || IsWithinAZipFile(full)) {
      if (!zip_entry_kind(full, fFiles[i].data.zip_entry, thorough, kind)) continue;
    } else if (std::filesystem::is_regular_file(full, ec)) {
      kind = FileContentsType(full, thorough);
    } else {
      continue;
    }
    fFiles[i].data.kind = kind;
    // Comparing neighbours is enough: if no text differs from the one examined before it, all have
    // the same kind.
    if (have_previous && kind != previous) mixed_formats = true;
    previous = kind;
    have_previous = true;
    if (kind & fc_UTF8) someUTF8 = true;
  }
  if (global_panic_state == 0) report_percent(100, last);
}

// ---- conversion to UTF-16 ------------------------------------------------------------------------

namespace {

std::string errno_reason() { return std::strerror(errno); }

// Keeps the file's present bytes under a new name beside it (a hard link where the file
// system allows one, else a copy) and answers that name. Throws EStreamError when no backup
// can be made.
std::string keep_backup(const std::string& full, const std::vector<std::uint8_t>& bytes, mode_t mode) {
  for (int k = 0; k < 1000; ++k) {
    const std::string name = k == 0 ? full + ".bak" : full + "." + std::to_string(k) + ".bak";
    // A hard link can serve as the backup because the new content is later renamed into place: the
    // old bytes live on under this name, whereas writing into the file itself would change both.
    // link also refuses a name already in use, so "a.txt.bak" being taken leads to "a.txt.1.bak".
    if (::link(full.c_str(), name.c_str()) == 0) return name;
    if (errno == EEXIST) continue;
    // These errors mean that no link can be made here, so a copy is tried; other errors end the
    // attempt.
    if (errno != EPERM && errno != EXDEV && errno != EOPNOTSUPP && errno != EMLINK)
      throw EStreamError("Cannot keep a backup of \"" + full + "\". " + errno_reason());
    // O_EXCL keeps the copy from overwriting a file that took the name after the link was tried.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) throw EStreamError("Cannot keep a backup of \"" + full + "\". " + errno_reason());
    try {
      // If the copy fails part way it is removed, so that a partial file is not left looking like
      // a backup.
      WriteAllAt(fd, name, bytes.data(), bytes.size(), 0);
    } catch (const EStreamError&) {
      ::close(fd);
      ::unlink(name.c_str());
      throw;
    }
    ::close(fd);
    return name;
  }
  throw EStreamError("Cannot keep a backup of \"" + full + "\": every backup name is taken");
}

// Rewrites one text as UTF-16LE with a byte-order mark; answers the backup's name.
std::string convert_one(const std::string& full, std::uint16_t codepage) {
  TMemoryStream m;
  m.LoadFromFile(full);
  const std::vector<std::uint8_t>& bytes = m.Data();
  // Decoding comes before the disk is touched, so a text that cannot be decoded throws with no
  // backup made and the file unchanged.
  const std::u16string text =
      DecodeTextFileBytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), codepage, full);
  std::vector<std::uint8_t> out{0xFF, 0xFE};
  AppendUtf16LE(out, text);
  struct stat st {};
  if (::stat(full.c_str(), &st) != 0) throw EStreamError("Cannot read \"" + full + "\". " + errno_reason());
  const std::string backup = keep_backup(full, bytes, st.st_mode);
  try {
    WriteFileAtomically(full, out.data(), out.size(), unsigned(st.st_mode & 07777));
  } catch (const EStreamError&) {
    ::unlink(backup.c_str());
    throw;
  }
  return backup;
}

}  // namespace

TConversionResult TSharedChosenFilesClass::ConvertUTF8sToUnicode() {
  TConversionResult result;
  global_panic_state = 0;
  const std::uint16_t codepage = GetTextSettings().codepage;
  for (int i = 0; i < FilesCount() && global_panic_state == 0; ++i) {
    TChosenFile_BaseRec& d = fFiles[i].data;
    // The kind must be exactly one of these two, as CheckForUnicode stored it; a text with an
    // undetermined kind or further flags is passed over.
    if (d.kind != fc_UTF8 && d.kind != fc_ANSI) continue;
    MyYieldProcess();
    if (fOnFilesPercent) fOnFilesPercent(int(std::lround(i * 100.0 / FilesCount())));
    const std::string full = FullFilename(i);
    std::error_code ec;
    if (d.zip_entry > 0 || !std::filesystem::is_regular_file(full, ec)) continue;
    try {
      result.backups.push_back(convert_one(full, codepage));
    } catch (const EStreamError& e) {
      // One failure is recorded with its reason and the remaining texts are still converted.
      result.failed.emplace_back(full, e.what());
      continue;
    }
    const std::int64_t new_size = std::int64_t(std::filesystem::file_size(full, ec));
    if (!ec) {
      // The total moves by the difference only: 1000 ASCII bytes become 2002 with the byte-order
      // mark, which adds 1002. It must be worked out before d.size is overwritten.
      fExtraStats.data.total_size += new_size - d.size;
      d.size = new_size;
    }
    d.datetime = FileDateTime(full);
    d.kind = fc_UTF16;
    ++result.converted;
  }
  return result;
}

}  // namespace vx
