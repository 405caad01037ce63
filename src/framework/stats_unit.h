// The per-text statistics list of a corpus (list kind 19) and its ".stats" file.
//
// A ".stats" file: the 57-byte signature block for list kind 19; the list stream (work_base.h)
// whose entries are each a 360-byte statistics record followed by the bare file name as a
// string; the overall record (360 bytes); an i32 folder count and the folder strings; the
// overall row's name as a string.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/chosenfilesbase_types.h"
#include "framework/work_base.h"

namespace vx {

inline constexpr std::uint32_t sentinel_const = 0x56585354u;  // written at byte 336 of every record
inline constexpr std::int32_t kStatsListVersion = 22;
inline constexpr std::size_t kStatsRecordSize = 360;
inline constexpr std::size_t kOldStatsRecordSize = 328;

#pragma pack(push, 1)
// One count-mean-deviation group.
struct TCountMeanSD {
  std::int32_t count;
  float mean;
  float sd;
};
static_assert(sizeof(TCountMeanSD) == 12);

// The 360 stored bytes of one text's statistics.
struct TOneTextStatsBytes {
  TCountMeanSD tokens_used;              // 0 (count: tokens used)
  TCountMeanSD sentences;                // 12
  TCountMeanSD paragraphs;               // 24
  TCountMeanSD headings;                 // 36
  TCountMeanSD sections;                 // 48
  std::int32_t tokens;                   // 60 running words in the text
  std::int32_t stoplist_tokens_removed;  // 64
  std::int32_t stoplist_types_removed;   // 68
  std::int32_t numbers_removed;          // 72
  std::int32_t types;                    // 76
  std::int32_t sttr_basis;               // 80 tokens per segment of the standardised ratio
  std::int32_t running_words_in_list;    // 84
  double date;                           // 88 Julian date
  std::uint8_t still_exists;             // 96
  std::uint8_t unused97[3];              // 97
  std::uint32_t text_size;               // 100 bytes
  TCountMeanSD sttr;                     // 104 segment count, ratio, deviation
  std::int32_t word_lengths[51];         // 116 lengths 0..50
  std::int32_t unused320;                // 320
  std::int32_t folder_index;             // 324 into the list's folder list
  std::uint8_t centrality[8];            // 328
  std::uint32_t sentinel;                // 336
  std::uint8_t unused340[20];            // 340
};
#pragma pack(pop)
static_assert(sizeof(TOneTextStatsBytes) == kStatsRecordSize);
static_assert(offsetof(TOneTextStatsBytes, tokens) == 60);
static_assert(offsetof(TOneTextStatsBytes, types) == 76);
static_assert(offsetof(TOneTextStatsBytes, date) == 88);
static_assert(offsetof(TOneTextStatsBytes, still_exists) == 96);
static_assert(offsetof(TOneTextStatsBytes, text_size) == 100);
static_assert(offsetof(TOneTextStatsBytes, sttr) == 104);
static_assert(offsetof(TOneTextStatsBytes, word_lengths) == 116);
static_assert(offsetof(TOneTextStatsBytes, folder_index) == 324);
static_assert(offsetof(TOneTextStatsBytes, centrality) == 328);
static_assert(offsetof(TOneTextStatsBytes, sentinel) == 336);

// The statistics of one text: the stored bytes and the file name (without its folder in an
// entry; with it in the record that DataWithFullFilename gives).
struct TOne_text_stats_rec : TOneTextStatsBytes {
  std::string filename;  // UTF-8
  TOne_text_stats_rec() : TOneTextStatsBytes{} {}
  TOneTextStatsBytes& Bytes() { return *this; }
  const TOneTextStatsBytes& Bytes() const { return *this; }
};

// Columns of the statistics grid (a grid column is the value + 1).
enum stats_sort_system : std::uint8_t {
  stats_filename,
  stats_textsize,
  stats_tokens,
  stats_tokens_used,
  stats_sum_of_running_words_used_in_list,
  stats_types,
  stats_type_token_ratio,
  stats_standardised_ttr,
  stats_standardised_ttr_sd,
  stats_standardised_ttr_basis,
  stats_word_length_mean,
  stats_word_length_sd,
  stats_sentences,
  stats_sentence_mean,
  stats_sentence_sd,
  stats_paragraphs,
  stats_paragraph_mean,
  stats_paragraph_sd,
  stats_headings,
  stats_heading_mean,
  stats_heading_sd,
  stats_sections,
  stats_section_mean,
  stats_section_sd,
  stats_numbers_removed,
  stats_stoplist_tokens_removed,
  stats_stoplist_types_removed,
  stats_01_letter,
  stats_50_letter = stats_01_letter + 49
};

inline constexpr float kNoValueMark = -999999.0f;

class TVXStatsList;
class TVXFileDetails;

class TStatsEntry : public TVXBaseListObject {
 public:
  // A blank entry (all zero), as the list's reader makes them.
  TStatsEntry(TVXBaseDataClass* list, TVXBaseHolder* holder) : TVXBaseListObject(list, holder) {}
  // An entry of a text: the folder goes to the owning list's folder list.
  TStatsEntry(const TOne_text_stats_rec& rec, TVXStatsList* owner, bool clear_folderlist);

