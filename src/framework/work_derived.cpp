/*
 * Carries the state and shared services of a tool's data holder: text settings, registered lists,
 * grid headings, notes and settings blocks kept in streams. The constructor copies the text
 * settings and passes their language and code page on, and later settings changes arrive through
 * UpdateSettingsFromDuvovar, which copies them again and rechecks the tags. Lists sit in
 * TVXBaseListList, and conversion, heading resets and state clearing walk that registry by index.
 * Notes begin with StartStandardNotes, which empties them, so timing, merge and later notes must
 * be added after it. Each Read method relies on the byte layout written by its Saved partner, and
 * PXSettingsRead also accepts older layouts.
 */
#include "framework/work_derived.h"

#include <chrono>
#include <climits>
#include <cstring>

#include "framework/TagHandlingGeneral.h"
#include "framework/batch_procs.h"
#include "framework/framework_settings.h"
#include "platform/tarnbuf.h"
#include "platform/vx_dates.h"
#include "platform/vx_filetests.h"
#include "platform/vx_locale_compare.h"
#include "platform/vx_log.h"
#include "platform/vx_messages.h"
#include "platform/vx_stream.h"
#include "platform/vx_strings.h"
#include "shell/menu_tags.h"
#include "shell/vendra_minimal.h"

#include <algorithm>
#include <filesystem>

