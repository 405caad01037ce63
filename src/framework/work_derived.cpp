#include "framework/work_derived.h"

#include <chrono>
#include <climits>
#include <cstring>
#include <ctime>

#include "framework/TagHandlingGeneral.h"
#include "framework/framework_settings.h"
#include "platform/tarnbuf.h"
#include "platform/vx_log.h"
#include "platform/vx_stream.h"
#include "platform/vx_strings.h"

namespace vx {

bool Global_Busy_Dont_Show_Data = false;
bool Global_batch_mode = false;
std::array<bool, 4> Global_stopLemmaMatchLoaded{};
std::array<std::int64_t, kListKindCount> Global_process_times{};

// ---- TVXBaseListList -------------------------------------------------------------------------------

int TVXBaseListList::Add(TVXBaseLemmaMatchCapableList* list, std::function<std::pair<int, int>()> OnGetFormCentre) {
  if (!list) return -1;
  list->fOnGetCentreOfMainForm = std::move(OnGetFormCentre);
  lists_.push_back(list);
  return int(lists_.size()) - 1;
}

TVXBaseLemmaMatchCapableList* TVXBaseListList::ListAt(int index) const {
  return (index >= 0 && index < Count()) ? lists_[std::size_t(index)] : nullptr;
}

// ---- small helpers ---------------------------------------------------------------------------------

std::string EncodedCRLFTABToReadableStr(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    if (c == 13)
      out += "{CR}";
    else if (c == 10)
      out += "{LF}";
    else if (c == 9)
      out += "{TAB}";
    else
      out += Utf16ToUtf8(std::u16string(1, c));
  }
  return out;
}

TGeneralPlotSettings GetPlotSettings() {
  TGeneralPlotSettings p{};
  TarnbufGetRecordBytes("plot_settings", 0, 0, p.data(), p.size());
  return p;
}

namespace {

std::string NowText() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

const char* BooleanToStr(bool b) { return b ? "True" : "False"; }

std::string Upper(const std::string& s) { return Utf16ToUtf8(UpperCaseW(Utf8ToUtf16(s), kLCID_EnglishUS)); }

std::string FixedText(const char16_t* field, std::size_t capacity) { return FixedTextUtf8(field, capacity); }

// The unwanted-tag kinds that are set, shown by their bracket forms.
std::string IgnoreTag_TypeToString(const TIgnore_tag_type& t) {
  static const char* const kKinds[6] = {"<>", "[]", "{}", "()", "&;", "<!-- -->"};
  std::string out;
  for (int k = 0; k < 6; ++k)
    if (t.kinds[k]) {
      if (!out.empty()) out += " ";
      out += kKinds[k];
    }
  return out;
}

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
  return Format(ResStr(kNames[k & 3]), {filename});
}

void ApplyLoggingFromSettings() {
  global_keeping_log = GetLogging();
  if (global_keeping_log) SetLogFilename(GetTheLogFilename());
}

}  // namespace

// ---- TVendraxilholder --------------------------------------------------------------------------------

TVendraxilholder::TVendraxilholder(TOnCentre AOnCentreOfMainForm, TOnMainListEntriesKnown AOnMainEntriesKnown,
                                   TOnFileInformation AOnDudFile, const TTextsett_rec32& ATextSettings,
                                   bool AUsingStoplist, bool AUsingLemmaList, TTextTagHandler* ATextTagHandler,
                                   TTagsToTranslateList* aTextTranslateTagHandler) {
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
  std::memcpy(&ftextsettings, &ATextSettings, sizeof ftextsettings);
  SetLCID(ftextsettings.lcid);
  SetCodePage(ftextsettings.codepage);
  TextTagHandler = ATextTagHandler;
  TextTranslateTagHandler = aTextTranslateTagHandler;
}

TVendraxilholder::~TVendraxilholder() {
  Global_Busy_Dont_Show_Data = true;
  dud_source_Files.clear();
  dud_compute_files.clear();
  VendraxilExtraStuff.reset();
  if (global_keeping_log) AddToLogFile("Closing Notes & lists");
  fNotes.Clear();
  fVXBaseLists.Clear();
}

std::int32_t TVendraxilholder::GetRelativeEntropyBasis() {
  return VendraxilExtraStuff ? VendraxilExtraStuff->Saved_RelativeEntropyBasis : 0;
}

