// The per-tool document of the suite's tools: settings copies taken from the shared settings
// and refreshed on request, the notes that say how a result was made, the references to the
// program's tag handlers, and the word functions of its base (vx_base_holder.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/holder_list_export.h"
#include "framework/list_export_cells.h"
#include "framework/vx_base_holder.h"
#include "framework/vx_export_settings.h"
#include "framework/work_base.h"
#include "platform/settings_records.h"
#include "platform/vx_defs.h"
#include "platform/vx_streamforms.h"
#include "platform/vx_timing.h"

namespace vx {

class TStream;
class TTextTagHandler;
class TVXFileDetails;
class TTagsToTranslateList;
class TVXStatsList;
class TIndexHandler;

// ---- program-wide flags of the suite definitions ------------------------------------------------
// Set while a holder is being freed: lists must not be drawn.
extern bool Global_Busy_Dont_Show_Data;
// The tool runs a batch of jobs.
extern bool Global_batch_mode;
// Which of the word lists (0 lemma, 1 match, 2 stop, 3 relationship stop list) are loaded.
extern std::array<bool, 4> Global_stopLemmaMatchLoaded;
// Installed by the window layer's menus: brings the menus' check marks and the shared
// settings' record of them into line (how 0: the menus take the stored marks). Empty: nothing.
extern std::function<void(int how)> RedoMenuItemsCheckStatesHook;

// How the first text of a run was handled (56 bytes).
struct TFileHandledRec {
  std::array<std::uint8_t, 56> bytes{};
  bool Html() const { return bytes[8]; }
  bool Zipped() const { return bytes[9]; }
  bool Unicode() const { return bytes[10]; }
  bool ConvertedToUnicode() const { return bytes[12]; }
  bool Utf8() const { return bytes[13]; }
  bool SameFormatAs(const TFileHandledRec& o) const {
    for (int b : {8, 9, 10, 12, 13})
      if ((bytes[std::size_t(b)] != 0) != (o.bytes[std::size_t(b)] != 0)) return false;
    return true;
  }
};

using TtriBool = std::uint8_t;
// The key-words tool's settings block (2664 bytes) and its two older layouts.
struct VX_prominex_settings_type32 {
  std::array<std::uint8_t, 2664> bytes{};
  std::int32_t I32(std::size_t at) const;
  void SetI32(std::size_t at, std::int32_t v);
};
inline constexpr std::size_t kProminexV4Size = 1212;
inline constexpr std::size_t kProminexOldSize = 2256;  // 0 False, 1 True, 2 not known
using TGeneralPlotSettings = std::array<std::uint8_t, 60>;
using TColoursBlock = std::array<std::uint8_t, 192>;
using TListKindSet = std::array<std::uint8_t, 6>;  // a set of list kinds, 48 bits

// ---- the result file --------------------------------------------------------------------------
// A result file: the 57-byte signature block (byte 56 is 9 when the extra block follows), the
// 464 stored bytes of the extra block, the parent file name as a string, then what the tool's
// holder adds.

#pragma pack(push, 1)
// The stored part of the holder's extra block (464 bytes).
struct TVendraxilHolderExtraStuffBytes {
  std::int32_t VendraxilHolderVersion;      // 0 written as at least 19
  std::uint8_t spare_Bools[52];             // 4
  std::int32_t main_list_count;             // 56 entries of the tool's main list
  std::int32_t Saved_RelativeEntropyBasis;  // 60
  std::int32_t spare_integers[24];          // 64
  float spare_singles[26];                  // 160
  double spare_doubles[25];                 // 264
};
#pragma pack(pop)
static_assert(sizeof(TVendraxilHolderExtraStuffBytes) == 464);
static_assert(offsetof(TVendraxilHolderExtraStuffBytes, main_list_count) == 56);
static_assert(offsetof(TVendraxilHolderExtraStuffBytes, spare_singles) == 160);
static_assert(offsetof(TVendraxilHolderExtraStuffBytes, spare_doubles) == 264);

// Files of extra-block versions below this carry 20 bytes in place of the parent file name.
inline constexpr std::int32_t kExtraStuffVersionWithParentName = 18;
inline constexpr std::int32_t kExtraStuffVersionWritten = 19;
inline constexpr std::uint8_t kExtraBlockFollows = 9;  // byte 56 of the signature block

struct TVendraxilHolderExtraStuff : TVendraxilHolderExtraStuffBytes {
  TVendraxilHolderExtraStuff() : TVendraxilHolderExtraStuffBytes{} {}
  std::string parent_filename;   // stored after the 464 bytes
  std::int32_t spare_extra = 0;  // never stored
};

// The holder's extra block with its stream form.
class TVendraxilHolderExtraStuffHolder {
 public:
  virtual ~TVendraxilHolderExtraStuffHolder() = default;
  // Reads the 464 bytes and, from version 18 on, the parent file name (below it, 20 bytes that
  // are dropped). False when the stream ends early or the name is damaged; the record then
  // keeps what it held.
  virtual bool ReadFromStream(TStream& s);
  // Writes the 464 bytes and the parent file name.
  virtual bool SaveToStream(TStream& s);
  std::int32_t MainListCount() const { return data.main_list_count; }
  void SetMainListCount(std::int32_t n) { data.main_list_count = n; }
  std::int32_t VendraxilHolderVersion() const { return data.VendraxilHolderVersion; }

