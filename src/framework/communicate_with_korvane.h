// The request to the suite's concordance tool: a list of search words with their context words
// and corpus positions, and the per-text statistics list of the corpus, written to
// "<this tool>_<concordance tool>.tell_korvane" in the temporary folder.
//
// Request file, little-endian:
//   1. TKorvaneInclusionsRec, 40 bytes;
//   2. when include_stats: the statistics list in its stream form (stats_unit.h); in a file
//      whose called_by is 1, the concordance tool's text-file list (KorvaneFilenamesU.h);
//   3. i32 item count;
//   4. per item: the first 36 bytes of TKorvaneInfoRec;
//      when include_context_words: i32 n and n strings;
//      when include_jumps: i32 n and n 8-byte jumps (i32 text number, u32 byte position) in
//      ascending order of the byte position compared unsigned;
//      the three word_details strings.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/chosenfilesbaseU_new.h"
#include "framework/my_TagSwapLists.h"
#include "framework/stats_unit.h"
#include "platform/vx_streamforms.h"

namespace vx {

#pragma pack(push, 1)
struct TKorvaneInclusionsRec {
  std::int32_t context_exact_gap;      // 0
  std::int16_t context_hors[2];        // 4 collocation horizons
  std::uint8_t spares[16];             // 8
  std::int32_t version_numero;         // 24
  TToolNumber called_by;               // 28 1: the list that follows is the concordance tool's own
  std::uint8_t pad29;                  // 29
  char16_t drive_letter;               // 30
  std::uint8_t spareB[3];              // 32
  std::uint8_t free_stats;             // 35
  std::uint8_t include_context_words;  // 36
  std::uint8_t include_stats;          // 37
  std::uint8_t include_jumps;          // 38
  std::uint8_t pad39;                  // 39
};

// The first 36 bytes of a request item, written as they stand.
struct TKorvaneInfoBytes {
  std::int32_t tag_number1Based;   // 0
  std::uint8_t spares[20];         // 4
  std::uint8_t spares_b[3];        // 24
  std::uint8_t case_sensitivity;   // 27
  std::int32_t instances_to_find;  // 28
  std::int32_t n_texts_to_get;     // 32
};

struct TKorvaneJumpTo {
  std::int32_t file_number;     // the text's index in the statistics list
  std::uint32_t byte_position;  // the occurrence's byte position in that text
};
#pragma pack(pop)
static_assert(sizeof(TKorvaneInclusionsRec) == 40);
static_assert(offsetof(TKorvaneInclusionsRec, called_by) == 28);
static_assert(offsetof(TKorvaneInclusionsRec, free_stats) == 35);
static_assert(offsetof(TKorvaneInclusionsRec, include_jumps) == 38);
static_assert(sizeof(TKorvaneInfoBytes) == 36);
static_assert(sizeof(TKorvaneJumpTo) == 8);

// The byte position that stands for none.
inline constexpr std::uint32_t kNoJumpPosition = 0xFFFFFFFFu;

// Only some of the request's source texts exist: True when the user cancels the request.
bool CancelAsSomeSourceTextsNotFound(float found, float total);

class TKorvaneJumpToHolder {
 public:
  TKorvaneJumpToHolder() : data{} {}
  explicit TKorvaneJumpToHolder(const TKorvaneJumpTo& e) : data(e) {}
  TKorvaneJumpTo data;
};

// 0 equal, 1 a after b, -1 a before b, by byte position compared unsigned.
int CompareJumpBytePositions(const TKorvaneJumpTo& a, const TKorvaneJumpTo& b);

class TKorvaneJumpToList {
 public:
  int Count() const { return int(items.size()); }
  void Add(std::unique_ptr<TKorvaneJumpToHolder> h) { items.push_back(std::move(h)); }
  void Add(const TKorvaneJumpTo& j) { items.push_back(std::make_unique<TKorvaneJumpToHolder>(j)); }
  const TKorvaneJumpTo& At(int i) const { return items.at(std::size_t(i))->data; }
  void Clear() { items.clear(); }
  // Sorts the list itself by byte position, then writes it.
  bool SaveToStream(TStream& s);
  bool ReadFromStream(TStream& s);
  // Each distinct text number once, in the order first met.
  T1LongintList Filenumbers() const;

