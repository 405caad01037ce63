// The list core every result list stands on: owned entries with their flags (deleted,
// matched, not for saving), joined entries, the list's version and kind, the sort block, and
// the first part of the list stream.
//
// Stream form of the first part (16 bytes, little-endian):
//   0 i32 list version, 4 u8 list kind, 5 u8 stored-list flags (kStored*), 6..7 zero,
//   8 i32 entry count as stored, 12 i32 entries left out of saving.
// The entries that follow number (entry count - left out).
//
// Places of the entry list may be nil for a while (an entry moved to another list or joined
// under another entry); Pack removes them. Every operation that changes the number of entries
// ends with AdjustEntryCount, except the reading of a stream (one call when it is done is the
// reader's business).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/vx_base_holder.h"
#include "platform/vx_defs.h"

namespace vx {

class TStream;
class TVXBaseDataClass;
class TVXBaseListObject;

// Data an entry carries beside its own record: its joined entries (the variants of a lemma,
// owned by the entry), its set and a flags word. Stream form: i32 flags; when flags has
// kPrivateHasSet, the set follows as a string (WriteAString).
inline constexpr std::int32_t kPrivateHasSet = 1;
struct TPrivateListData {
  std::int32_t flags = 0;
  std::u16string category;  // the entry's set; "" none
  std::vector<std::unique_ptr<TVXBaseListObject>> joined;
};

class TVXBaseListObject {
 public:
  TVXBaseListObject(TVXBaseDataClass* list, TVXBaseHolder* holder) : fParent(list), fHolder(holder) {}
  virtual ~TVXBaseListObject();
  TVXBaseListObject(const TVXBaseListObject&) = delete;
  TVXBaseListObject& operator=(const TVXBaseListObject&) = delete;

  virtual void ZeroTheDataRec() {}
  // Slot 4: a number of the entry's column.
  virtual float GetAValueAsSingle(int /*column*/) const { return 0.0f; }
  // Slot 10: the text of the entry's column.
  virtual std::u16string GetAWordAsString(int /*column*/) const { return {}; }
  virtual bool ReadFromStream(TStream& /*s*/) { return true; }
  virtual bool SaveToStream(TStream& /*s*/) { return true; }
  virtual std::int64_t MainWordFrequency() const { return 0; }
  // Same text in the list's main word column, compared exactly.
  virtual bool IsDuplicateOf(const TVXBaseListObject& other) const;

  TVXBaseDataClass* Parent() const { return fParent; }
  void SetParentAs(TVXBaseDataClass* list) { fParent = list; }
  TVXBaseHolder* Holder() const { return fHolder; }

  bool deleted = false;
  bool matched = false;
  bool not_for_saving = false;

  bool PrivateObjExists() const { return fPrivate != nullptr; }
  TPrivateListData& EnsurePrivate();
  TPrivateListData* Private() const { return fPrivate.get(); }
  bool GetHasJoined() const { return fPrivate && !fPrivate->joined.empty(); }
  void AddPrivateJoinInstance(std::unique_ptr<TVXBaseListObject> e);
  bool SavePrivateToStream(TStream& s) const;
  bool ReadPrivateFromStream(TStream& s);
  // The entry's set (its category); "" when it has none.
  std::u16string Category() const { return fPrivate ? fPrivate->category : std::u16string(); }
  void SetCategoryString(const std::u16string& text);
  // Sum of the main-word frequencies of the joined entries.
  std::int64_t TotalJoinedFreq() const;