void TVendraxilholder::SetUnicode(bool Value) {
  TVXBaseHolder::SetUnicode(Value);
  if (Value && fConvertListsOnUnicode)
    for (int i = 0; i < fVXBaseLists.Count(); ++i)
      if (auto* l = fVXBaseLists.ListAt(i)) l->ConvertEntriesToUnicode();
}

void TVendraxilholder::CopyTextSettings(const TTextsett_rec32& ts) {
  std::memcpy(&ftextsettings, &ts, sizeof ftextsettings);
  if (ftextsettings.max_word_length <= 0) ftextsettings.max_word_length = INT_MAX;
}

void TVendraxilholder::SetTextSettings_Language(const Tfixed_lang_details32& lang) {
  std::memcpy(&ftextsettings, lang.data(), lang.size());
  SetVXBaseListsLCIDToTextSettingsLCID();
}

void TVendraxilholder::SetVXBaseListsLCIDToTextSettingsLCID() {
  SetCodePage(ftextsettings.codepage);
  SetLCID(ftextsettings.lcid);
}

void TVendraxilholder::ClearModifiedLists(bool RememberFile) {
  if (RememberFile && !OpenedFilename.empty()) SetLastMainToolFileName(current_tool_var, OpenedFilename);
  for (int i = 0; i < fVXBaseLists.Count(); ++i)
    if (auto* l = fVXBaseLists.ListAt(i)) l->fStateWord = 0;
}

void TVendraxilholder::TryToSetAMenuItemChecked(int n, bool Value) {
  if (n >= 0 && n <= 224) SetMenuItemChecked(n, Value);
}

void TVendraxilholder::CheckMenuItemsAfterLoadFromFile() {
  // The menu tags of the four tag treatments.
  static const int kTreatmentTags[4] = {219, 220, 221, 223};
  for (int v = 0; v < 4; ++v) TryToSetAMenuItemChecked(kTreatmentTags[v], v == TextSettings_TagTreatment());
}

bool TVendraxilholder::ToolParsesSourceText() {
  TToolNumber t = current_tool_var;
  return t == 0 || t == 1 || t == 3 || t == 4;
}

void TVendraxilholder::UpdateVShell(int) { TarnbufSetInt("settings_altered_by_tool", current_tool_var, 0, 1); }

void TVendraxilholder::StartProcessUsingTextTagHandler() {
  if (TextTagHandler) TextTagHandler->ClearBeforeMulti_fileProcessing();
}

void TVendraxilholder::UpdateSettingsFromDuvovar(int aTag) {
  global_keeping_log = GetLogging();
  if (global_keeping_log) SetLogFilename(GetTheLogFilename());
  plot_settings = GetPlotSettings();
  CopyTextSettings(GetTextSettings());
  if (aTag == 233) {
    fTagsCurrent = false;
    ReCheckTags();
  }
}

void TVendraxilholder::UpdateSettingsFromDuvovar(int aTag, TVXBaseLemmaMatchCapableList*, TVendraxilList) {
  UpdateSettingsFromDuvovar(aTag);
}

void TVendraxilholder::ReCheckTags() {
  ApplyLoggingFromSettings();
  ReplaceTagsWithDescriptions = GetTagPreferences().replace_tags_with_descriptions != 0;
  if (!TextTagHandler || !TextTranslateTagHandler) return;
  TextTagHandler->LoadCurrentTextMarkers();
  if (GetTagsExcludeModified()) {
    if (GetTagsExcludeWanted() > 0)
      TextTagHandler->LoadExcludeTagListFromSwapFile();
    else
      TextTagHandler->ClearExcludeTags();
  }
  if (GetTagModified()) {
    if (GetTagsWanted() > 0)
      TextTagHandler->LoadFromSwapFile();
    else
      TextTagHandler->ClearKeepTags();
  }
  if (GetTagTranslateModified()) {
    if (GetTagsTranslateWanted() > 0)
      TextTagHandler->LoadTranslationTagsFromSwapFile(TextTranslateTagHandler);
    else
      TextTagHandler->ClearTranslationTags(TextTranslateTagHandler);
  }
  fTagsCurrent = true;
}

// ---- text settings and colours in a stream -------------------------------------------------------