  TVendraxilHolderExtraStuff data;
};

// A size and whether one was found.
struct TIntegerAndBooleanRec {
  std::int32_t value = 0;
  bool found = false;
};

// A size in pixels saved at saved_dpi, in pixels of a screen of screen_dpi (rounded).
std::int64_t DimensionScaledForDPI(std::int64_t v, std::int64_t saved_dpi, std::int64_t screen_dpi);

// The holder's result lists; the lists are not owned.
class TVXBaseListList {
 public:
  // Hands the event to the list and appends it; answers its index.
  int Add(TVXBaseLemmaMatchCapableList* list, std::function<std::pair<int, int>()> OnGetFormCentre);
  // The list at index, or nil outside 0..count-1.
  TVXBaseLemmaMatchCapableList* ListAt(int index) const;
  int Count() const { return int(lists_.size()); }
  void Clear() { lists_.clear(); }

 private:
  std::vector<TVXBaseLemmaMatchCapableList*> lists_;
};

class TVendraxilholder : public TVXBaseHolder {
 public:
  using TOnCentre = std::function<std::pair<int, int>()>;
  using TOnMainListEntriesKnown = std::function<void(int entries)>;
  using TOnFileInformation = std::function<void(const std::string& filename)>;

  TVendraxilholder(TOnCentre AOnCentreOfMainForm, TOnMainListEntriesKnown AOnMainEntriesKnown,
                   TOnFileInformation AOnDudFile, const TTextsett_rec32& ATextSettings, bool AUsingStoplist,
                   bool AUsingLemmaList, TTextTagHandler* ATextTagHandler,
                   TTagsToTranslateList* aTextTranslateTagHandler);
  ~TVendraxilholder() override;

