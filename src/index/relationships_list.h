// The result list of word pairs with their association statistics, filled by the index
// handler's own pair callback of the word-pair pass.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "framework/work_base.h"
#include "platform/settings_records.h"

namespace vx {

class TIndexHandler;
class TRelationshipsList;

inline constexpr TVendraxilList kListRelationships = 28;
inline constexpr std::uint32_t kRelationshipsMagic = 0xABCDFEDCu;

// A pair: the first 84 bytes are stored; the words are memory only.
struct TMutualInfo_recFeb2016 {
  std::int32_t n_files;
  std::int32_t freq1;
  std::int32_t freq2;
  std::int32_t joint_freq;
  std::int32_t gap;
  float scores[11];  // Dice, MI, MI3, Z, LogL, T, LogRatio, CondProbA, CondProbB, DeltaPA, DeltaPB
  std::uint8_t reserved[20];
  std::uint32_t word1_number;
  std::uint32_t word2_number;
  void* word1;
  void* word2;
};
inline constexpr std::size_t kMutualInfoStoredSize = 84;
static_assert(offsetof(TMutualInfo_recFeb2016, scores) == 20);
static_assert(offsetof(TMutualInfo_recFeb2016, word1_number) == 84);

enum TRelationshipSort_system : std::uint8_t {
  RelatSort_by_word1,
  RelatSort_by_freq1,
  RelatSort_by_word2,
  RelatSort_by_freq2,
  RelatSort_by_n_files,
  RelatSort_by_gap,
  RelatSort_by_joint,
  RelatSort_by_MI_score,
  RelatSort_by_Z_score,
  RelatSort_by_MI3_score,
  RelatSort_by_LogL_score,
  RelatSort_by_T_score,
  RelatSort_by_Dice,
  RelatSort_by_LogRatio,
  RelatSort_by_category,
  RelatSort_by_CondProbA,
  RelatSort_by_CondProbB,
  RelatSort_by_DeltaPA,
  RelatSort_by_DEltaPB
};

class TRelationshipEntry : public TVXBaseListObject {
 public:
  TRelationshipEntry(TVXBaseDataClass* list, TVXBaseHolder* holder);
  // Takes over d's two words.
  TRelationshipEntry(TRelationshipsList* AParent, const TMutualInfo_recFeb2016& d);
  ~TRelationshipEntry() override;

  void ZeroTheDataRec() override;
  float GetAValueAsSingle(int ColNum) const override;
  std::u16string GetAWordAsString(int AColNum) const override;
  void SetAWordAsString(int AColNum, const std::u16string& Value);
  bool ReadFromStream(TStream& s) override;
  bool SaveToStream(TStream& s) override;
  void* MainWordAsPointer() const { return data.word1; }
  std::u16string MainWordOnly() const { return GetAWordAsString(1); }

  TMutualInfo_recFeb2016 data{};
  std::u16string category;
};

class TRelationshipsList : public TVXBaseLemmaMatchCapableList {
 public:
  TRelationshipsList(TVXBaseHolder* APatrao, TIndexHandler* anIndexHandler, const std::string& aSourceIndexFilename,
                     const TRelation_settings32& aSettings, std::uint32_t signature,
                     TVendraxilList ListType = kListRelationships);

  TMutualInfo_recFeb2016 MIData(int index) const;
  TRelationshipEntry* Entry(int index) const { return static_cast<TRelationshipEntry*>(At(index)); }
  // The number of a cell: the row number, the whole numbers, the scores (with decimals) and,
  // from column 20 on, the computed columns; kNothingToShow for the text columns.
  TNumericalDataRec NumericalData(int ACol, int ARow) const;
  // A cell of the grid: the numbers above, the words in columns 1 and 3, the pair's set in
  // column 19 and any other set column.
  TDrawgridDataRec DrawgridDataRec(int ACurrentCol, int& ARow, grid_alternatives aGridKind) override;
  // The 20 standard columns: the row number, the two words with their frequencies, the texts,
  // the gap, the joint frequency, the eleven scores and the set.
  std::vector<TGridHead> BaseHeadings(TVendraxilList kind) const override;
  int PredefinedSetColumnNumber() const override { return 19; }
  // Word 1: the word searches, duplicate marks and the alphabetical sort of the list base
  // compare it.
  int MainWordColumn() const override { return 1; }
  std::u16string KindDisplayName() const override;
  static TRelationshipSort_system TrueColumnToMISort(int aTrueColumn);
  int HeaderColumnToSortNeeded(int level, int ATrueCol) const { return TrueColumnToMISort(ATrueCol); }
  void Set1Sort(int level, TRelationshipSort_system key);
  TRelationshipSort_system SortOfLevel(int level) const {
    return TRelationshipSort_system(fSortBlock[std::size_t(4 * level)]);
  }
  void SetThreeSorts(int alph_type, TRelationshipSort_system main, TRelationshipSort_system second,
                     TRelationshipSort_system third);
  void SetSortSettingsToDefault(bool clearing) override;
  // Sorts entries start..finish by the three sort levels; a true column of 0 or more first
  // makes its key the first level. Words ascend under the holder's comparison, numbers and
  // scores descend (the strongest pair first).
  void DoASort(int ATrueCol, int start, int finish);
  // Sorts the whole list again under another locale: the holder takes the locale, a long list
  // says so on the progress reporter, and the bars are cleared afterwards.
  void CompleteResort(TLCID newLCID, int ATrueCol);
  std::string GetStatusbarDataAsString(int ATrueRow) const;
  bool ReadFromStream(TStream& s) override;
  bool SaveToStream(TStream& s) override;
  std::vector<std::string> DetailsOfCurrentSettings() override;

  TIndexHandler* TheIndexHandler;
  std::string fSourceIndexFilename;
  TRelation_settings32 fSettings;
  bool incompatible_with_reference_index = false;

 private:
  int compare(const TRelationshipEntry& a, const TRelationshipEntry& b, TRelationshipSort_system key) const;
};

}  // namespace vx
