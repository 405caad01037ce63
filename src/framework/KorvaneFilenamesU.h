// The concordance tool's list of the source texts of a concordance (list kind 17, grid kind 9):
// per text its full file name, its state on disk, size, date, word count and hits. Its stream
// form travels in the documents the concordance tool exchanges, such as the request file
// (communicate_with_korvane.h) when that file says it was written by the concordance tool.
//
// Stream form: the list stream (work_base.h), version at least 22 when written; per entry
//   8 bytes: u8 file status, 3 zero bytes, i32 words in the text (-1 not counted);
//   the full file name: a string (list versions below 11: a short string, ANSI);
//   from list version 12 on, the 112-byte additional record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/chosenfilesbase_types.h"
#include "framework/work_base.h"
#include "platform/vx_filetests.h"

namespace vx {

inline constexpr TVendraxilList kListConcordanceFiles = 17;
inline constexpr std::int32_t kKorvaneFilenameListVersion = 22;
// List versions from which entries carry a string name, and the additional record.
inline constexpr std::int32_t kKorvaneVersionWithStringName = 11;
inline constexpr std::int32_t kKorvaneVersionWithAdditional = 12;

// Whether the texts of a list were found: 0 undecided, 1 none found, 2 some found.
inline constexpr std::uint8_t kTextsUndecided = 0;
inline constexpr std::uint8_t kNoTextFound = 1;
inline constexpr std::uint8_t kSomeTextFound = 2;

#pragma pack(push, 1)
// The stored part of the old entry record (8 bytes; the file name is stored after it).
struct TKorvaneFilenameEntryRecOld {
  std::uint8_t filestatus;            // 0 TVXFilestatus
  std::uint8_t pad1[3];               // 1
  std::int32_t words_in_source_file;  // 4 -1 when not counted
};
// The additional record (112 bytes).
struct TKorvaneFilenameEntryAdditionalRec {
  std::int32_t version;                  // 0
  std::uint8_t spare_IsUTF16;            // 4
  std::uint8_t StillInConcordance;       // 5
  std::uint8_t spare2;                   // 6
  std::uint8_t spare3;                   // 7
  std::uint32_t KindOfFile;              // 8 the kinds of content of the file
  std::uint8_t pad12[4];                 // 12
  double TextualDateAndTime;             // 16 Julian date
  std::int32_t hits_this_file;           // 24
  std::uint8_t pad28[4];                 // 28
  std::int64_t file_size;                // 32
  std::int32_t zero_based_filename_num;  // 40 the text's original number
  std::uint8_t spare[68];                // 44
};
#pragma pack(pop)
static_assert(sizeof(TKorvaneFilenameEntryRecOld) == 8);
static_assert(sizeof(TKorvaneFilenameEntryAdditionalRec) == 112);
static_assert(offsetof(TKorvaneFilenameEntryAdditionalRec, KindOfFile) == 8);
static_assert(offsetof(TKorvaneFilenameEntryAdditionalRec, TextualDateAndTime) == 16);
static_assert(offsetof(TKorvaneFilenameEntryAdditionalRec, hits_this_file) == 24);
static_assert(offsetof(TKorvaneFilenameEntryAdditionalRec, file_size) == 32);
static_assert(offsetof(TKorvaneFilenameEntryAdditionalRec, zero_based_filename_num) == 40);

struct TKorvaneFilenameEntryRecPlus {
  TKorvaneFilenameEntryRecOld old{};
  std::string full_filename;  // UTF-8
  TKorvaneFilenameEntryAdditionalRec additional{};
};

class TKorvaneFilenamelist;

class TKorvaneFilenameEntry : public TVXBaseListObject {
 public:
  // A blank entry (all zero), as the list's reader makes them.
  TKorvaneFilenameEntry(TVXBaseDataClass* list, TVXBaseHolder* holder) : TVXBaseListObject(list, holder) {}
  // A copy of the record.
  TKorvaneFilenameEntry(TVXBaseDataClass* list, const TKorvaneFilenameEntryRecPlus& rec);
  // A chosen text as text number `order`: its folder and name, size, textual date, record
  // version and contents kind; present, words not counted.
  TKorvaneFilenameEntry(TVXBaseDataClass* list, const TChosenFileDetailsFullRec& chosen, std::int32_t order);
  // The text as a chosen-texts record: bare name and folder, size, textual date, found, no
  // folder index yet, an empty jump list.
  void DataAsChosenFileRec(TChosenFileDetailsFullRec& out) const;