bool TVendraxilholder::ReadTextSettings(TStream& s) {
  TTextsett_rec32 rec;
  if (s.Read(&rec, sizeof rec) != sizeof rec) return false;
  TTextsett_rec32 current = GetTextSettings();
  if (current.lcid == rec.lcid) std::memcpy(&rec.font, &current.font, sizeof rec.font);
  std::memcpy(&ftextsettings, &rec, sizeof rec);
  return true;
}

bool TVendraxilholder::SavedTextSettings(TStream& s) {
  ftextsettings.written_by_holder = 1;
  return s.Write(&ftextsettings, sizeof ftextsettings) == sizeof ftextsettings;
}

bool TVendraxilholder::ReadColours(TStream& s, std::int32_t) {
  return s.Read(vestigial_spare.data(), vestigial_spare.size()) == vestigial_spare.size();
}

bool TVendraxilholder::SavedColours(TStream& s) {
  return s.Write(vestigial_spare.data(), vestigial_spare.size()) == vestigial_spare.size();
}

// ---- notes ------------------------------------------------------------------------------------------

void TVendraxilholder::StartStandardNotes(int aBatchNumber, TVendraxilList, const std::string& aProcedure,
                                          const std::string& aMessage) {
  fNotes.Clear();
  if (!aProcedure.empty()) fNotes.Add(Upper(aProcedure));
  fNotes.Add(list_type_as_string(MainFile.list_type));
  if (Global_batch_mode) fNotes.Add("# " + std::to_string(aBatchNumber));
  if (!aMessage.empty()) fNotes.Add(aMessage);
  fNotes.Add(Format(ResStr("_VXDateAndVersion"), {NowText(), GetVersionInfo()}));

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
      fNotes.Add("\t" + Format(ResStr("_VXXEqualsAndSpan"), {ResStr("_VXTagsToIgnore"),
                                                              IgnoreTag_TypeToString(shared.unwanted_tags),
                                                              GetIgnoreTagsSpan()}));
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
        if (ctx.flag492 <= 1)
          fNotes.Add("\t\t" + Format(ResStr("_VXKeepingX"), {TSelectTextFile_RecWToString(ctx)}));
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
        "_VXSentenceStartMarkedBy",  "_VXSentenceEndMarkedBy", "_VXParagraphStartMarkedBy",
        "_VXParagraphEndMarkedBy",   "_VXHeadingStartMarkedBy", "_VXHeadingEndMarkedBy",
        "_VXSectionStartMarkedBy",   "_VXSectionEndMarkedBy"};
    for (int m = 0; m < 8; ++m) {
      TTextsett_rec32 shared = GetTextSettings();
      const TTextMarkerSetting& mk = shared.markers[m];
      std::string value;
      if (mk.automatic) {
        value = "auto";
      } else {
        std::u16string t = FixedText16(mk.text, 100);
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
  AddOneDuringMainComputationNote(AProcedureName);
  AddOneDuringMainComputationNote(aMessage);
}

void TVendraxilholder::AddATimingNote(TVendraxilList list) {
  std::int64_t total_ms = Global_process_times[list % kListKindCount];
  std::int64_t h = total_ms / 3600000, m = (total_ms / 60000) % 60, s = (total_ms / 1000) % 60, ms = total_ms % 1000;
  h %= 24;  // a date-time span decodes to the time of day
  std::string t;
  if (h == 0 && m == 0 && s == 0) {
    if (ms <= 200) return;
    t = Format(ResStr("_VXTookNMs"), {int(ms)});
  } else if (h > 0 || m > 0) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2d:%.2d", int(h * 60 + m), int(s));
    t = Format(ResStr("_VXTookX"), {buf});
  } else {
    t = Format(ResStr("_VXTookNSeconds"), {int(s)});
  }
  fNotes.Add("\t" + list_type_as_string(list) + " (" + t + ")");
}

bool TVendraxilholder::MergeWith(TVendraxilholder& Another, const std::string& AnothersFilename) {
  MergeDataWith(Another);
  fNotes.Add(Format(ResStr("_VXMergedWith"), {AnothersFilename}) + " " + NowText());
  fNotes.AddStrings(Another.fNotes);
  return true;
}

std::string TVendraxilholder::SelectingOrCuttingTextFiles() {
  std::string r = " ";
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
  if (first_file) {
    mixed_text_formats = false;
    AllFileHandledInfo = thisfile;
    return;
  }
  if (!thisfile.SameFormatAs(AllFileHandledInfo)) mixed_text_formats = true;
}

}  // namespace vx
