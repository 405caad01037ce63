#include "framework/work_vx_base.h"

#include <algorithm>
#include <cstring>

#include "platform/vx_stream.h"

namespace vx {

TVXBaseListObject::~TVXBaseListObject() = default;

bool TVXBaseListObject::IsDuplicateOf(const TVXBaseListObject& other) const {
  return GetAWordAsString(0) == other.GetAWordAsString(0);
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
  return s.Write(&flags, 4) == 4;
}

bool TVXBaseListObject::ReadPrivateFromStream(TStream& s) {
  std::int32_t flags = 0;
  if (s.Read(&flags, 4) != 4) return false;
  EnsurePrivate().flags = flags;
  return true;
}

// ---- TVXBaseDataClass ------------------------------------------------------------------------

TVXBaseDataClass::TVXBaseDataClass(TVXBaseHolder* holder, TEntriesClass entries_class, grid_alternatives grid_kind,
                                   TVendraxilList list_kind, std::uint32_t signature)
    : fHolder(holder), fEntriesClass(entries_class), fGridKind(grid_kind), fListKind(list_kind),
      fSignature(signature) {
  SetSortSettingsToDefault(false);
}

TVXBaseDataClass::~TVXBaseDataClass() = default;

int TVXBaseDataClass::Add(std::unique_ptr<TVXBaseListObject> e) {
  fEntries.push_back(std::move(e));
  return Count() - 1;
}

std::unique_ptr<TVXBaseListObject> TVXBaseDataClass::Extract(int i) {
  if (i < 0 || i >= Count()) return nullptr;
  return std::move(fEntries[std::size_t(i)]);
}

void TVXBaseDataClass::Clear() { fEntries.clear(); }

void TVXBaseDataClass::Remove(int i) {
  if (i < 0 || i >= Count()) return;
  fEntries.erase(fEntries.begin() + i);
}

bool TVXBaseDataClass::SaveToStream(TStream& s) {
  std::int32_t left_out = 0;
  for (const auto& e : fEntries)
    if (e && e->not_for_saving) ++left_out;
  fStored.entry_count = Count();
  fStored.left_out = left_out;
  std::uint8_t head[16]{};
  std::memcpy(head, &fVersion, 4);
  head[4] = fListKind;
  fStoredInfoPos = s.Position() + 8;
  std::memcpy(head + 8, &fStored.entry_count, 4);
  std::memcpy(head + 12, &fStored.left_out, 4);
  return s.Write(head, 16) == 16;
}

bool TVXBaseDataClass::ResaveEntries(TStream& s) {
  if (fStoredInfoPos < 0) return false;
  std::int64_t here = s.Position();
  s.SetPosition(fStoredInfoPos);
  bool ok = s.Write(&fStored.entry_count, 4) == 4 && s.Write(&fStored.left_out, 4) == 4;
  s.SetPosition(here);
  return ok;
}

bool TVXBaseDataClass::ReadFromStream(TStream& s) {
  std::uint8_t head[16];
  if (s.Read(head, 16) != 16) return false;
  std::memcpy(&fVersion, head, 4);
  std::memcpy(&fStored.entry_count, head + 8, 4);
  std::memcpy(&fStored.left_out, head + 12, 4);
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
    std::u16string k = e ? e->GetAWordAsString(col) : std::u16string();
    keyed.emplace_back(std::move(k), std::move(e));
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [lcid](const auto& a, const auto& b) { return CompareWordsW(lcid, a.first, b.first) < 0; });
  for (std::size_t i = 0; i < keyed.size(); ++i) fEntries[i] = std::move(keyed[i].second);
  fSortBlock[kSortSortedFlag] = 1;
}

}  // namespace vx