  // ---- virtual operations, in slot order ----
  std::int32_t GetRelativeEntropyBasis() override;              // 0
  void SetUnicode(bool Value) override;                         // 1
  virtual void AddSettingsNotes();                              // 2
  virtual void MergeDataWith(TVendraxilholder& /*Another*/) {}  // 3
  virtual TListKindSet GetModifiedLists() { return {}; }        // 4
  virtual void ClearModifiedLists(bool RememberFile);           // 5
  // Gives every list of the list of lists the standard headings of its kind.
  virtual void ResetAllGridHeadings();                       // 6
  virtual void ClearListOfLists() { fVXBaseLists.Clear(); }  // 7
  // Checks the menu item of the text settings' tag treatment (and no other of the four), then
  // has the menus take the stored check marks.
  virtual void CheckMenuItemsAfterLoadFromFile();  // 8
  virtual void ChangeAllToUnicode() {}             // 9
  // Saves the open workbook under aFilename and closes it when the name has a file-name part;
  // a failure shows the failed-to-save message naming the file and goes no further.
  virtual void DoCloseAnExcelfile(const std::string& aFilename, int aprocedure_signal);  // 10
  // Starts a workbook; with a list, the list's cell formats are defined in it (for the
  // columns ExportSettings selects).
  virtual void DoStartAnExcelFile(TExcel_job_task disambiguator, TVXBaseLemmaMatchCapableList* aList);  // 11
  virtual bool MergeWith(TVendraxilholder& Another, const std::string& AnothersFilename);               // 12
  // Reads what follows the signature block: the extra block when byte 56 says it follows. A
  // tool's holder calls this first, then reads its own data (clearing HasAllDataFields when it
  // is incomplete).
  virtual bool ReadWholeFromStream(TStream& s);  // 13
  // Completes the signature block written by StartSaveToFile (at the frame's start) and writes
  // the extra block after it. A tool's holder calls this first, then writes its own data.
  virtual bool SaveToStream(TStream& s);  // 14
  // Reads a whole result file of the tool: (read correctly, HasAllDataFields). A file that
  // cannot be opened raises EStreamError. On (False, False) the frame's parts of the holder
  // are as they were and LastReadError says why.
  virtual std::pair<bool, bool> ReadWholeFromFile(const std::string& fname, TToolNumber as_tool);  // 15
  // The list exports (holder_list_export.h) of the rows and columns ExportSettings selects.
  // False for no list. Errors of the file system and of the workbook pass to the caller.
  // The spreadsheet is saved and left open (DoCloseAnExcelfile closes it).
  virtual bool SaveListAsExcel(TVXBaseLemmaMatchCapableList* aList, const std::string& fname);  // 16
  virtual bool SaveListAsRTF(TVXBaseLemmaMatchCapableList* aList, const std::string& fname,
                             TRichEditDoc& RTFEdit);                                          // 17
  virtual bool SaveListAsTXT(TVXBaseLemmaMatchCapableList* aList, const std::string& fname);  // 18
  virtual bool SaveListAsXML(TVXBaseLemmaMatchCapableList* aList, const std::string& fname);  // 19
  // Writes a whole result file (through a temporary name, renamed when complete); a name
  // without extension gets the one of MainFile's list kind. False, with nothing written, when
  // the frame could not be made or the file not written.
  virtual bool SaveToFile(const std::string& fname, int cheight, int cwidth, int pixels);  // 20
  virtual bool AddToZipFile(const std::string& /*fname*/) { return false; }                // 21
  virtual void UpdateSearchReplaceFilenames(const std::string&, const std::string&) {}     // 22
  virtual void UpdateSettingsFromDuvovar(int aTag);                                        // 23
  // The refresh above; for the tags-changed command the list's columns also take their
  // default visibility.
  virtual void UpdateSettingsFromDuvovar(int aTag, TVXBaseLemmaMatchCapableList* aList,
                                         TVendraxilList aListType);                        // 24
  virtual void WriteSettingsToLog(bool /*AResult*/, const std::string& /*aProcedure*/) {}  // 25

  // ---- batch save and zip (batch_procs.h holds the batch's state) ----
  // Saves the result for source text n of out_of as a result file in the batch folder: in
  // sub-folder n div 512 (its name recorded in BatchTempFileNames) when the batch has 512 texts
  // or more and its mode is 0 or 1, else in the batch folder itself. The name is the source's
  // bare name with the list kind's extension, made new when taken. aFileDate is a Julian date.
  // False, with nothing recorded, when the folder cannot be made or the file not written.
  bool BatchSaveToTempDir(const std::string& OriginalSourceFilename, int n, int out_of, double aFileDate);
  // Packs the batch's files ("*" + TheseDataFileExts) into the archive named from
  // SuggestedShortZipname in the batch folder; from sub-folders section by section, into one
  // numbered archive per section when NumberofFiles is above 65435. An existing archive is
  // replaced only when the user agrees, and it is then kept as "<archive>.bak"; the new one
  // takes its place only when complete. The originals are deleted only with
  // Delete_Results_After_Zipping, once packed. False (LastBatchError says why) when the user
  // refuses a replacement or an archive, its backup or a copy cannot be made; the old archive
  // then stays as it was.
  bool BatchZipFromTempDir(const std::string& TheseDataFileExts, const std::string& SuggestedShortZipname,
                           int NumberofFiles);
  // Warns that a batch of n files will be zipped in sections (unless messages are off).
  static void WarnTooManyFilesInZipfile(int n);
  std::string LastBatchError;