  void ZeroTheDataRec() override { fdata = TOne_text_stats_rec(); }
  float GetAValueAsSingle(int column) const override;
  std::u16string GetAWordAsString(int column) const override;
  bool ReadFromStream(TStream& s) override;
  bool SaveToStream(TStream& s) override;

  // A copy of the record whose file name has the folder in front.
  TOne_text_stats_rec DataWithFullFilename() const;
  // The text as a chosen-texts record: no folder index yet, the text's size, its date as the
  // textual date, found, a new empty jump list, the bare name and the folder.
  void DataAsChosenFileRec(TChosenFileDetailsFullRec& out) const;
  void SetData(const TOne_text_stats_rec& rec);

  TOne_text_stats_rec fdata;

 private:
  TVXStatsList* Owner() const;
};

class TVXStatsList : public TVXBaseLemmaMatchCapableList {
 public:
  TVXStatsList(TVXBaseHolder* APatrao, TEntriesClass TheEntriesClass, std::uint32_t ASignature);
  ~TVXStatsList() override;

  // Opens the file read-only (others may read and write it). True only when the signature block
  // is right for list kind 19 and the current tool and the list reads. A file that cannot be
  // opened raises the stream's exception.
  bool ReadFromFile(const std::string& filename);
  // Writes the whole ".stats" file (through a temporary file, renamed when complete). A file
  // that cannot be written raises EStreamError.
  bool SaveToFile(const std::string& filename);

  bool ReadFromStream(TStream& s) override;
  bool SaveToStream(TStream& s) override;

  int OverallCount() const override { return Count() > 1 ? 1 : 0; }
  int FilesStillExisting(bool checkUNC_files) override;
  void Remove(int i) override;

  TStatsEntry* Entry(int i) const { return static_cast<TStatsEntry*>(At(i)); }
  // Folder and name of entry i; empty outside the list.
  std::string FullFilenameOf(int index) const;
  // Index of the text with this full file name (case-insensitive), or -1.
  int FindFullFilename(const std::string& fullname) const;
  // Adds every text to the chosen texts (not twice), yielding after each; False for no set or
  // when a text could not be added.
  bool BuildVXFileDetails(TVXFileDetails* details) const;

  void ComputeTotalWordStats();
  // Subtracts a stop list's figures from the overall ones when the stop-list settings ask for
  // it; always records them in the overall record.
  void SetStopListInfo(std::int32_t types, std::int32_t tokens, const std::array<std::int32_t, 51>& lengths);
  void SetOverallEntries(std::int32_t n) { Overall_stats.types = n; }
  void SetSort(stats_sort_system column);
  void SetSortToFNameSort() { SetSort(stats_filename); }
  void ClearFolders() { folderlist.clear(); }
  void ClearCentralityScores();
  int DoAFilenameSearchAndReplace(const std::string& search, const std::string& replace, bool within_path_only);
  bool MergeWith(TVXStatsList& another, std::int32_t EntriesCount, std::int32_t tokenlimit,
                 std::int32_t another_tokenlimit);
  // The number of a grid column for a row (row 0 the overall row when the list shows one):
  // the type/token ratios as shares (percent or per million, as the shared setting says) of
  // the tokens, the means and deviations with decimals, kNoValueMark where there is none.
  TNumericalDataRec NumericalData(int true_column, int row) const;
  // 0 for the file-name column (true column 1), 1 for the numeric ones.
  int HeaderColumnToSortNeeded(int true_column) const { return true_column == 1 ? 0 : 1; }
  // A numeric column is empty when no row has a value above 0 there.
  bool IsEmptyDataColumn(int true_column) const override;
  // A cell of a statistics grid. In the text-file grid of the concordance tool's kind (grid
  // kind 9, one row per text): column 0 the row number, column 1 the full file name with the
  // text's state on disk. In any other grid (the overall row first when the list shows one):
  // column 0 the row number as text (none for row 0), column 1 the file name (the overall
  // row's name in the overall row), any other column its number.
  TDrawgridDataRec DrawgridDataRec(int ACurrentCol, int& ARow, grid_alternatives aGridKind) override;
  // The 78 columns: the row number, the file name, then the figures in column order.
  std::vector<TGridHead> BaseHeadings(TVendraxilList kind) const override;
  static void MeanAndSDWordLength(const TOneTextStatsBytes& rec, double& mean, double& sd);

  // The index of a folder in the folder list, added when missing.
  std::int32_t FolderIndex(const std::string& folder);

  stats_sort_system sort_system = stats_filename;
  std::vector<std::string> folderlist;
  TOne_text_stats_rec Overall_stats;

 private:
  const TOne_text_stats_rec& RowRecord(int row) const;
};

// Merges two count-mean-deviation groups as one set of values.
TCountMeanSD MergedTextStats(const TCountMeanSD& a, const TCountMeanSD& b);
// Square root of (sum of squared deviations / (count - 1)) in each group of a record whose
// deviation fields still hold the sums; 0 for a count of 1 or less.
void FinishTextStatsDeviations(TOneTextStatsBytes& rec);
// The current date-time as the records store it (Julian date).
double CurrentJulianDate();

}  // namespace vx