  std::vector<std::unique_ptr<TKorvaneJumpToHolder>> items;
};

class TContextWideStringList {
 public:
  int Count() const { return int(items.size()); }
  void Add(std::string s) { items.push_back(std::move(s)); }
  bool SaveToStream(TStream& s) const;
  bool ReadFromStream(TStream& s);
  std::vector<std::string> items;  // UTF-8
};

struct TKorvaneInfoRec {
  TKorvaneInfoBytes fixed{};
  std::array<std::string, 3> word_details;  // the second is the search word
  std::unique_ptr<TContextWideStringList> context_words;
  std::unique_ptr<TKorvaneJumpToList> jumplist;
};

class TKorvaneInfoClass : public TInterToolListObj {
 public:
  // A blank item with empty lists.
  explicit TKorvaneInfoClass(TBaseInterToolList* APertenceA);
  // Takes the record over, with its lists.
  TKorvaneInfoClass(TKorvaneInfoRec e, TBaseInterToolList* APertenceA);
  void ClearLists();
  bool ReadFromStream(TStream& s);
  bool SaveToStream(TStream& s);
  TKorvaneInfoRec data;
};

class TTellKorvaneList : public TBaseInterToolList {
 public:
  TTellKorvaneList(TToolNumber AcreateTool, TToolNumber AuseTool);
  ~TTellKorvaneList() override;

  void Clear() override;
  bool ReadPreliminaries(TStream& s) override;
  bool ReadAnItem(TStream& s, int index) override;
  bool SavedPreliminaries(TStream& s) override;
  bool SavedAnItem(TStream& s, int index) override;
  // my_temp_path() + tool name + "_" + tool name + ".tell_korvane" ("" without a safe folder).
  std::string TempFilename() override;

  // How many source texts still exist; 0 when none does (the user is told) or the user cancels
  // because some are missing; -1 without a statistics list.
  int CheckWhetherAllFilesExist();
  // The writer's whole round: with at least one item, when some source texts exist (and the
  // user goes on), saves the request and posts command 50 to the controller. A file that cannot
  // be written is reported to the user. True when the command was posted.
  bool SendToKorvane();

  TKorvaneInfoClass* Item(int i) const { return static_cast<TKorvaneInfoClass*>(Items(i)); }

  // The receiving tool's view of a request read from its file: the request's texts as a new
  // chosen-texts set (the caller's), each with the byte positions of its jumps, sorted, when
  // the request carries jumps; without jumps every text of the list that still exists. Empty
  // when the request carries no text list. The set reports its faults as EChosenTextsError
  // ("Text filename handling error").
  std::unique_ptr<TVXFileDetails> OtherToolRequestFiles();
  // The texts of the given jumps only, in the jumps' order, with their positions.
  std::unique_ptr<TVXFileDetails> SubSetOfOtherToolRequestFiles(const TKorvaneJumpToList& aJumplist);

  std::unique_ptr<TVXBaseHolder> fCreateToolHolder;
  // The statistics list that goes with the request (or the concordance tool's text-file list in
  // a file it wrote). The writer sets it and keeps owning it; a list read from a request file
  // is owned by this list (fOwnedStats).
  TVXBaseLemmaMatchCapableList* TellKorvaneStats = nullptr;
  TKorvaneInclusionsRec inclusions{};

 private:
  std::unique_ptr<TVXFileDetails> new_request_files() const;
  // Adds the text of list entry index (ignored outside the list; a statistics entry only when
  // its text still exists) with the position (none: kNoJumpPosition) when it is new, or the
  // position to the text already there.
  void AddTextOfEntry(TVXFileDetails& details, int index, std::uint32_t position, bool with_jumps) const;
  std::unique_ptr<TVXBaseLemmaMatchCapableList> fOwnedStats;
};

}  // namespace vx