  // ---- the result file ----
  // Fills the signature block (the tool's signature, -pixels, the window's client height and
  // width, MainFile's list signature) and writes it at the stream's position.
  bool StartSaveToFile(TStream& s, const std::string& fname, int cheight, int cwidth, int pixels);
  // Reads the signature block; True when all of it arrived and it is the current tool's.
  bool StartReadFromStream(TStream& s);
  // The window size stored in the last block read, scaled from its saved DPI to the screen's,
  // at most three quarters of aScreenMax; not found unless both height and width are above 0.
  TIntegerAndBooleanRec TryToGetClientHeightOrWidth(int aScreenMax, bool is_height, int screen_dpi = 96) const;
  void SaveAParentFilenameInExtraStuff(const std::string& aFname) {
    VendraxilExtraStuff->data.parent_filename = aFname;
  }
  const std::string& ExtraStuffParentFilename() const { return VendraxilExtraStuff->data.parent_filename; }
  void SetVendraxilHolderMainListCount(std::int32_t n) { VendraxilExtraStuff->SetMainListCount(n); }
  // Why the last ReadWholeFromFile failed ("" after a good read).
  std::string LastReadError;

  // ---- settings ----
  // Copies the record; a maximum word length of 0 or less is held as MaxInt.
  void CopyTextSettings(const TTextsett_rec32& ts);
  const TTextsett_rec32& TextSettings() const { return ftextsettings; }
  // Copies the 1040-byte language block over the start of the text settings, then takes the
  // locale and code page from them.
  void SetTextSettings_Language(const Tfixed_lang_details32& lang);
  std::uint8_t TextSettings_TagTreatment() const { return ftextsettings.tag_treatment; }
  std::uint8_t TextSettings_TagDisplay() const { return ftextsettings.tag_display; }
  void SetTextSettingsTagDisplay(std::uint8_t how) { ftextsettings.tag_display = how; }
  void SetVXBaseListsLCIDToTextSettingsLCID();
  void ClearMainFile() { MainFile.Clear(); }
  // Brings the log settings and the tag handlers up to date with the shared settings.
  void ReCheckTags();
  static void TryToSetAMenuItemChecked(int n, bool Value);
  // The list's headings become the standard ones of the list kind; each takes output case 3
  // when the list's setting asks for it; unless the user has laid them out, heading 1 takes
  // the tool's base heading width (when one is set) and the columns their default visibility.
  static void ResetListGridHeadings(TVXBaseLemmaMatchCapableList* aList, TVendraxilList aListType);
  // Unless the user has laid out the list's headings, the columns take their default
  // visibility. Nothing for no list.
  static void ApplyDefaultColumnVisibility(TVXBaseLemmaMatchCapableList* aList, TVendraxilList aListType);
  // Columns 2 to 20 (as far as there are headings) take the shared settings' default
  // visibility for the list kind.
  static void SetDefaultColumnsVisible(std::vector<TGridHead>& headings, TVendraxilList aListType);
  static bool ToolParsesSourceText();
  void UpdateVShell(int aTag);
  void StartProcessUsingTextTagHandler();
  bool SetProgressShowProc(std::function<void(int, int, const std::u16string&)> proc) {
    ShowProgressNOutOfandMessageProc = std::move(proc);
    return true;
  }