namespace vx {

bool Global_Busy_Dont_Show_Data = false;
bool Global_batch_mode = false;
// Indexed 0 to 3 in the same order as the names in LemmaMatchStopFileTypeStr; a set entry gets its
// own line in the notes.
std::array<bool, 4> Global_stopLemmaMatchLoaded{};
// May be left empty; CheckMenuItemsAfterLoadFromFile tests it before calling.
std::function<void(int how)> RedoMenuItemsCheckStatesHook;

// ---- TVXBaseListList -------------------------------------------------------------------------------

int TVXBaseListList::Add(TVXBaseLemmaMatchCapableList* list, std::function<std::pair<int, int>()> OnGetFormCentre) {
  // A null list is refused with -1, so the registry gains no empty slot; otherwise the result is
  // the index that ListAt takes.
  if (!list) return -1;
  list->fOnGetCentreOfMainForm = std::move(OnGetFormCentre);
  lists_.push_back(list);
  return int(lists_.size()) - 1;
}

// An index outside the registry gives nullptr rather than an error, which is why the loops over
// the lists test each result.
TVXBaseLemmaMatchCapableList* TVXBaseListList::ListAt(int index) const {
  return (index >= 0 && index < Count()) ? lists_[std::size_t(index)] : nullptr;
}

// ---- small helpers ---------------------------------------------------------------------------------

std::string EncodedCRLFTABToReadableStr(const std::u16string& s) {
  // Makes control characters visible in the notes: "a", CR, LF comes out as "a{CR}{LF}".
  std::string out;
  for (char16_t c : s) {
    if (c == 13) out += "{CR}";
    else if (c == 10) out += "{LF}";
    else if (c == 9) out += "{TAB}";
    else out += Utf16ToUtf8(std::u16string(1, c));
  }
  return out;
}

TGeneralPlotSettings GetPlotSettings() {
  // Starts zeroed, so bytes that the stored record does not fill are 0.
  TGeneralPlotSettings p{};
  TarnbufGetRecordBytes("plot_settings", 0, 0, p.data(), p.size());
  return p;
}

std::string NowText() { return LocalTimeText("%Y-%m-%d %H:%M:%S"); }

const char* BooleanToStr(bool b) { return b ? "True" : "False"; }

namespace {

// Goes through UTF-16 with a fixed US English locale, so the result does not change with the
// language of the text settings.
std::string Upper(const std::string& s) { return Utf16ToUtf8(UpperCaseW(Utf8ToUtf16(s), kLCID_EnglishUS)); }

std::string FixedText(const char16_t* field, std::size_t capacity) { return FixedTextUtf8(field, capacity); }

// The unwanted-tag kinds that are set, shown by their bracket forms.
std::string IgnoreTag_TypeToString(const TIgnore_tag_type& t) {
  // The order must match the indexes of t.kinds. With kinds 0 and 2 set, the result is "<> {}".
  static const char* const kKinds[6] = {"<>", "[]", "{}", "()", "&;", "<!-- -->"};
  std::string out;
  for (int k = 0; k < 6; ++k)
    if (t.kinds[k]) {
      if (!out.empty()) out += " ";
      out += kKinds[k];
    }
  return out;
}

// Joins just the filled contexts, so "a", empty, "b" gives "a ... b", and three empty fields give
// an empty string.
std::string TSelectTextFile_RecWToString(const TSelectWithinContextW& c) {
  std::string out;
  for (const char16_t* f : {c.text1, c.text2, c.text3}) {
    std::string t = FixedText(f, 81);
    if (t.empty()) continue;
    if (!out.empty()) out += " ... ";
    out += t;
  }
  return out;
}

std::string LemmaMatchStopFileTypeStr(int k, const std::string& filename) {
  static const char* const kNames[4] = {"_VXLemmaListFile", "_VXMatchListFile", "_VXStopListFile",
                                        "_VXRelationStopListFile"};
  // The mask keeps the index within the four names whatever k is; 5 would select entry 1.
  return Format(ResStr(kNames[k & 3]), {filename});
}

void ApplyLoggingFromSettings() {
  // The log file name is set only when logging is on, so switching logging off leaves the earlier
  // name in place.
  global_keeping_log = GetLogging();
  if (global_keeping_log) SetLogFilename(GetTheLogFilename());
}

}  // namespace

// ---- TVendraxilholder --------------------------------------------------------------------------------

TVendraxilholder::TVendraxilholder(TOnCentre AOnCentreOfMainForm, TOnMainListEntriesKnown AOnMainEntriesKnown,
                                   TOnFileInformation AOnDudFile, const TTextsett_rec32& ATextSettings,
                                   bool AUsingStoplist, bool AUsingLemmaList, TTextTagHandler* ATextTagHandler,
                                   TTagsToTranslateList* aTextTranslateTagHandler) {
  // Lowers the flag that the destructor raises. It is global, so it is shared by all holders.
  Global_Busy_Dont_Show_Data = false;
  fOnGetCentreOfMainForm = std::move(AOnCentreOfMainForm);
  ReplaceTagsWithDescriptions = GetTagPreferences().replace_tags_with_descriptions != 0;
  VendraxilExtraStuff = std::make_unique<TVendraxilHolderExtraStuffHolder>();
  plot_settings = GetPlotSettings();
  OpenedFilename.clear();
  SuggestedFilename.clear();
  fOnMainListEntriesKnown = std::move(AOnMainEntriesKnown);
  fOnDudFile = std::move(AOnDudFile);
  NewTabsheetMade = false;
  global_panic_state = 0;
  Using_Stoplist = AUsingStoplist;
  Using_Lemmalist = AUsingLemmaList;
  // The settings must be copied before the next two calls, which take the locale and code page
  // from the holder's own copy.
  std::memcpy(&ftextsettings, &ATextSettings, sizeof ftextsettings);
  SetLCID(ftextsettings.lcid);
  SetCodePage(ftextsettings.codepage);
  // Both handlers are kept as plain pointers that the destructor does not free, so they must
  // outlive their use here. ReCheckTags accepts null for either one.
  TextTagHandler = ATextTagHandler;
  TextTranslateTagHandler = aTextTranslateTagHandler;
}

TVendraxilholder::~TVendraxilholder() {
  // Raised before anything is torn down and left raised afterwards; constructing another holder
  // lowers it again.
  Global_Busy_Dont_Show_Data = true;
  dud_source_Files.clear();
  dud_compute_files.clear();
  VendraxilExtraStuff.reset();
  if (global_keeping_log) AddToLogFile("Closing Notes & lists");
  fNotes.Clear();
  fVXBaseLists.Clear();
}

std::int32_t TVendraxilholder::GetRelativeEntropyBasis() {
  // The extra data is released early in the destructor, hence the test; 0 stands in when it is
  // gone.
  return VendraxilExtraStuff ? VendraxilExtraStuff->data.Saved_RelativeEntropyBasis : 0;
}

void TVendraxilholder::SetUnicode(bool Value) {
  // The base class switches first, then the lists follow. Conversion happens only when Unicode is
  // turned on and fConvertListsOnUnicode is set; turning it off converts nothing back here.
  TVXBaseHolder::SetUnicode(Value);
  if (Value && fConvertListsOnUnicode)
    for (int i = 0; i < fVXBaseLists.Count(); ++i)
      if (auto* l = fVXBaseLists.ListAt(i)) l->ConvertEntriesToUnicode();
}

void TVendraxilholder::CopyTextSettings(const TTextsett_rec32& ts) {
  std::memcpy(&ftextsettings, &ts, sizeof ftextsettings);
  // A limit of zero or less means no limit, so it becomes INT_MAX and later comparisons need no
  // special case.
  if (ftextsettings.max_word_length <= 0) ftextsettings.max_word_length = INT_MAX;
}

void TVendraxilholder::SetTextSettings_Language(const Tfixed_lang_details32& lang) {
  // Overlays only the leading bytes of the settings, so Tfixed_lang_details32 must keep the same
  // layout as the start of TTextsett_rec32. Fields beyond that length keep their values.
  std::memcpy(&ftextsettings, &lang, sizeof lang);
  SetVXBaseListsLCIDToTextSettingsLCID();
}

void TVendraxilholder::SetVXBaseListsLCIDToTextSettingsLCID() {
  // Passes on what ftextsettings holds now, so it must run after the language part has been
  // replaced.
  SetCodePage(ftextsettings.codepage);
  SetLCID(ftextsettings.lcid);
}

void TVendraxilholder::ClearModifiedLists(bool RememberFile) {
  // The file is remembered only when it has a name, but the state word of every list is cleared
  // below whatever RememberFile says.
  if (RememberFile && !OpenedFilename.empty()) SetLastMainToolFileName(current_tool_var, OpenedFilename);
  for (int i = 0; i < fVXBaseLists.Count(); ++i)
    if (auto* l = fVXBaseLists.ListAt(i)) l->fStateWord = 0;
}

void TVendraxilholder::TryToSetAMenuItemChecked(int n, bool Value) {
  // Tags outside 0 to 224 are silently ignored.
  if (n >= 0 && n <= 224) SetMenuItemChecked(n, Value);
}

void TVendraxilholder::CheckMenuItemsAfterLoadFromFile() {
  // The menu tags of the four tag treatments.
  static const int kTreatmentTags[4] = {menu::TagsHidden, menu::TagsAsPrefix, menu::TagsAsSuffix, menu::WordsHidden};
  // Setting all four makes them act as a radio group: treatment 2 checks the third item and clears
  // the others, and a value outside 0 to 3 clears all four.
  for (int v = 0; v < 4; ++v) TryToSetAMenuItemChecked(kTreatmentTags[v], v == TextSettings_TagTreatment());
  if (RedoMenuItemsCheckStatesHook) RedoMenuItemsCheckStatesHook(0);
}

// ---- grid headings ---------------------------------------------------------------------------

void TVendraxilholder::ResetAllGridHeadings() {
  for (int i = 0; i < fVXBaseLists.Count(); ++i)
    if (auto* l = fVXBaseLists.ListAt(i)) ResetListGridHeadings(l, l->ListKind());
}

void TVendraxilholder::ResetListGridHeadings(TVXBaseLemmaMatchCapableList* aList, TVendraxilList aListType) {
  if (!aList) return;
  // Rebuilding discards the previous headings, so the output case, the width and the column
  // visibility all have to be applied again below.
  aList->fGridHeadings = aList->BaseHeadings(aListType);
  if (aList->fHeadingsOutputCaseSetting == 1)
    for (TGridHead& h : aList->fGridHeadings) h.output_case = 3;
  const std::int32_t width = GetBaseHeadingsWidth(current_tool_var);
  // Column 1 takes the stored width only if the user has not arranged the headings. The field is
  // 16 bits wide, so a width of 40000 is cut to 32767 instead of wrapping to a negative number.
  if (!aList->fHeadingsLaidOutByUser && width > 0 && aList->fGridHeadings.size() > 1)
    aList->fGridHeadings[1].width_chars = std::int16_t(std::min<std::int32_t>(width, INT16_MAX));
  ApplyDefaultColumnVisibility(aList, aListType);
}

void TVendraxilholder::ApplyDefaultColumnVisibility(TVXBaseLemmaMatchCapableList* aList, TVendraxilList aListType) {
  // A layout made by the user wins over the defaults.
  if (aList && !aList->fHeadingsLaidOutByUser) SetDefaultColumnsVisible(aList->fGridHeadings, aListType);
}

void TVendraxilholder::SetDefaultColumnsVisible(std::vector<TGridHead>& headings, TVendraxilList aListType) {
  // Columns 0 and 1 are never touched, nor any beyond 20. Five headings give last = 4, so columns
  // 2 to 4 are set; an empty vector gives -1 and the loop does not run.
  const int last = std::min(20, int(headings.size()) - 1);
  for (int c = 2; c <= last; ++c) headings[std::size_t(c)].shown = GetDefaultColumnVisible(aListType, c);
}

bool TVendraxilholder::ToolParsesSourceText() {
  // Decides whether the notes describe tags, headers, markers and the like; of tools 0 to 4 only 2
  // is left out.
  TToolNumber t = current_tool_var;
  return t == 0 || t == 1 || t == 3 || t == 4;
}

// Stores 1 in the slot of the current tool; the argument is not used.
void TVendraxilholder::UpdateVShell(int) { TarnbufSetInt("settings_altered_by_tool", current_tool_var, 0, 1); }

void TVendraxilholder::StartProcessUsingTextTagHandler() {
  if (TextTagHandler) TextTagHandler->ClearBeforeMulti_fileProcessing();
}

void TVendraxilholder::UpdateSettingsFromDuvovar(int aTag) {
  global_keeping_log = GetLogging();
  if (global_keeping_log) SetLogFilename(GetTheLogFilename());
  plot_settings = GetPlotSettings();
  CopyTextSettings(GetTextSettings());
  if (aTag == cmd::SettingsChanged) {
    // Cleared first because ReCheckTags sets it again only when it gets to its end; without both
    // handlers it stays false.
    fTagsCurrent = false;
    ReCheckTags();
  }
}

void TVendraxilholder::UpdateSettingsFromDuvovar(int aTag, TVXBaseLemmaMatchCapableList* aList,
                                                 TVendraxilList aListType) {
  // The general refresh comes first, then the columns of this one list. For tags other than
  // SettingsChanged the list is left alone.
  UpdateSettingsFromDuvovar(aTag);
  if (aTag == cmd::SettingsChanged) ApplyDefaultColumnVisibility(aList, aListType);
}

void TVendraxilholder::ReCheckTags() {
  ApplyLoggingFromSettings();
  ReplaceTagsWithDescriptions = GetTagPreferences().replace_tags_with_descriptions != 0;
  // Logging and the description preference are refreshed even without handlers, but the tag lists
  // need both of them.
  if (!TextTagHandler || !TextTranslateTagHandler) return;
  TextTagHandler->LoadCurrentTextMarkers();
  // The three tag lists follow one pattern: an unmodified list is not reloaded, a modified one
  // with a wanted count above 0 is loaded from the swap file, and a modified one with count 0 is
  // cleared so that tags from the earlier settings do not linger.
  if (GetTagsExcludeModified()) {
    if (GetTagsExcludeWanted() > 0) TextTagHandler->LoadExcludeTagListFromSwapFile();
    else TextTagHandler->ClearExcludeTags();
  }
  if (GetTagModified()) {
    if (GetTagsWanted() > 0) TextTagHandler->LoadFromSwapFile();
    else TextTagHandler->ClearKeepTags();
  }
  if (GetTagTranslateModified()) {
    if (GetTagsTranslateWanted() > 0) TextTagHandler->LoadTranslationTagsFromSwapFile(TextTranslateTagHandler);
    else TextTagHandler->ClearTranslationTags(TextTranslateTagHandler);
  }
  fTagsCurrent = true;
}

// ---- text settings and colours in a stream -------------------------------------------------------

bool TVendraxilholder::ReadTextSettings(TStream& s) {
  TTextsett_rec32 rec;
  // Reads into a local record, so a short read leaves the holder's settings as they were.
  if (s.Read(&rec, sizeof rec) != sizeof rec) return false;
  TTextsett_rec32 current = GetTextSettings();
  // With the same locale the font in use now is kept; a file in another language brings its own
  // font, which may be needed to show its characters.
  if (current.lcid == rec.lcid) std::memcpy(&rec.font, &current.font, sizeof rec.font);
  std::memcpy(&ftextsettings, &rec, sizeof rec);
  return true;
}

bool TVendraxilholder::SavedTextSettings(TStream& s) {
  // Set before writing so that the mark goes into the stream along with the settings.
  ftextsettings.written_by_holder = 1;
  return s.Write(&ftextsettings, sizeof ftextsettings) == sizeof ftextsettings;
}

bool TVendraxilholder::ReadColours(TStream& s, std::int32_t) {
  // The bytes are held unchanged so that they can be written back. The block has a fixed size, and
  // skipping it would leave the stream in the wrong place for whatever follows.
  return s.Read(vestigial_spare.data(), vestigial_spare.size()) == vestigial_spare.size();
}

bool TVendraxilholder::SavedColours(TStream& s) {
  return s.Write(vestigial_spare.data(), vestigial_spare.size()) == vestigial_spare.size();
}

// ---- the key-words settings block -----------------------------------------------------------

std::int32_t VX_prominex_settings_type32::I32(std::size_t at) const {
  // The argument is a byte offset, and four bytes from there must lie inside the block. Copying
  // avoids an unaligned access.
  std::int32_t v;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}
void VX_prominex_settings_type32::SetI32(std::size_t at, std::int32_t v) { std::memcpy(bytes.data() + at, &v, 4); }

namespace {

// The older layouts hold the fields of the current one at the same places, as far as they go.
void prominex_from_older(VX_prominex_settings_type32& to, const std::uint8_t* from, std::size_t size) {
  // Zeroing first gives the fields that an older layout lacks a defined value. The size must not
  // exceed that of the current block.
  to.bytes.fill(0);
  std::memcpy(to.bytes.data(), from, size);
}

// The old font record at 8: u8 size, then a 32-byte zero-terminated ANSI name (code page 1252).
void font_block_from_old_font(VX_prominex_settings_type32& s) {
  TTextFontBlock f{};
  f.size = s.bytes[8];
  // One byte longer than the stored name and zeroed, so a name filling all 32 bytes is still
  // terminated.
  char name[33]{};
  std::memcpy(name, s.bytes.data() + 9, 32);
  SetFixedText16(f.name, 101, AnsiToUtf16(name, 1252), 100);
  // Writes the widened font block into its current place at 330. The old record is read from the
  // same buffer, so the whole block must already be loaded.
  std::memcpy(s.bytes.data() + 330, &f, sizeof f);
}

}  // namespace

bool TVendraxilholder::PXSettingsRead(TStream& s, VX_prominex_settings_type32& ASett) {
  ASett.bytes.fill(0);
  // Kept because below version 5 the version alone does not settle the layout: up to three sizes
  // are tried, each from this same position.
  const std::int64_t p = s.Position();
  const std::int32_t version = VendraxilHolderVersionNumber();
  bool full = false;
  if (version < 5) {
    std::vector<std::uint8_t> v4(kProminexV4Size);
    if (s.Read(v4.data(), v4.size()) != v4.size()) return false;
    std::int32_t at640;
    std::memcpy(&at640, v4.data() + 640, 4);
    // A value of zero or more at 640 identifies the version 4 layout. A negative one sends the
    // read back to the start to try the older size.
    if (at640 >= 0) {
      prominex_from_older(ASett, v4.data(), v4.size());
      full = true;
    } else {
      s.SetPosition(p);
      std::vector<std::uint8_t> old(kProminexOldSize);
      if (s.Read(old.data(), old.size()) != old.size()) return false;
      std::int32_t at1184;
      std::memcpy(&at1184, old.data() + 1184, 4);
      // The value 3 at 1184 confirms the older layout; anything else means the block has the
      // current layout despite the low version number.
      if (at1184 == 3) {
        prominex_from_older(ASett, old.data(), old.size());
        full = true;
      } else {
        s.SetPosition(p);
        full = s.Read(ASett.bytes.data(), ASett.bytes.size()) == ASett.bytes.size();
      }
    }
  } else {
    full = s.Read(ASett.bytes.data(), ASett.bytes.size()) == ASett.bytes.size();
    // Version 5 already has the current size but still holds the old font record, so only the font
    // is converted.
    if (version == 5) font_block_from_old_font(ASett);
  }
  std::int32_t v = ASett.I32(1048);
  // PXSettingsSaved stores this value negative, so the sign is removed here: -12 becomes 12.
  // INT_MIN has no positive counterpart in 32 bits, so it is replaced by INT_MAX.
  ASett.SetI32(1048, v == INT_MIN ? INT_MAX : (v < 0 ? -v : v));
  return full;
}

bool TVendraxilholder::PXSettingsSaved(TStream& s, VX_prominex_settings_type32& ASett) {
  // Raises the number at 1592 to at least 7 and leaves a higher one alone. The changes in this
  // method are made in the caller's block, not in a copy.
  ASett.SetI32(1592, std::max(ASett.I32(1592), 7));
  std::int32_t v = ASett.I32(1048);
  std::int32_t mag = v == INT_MIN ? INT_MAX : (v < 0 ? -v : v);
  // The stored value is always below zero: 12 and -12 both become -12, and 0 becomes -1, which
  // reads back as 1. The caller's block keeps the negative value after the call.
  ASett.SetI32(1048, std::min(-1, -mag));
  ASett.bytes[2] = 1;
  return s.Write(ASett.bytes.data(), ASett.bytes.size()) == ASett.bytes.size();
}

// ---- helpers for text files -------------------------------------------------------------------

void TVendraxilholder::HandleScriptProgress(int n, int out_of) {
  // Both numbers must be stored before the message is posted, so that they are ready when it is
  // handled.
  TarnbufSetInt("temp2_longint", 0, 0, n);
  TarnbufSetInt("temp2_longint", 0, 1, out_of);
  PostToOwnWindow(cmd::ScriptProgress);
}

int TVendraxilholder::Capitalised(void* p, bool in_Unicode) {
  // Upper-cases the first character in place and returns the length in code units, which is 0 for
  // null or empty text. The buffer must be writable and zero-terminated.
  if (!p) return 0;
  if (in_Unicode) {
    auto* w = static_cast<char16_t*>(p);
    std::size_t n = 0;
    while (w[n]) ++n;
    if (n > 0) {
      std::u16string first = UpperCaseW(std::u16string(1, w[0]), ftextsettings.lcid);
      // Replaced only when the upper case form is a single unit; a longer one would overwrite the
      // next character.
      if (first.size() == 1) w[0] = first[0];
    }
    return int(n);
  }
  auto* a = static_cast<char*>(p);
  std::size_t n = std::strlen(a);
  if (n > 0) {
    std::uint16_t cp = CodePage();
    std::u16string first = UpperCaseW(AnsiToUtf16(std::string(1, a[0]), cp), ftextsettings.lcid);
    std::string back = Utf16ToAnsi(first, cp);
    // A question mark is taken to mean that the code page lacks the upper case letter, so the
    // original byte is kept.
    if (back.size() == 1 && back[0] != '?') a[0] = back[0];
  }
  return int(n);
}

void TVendraxilholder::DudTextFile(const std::string& full_filename) { FailedToRead(full_filename); }

void TVendraxilholder::CheckAllFnamesForZippedEntries(const std::vector<std::string>& fnames) {
  for (const auto& f : fnames) {
    // The archive itself is already in the total as one file, so only the surplus is added: an
    // archive with 5 files adds 4.
    if (IsAZipFile(f)) fTotalFilesToProcess += CountFilesInZipArchive(f) - 1;
  }
}

std::string TVendraxilholder::CopyFilenamesInfoToNotepad(const std::vector<std::string>& TextFiles,
                                                         const std::vector<bool>& found) {
  std::vector<std::string> yes, no, all;
  for (std::size_t i = 0; i < TextFiles.size(); ++i) {
    // Numbers follow the position in TextFiles, so a file keeps its number whichever group it
    // lands in. An entry without a matching flag in found counts as not found.
    std::string line = std::to_string(i + 1) + "\t" + TextFiles[i];
    (i < found.size() && found[i] ? yes : no).push_back(line);
  }
  if (!yes.empty()) {
    all.push_back(Format(ResStr("_VXNFound"), {double(yes.size())}));
    all.insert(all.end(), yes.begin(), yes.end());
  }
  if (!no.empty()) {
    all.push_back(Format(ResStr("_VXXNotFound"), {int(no.size())}));
    all.insert(all.end(), no.begin(), no.end());
  }
  // Replaces the extension and adds the time: at 14:05 "essay.lst" becomes
  // "essay(1405)_FileInfo.txt".
  const std::string suffix = LocalTimeText("(%H%M)") + "_FileInfo.txt";
  auto replace_ext = [&suffix](const std::string& name) {
    std::filesystem::path p(name);
    return (p.parent_path() / (p.stem().string() + suffix)).string();
  };
  std::error_code ec;
  std::string fname;
  // The error_code form reports a bad path as not existing instead of throwing. The report then
  // goes to the last opened or default folder under the suggested name, or "texts" if there is
  // none.
  if (!OpenedFilename.empty() && std::filesystem::exists(OpenedFilename, ec)) {
    fname = replace_ext(OpenedFilename);
  } else {
    std::string folder = GetLastOpenedFolder(current_tool_var);
    if (folder.empty()) folder = GetDefaultFolder(current_tool_var);
    std::string base = SuggestedFilename.empty() ? std::string("texts") : SuggestedFilename;
    // Taking only the file name part keeps a folder inside SuggestedFilename from overriding the
    // chosen one.
    fname = (std::filesystem::path(folder) / std::filesystem::path(replace_ext(base)).filename()).string();
  }
  std::vector<std::u16string> lines;
  for (const auto& l : all) lines.push_back(Utf8ToUtf16(l));
  const std::vector<std::uint8_t> bytes = Utf16LETextFileBytes(lines);
  try {
    WriteFileAtomically(fname, bytes.data(), bytes.size());
  } catch (const EStreamError& e) {
    // The user sees the reason, and the empty result tells the caller that no file was written.
    ShowSuiteMessage(TMessageKind::Error, ResStr("_VXError"), e.what());
    return {};
  }
  return fname;
}

// ---- notes ------------------------------------------------------------------------------------------

void TVendraxilholder::StartStandardNotes(int aBatchNumber, TVendraxilList, const std::string& aProcedure,
                                          const std::string& aMessage) {
  // Discards all earlier notes. The list type comes from MainFile, not from the unnamed parameter.
  fNotes.Clear();
  if (!aProcedure.empty()) fNotes.Add(Upper(aProcedure));
  fNotes.Add(list_type_as_string(MainFile.list_type));
  if (Global_batch_mode) fNotes.Add("# " + std::to_string(aBatchNumber));
  if (!aMessage.empty()) fNotes.Add(aMessage);
  fNotes.Add(Format(ResStr("_VXDateAndVersion"), {NowText(), GetVersionInfo()}));

  // AllFileHandledInfo describes only the first file, so with mixed formats this one line replaces
  // all the details about the source texts.
  if (mixed_text_formats) {
    fNotes.Add("\t" + ResStr("_VXMixedTextFormats"));
  } else if (ToolParsesSourceText()) {
    const TFileHandledRec& f = AllFileHandledInfo;
    if (f.Html()) fNotes.Add("\t" + ResStr("_VXHTML"));
    if (f.Zipped()) fNotes.Add("\t" + ResStr("_VXZippedText"));
    if (f.Unicode()) fNotes.Add("\t" + ResStr("_VXUnicode"));
    if (f.Utf8()) fNotes.Add("\t" + ResStr("_VXUTF8"));
    if (f.ConvertedToUnicode()) fNotes.Add("\t" + Format(ResStr("_VXConvertedTo"), {ResStr("_VXUnicode")}));
    std::string header = GetEndOfTextHeader();
    if (!header.empty())
      fNotes.Add("\t" + Format(ResStr("_VXDocumentHeader") + " =%s", {header}) + " (" +
                 Format(ResStr("_VXCutInNTexts"), {GetTimesEndOfTextHeaderCut()}) + ")");
    TTextsett_rec32 shared = GetTextSettings();
    if (shared.ignore_unwanted_tags)
      fNotes.Add("\t" + Format(ResStr("_VXXEqualsAndSpan"),
                               {ResStr("_VXTagsToIgnore"), IgnoreTag_TypeToString(shared.unwanted_tags),
                                GetIgnoreTagsSpan()}));
    // The wanted count in the settings decides whether the line appears, but the number shown is
    // what the handler holds, or 0 without a handler. The next two notes work the same way.
    if (GetTagsTranslateWanted() > 0)
      fNotes.Add("\t" + Format(ResStr("_VXTagsToTranslateHandled"),
                               {TextTagHandler ? int(TextTagHandler->ArrayOfTranslationTagfileTags.size()) : 0}));
    if (GetTagsWanted() > 0)
      fNotes.Add("\t" + Format(ResStr("_VXTagsToKeepHandled"),
                               {TextTagHandler ? int(TextTagHandler->ArrayOfTagfileTags.size()) : 0}));
    if (GetTagsExcludeWanted() > 0)
      fNotes.Add("\t" + Format(ResStr("_VXTagsToExcludeHandled"),
                               {TextTagHandler ? int(TextTagHandler->ArrayOfTagFileExcludeTags.size()) : 0}));
    if (GetTextSelectingWithin()) {
      fNotes.Add("\t" + ResStr("_VXSelectingWithin"));
      for (int c = 1; c <= 28; ++c) {
        TSelectWithinContextW ctx = GetTextSelectWithinContext(c);
        if (ctx.value <= 0) continue;
        // Within a context in use, flag492 up to 1 reports a part kept, and 2 or 3 a part cut;
        // higher values add no line.
        if (ctx.flag492 <= 1) fNotes.Add("\t\t" + Format(ResStr("_VXKeepingX"), {TSelectTextFile_RecWToString(ctx)}));
        else if (ctx.flag492 <= 3)
          fNotes.Add("\t\t" + Format(ResStr("_VXCuttingX"), {TSelectTextFile_RecWToString(ctx)}));
      }
      if (TextTagHandler && TextTagHandler->fparts_of_text_counts.cut_count > 0)
        fNotes.Add("\t\t" + Format(ResStr("_VXNCut"), {double(TextTagHandler->fparts_of_text_counts.cut_count)}));
      if (TextTagHandler && TextTagHandler->fparts_of_text_counts.keep_count > 0)
        fNotes.Add("\t\t" + Format(ResStr("_VXNKept"), {double(TextTagHandler->fparts_of_text_counts.keep_count)}));
    }
    if (GetTextSelectingAtAll()) fNotes.Add("\t" + ResStr("_VXSelectingBetween"));
  }
  for (int k = 0; k < 4; ++k)
    if (Global_stopLemmaMatchLoaded[std::size_t(k)])
      fNotes.Add("\t" + LemmaMatchStopFileTypeStr(k, GetLemmaMatchStopFilename(current_tool_var, k)));
  AddSettingsNotes();
}

void TVendraxilholder::AddSettingsNotes() {
  const TTextsett_rec32& ts = ftextsettings;
  fNotes.Add(Format(ResStr("_VXCurrentXSettings"), {ResStr("_VXLanguage")}));
  fNotes.Add("\t" + Format(ResStr("_VXLanguageUsed"), {FixedText(ts.language_name, 51)}));
  fNotes.Add("\t" + Format(ResStr("_VXFontIsAndSizeIs"), {FixedText(ts.font.name, 101), int(ts.font.size)}));
  if (ToolParsesSourceText()) {
    std::string extra = FixedText(ts.extra_word_chars, 10);
    if (!extra.empty()) {
      // Both flags mean anywhere and neither means the middle of a word.
      const char* where = ts.extra_chars_at_start && ts.extra_chars_at_end ? "_VXAnywhere"
                          : ts.extra_chars_at_start                        ? "_VXStart"
                          : ts.extra_chars_at_end                          ? "_VXEnd"
                                                                           : "_VXMiddle";
      fNotes.Add("\t" + Format(ResStr("_VXSymbolsTreatedAsCharacters"), {extra}) +
                 Format(ResStr("_VXAllowedAtPosXOfWord"), {ResStr(where)}));
    }
    if (current_tool_var != 3)
      fNotes.Add("\t" + Format(ResStr("_VXXIncludedTF"), {ResStr("_VXNumbers"), BooleanToStr(ts.include_numbers)}));
    fNotes.Add("\t" + Format(ResStr("_VXHyphensSeparateWords"), {BooleanToStr(ts.hyphens_separate)}));
    static const char* const kMarkerTexts[8] = {
        "_VXSentenceStartMarkedBy", "_VXSentenceEndMarkedBy", "_VXParagraphStartMarkedBy", "_VXParagraphEndMarkedBy",
        "_VXHeadingStartMarkedBy",  "_VXHeadingEndMarkedBy",  "_VXSectionStartMarkedBy",   "_VXSectionEndMarkedBy"};
    for (int m = 0; m < 8; ++m) {
      // The markers are taken from the shared settings, not from the holder's own copy used in the
      // rest of this method.
      TTextsett_rec32 shared = GetTextSettings();
      const TTextMarkerSetting& mk = shared.markers[m];
      std::string value;
      if (mk.automatic) {
        value = "auto";
      } else {
        std::u16string t = FixedText16(mk.text, 100);
        // Line breaks and tabs are spelled out so that a marker made of them stays readable on one
        // line.
        value = t.empty() ? ResStr("_VXNotMarked") : EncodedCRLFTABToReadableStr(t);
      }
      fNotes.Add("\t" + Format(ResStr(kMarkerTexts[m]), {value}));
    }
  }
  if (fTotalFilesToProcess > 0)
    fNotes.Add("\t" + Format(ResStr("_VXNTotalFilesToProcess"), {double(fTotalFilesToProcess)}));
}

void TVendraxilholder::AddNoteDetails(const std::vector<std::string>& Details, int tabs) {
  bool first = true;
  for (const auto& line : Details) {
    if (line.empty()) continue;
    // The first line that is not empty gets one tab fewer and so stands as a heading: tabs = 2
    // gives 1, then 2, 2. With tabs = 0 no line is indented.
    int n = first ? std::max(tabs - 1, 0) : tabs;
    fNotes.Add(std::string(std::size_t(std::max(n, 0)), '\t') + line);
    first = false;
  }
}

void TVendraxilholder::AddOneDuringMainComputationNote(const std::string& aMessage) {
  if (!aMessage.empty()) fNotes.Add("\t" + aMessage);
}

void TVendraxilholder::AddOneLaterNote(const std::string& aMessage, const std::string& AProcedureName) {
  if (aMessage.empty()) return;
  fNotes.Add(Format(ResStr("_VXDatedNote"), {NowText()}));
  // An empty procedure name adds no line, since the helper skips empty text.
  AddOneDuringMainComputationNote(AProcedureName);
  AddOneDuringMainComputationNote(aMessage);
}

void TVendraxilholder::AddATimingNote(TVendraxilList list) {
  // The remainder keeps the index inside the table of times.
  std::int64_t total_ms = Global_process_times[list % kListKindCount];
  std::int64_t h = total_ms / 3600000, m = (total_ms / 60000) % 60, s = (total_ms / 1000) % 60, ms = total_ms % 1000;
  h %= 24;  // a date-time span decodes to the time of day
  std::string t;
  if (h == 0 && m == 0 && s == 0) {
    // Runs of 200 ms or less are not worth a note; from 201 to 999 ms the time is given in
    // milliseconds.
    if (ms <= 200) return;
    t = Format(ResStr("_VXTookNMs"), {int(ms)});
  } else if (h > 0 || m > 0) {
    char buf[32];
    // Hours are folded into minutes: 3725000 ms is 1 h 2 min 5 s and shows as "62:05".
    std::snprintf(buf, sizeof buf, "%.2d:%.2d", int(h * 60 + m), int(s));
    t = Format(ResStr("_VXTookX"), {buf});
  } else {
    t = Format(ResStr("_VXTookNSeconds"), {int(s)});
  }
  fNotes.Add("\t" + list_type_as_string(list) + " (" + t + ")");
}

bool TVendraxilholder::MergeWith(TVendraxilholder& Another, const std::string& AnothersFilename) {
  // The data is merged first, then a dated line separates this holder's notes from those appended
  // from the other.
  MergeDataWith(Another);
  fNotes.Add(Format(ResStr("_VXMergedWith"), {AnothersFilename}) + " " + NowText());
  fNotes.AddStrings(Another.fNotes);
  return true;
}

std::string TVendraxilholder::SelectingOrCuttingTextFiles() {
  std::string r = " ";
  // Turns a comma left at the very end into a blank, so that the next section or the end of the
  // text does not follow a comma.
  auto end_comma = [&r] {
    if (!r.empty() && r.back() == ',') r.back() = ' ';
  };
  if (GetTextSelectingAtAll()) {
    r += ResStr("_VXOnlyIf") + ": ";
    for (int c = 1; c <= 28; ++c) r += TSelectTextFile_RecWToString(GetTextSelectAtAllContext(c)) + ",";
    end_comma();
  }
  if (GetTextSelectingWithin()) {
    r += ResStr("_VXParts") + ": ";
    for (int c = 1; c <= 28; ++c) r += TSelectTextFile_RecWToString(GetTextSelectWithinContext(c)) + ",";
    end_comma();
  }
  return r;
}

void TVendraxilholder::UpdateAllFileHandledInfo(const TFileHandledRec& thisfile, bool first_file) {
  // The first file of a run must come with first_file set, because it becomes the standard for the
  // rest and clears the mixed flag. Once a later file differs, the flag stays set until the next
  // first file.
  if (first_file) {
    mixed_text_formats = false;
    AllFileHandledInfo = thisfile;
    return;
  }
  if (!thisfile.SameFormatAs(AllFileHandledInfo)) mixed_text_formats = true;
}

}  // namespace vx