  void ZeroTheDataRec() override { fData = TKorvaneFilenameEntryRecPlus{}; }
  // The owning list's value of that column for this entry's row.
  float GetAValueAsSingle(int column) const override;
  // The full file name, whatever the column; so the list's position search (Find_PosWord)
  // and match words look in the full file names.
  std::u16string GetAWordAsString(int column) const override;
  // Sets the full file name, whatever the column.
  void SetAWordAsString(int column, const std::u16string& s);
  // False (the entry incomplete) when the stream ends inside the entry or its name is damaged.
  bool ReadFromStream(TStream& s) override;
  bool SaveToStream(TStream& s) override;

  const std::string& FullFilename() const { return fData.full_filename; }
  void SetFullFilename(std::string name) { fData.full_filename = std::move(name); }
  TVXFilestatus FileStatus() const { return TVXFilestatus(fData.old.filestatus); }
  void SetFileStatus(TVXFilestatus s) { fData.old.filestatus = s; }
  void SetHits(std::int32_t hits) { fData.additional.hits_this_file = hits; }
  void SetStillInConcordance(bool v) { fData.additional.StillInConcordance = v ? 1 : 0; }
  std::int32_t OriginalNumber() const { return fData.additional.zero_based_filename_num; }
  void SetOriginalNumber(std::int32_t n) { fData.additional.zero_based_filename_num = n; }

  TKorvaneFilenameEntryRecPlus fData;

 private:
  const TKorvaneFilenamelist* Owner() const;
};

class TKorvaneFilenamelist : public TVXBaseLemmaMatchCapableList {
 public:
  TKorvaneFilenamelist(TVXBaseHolder* APatrao, TEntriesClass TheEntriesClass, std::uint32_t ASignature,
                       TVendraxilList AlistType = kListConcordanceFiles);

  // Reads the list stream, then checks which texts exist (network paths left untested) and
  // tells the shared settings that the choice of texts changed.
  bool ReadFromStream(TStream& s) override;
  bool SaveToStream(TStream& s) override;

  // Marks each text present or missing and answers how many were found. A folder found missing
  // marks its later texts missing without looking; texts on network paths are tested only with
  // checkUNC_files (else they keep status 0 and are not counted).
  int FilesStillExisting(bool checkUNC_files) override;
  // The first index whose full file name equals fname ignoring case; with
  // based_on_filename_num_original each index is taken as an original number. -1 when none.
  int IndexOfAFilename(const std::string& fname, bool based_on_filename_num_original) const;
  // The entry at index n (inside the list) gets original number n.
  void SetOriginalFilenumber(int n);
  // OriginalFilenumbers := every entry's original number, in list order.
  void EnsureOrderTableAllocated();
  // Sorts by full file name ignoring case, then rebuilds OriginalFilenumbers.
  void DoASort();
  void SetSortSettingsToDefault(bool resort) override;

  // By index, or (by_original) by original number; status 0 and "" outside the list.
  TVXFilestatus GetAFileStatus(int index, bool by_original) const;
  void SetAFileStatus(int index, bool by_original, TVXFilestatus status);
  std::string FullFilenameOf(int index, bool by_original = false) const;

  // Replaces the first occurrence of search (ignoring case) in each text's folder part
  // (within_path_only) or bare name; the number of texts changed.
  int DoAFilenameSearchAndReplace(const std::string& search, const std::string& replace, bool within_path_only);
  int HeaderColumnToSortNeeded(int /*true_column*/) const { return 1; }
  // Grid columns: 0 the row number + 1, 2 size, 3 words, 4 hits; the others have no value.
  float NumericalData(int true_column, int row) const;
  // A cell of the file-name grid: column 1 the full file name with the text's state on disk
  // (texts on network paths looked for only when the shared setting asks); the columns
  // NumericalData gives a number for (size, words, hits; words not counted show none); any
  // other column the row number + 1 as text.
  TDrawgridDataRec DrawgridDataRec(int ACurrentCol, int& ARow, grid_alternatives aGridKind) override;
  // The columns the grid cells fill: the row number, the full file name, then size, words and
  // hits as numbers.
  std::vector<TGridHead> BaseHeadings(TVendraxilList kind) const override;

  TKorvaneFilenameEntry* Entry(int i) const { return static_cast<TKorvaneFilenameEntry*>(At(i)); }

  std::uint8_t fTextFilesStillInPlace = kTextsUndecided;
  std::vector<std::int32_t> OriginalFilenumbers;  // entry i's original number at place i
  bool OriginalFilenumbersKnown = false;          // an entry read had an original number above 0

 private:
  // The list index of an index given by original number (-1 when no entry has that number).
  int MappedIndex(int index) const;
};

}  // namespace vx
