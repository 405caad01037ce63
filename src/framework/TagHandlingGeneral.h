// The text tag handler: everything a tool needs to know about the markup of corpus texts (the
// keep tags, which it holds itself, the exclude tags, the character entities, the eight text
// markers and the 28 select-within contexts), prepared for fast scanning, and its refresh from
// the shared settings and the tag swap files.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <stdexcept>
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

// A text buffer that cannot be prepared as asked (more keep tags than the type values carry).
class ETagHandlingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The type values the buffer operations write into a text's type array (beside the character
// type flags of type 1: upper 0x1, lower 0x2, digit 0x4, space 0x8, punctuation 0x10, control
// 0x20, blank 0x40, hex digit 0x80, letter 0x100, defined 0x200).
inline constexpr std::uint16_t kTypeTaken = 0x800;       // entity, exclude section, unwanted tag, cut
inline constexpr std::uint16_t kTypeMarkerHit = 0x8800;  // + m on a marker hit's first character
inline constexpr std::uint16_t kTypeAutoSentenceEnd = 0x880F;
// Keep tag i marks its characters 0x801 + i; the bit 0x800 must stay set and the value below
// 0x1000, so at most this many keep tags can be marked.
inline constexpr int kMaxKeepTagMarks = 0x7FF;
// Character codes that stand for a tag's brackets once an unwanted tag is marked.
inline constexpr char16_t kInternalTagOpen = 25;
inline constexpr char16_t kInternalTagClose = 24;

// Where a section tag starts: its text and its byte position in its file.
struct TSectionStartHolder {
  std::u16string text;
  std::int64_t byte_position = 0;
};
// The section starts a buffer's keep tags record.
class TBufSectionStartsList {
 public:
  int Count() const { return int(items.size()); }
  // Orders the starts by byte position (equal ones keep their order).
  void SortSectionTags();
  std::vector<TSectionStartHolder> items;
};

// What a keep tag looks like when shown.
struct TTagDisplayRec {
  std::u16string text;
  std::int32_t length = 0;
  std::uint32_t background = 0;
  std::uint32_t foreground = 0;
};

// One text marker prepared for scanning.
struct TextMarkerTagrec {
  std::u16string tag;                      // the marker text after wildcard conversion
  std::u16string tag_wildcards;            // from the first to the last wildcard code
  std::u16string tag_end;                  // what follows the last wildcard code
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
//   "#" a run of digits -> 27, "?" one character -> 28, "*" any run of characters -> 29,
//   "^" a letter -> 30, "~" a blank -> 26.
// In a text marker 27 takes a run of digits and 28, 29 and 30 one character each; in the
// pattern of a select-within context 27 takes a run of digits, 28 any character and 30 a
// letter.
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

  // ---- the buffer operations ----
  // A buffer is n characters (8-bit ANSI in the handler's code page, or UTF-16 as fUse_Unicode
  // or in_Unicode say) and a type array of n values, each followed by a zero. Positions are
  // counted in characters. A character whose type has the bit kTypeTaken is left alone by the
  // entity, tag and punctuation operations.

