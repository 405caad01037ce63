/*
 * Keeps word pairs and their association scores as a grid list that can be sorted, saved and read
 * back, and holds the index handler's step that fills it. That step drops a pair on the frequency
 * and stop-word limits, then computes and tests its scores, and only then copies the words into a
 * new entry. An entry owns its two words and gives them back through its holder, so two entries
 * must not share a word pointer. Grid column numbers tie headings, cell values and sort keys
 * together, so a column moved in one place has to move in the others. Sort keys live in the base
 * list's sort block and are read when a sort starts.
 */
#include "index/relationships_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "framework/vx_base_holder.h"
#include "index/vocabroll_indexer.h"
#include "platform/tarnbuf.h"
#include "platform/vx_log.h"
#include "platform/vx_statistics.h"
#include "platform/vx_streamforms.h"
#include "platform/vx_strings.h"
#include "shell/vendra_minimal.h"
#include "shell/vendra_minimal_progress.h"

namespace vx {

namespace {

// Translates a sort key into an index into the scores array, so that compare can treat the score
// keys alike. When the result is false, stat is left unset and must not be read.
bool is_score_key(TRelationshipSort_system k, int& stat) {
  switch (k) {
    case RelatSort_by_MI_score: stat = rsMI; return true;
    case RelatSort_by_Z_score: stat = rsZ; return true;
    case RelatSort_by_MI3_score: stat = rsMI3; return true;
    case RelatSort_by_LogL_score: stat = rsLogL; return true;
    case RelatSort_by_T_score: stat = rsT; return true;
    case RelatSort_by_Dice: stat = rsDice; return true;
    case RelatSort_by_LogRatio: stat = rsLogRatio; return true;
    case RelatSort_by_CondProbA: stat = rsCondProbA; return true;
    case RelatSort_by_CondProbB: stat = rsCondProbB; return true;
    case RelatSort_by_DeltaPA: stat = rsDeltaPA; return true;
    case RelatSort_by_DEltaPB: stat = rsDeltaPB; return true;
    default: return false;
  }
}

// The statistic of each score column, from column 8 on.
constexpr int kFirstScoreColumn = 8;
// Grid order differs from the order in which the scores are stored, so a score column has to go
// through this table: column 10 gives position 10 - 8 = 2, which is rsMI3. The headings are built
// from the same table, and TrueColumnToMISort must list its score keys in this order too.
constexpr int kScoreOfColumn[kRelationshipStatCount] = {
    rsMI, rsZ, rsMI3, rsLogL, rsT, rsDice, rsLogRatio, rsCondProbA, rsCondProbB, rsDeltaPA, rsDeltaPB};
// The column of the pairs' sets; computed columns follow it.
constexpr int kRelationshipsSetColumn = 19;

}  // namespace

// ---- entry ------------------------------------------------------------------------------------

TRelationshipEntry::TRelationshipEntry(TVXBaseDataClass* list, TVXBaseHolder* holder)
    : TVXBaseListObject(list, holder) {}

// The record is copied with its raw word pointers, so the caller must not dispose of those words
// or hand them to another entry afterwards.
TRelationshipEntry::TRelationshipEntry(TRelationshipsList* AParent, const TMutualInfo_recFeb2016& d)
    : TVXBaseListObject(AParent, AParent->Holder()), data(d) {}

TRelationshipEntry::~TRelationshipEntry() {
  if (Holder()) {
    Holder()->DisposeWord(data.word1);
    Holder()->DisposeWord(data.word2);
  }
}

// The words are given back before the record is cleared, because clearing wipes the only pointers
// to them.
void TRelationshipEntry::ZeroTheDataRec() {
  if (Holder()) {
    Holder()->DisposeWord(data.word1);
    Holder()->DisposeWord(data.word2);
  }
  std::memset(&data, 0, sizeof data);
}

// An entry does not store its row, and the row number and the computed columns depend on it, so
// the list is searched for this entry first. The cost grows with the length of the list; loops
// that already know the row should call NumericalData directly. An entry without a list gives 0.
float TRelationshipEntry::GetAValueAsSingle(int ColNum) const {
  auto* l = static_cast<TRelationshipsList*>(Parent());
  for (int i = 0; l && i < l->Count(); ++i)
    if (l->At(i) == this) return l->NumericalData(ColNum, i).value;
  return 0.0f;
}

// Only the two word columns and the set column hold text; other columns, a missing word or a
// missing holder give an empty string.
std::u16string TRelationshipEntry::GetAWordAsString(int AColNum) const {
  if (!Holder()) return {};
  if (AColNum == 1) return data.word1 ? Holder()->WordText(data.word1) : std::u16string();
  if (AColNum == 3) return data.word2 ? Holder()->WordText(data.word2) : std::u16string();
  if (AColNum == 19) return category;
  return {};
}

// Columns 1 and 3 need a holder, since it both releases the old word and makes the new one. The
// word's number in the index is not changed with its text.
void TRelationshipEntry::SetAWordAsString(int AColNum, const std::u16string& Value) {
  if (AColNum == 1 || AColNum == 3) {
    void*& w = AColNum == 1 ? data.word1 : data.word2;
    Holder()->DisposeWord(w);
    w = Holder()->MakeWord(Value);
  } else if (AColNum == 19) {
    category = Value;
  }
}

bool TRelationshipEntry::SaveToStream(TStream& s) {
  try {
    // The stored block ends just before word1_number: 20 bytes of whole numbers, 44 of scores and
    // 20 reserved make 84. The word pointers mean nothing outside this process, so the texts are
    // written instead, followed by the two word numbers. ReadFromStream depends on this order.
    bool ok = s.Write(&data, kMutualInfoStoredSize) > 0;
    const bool wide = Holder() && Holder()->Unicode();
    WriteUnknownLengthPointer(s, data.word1, wide);
    WriteUnknownLengthPointer(s, data.word2, wide);
    s.WriteU32(data.word1_number);
    s.WriteU32(data.word2_number);
    return ok;
  } catch (const EStreamError&) {
    return false;
  }
}

bool TRelationshipEntry::ReadFromStream(TStream& s) {
  try {
    std::memset(&data, 0, sizeof data);
    // The layout follows the version held by the owning list, so that must be set before its
    // entries are read. An entry without a list is read in the version 16 layout.
    const std::int32_t v = Parent() ? Parent()->fVersion : 16;
    bool ok;
    if (v >= 16) {
      ok = s.Read(&data, kMutualInfoStoredSize) > 0;
    } else if (v >= 4) {
      // The old record: five whole numbers and the first nine scores.
      std::uint8_t old[56] = {};
      ok = s.Read(old, sizeof old) > 0;
      // The 56 bytes are 5 x 4 for the whole numbers and 9 x 4 for the scores, which fill the
      // record up to scores[8]. The last two scores stay 0 from the clearing above.
      std::memcpy(&data, old, 56);
    } else {
      // Before version 4 a record is three whole numbers, which land in n_files, freq1 and freq2;
      // the joint frequency, the gap and the scores stay 0.
      std::uint8_t old[12] = {};
      ok = s.Read(old, sizeof old) > 0;
      std::memcpy(&data, old, 12);
    }
    data.word1 = data.word2 = nullptr;
    const bool wide = Holder() && Holder()->Unicode();
    data.word1 = ReadUnknownLengthPointer(s, wide);
    data.word2 = ReadUnknownLengthPointer(s, wide);
    // Older streams have no word numbers here. Reading them anyway would consume the start of the
    // next entry, so they stay 0.
    if (v >= 14) {
      data.word1_number = s.ReadU32();
      data.word2_number = s.ReadU32();
    }
    return ok;
  } catch (const EStreamError&) {
    return false;
  }
}

// ---- list -------------------------------------------------------------------------------------

TRelationshipsList::TRelationshipsList(TVXBaseHolder* APatrao, TIndexHandler* anIndexHandler,
                                       const std::string& aSourceIndexFilename, const TRelation_settings32& aSettings,
                                       std::uint32_t signature, TVendraxilList ListType)
    : TVXBaseLemmaMatchCapableList(APatrao, &MakeBlankEntry<TRelationshipEntry>, signature, ListType,
                                   grid_alternatives(21)),
      TheIndexHandler(anIndexHandler),
      fSourceIndexFilename(aSourceIndexFilename),
      fSettings(aSettings) {
  // During construction a virtual call reaches this class's version, even when a derived class is
  // being built. A derived class with other headings or sort defaults has to set them in its own
  // constructor.
  fGridHeadings = BaseHeadings(ListType);
  SetSortSettingsToDefault(true);
}

// Returns a copy of the record, but its word pointers still belong to the entry: don't dispose of
// them, or use them once the entry is gone. A row without an entry gives a zeroed record.
TMutualInfo_recFeb2016 TRelationshipsList::MIData(int index) const {
  TRelationshipEntry* e = Entry(index);
  return e ? e->data : TMutualInfo_recFeb2016{};
}

TNumericalDataRec TRelationshipsList::NumericalData(int ACol, int ARow) const {
  TNumericalDataRec n;
  if (ACol > kRelationshipsSetColumn) {
    // Computed columns are numbered from 1, so grid column 20 asks for computed column 1.
    n.value = GetParsedValue(ACol - kRelationshipsSetColumn, ARow);
    return n;
  }
  const TRelationshipEntry* e = Entry(ARow);
  if (!e) return n;
  const auto& d = e->data;
  switch (ACol) {
    case 0: n.value = float(ARow + 1); break;
    case 2: n.value = float(d.freq1); break;
    case 4: n.value = float(d.freq2); break;
    case 5: n.value = float(d.n_files); break;
    case 6: n.value = float(d.gap); break;
    case 7: n.value = float(d.joint_freq); break;
    default:
      // Column 12, for example, gives position 4 in the table and so reads the rsT score. Columns
      // 1, 3 and 19 match nothing here and return the record as it was constructed.
      if (ACol >= kFirstScoreColumn && ACol < kFirstScoreColumn + kRelationshipStatCount) {
        n.display_kind = nd_decimals;
        n.value = d.scores[kScoreOfColumn[ACol - kFirstScoreColumn]];
      }
      break;
  }
  return n;
}

TDrawgridDataRec TRelationshipsList::DrawgridDataRec(int ACurrentCol, int& ARow, grid_alternatives aGridKind) {
  TDrawgridDataRec cell = TVXBaseLemmaMatchCapableList::DrawgridDataRec(ACurrentCol, ARow, aGridKind);
  // The base class decides first whether this cell still needs a value. It receives ARow by
  // reference and may change it, so the lines below use the row as it stands after that call. A
  // text cell left to fill must have an entry, because the entry is used without a test.
  if (!cell.to_fill || cell.filled) return cell;
  if (cell.numeric) FillNumberCell(cell, NumericalData(ACurrentCol, ARow));
  else if (ACurrentCol == 1 || ACurrentCol == 3) cell.text = Entry(ARow)->GetAWordAsString(ACurrentCol);
  else if (IsASetColumnColumn(ACurrentCol)) cell.text = Entry(ARow)->GetAWordAsString(kRelationshipsSetColumn);
  return cell;
}

std::vector<TGridHead> TRelationshipsList::BaseHeadings(TVendraxilList) const {
  auto column = [](const std::string& title, std::uint8_t data_kind, std::uint8_t decimals = 0) {
    TGridHead h;
    h.title = Utf8ToUtf16(title);
    h.data_kind = data_kind;
    h.decimals = decimals;
    return h;
  };
  // Position in this vector is the grid column number. These eight headings take columns 0 to 7,
  // the eleven scores follow from 8 to 18, and the set lands on 19, as kFirstScoreColumn and
  // kRelationshipsSetColumn expect.
  std::vector<TGridHead> heads{column(ResStr("_VXN"), 1),
                               column(ResStr("_VXWord1Heading"), 0),
                               column(ResStr("_VXFreq1Heading"), 1),
                               column(ResStr("_VXWord2Heading"), 0),
                               column(ResStr("_VXFreq2Heading"), 1),
                               column(ResStr("_VXTextsHeading"), 1),
                               column(ResStr("_VXGapHeading"), 1),
                               column(ResStr("_VXJoint"), 1)};
  for (int stat : kScoreOfColumn) heads.push_back(column(RelationshipAsString(stat), 1, 3));
  heads.push_back(column(ResStr("_VXSetHeading"), 0));
  heads.back().set_column = true;
  return heads;
}

std::u16string TRelationshipsList::KindDisplayName() const { return Utf8ToUtf16(ResStr("_VXRelationships")); }

// The row number column, column 1 and numbers outside the table all sort by the first word, so a
// computed column has no sort key of its own here.
TRelationshipSort_system TRelationshipsList::TrueColumnToMISort(int c) {
  switch (c) {
    case 2: return RelatSort_by_freq1;
    case 3: return RelatSort_by_word2;
    case 4: return RelatSort_by_freq2;
    case 5: return RelatSort_by_n_files;
    case 6: return RelatSort_by_gap;
    case 7: return RelatSort_by_joint;
    case 8: return RelatSort_by_MI_score;
    case 9: return RelatSort_by_Z_score;
    case 10: return RelatSort_by_MI3_score;
    case 11: return RelatSort_by_LogL_score;
    case 12: return RelatSort_by_T_score;
    case 13: return RelatSort_by_Dice;
    case 14: return RelatSort_by_LogRatio;
    case 15: return RelatSort_by_CondProbA;
    case 16: return RelatSort_by_CondProbB;
    case 17: return RelatSort_by_DeltaPA;
    case 18: return RelatSort_by_DEltaPB;
    case 19: return RelatSort_by_category;
    default: return RelatSort_by_word1;
  }
}

// A level's key takes one byte at four times the level, and the count of levels in use is only
// ever raised. Setting level 2 writes byte 8 and lifts a count of 1 to 3; setting level 0 later
// leaves it at 3. Levels outside 0 to 2 are ignored.
void TRelationshipsList::Set1Sort(int level, TRelationshipSort_system key) {
  if (level < 0 || level > 2) return;
  fSortBlock[std::size_t(4 * level)] = key;
  std::int32_t levels;
  // The count is a 32-bit number inside a byte block, so it is copied in and out rather than
  // reached through a cast pointer.
  std::memcpy(&levels, fSortBlock.data() + kSortLevels, 4);
  if (levels < level + 1) {
    levels = level + 1;
    std::memcpy(fSortBlock.data() + kSortLevels, &levels, 4);
  }
}

// The first argument has no effect; the three keys go to levels 0, 1 and 2.
void TRelationshipsList::SetThreeSorts(int, TRelationshipSort_system main, TRelationshipSort_system second,
                                       TRelationshipSort_system third) {
  Set1Sort(0, main);
  Set1Sort(1, second);
  Set1Sort(2, third);
}

void TRelationshipsList::SetSortSettingsToDefault(bool clearing) {
  // The base class goes first, so that the keys set below are the ones that remain.
  TVXBaseLemmaMatchCapableList::SetSortSettingsToDefault(clearing);
  Set1Sort(0, RelatSort_by_word1);
  fSortBlock[96] = 1;
  Set1Sort(1, RelatSort_by_MI_score);
  Set1Sort(2, RelatSort_by_n_files);
}

// A negative result puts a before b. A result of 0 lets DoASort go on to its next key, which is
// also what happens for a key not handled here.
int TRelationshipsList::compare(const TRelationshipEntry& a, const TRelationshipEntry& b,
                                TRelationshipSort_system key) const {
  const auto& x = a.data;
  const auto& y = b.data;
  auto desc = [](double p, double q) { return p > q ? -1 : (p < q ? 1 : 0); };
  int stat;
  if (is_score_key(key, stat)) {
    double p = x.scores[stat], q = y.scores[stat];
    // A score that is not a number compares false with everything, which would break the
    // consistent ordering that std::stable_sort requires. Such scores are therefore equal to each
    // other and come after all real numbers.
    if (std::isnan(p) || std::isnan(q)) return std::isnan(p) == std::isnan(q) ? 0 : (std::isnan(p) ? 1 : -1);
    return desc(p, q);
  }
  switch (key) {
    case RelatSort_by_word1:
    case RelatSort_by_word2: {
      void* p = key == RelatSort_by_word1 ? x.word1 : x.word2;
      void* q = key == RelatSort_by_word1 ? y.word1 : y.word2;
      // A missing word sorts before a present one, and two missing words are equal, so the holder
      // only compares real words.
      if (!p || !q) return p == q ? 0 : (p ? 1 : -1);
      return Holder()->CompareWords(p, q);
    }
    case RelatSort_by_freq1: return desc(x.freq1, y.freq1);
    case RelatSort_by_freq2: return desc(x.freq2, y.freq2);
    case RelatSort_by_n_files: return desc(x.n_files, y.n_files);
    case RelatSort_by_gap: return desc(x.gap, y.gap);
    case RelatSort_by_joint: return desc(x.joint_freq, y.joint_freq);
    // Set names ascend by their UTF-16 code units, not by the holder's language rules as the words
    // do.
    case RelatSort_by_category: return a.category.compare(b.category) < 0 ? -1 : (a.category == b.category ? 0 : 1);
    default: return 0;
  }
}

void TRelationshipsList::CompleteResort(TLCID newLCID, int ATrueCol) {
  // The locale must be in place before the sort, because the words are compared through the
  // holder.
  if (Holder()) Holder()->SetLCID(newLCID);
  if (Count() > 2048) {
    const TTextsett_rec32 ts = GetTextSettings();
    // The search for the terminator stops at 51 characters, so a name that fills the field without
    // one is still read within its bounds.
    std::u16string language(ts.language_name, std::find(ts.language_name, ts.language_name + 51, u'\0'));
    Progress().ProgressLongMessage("sort (" + Utf16ToUtf8(language) + ")");
  }
  DoASort(ATrueCol, 0, Count() - 1);
  Progress().ClearBarsOnly();
}

void TRelationshipsList::DoASort(int ATrueCol, int start, int finish) {
  // The key is stored even when the range turns out to have nothing to sort, so the choice of
  // column still holds for the next sort. A negative column keeps the current keys.
  if (ATrueCol >= 0) Set1Sort(0, TrueColumnToMISort(ATrueCol));
  start = std::max(start, 0);
  finish = std::min(finish, Count() - 1);
  if (finish <= start) return;
  const TRelationshipSort_system keys[3] = {SortOfLevel(0), SortOfLevel(1), SortOfLevel(2)};
  // The finish row is included, hence the + 1 for the end iterator. Pairs that tie on all three
  // keys keep their present order, because the sort is stable.
  std::stable_sort(fEntries.begin() + start, fEntries.begin() + finish + 1, [&](const auto& p, const auto& q) {
    const auto& a = static_cast<const TRelationshipEntry&>(*p);
    const auto& b = static_cast<const TRelationshipEntry&>(*q);
    for (TRelationshipSort_system k : keys) {
      int c = compare(a, b, k);
      if (c != 0) return c < 0;
    }
    return false;
  });
}

// With frequencies 12 and 7 the text begins "cat (12), dog, (7), ", followed by the joint
// frequency and the number of texts. A row without an entry gives an empty string.
std::string TRelationshipsList::GetStatusbarDataAsString(int row) const {
  TRelationshipEntry* e = Entry(row);
  if (!e) return {};
  const auto& d = e->data;
  std::string w1 = Utf16ToUtf8(e->GetAWordAsString(1)), w2 = Utf16ToUtf8(e->GetAWordAsString(3));
  return w1 + " (" + std::to_string(d.freq1) + "), " + w2 + ", (" + std::to_string(d.freq2) + "), " +
         ResStr("_VXJoint") + " = " + std::to_string(d.joint_freq) + ". (" +
         Format(ResStr("_VXNManyX"), {double(d.n_files), ResStr("_VXTexts")}) + ")";
}

bool TRelationshipsList::SaveToStream(TStream& s) {
  try {
    // Entries are written in the version 16 layout whatever version the list was read from, so the
    // version has to be raised to match or they would be read back with the wrong layout.
    fVersion = std::max<std::int32_t>(fVersion, 16);
    s.WriteU32(kRelationshipsMagic);
    WriteAString(s, fSourceIndexFilename);
    return TVXBaseLemmaMatchCapableList::SaveToStream(s);
  } catch (const EStreamError&) {
    return false;
  }
}

// The first four bytes tell apart three ways a stream can begin. On a failure in this header the
// present source file name is kept, since it is only replaced once the new one has been read.
bool TRelationshipsList::ReadFromStream(TStream& s) {
  std::uint8_t head[4];
  if (s.Read(head, 4) != 4) return false;
  std::string name;
  try {
    if ((head[2] == ':' || head[2] == '\\') && head[3] == '\\') {
      s.Seek(-4, SeekOrigin::Current);
      name = ReadShortString(s);
    } else if (head[2] == 0 && head[3] == 0) {
      s.Seek(-4, SeekOrigin::Current);
      name = ReadAString(s);
    } else {
      std::uint32_t magic;
      std::memcpy(&magic, head, 4);
      if (magic != kRelationshipsMagic) throw EStreamError("MutualInfoList.readfromstream");
      name = ReadAString(s);
    }
  } catch (const EStreamError& e) {
    // A stream that begins in none of the three ways raises to the caller, while other stream
    // errors in the header only return false. The two are told apart by the message text, so it
    // must stay the same in both places.
    if (std::string(e.what()) == "MutualInfoList.readfromstream") throw;
    return false;
  }
  fSourceIndexFilename = name;
  return TVXBaseLemmaMatchCapableList::ReadFromStream(s);
}

std::vector<std::string> TRelationshipsList::DetailsOfCurrentSettings() {
  std::vector<std::string> l = TVXBaseLemmaMatchCapableList::DetailsOfCurrentSettings();
  const auto& st = fSettings;
  auto tf = [](bool b) { return std::string(b ? "True" : "False"); };
  l.push_back(Format(ResStr("_VXNumbersRemoved"), {tf(st.omit_numbers)}));
  l.push_back(Format(ResStr("_VXMinimumXIs"), {ResStr("_VXFrequency"), st.min_joint_freq}));
  l.push_back(Format(ResStr("_VXMinimumXIs"), {ResStr("_VXTexts"), st.min_texts}));
  l.push_back(Format(ResStr("_VXMaximumFloatIs"), {ResStr("_VXWorkingPercent"), double(st.max_base_freq_percent)}));
  if (st.omit_same_type) l.push_back(ResStr("_VXOmitIfWord1Word2"));
  l.push_back(ResStr(st.both_sides ? "_VXToLeftAndRight" : "_VXOnlyToTheRight"));
  l.push_back(Format(ResStr("_VXXIncludedTF"), {ResStr("_VXNumbers"), tf(st.omit_numbers)}));
  if (st.pairs_both_ways) l.push_back(ResStr("_VXShowPairsBothWays"));
  // The count is read from the handler at the time of the call, not stored in the list, so a
  // handler that is set must still exist. Without one the count shows as 0.
  if (st.stoplist_mode >= 1 && st.stoplist_mode <= 3)
    l.push_back(Format(ResStr("_VXNStoplistTokensRemo"),
                       {double(TheIndexHandler ? TheIndexHandler->stoplist_MI_words_found : 0)}));
  // The setting indexes the captions, so values above 6 are held at 6.
  l.push_back(Format(ResStr("_VXStopAt"), {StopAtCaptions()[std::min<std::size_t>(st.stop_at, 6)]}));
  for (int s = 0; s < kRelationshipStatCount; ++s)
    l.push_back(Format(ResStr("_VXMinimumFloatIs"),
                       {Format(ResStr("_VXXStrength"), {RelationshipAsString(s)}), double(st.thresholds[s])}));
  return l;
}

// ---- the handler's pair callback --------------------------------------------------------------

bool TIndexHandler::ComputeAndTestScores(TMutualInfo_recFeb2016& d) {
  const auto& rel = IndexSettings.relation;
  Tdouble_smallint_type span;
  // Only the low 16 bits of the span setting are used, and the same width applies to both sides: 5
  // means five words to the left and five to the right.
  span.left = span.right = std::int16_t(rel.span & 0xFFFF);
  for (int s = 0; s < kRelationshipStatCount; ++s)
    d.scores[s] = RelationshipComputation(s, d.joint_freq, d.freq1, d.freq2, TotalTokensInIndex, span);
  // With this rule one score at or above its threshold is enough; otherwise all of them must reach
  // theirs. All scores are computed beforehand because the entry keeps them, whichever of them
  // decided the result. A score that is not a number cannot satisfy either rule.
  if (rel.any_rule) {
    for (int s = 0; s < kRelationshipStatCount; ++s)
      if (d.scores[s] >= rel.thresholds[s]) return true;
    return false;
  }
  for (int s = 0; s < kRelationshipStatCount; ++s)
    if (!(d.scores[s] >= rel.thresholds[s])) return false;  // a score that is not a number fails
  return true;
}

// Turns one collocate of the base word into a list entry, or into two when pairs are shown both
// ways. Words are only copied after the last test, so the early returns have nothing to release.
void TIndexHandler::MIIndexCollocateInfoAddToMIList(TIndexHandler*, std::uint32_t base_word_number,
                                                    std::int32_t base_freq, TIndexCollocatesPairedRec& WordInfo) {
  MyYieldProcess();
  TMutualInfo_recFeb2016 d;
  std::memset(&d, 0, sizeof d);
  TIndexTypeRec* c = PointerFromWordType(WordInfo.word_type_number);
  if (!c) return;
  int best = 0;
  // Finds the distance at which the pair occurs most often. Slot 0 is skipped, and a tie goes to
  // the smaller distance: counts 9, 2, 5, 5 give gap 2. With no positive count the gap stays 0.
  for (std::size_t g = 1; g < WordInfo.gaps.size(); ++g)
    if (WordInfo.gaps[g] > best) {
      best = WordInfo.gaps[g];
      d.gap = std::int32_t(g);
    }
  d.freq1 = base_freq;
  d.freq2 = c->freq;
  d.n_files = WordInfo.n_files;
  const auto& rel = IndexSettings.relation;
  // These limits come before the stop list, so a pair dropped here does not add to the count of
  // stop words found.
  if (d.n_files < rel.min_texts || d.freq2 < rel.min_word2_freq) return;
  d.joint_freq = WordInfo.joint_freq_over_span;
  void* w1 = WordFromWordType(base_word_number);
  void* w2 = c->w;
  if (StopListFound) {
    const bool u = fMae->Unicode();
    auto stopped = [&](void* w) {
      if (w && StopListFound(w, u)) {
        ++stoplist_MI_words_found;
        return true;
      }
      return false;
    };
    // Mode 1 tests the first word, mode 2 the second and mode 3 both. In mode 3 a stopped first
    // word ends the step at once, so a pair adds at most one to the count.
    if ((rel.stoplist_mode == 1 || rel.stoplist_mode == 3) && stopped(w1)) return;
    if ((rel.stoplist_mode == 2 || rel.stoplist_mode == 3) && stopped(w2)) return;
  }
  if (!w1 || !w2) return;
  d.word1_number = base_word_number;
  d.word2_number = TypeRecWithoutTextMarker(c->word_type_num);
  if (!ComputeAndTestScores(d)) return;
  if (global_keeping_log) {
    AddToLogFile("WORD " + std::to_string(base_word_number) + ": ", false);
    AddToLogFile(WidestringFromPointer(w1) + " " + WidestringFromPointer(w2) + " freq = " + std::to_string(d.freq1) +
                     " freq = " + std::to_string(d.freq2) + " joint = " + std::to_string(d.joint_freq) +
                     " total tokens = " + std::to_string(TotalTokensInIndex),
                 true);
  }
  // The words found so far belong to the index, while an entry disposes of its words when it is
  // destroyed. Each entry therefore needs copies of its own.
  auto copy = [this](void* w) { return fMae->MakeWord(fMae->WordText(w)); };
  d.word1 = copy(w1);
  d.word2 = copy(w2);
  fRelationshipsList->Add(std::make_unique<TRelationshipEntry>(fRelationshipsList.get(), d));
  if (rel.pairs_both_ways) {
    TMutualInfo_recFeb2016 e = d;
    std::swap(e.freq1, e.freq2);
    std::swap(e.word1_number, e.word2_number);
    // The copied record still points to the first entry's words. Both pointers are replaced with
    // fresh copies, in swapped order, or the two entries would release the same words twice.
    e.word1 = copy(w2);
    e.word2 = copy(w1);
    fRelationshipsList->Add(std::make_unique<TRelationshipEntry>(fRelationshipsList.get(), e));
  }
}

}  // namespace vx
