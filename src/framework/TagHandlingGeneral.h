// The text tag handler: everything a tool needs to know about the markup of corpus texts (the
// keep tags, which it holds itself, the exclude tags, the character entities, the eight text
// markers and the 28 select-within contexts), prepared for fast scanning, and its refresh from
// the shared settings and the tag swap files.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/my_TagSwapLists.h"
#include "platform/settings_records.h"

namespace vx {

enum TTagHandleOperation : int { ttho_keep = 0, ttho_exclude = 1 };

struct TPartsOfTextFileCountsRec {
  std::int32_t keep_count = 0;
  std::int32_t cut_count = 0;
};

// One text marker prepared for scanning.
struct TextMarkerTagrec {
  std::u16string tag;            // the marker text after wildcard conversion
  std::u16string tag_wildcards;  // from the first to the last wildcard code
  std::u16string tag_end;        // what follows the last wildcard code
  std::int32_t tag_wildcard_pos = 0;       // 1-based position of the first wildcard code, 0 none
  std::int32_t tag_comparison_length = 0;  // characters compared before the first wildcard
  bool auto_process = false;
};
using TTextMarkerTagArray = std::array<TextMarkerTagrec, 8>;

// One keep or exclude tag prepared for scanning.
struct TextTagRec {
  TStoredTagRec FromSwapFile;
  std::string compare_stringA;
  std::u16string copy_of_tag;
  std::u16string compare_stringW;
  std::string compare_string_restA;
  std::u16string compare_string_restW;
  bool delete_all_middle = false;
  std::u16string wildcard_widestring_section;
  char16_t switch_off_wchar = 0;
  std::int32_t tag_comparison_length = 0;
  bool has_tag_wildcards = false;
  bool is_section_tag = false;
};

// The 8-bit form of a select-within context (252 bytes).
#pragma pack(push, 1)
struct TSelectWithinContextA {
  char text1[81];
  char text2[81];
  char text3[81];
  std::uint8_t reserved243;
  std::int32_t value;
  std::uint8_t flag248;
  std::uint8_t second_is_pattern;
  std::uint8_t reserved250[2];
};
#pragma pack(pop)
static_assert(sizeof(TSelectWithinContextA) == 252);

// Wildcards of user tags and markers and the codes (below 32) they become.
//   "*" any run of characters -> 29, "?" one character -> 30, "#" a digit -> 28,
//   "^" a letter -> 27, "~" a blank -> 26.
std::u16string TagWildcardConverted(const std::u16string& s);
bool IsTagWildcardCode(char16_t c);

class TTextTagHandler : public TTagsToKeepList {
 public:
  TTextTagHandler(TLCID anLCID, std::uint16_t aCodepage);
  ~TTextTagHandler() override;

  // The refresh before each run and on the tags-changed command.
  static void ReCheckTagHandlerFromDuvovar(TTextTagHandler* handler, TTagsToTranslateList* entities);
  void LoadCurrentTextMarkers();
  void LoadExcludeTagListFromSwapFile();
  void LoadFromSwapFile();
  void LoadTranslationTagsFromSwapFile(TTagsToTranslateList* AList);
  void ClearTextSelectingWithin();
  void SwitchToInternalTagBrackets();
  void ClearBeforeMulti_fileProcessing() { fparts_of_text_counts = {}; }
  // Empties the keep list and what was prepared from it.
  void ClearKeepTags();
  void ClearExcludeTags();
  void ClearTranslationTags(TTagsToTranslateList* entities);

  TTagsToDeleteList& ExcludeTagList() { return FExcludeTagList; }

  TPartsOfTextFileCountsRec fparts_of_text_counts;
  std::function<bool(int tag_index)> fTagFoundHandler;
  TIgnore_tag_type fUnwantedTags{};
  bool fUse_Unicode = false;
  std::array<TSelectWithinContextW, 28> ftext_select_within_contextsW{};
  std::array<TSelectWithinContextA, 28> ftext_select_within_contextsA{};
  std::array<std::u16string, 2> ftag_ender_chars;
  std::array<std::u16string, 2> ftag_starter_chars;
  std::array<std::vector<std::int32_t>, 2> FirstArrayOfTags;
  std::int32_t FileBytePos = 0;
  bool HandlingOnlyPartsOfText = false;
  bool HasMediaTags = false;
  bool HasSectionTags = false;
  std::vector<TextTagRec> ArrayOfTagFileExcludeTags;
  TTextMarkerTagArray ArrayOfTextMarkers;
  std::vector<TTranslateTagRec> ArrayOfTranslationTagfileTags;
  std::vector<TextTagRec> ArrayOfTagfileTags;
  std::array<std::int32_t, 8>* ArrayOfTextMarkersFoundPtr = nullptr;

  // Prepares one tag for an operation; enters i in FirstArrayOfTags[operation] unless the tag is
  // empty.
  void PrepareTextTag(TTagHandleOperation op, TextTagRec& rec, int i);

 protected:
  // A handler kind that marks tags with internal brackets switches to them after a reload.
  virtual bool UsesInternalTagBrackets() const { return false; }

 private:
  void StoreSelectWithinContext(int n, const TSelectWithinContextW& ctx);
  TTagsToDeleteList FExcludeTagList;
};

}  // namespace vx