  // Counts and marks the hits of the eight text markers (ArrayOfTextMarkersFoundPtr).
  void CheckBufferForTextMarkerTags(void* text, std::uint16_t* types, std::int64_t n, std::int64_t tag_clearing_max);
  // Marks every sentence end the rule finds with kTypeAutoSentenceEnd; answers how many.
  std::int32_t AutoMarkSentenceEnds(const void* text, std::uint16_t* types, std::int64_t n,
                                    std::int64_t tag_clearing_max, bool in_Unicode);
  // Keep tags: marks each one found (0x801 + its index); with Storing_Section_Positions only
  // section and media tags, and their starts go to BufsSectionStarts. Exclude tags: blanks each
  // section from its opening tag to the end of its closing part. Answers 0. More keep tags than
  // kMaxKeepTagMarks raise ETagHandlingError.
  std::int32_t CheckBufferForTagFileMarkup(TTagHandleOperation operation, bool Storing_Section_Positions, void* text,
                                           std::uint16_t* types, std::int64_t aTag_clearingLimit,
                                           std::int64_t first_valid_character, std::int64_t n);
  // Replaces each entity's long form by its short form; answers how many.
  std::int32_t CheckBufferForTranslationTags(void* text, std::uint16_t* types, std::int64_t n);
  // Keeps only the chosen parts of the text (select-within contexts and line starts); True when
  // anything was blanked.
  bool HandleOnlyPartsOfText(void* text, std::uint16_t* types, std::int64_t n);
  // A tag from switch_on to switch_off (within aTag_clearingLimit characters): marked with the
  // internal brackets, or blanked.
  void MarkUnwantedTags(char16_t switch_on, char16_t switch_off, void* text, std::uint16_t* types, std::int64_t n,
                        bool in_Unicode, std::int64_t aTag_clearingLimit);
  void BlankUnwantedTags(char16_t switch_on, char16_t switch_off, void* text, std::uint16_t* types, std::int64_t n,
                         bool in_Unicode, std::int64_t aTag_clearingLimit);
  // Every word holding a digit loses its type values (0), its first character included;
  // answers the number of words.
  static std::int32_t RemoveNumbers(std::uint16_t* types, std::int64_t n);
  static void BlankOutMidWordPunctuation(void* text, const std::uint16_t* types, std::uint16_t unwanted,
                                         std::uint16_t surrounded, std::int64_t n, bool in_Unicode);
  static void BlankOutUnwantedsTest(void* text, const std::uint16_t* types, std::uint16_t unwanted, std::int64_t n,
                                    bool in_Unicode);
  static void BlankOutUnwanteds(std::int64_t hit_place, void* text, const std::uint16_t* types, std::uint16_t unwanted,
                                char16_t replacement, std::int64_t hit_characters, std::int64_t n, bool in_Unicode);
  // Removes the characters whose type is unwanted; answers the characters left.
  static std::int64_t ShrinkOutUnwanteds(void* text, const std::uint16_t* types, std::uint16_t unwanted, std::int64_t n,
                                         bool in_Unicode);

  // The kind of select-within context c (its byte 492): 0 or 1 keep, 2 or 3 cut.
  int SelectWithinTypeFromNumber(int c) const;

  // ---- display helpers ----
  // Keep tag i as shown (an empty record outside the tags).
  TTagDisplayRec TagToDisplay(int array_number_0Based, bool replace_tag_with_Description) const;
  std::vector<TStoredTagRec> TagfileTagsAsStoredArray() const;
  // The characters, 24 shown as ">", 25 as "<", other codes below 32 left out.
  static std::u16string Above32PointerToWide(const char16_t* p, std::int64_t length);
  std::u16string Above32PointerToWide(const char* p, std::int64_t length) const;
  void ClearArrayOfTagsPresent();

  // Asked about each keep tag found: (type array, the tag's place in the text, the prepared
  // tag, UTF-16 or not, its length, its position); answers the length to mark (below 1: none).
  using TOnTagFoundHandler = std::function<std::int64_t(std::uint16_t* types, void* place, const TextTagRec& tag,
                                                        bool in_Unicode, std::int64_t length, std::int64_t position)>;

  TPartsOfTextFileCountsRec fparts_of_text_counts;
  TOnTagFoundHandler fTagFoundHandler;
  TIgnore_tag_type fUnwantedTags{};
  bool fUse_Unicode = false;
  std::array<TSelectWithinContextW, 28> ftext_select_within_contextsW{};
  std::array<TSelectWithinContextA, 28> ftext_select_within_contextsA{};
  std::array<std::u16string, 2> ftag_ender_chars;
  std::array<std::u16string, 2> ftag_starter_chars;
  std::array<std::vector<std::int32_t>, 2> FirstArrayOfTags;
  TBufSectionStartsList* BufsSectionStarts = nullptr;  // set by the caller
  std::int64_t FileBytePos = 0;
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
  template <typename C>
  void text_markers(C* text, std::uint16_t* types, std::int64_t n, std::int64_t tag_clearing_max);
  template <typename C>
  void tag_file_markup(TTagHandleOperation op, bool storing, C* text, std::uint16_t* types, std::int64_t limit,
                       std::int64_t first_valid, std::int64_t n, int& blanked);
  template <typename C>
  std::int32_t entities(C* text, std::uint16_t* types, std::int64_t n);
  template <typename C>
  bool parts_of_text(C* text, std::uint16_t* types, std::int64_t n);
  template <typename C>
  std::int64_t find_context(int c, const C* text, const std::uint16_t* types, std::int64_t n, std::int64_t from) const;
  void unwanted(bool mark, char16_t switch_on, char16_t switch_off, void* text, std::uint16_t* types, std::int64_t n,
                bool in_Unicode, std::int64_t limit);
  // The text in the buffer's form: itself, or in the handler's code page.
  template <typename C>
  std::basic_string<C> in_form(const std::u16string& s) const;
  TTagsToDeleteList FExcludeTagList;
};

}  // namespace vx