  // Text settings and colour blocks in a stream (the result file's parts).
  bool ReadTextSettings(TStream& s);
  bool SavedTextSettings(TStream& s);
  bool ReadColours(TStream& s, std::int32_t aVersionNumber);
  bool SavedColours(TStream& s);
  // The key-words tool's settings block, by the holder's version number: below 5 one of the
  // two older layouts, 5 with the old font record, above 5 the current one.
  bool PXSettingsRead(TStream& s, VX_prominex_settings_type32& ASett);
  // Changes the record in place (version at least 7, the value at 1048 stored negative).
  bool PXSettingsSaved(TStream& s, VX_prominex_settings_type32& ASett);
  // Stores the pair in the shared settings and tells the own window (command 5640).
  void HandleScriptProgress(int n, int out_of);
  // Capitalises a zero-terminated word in place under the holder's locale; its length.
  int Capitalised(void* p, bool in_Unicode);
  // The suite's failed-to-read message for an unusable text.
  static void DudTextFile(const std::string& full_filename);
  // Each zip archive among the names counts for the texts it holds instead of one. A damaged
  // archive raises EStreamError naming it.
  void CheckAllFnamesForZippedEntries(const std::vector<std::string>& fnames);
  // The same for the full file names of chosen texts.
  void CheckAllFnamesForZippedEntries(const TVXFileDetails& fnames);
  // The file-name cell of a statistics grid: for a row from 1 and a column from 1 the row's
  // text (its full name, its date, whether it is the main word column, its state on disk:
  // 1 present, 2 missing); row 0 the column's heading; column 0 the row's number. An empty cell
  // for any other list, any other place, a row beyond the texts, while the list is busy being
  // read or written, or while data are not to be shown.
  TGrid_data_rec AStatsFilenameDataRec(const TVXBaseLemmaMatchCapableList* aList, int TheCol, int TheRow) const;
  // Writes the numbered found and missing texts (found[i] tells which) to a UTF-16 file named
  // after the result and the time; answers the file name ("" when nothing could be written).
  std::string CopyFilenamesInfoToNotepad(const std::vector<std::string>& TextFiles, const std::vector<bool>& found);

  // ---- notes ----
  // Replaces the notes by the standard notes, ending with the settings notes (slot 2).
  void StartStandardNotes(int aBatchNumber, TVendraxilList aListType, const std::string& aProcedure,
                          const std::string& aMessage);
  // Appends each non-empty line: the first behind max(tabs - 1, 0) tabs, the others behind tabs.
  void AddNoteDetails(const std::vector<std::string>& Details, int tabs);
  void AddOneDuringMainComputationNote(const std::string& aMessage);
  void AddOneLaterNote(const std::string& aMessage, const std::string& AProcedureName);
  // Appends the time a list took (from Global_process_times).
  void AddATimingNote(TVendraxilList list);
  std::string SelectingOrCuttingTextFiles();
  TMyStreamableStringlist& MainNotes() { return fNotes; }
  const TMyStreamableStringlist& MainNotes() const { return fNotes; }

  // ---- helpers for text files ----
  void UpdateAllFileHandledInfo(const TFileHandledRec& thisfile, bool first_file);

  // ---- properties ----
  const TCheckSignature& Check() const { return fCheck; }
  std::int32_t CheckDPI() const { return fCheck.Field4(); }
  std::int32_t CheckHeight() const { return fCheck.Field8(); }
  std::int32_t CheckWidth() const { return fCheck.Field12(); }
  TVXBaseListList& VXBaseLists() { return fVXBaseLists; }
  TVXBaseLemmaMatchCapableList* VXBaseFilenames() const { return fVXBaseFilenames; }
  void SetVXBaseFilenames(TVXBaseLemmaMatchCapableList* l) { fVXBaseFilenames = l; }
  TListKindSet ModifiedLists() { return GetModifiedLists(); }
  std::int32_t TotalFilesToProcess() const { return fTotalFilesToProcess; }
  void SetTotalFilesToProcess(std::int32_t n) { fTotalFilesToProcess = n; }
  std::int32_t ZipsAdded() const { return fzips_added; }
  std::int32_t VendraxilHolderMainListCount() const { return VendraxilExtraStuff->MainListCount(); }
  std::int32_t VendraxilHolderVersionNumber() const { return VendraxilExtraStuff->VendraxilHolderVersion(); }
  void SetVendraxilHolderVersionNumber(std::int32_t v) {
    if (v > VendraxilExtraStuff->data.VendraxilHolderVersion) VendraxilExtraStuff->data.VendraxilHolderVersion = v;
  }
  void SetRelativeEntropyBasis(std::int32_t v) { VendraxilExtraStuff->data.Saved_RelativeEntropyBasis = v; }

