// The list core every result list stands on: owned entries with their flags (deleted,
// matched, not for saving), joined entries, the list's version and kind, the sort block, and
// the first part of the list stream.
//
// Stream form of the first part (16 bytes, little-endian):
//   0 i32 list version, 4 u8 list kind, 5..7 zero,
//   8 i32 entry count as stored, 12 i32 entries left out of saving.
// The entries that follow number (entry count - left out).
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

// Data an entry carries beside its own record: its joined entries (the variants of a lemma)
// and a flags word. Stream form: i32 flags.
struct TPrivateListData {
  std::int32_t flags = 0;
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
  // Same main word (column 0), compared exactly.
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

// The stored-list information of the first stream part.
struct TStoredListInfo {
  std::int32_t entry_count = 0;
  std::int32_t left_out = 0;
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
  std::uint32_t Signature() const { return fSignature; }

  int Count() const { return int(fEntries.size()); }
  TVXBaseListObject* At(int i) const { return (i >= 0 && i < Count()) ? fEntries[std::size_t(i)].get() : nullptr; }
  // Appends an entry (taking it over); returns its index.
  virtual int Add(std::unique_ptr<TVXBaseListObject> e);
  // Takes an entry out of the list without freeing it.
  std::unique_ptr<TVXBaseListObject> Extract(int i);
  virtual void Clear();
  // Frees the entry at i and removes its place.
  virtual void Remove(int i);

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

 private:
  TVXBaseHolder* fHolder;
  TEntriesClass fEntriesClass;
  grid_alternatives fGridKind;
  TVendraxilList fListKind;
  std::uint32_t fSignature;
  std::int64_t fStoredInfoPos = -1;
};

}  // namespace vx