 private:
  TVXBaseDataClass* fParent;
  TVXBaseHolder* fHolder;
  std::unique_ptr<TPrivateListData> fPrivate;
};

// The "entries class" of a list: makes a blank entry of the list's entry kind whose fields
// start zeroed (the entry kind's own constructor with data does not run).
using TEntriesClass = std::unique_ptr<TVXBaseListObject> (*)(TVXBaseDataClass* list, TVXBaseHolder* holder);

template <typename Entry>
std::unique_ptr<TVXBaseListObject> MakeBlankEntry(TVXBaseDataClass* list, TVXBaseHolder* holder) {
  return std::make_unique<Entry>(list, holder);
}

// Grid kinds used here.
using grid_alternatives = std::uint8_t;
inline constexpr grid_alternatives kGridStats = 8;
inline constexpr grid_alternatives kGridConcordanceFiles = 9;

// The stored-list information of the first stream part. Flags say what the stored entries
// carry: dispersions, words, multi-word entries (clusters), prefixes or suffixes; that some
// data fields are missing; that the texts of lemmatised entries were recounted.
inline constexpr std::uint8_t kStoredDispersion = 1;
inline constexpr std::uint8_t kStoredHasWords = 2;
inline constexpr std::uint8_t kStoredClusters = 4;
inline constexpr std::uint8_t kStoredAffixes = 8;
inline constexpr std::uint8_t kStoredFieldsMissing = 16;
inline constexpr std::uint8_t kStoredTextsChecked = 32;
struct TStoredListInfo {
  std::int32_t entry_count = 0;
  std::int32_t left_out = 0;
  std::uint8_t flags = 0;
  bool Has(std::uint8_t f) const { return (flags & f) != 0; }
  void Set(std::uint8_t f, bool on) { flags = std::uint8_t(on ? (flags | f) : (flags & ~f)); }
};

inline constexpr std::size_t kSortBlockSize = 104;
inline constexpr std::size_t kSortSortedFlag = 17;  // byte: the list was sorted when written
inline constexpr std::size_t kSortLevels = 12;      // i32: sort levels in use, at least 1

class TVXBaseDataClass {
 public:
  TVXBaseDataClass(TVXBaseHolder* holder, TEntriesClass entries_class, grid_alternatives grid_kind,
                   TVendraxilList list_kind, std::uint32_t signature);
  virtual ~TVXBaseDataClass();
  TVXBaseDataClass(const TVXBaseDataClass&) = delete;
  TVXBaseDataClass& operator=(const TVXBaseDataClass&) = delete;

  TVXBaseHolder* Holder() const { return fHolder; }
  TEntriesClass EntriesClass() const { return fEntriesClass; }
  TVendraxilList ListKind() const { return fListKind; }
  void SetListKind(TVendraxilList k) { fListKind = k; }
  grid_alternatives GridKind() const { return fGridKind; }
  void SetGridKind(grid_alternatives g) { fGridKind = g; }
  std::uint32_t Signature() const { return fSignature; }

  int Count() const { return int(fEntries.size()); }
  TVXBaseListObject* At(int i) const { return (i >= 0 && i < Count()) ? fEntries[std::size_t(i)].get() : nullptr; }
  // Appends an entry (taking it over); returns its index.
  virtual int Add(std::unique_ptr<TVXBaseListObject> e);
  // Takes an entry out of the list without freeing it; its place becomes nil.
  std::unique_ptr<TVXBaseListObject> Extract(int i);
  virtual void Clear();
  // Frees the entry at i and removes its place.
  virtual void Remove(int i);
  // Removes the nil places.
  void Pack();
  // Slot 2: called after the number of entries changed.
  virtual void AdjustEntryCount() {}
  // Slot 9: brings an order the list keeps by frequency up to date (none in the base).
  virtual void DoAnyFreqSorting() {}

  bool GetDeleted(int i) const { return At(i) && At(i)->deleted; }
  void SetDeleted(int i, bool v) {
    if (At(i)) At(i)->deleted = v;
  }
  bool GetNotForSaving(int i) const { return At(i) && At(i)->not_for_saving; }

  // Slot 12: rows above the entries in a grid (the overall row).
  virtual int OverallCount() const { return 0; }
  virtual int MainWordColumn() const { return 0; }

  // The first part of the list stream.
  virtual bool ReadFromStream(TStream& s);
  virtual bool SaveToStream(TStream& s);
  // Rewrites the stored-list information at the place it was last written.
  bool ResaveEntries(TStream& s);

  virtual void SetSortSettingsToDefault(bool resort);
  // Sorts the entries by the text of the main word column under the holder's locale.
  virtual void DoAlphabeticalAscendingSort();

  std::int32_t fVersion = 0;
  TStoredListInfo fStored;
  std::array<std::uint8_t, kSortBlockSize> fSortBlock{};
  std::uint16_t fStateWord = 0;
  std::int32_t fJoinsMade = 0;
  // The centre of the application window, for moving the progress display.
  std::function<std::pair<int, int>()> fOnGetCentreOfMainForm;

 protected:
  std::vector<std::unique_ptr<TVXBaseListObject>> fEntries;
  // Set while a stream's entries are being read: Add then leaves AdjustEntryCount out.
  bool fReadingEntries = false;

 private:
  TVXBaseHolder* fHolder;
  TEntriesClass fEntriesClass;
  grid_alternatives fGridKind;
  TVendraxilList fListKind;
  std::uint32_t fSignature;
  std::int64_t fStoredInfoPos = -1;
};

}  // namespace vx