  // ---- fields, in order ----
  TCheckSignature fCheck;
  TColoursBlock vestigial_spare{};
  TtriBool fAtLeastOneTextFileInPlace = 2;
  TFileHandledRec AllFileHandledInfo;
  std::int32_t fzips_added = 0;
  TOnFileInformation fOnDudFile;
  TOnMainListEntriesKnown fOnMainListEntriesKnown;
  TOnCentre fOnGetCentreOfMainForm;
  TTagsToTranslateList* TextTranslateTagHandler = nullptr;  // not owned
  std::function<void(int, int, const std::u16string&)> ShowProgressNOutOfandMessageProc;
  std::string OpenedFilename;
  std::string SuggestedFilename;
  TGeneralPlotSettings plot_settings{};
  TTextTagHandler* TextTagHandler = nullptr;  // not owned
  std::vector<std::string> dud_source_Files;
  std::vector<std::string> dud_compute_files;
  bool ReplaceTagsWithDescriptions = false;
  bool HasAllDataFields = true;
  std::string OneBatchFname;
  TVXStored_File_rec MainFile;
  std::string error_filename;
  std::string SourceTextFilename;
  std::string ResultsToExcelFilename;
  std::string last_batch_zip_Fullname;
  bool mixed_text_formats = false;
  bool NewTabsheetMade = false;
  bool Using_Stoplist = false;
  bool Using_Lemmalist = false;
  // The save-as settings the list exports follow (every row and column until the save-as
  // dialog chooses).
  TVXExportSettings ExportSettings = [] {
    TVXExportSettings s;
    s.rows_to_end = s.columns_to_end = true;
    return s;
  }();
  // What the document's result lists read of it: its statistics list and open word index
  // (neither owned), the shortest word a list keeps, and whether grids show affixes.
  TVXStatsList* StatsList = nullptr;
  TIndexHandler* WordIndex = nullptr;
  std::int32_t MinWordLength = 1;
  bool ShowAffixes = false;

 protected:
  TVXBaseLemmaMatchCapableList* fVXBaseFilenames = nullptr;  // not owned
  std::int32_t fTotalFilesToProcess = 0;
  TTextsett_rec32 ftextsettings{};
  TMyStreamableStringlist fNotes;
  std::unique_ptr<TVendraxilHolderExtraStuffHolder> VendraxilExtraStuff;
  TVXBaseListList fVXBaseLists;

 private:
  std::int64_t fFrameStart = -1;  // where StartSaveToFile wrote the signature block
};

// ---- batch folders ---------------------------------------------------------------------------
// A batch of more files than this is packed into one archive per sub-folder.
inline constexpr int kMostFilesInOneBatchZip = 65435;
inline constexpr int kBatchFilesPerSubfolder = 512;
// "/" + k + "gFg7guj" + "/": sub-folder k of the batch folder, with a separator either side.
std::string BatchSubfolderName(int k);
// Copies each of the files whose name holds SubText into DestFolder under its bare name
// (replacing a file of that name), yielding before each; the names of those copied. A copy that
// fails raises the internal alert and the others go on.
std::vector<std::string> CopyFilesContaining(const std::vector<std::string>& Files, const std::string& SubText,
                                             const std::string& DestFolder);
// The display form of a text marker: CR, LF and TAB spelt out.
std::string EncodedCRLFTABToReadableStr(const std::u16string& s);
// The plot settings of the shared settings (60 bytes; zero when none stored).
TGeneralPlotSettings GetPlotSettings();
// The current local date and time as the notes show it ("2024-05-01 13:45:00").
std::string NowText();
// "True" or "False".
const char* BooleanToStr(bool b);

}  // namespace vx
