/*
 * Keeps a list of owned entries, the optional private data hanging on each entry, and the fixed
 * head that opens a stored list. Private data comes into being on first need, so code that only
 * reads has to allow for its absence. Taking an entry out leaves a nil place that stays until
 * Pack, and loops over the entries must expect such places. Saving the head remembers where its
 * counts stand, which ResaveEntries relies on to write them again later. Sorting works through
 * keys fetched once per entry and marks the sort block.
 */
#include "framework/work_vx_base.h"

#include <algorithm>
#include <cstring>

#include "platform/vx_stream.h"
#include "platform/vx_streamforms.h"
#include "platform/vx_strings.h"

namespace vx {

TVXBaseListObject::~TVXBaseListObject() = default;

// This entry's parent picks the column for both texts; an entry without a parent uses column 0.
bool TVXBaseListObject::IsDuplicateOf(const TVXBaseListObject& other) const {
  const int col = fParent ? fParent->MainWordColumn() : 0;
  return GetAWordAsString(col) == other.GetAWordAsString(col);
}

TPrivateListData& TVXBaseListObject::EnsurePrivate() {
  if (!fPrivate) fPrivate = std::make_unique<TPrivateListData>();
  return *fPrivate;
}

void TVXBaseListObject::AddPrivateJoinInstance(std::unique_ptr<TVXBaseListObject> e) {
  EnsurePrivate().joined.push_back(std::move(e));
}

bool TVXBaseListObject::SavePrivateToStream(TStream& s) const {
  std::int32_t flags = fPrivate ? fPrivate->flags : 0;
  const bool has_set = fPrivate && !fPrivate->category.empty();
  // The bit is worked out from the text itself, so it agrees with whether a string follows. Other
  // bits pass through: flags 5 with an empty set is written as 4. Joined entries are not written
  // here.
  flags = has_set ? (flags | kPrivateHasSet) : (flags & ~kPrivateHasSet);
  if (s.Write(&flags, 4) != 4) return false;
  if (has_set) WriteAString(s, Utf16ToUtf8(fPrivate->category));
  return true;
}

bool TVXBaseListObject::ReadPrivateFromStream(TStream& s) {
  std::int32_t flags = 0;
  if (s.Read(&flags, 4) != 4) return false;
  // Private data exists after this even when the flags read are 0.
  TPrivateListData& p = EnsurePrivate();
  p.flags = flags;
  if (flags & kPrivateHasSet) {
    std::string set;
    if (!TryReadAString(s, set)) return false;
    p.category = Utf8ToUtf16(set);
  }
  return true;
}

void TVXBaseListObject::SetCategoryString(const std::u16string& text) {
  // An entry without private data already has an empty set, so nothing is allocated for it.
  if (text.empty() && !fPrivate) return;
  EnsurePrivate().category = text;
}

// Counts one level of joined entries, without this entry's own frequency; nil ones are skipped.
std::int64_t TVXBaseListObject::TotalJoinedFreq() const {
  std::int64_t total = 0;
  if (fPrivate)
    for (const auto& j : fPrivate->joined)
      if (j) total += j->MainWordFrequency();
  return total;
}

// ---- TVXBaseDataClass ------------------------------------------------------------------------

TVXBaseDataClass::TVXBaseDataClass(TVXBaseHolder* holder, TEntriesClass entries_class, grid_alternatives grid_kind,
                                   TVendraxilList list_kind, std::uint32_t signature)
    : fHolder(holder), fEntriesClass(entries_class), fGridKind(grid_kind), fListKind(list_kind), fSignature(signature) {
  // A virtual call inside a constructor runs this class's version, so a derived override has no
  // effect here.
  SetSortSettingsToDefault(false);
}

TVXBaseDataClass::~TVXBaseDataClass() = default;

int TVXBaseDataClass::Add(std::unique_ptr<TVXBaseListObject> e) {
  fEntries.push_back(std::move(e));
  if (!fReadingEntries) AdjustEntryCount();
  return Count() - 1;
}

std::unique_ptr<TVXBaseListObject> TVXBaseDataClass::Extract(int i) {
  if (i < 0 || i >= Count()) return nullptr;
  // The place remains, so other indexes stay valid while a caller loops; AdjustEntryCount waits
  // for Pack.
  return std::move(fEntries[std::size_t(i)]);
}

void TVXBaseDataClass::Clear() {
  fEntries.clear();
  AdjustEntryCount();
}

void TVXBaseDataClass::Remove(int i) {
  if (i < 0 || i >= Count()) return;
  fEntries.erase(fEntries.begin() + i);
  AdjustEntryCount();
}

void TVXBaseDataClass::Pack() {
  std::erase_if(fEntries, [](const auto& e) { return !e; });
  AdjustEntryCount();
}

bool TVXBaseDataClass::SaveToStream(TStream& s) {
  std::int32_t left_out = 0;
  for (const auto& e : fEntries)
    if (e && e->not_for_saving) ++left_out;
  // Nil places are counted too, so Pack belongs before saving. Ten entries with three marked
  // not_for_saving store 10 and 3, and a reader expects seven to follow.
  fStored.entry_count = Count();
  fStored.left_out = left_out;
  std::uint8_t head[16]{};
  std::memcpy(head, &fVersion, 4);
  head[4] = fListKind;
  head[5] = fStored.flags;
  // The two counts start 8 bytes into the head; the position has to be taken before the write
  // moves the stream.
  fStoredInfoPos = s.Position() + 8;
  std::memcpy(head + 8, &fStored.entry_count, 4);
  std::memcpy(head + 12, &fStored.left_out, 4);
  return s.Write(head, 16) == 16;
}

// Writes fStored as it stands, without recounting, and returns the stream to where it was. Before
// any SaveToStream there is no place to write to, and the result is false.
bool TVXBaseDataClass::ResaveEntries(TStream& s) {
  if (fStoredInfoPos < 0) return false;
  std::int64_t here = s.Position();
  s.SetPosition(fStoredInfoPos);
  bool ok = s.Write(&fStored.entry_count, 4) == 4 && s.Write(&fStored.left_out, 4) == 4;
  s.SetPosition(here);
  return ok;
}

// The stored list kind in byte 4 is not taken over; the list keeps its own.
bool TVXBaseDataClass::ReadFromStream(TStream& s) {
  std::uint8_t head[16];
  if (s.Read(head, 16) != 16) return false;
  std::memcpy(&fVersion, head, 4);
  fStored.flags = head[5];
  std::memcpy(&fStored.entry_count, head + 8, 4);
  std::memcpy(&fStored.left_out, head + 12, 4);
  // Guarantees that the number of entries to follow, entry_count - left_out, is never negative.
  if (fStored.entry_count < 0 || fStored.left_out < 0 || fStored.left_out > fStored.entry_count) return false;
  return true;
}

void TVXBaseDataClass::SetSortSettingsToDefault(bool resort) {
  fSortBlock.fill(0);
  std::int32_t one = 1;
  std::memcpy(fSortBlock.data() + kSortLevels, &one, 4);
  if (resort) DoAlphabeticalAscendingSort();
}

void TVXBaseDataClass::DoAlphabeticalAscendingSort() {
  TLCID lcid = fHolder ? fHolder->LCID() : kLCID_EnglishUS;
  int col = MainWordColumn();
  std::vector<std::pair<std::u16string, std::unique_ptr<TVXBaseListObject>>> keyed;
  keyed.reserve(fEntries.size());
  for (auto& e : fEntries) {
    // The key must be fetched before the next line moves the entry away. Nil places get an empty
    // key.
    std::u16string k = e ? e->GetAWordAsString(col) : std::u16string();
    keyed.emplace_back(std::move(k), std::move(e));
  }
  // A stable sort keeps entries with equal words in their previous order.
  std::stable_sort(keyed.begin(), keyed.end(),
                   [lcid](const auto& a, const auto& b) { return CompareWordsW(lcid, a.first, b.first) < 0; });
  for (std::size_t i = 0; i < keyed.size(); ++i) fEntries[i] = std::move(keyed[i].second);
  fSortBlock[kSortSortedFlag] = 1;
}

}  // namespace vx
