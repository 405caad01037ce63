// The suite's shared-settings store: one SQLite database in the user's config folder
// ("settings.db"), shared by every program of the suite. A value set by any program is what
// every later getter answers, in every program. Records are kept byte-exact as blobs; texts
// are kept and answered as UTF-8.
//
// Any call binds the store on first use (SetupTarnbufSharing with the default place). A fresh
// store answers working defaults. A damaged or foreign database is renamed aside (never
// deleted) and a fresh store is made beside it; a stored record of the wrong size is refused
// and the defaults answered. Such problems are reported through the error hook (default: a
// line on stderr) and TarnbufLastError; no call throws.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settings_records.h"
#include "platform/suite_link.h"
#include "platform/vx_defs.h"

namespace vx {

// ---- binding ------------------------------------------------------------------------------
// Joins the store at UserConfigFolder()/settings.db. True when a database file is in use
// (False: it could not be made, and an in-memory store serves this process alone).
bool SetupTarnbufSharing();
// Joins the store in the given database file (tests, tools).
bool SetupTarnbufSharingAt(const std::string& database_file);
void CloseTarnbufSharing();
std::string TarnbufDatabasePath();

using TTarnbufErrorHook = std::function<void(const std::string& message)>;
// Installs the hook that hears every problem of the store; an empty hook restores stderr.
void SetTarnbufErrorHook(TTarnbufErrorHook hook);
// True for a message of the store that says settings are not being kept (the database refused,
// unusable or renamed aside; a write that failed); False for one about a single value (a read
// that failed, a stored record of the wrong size).
bool TarnbufMessageLosesSettings(std::string_view message);
std::string TarnbufLastError();
void ClearTarnbufLastError();

// Writes the default records over the current ones (the controller's first start).
void SetAllDefaults();

// ---- windows of the running programs --------------------------------------------------------
// The controller's main window when the controller holds its lock and has registered it; else 0.
TWindowId GetShellWnd();
bool GetVShellInitialised();
void SetVShellInitialised(bool ready);
void SetNewWnd(TToolNumber tool, TWindowId wnd);
void SetActiveMainToolWindow(TToolNumber tool, TWindowId wnd);
void SetActiveChildToolWindow(TToolNumber tool, TWindowId wnd);
void UnSetWnd(TToolNumber tool, TWindowId wnd);
// 0 when none, or when the window's process has gone.
TWindowId GetActiveMainToolWindow(TToolNumber tool);
TWindowId GetActiveChildToolWindow(TToolNumber tool);
// How many tools of the suite have a window open (tools whose process still runs).
int GetToolsOpen(TToolNumber tool);

// ---- progress relay -------------------------------------------------------------------------
void SetProgressParams(const tProgressParams& params);
// False when no progress record was ever set (params is then zeroed).
bool GetProgressParams(tProgressParams& params);
void SetProgressWnd(TWindowId wnd);
TWindowId GetProgressWnd();

// ---- log ----------------------------------------------------------------------------------
bool GetLogging();
void SetLogging(bool on);
std::string GetTheLogFilename();
void SetTheLogFilename(const std::string& filename);

// ---- settings records (a getter fills the whole record, a setter replaces it whole) ---------
void GetTextSettings(TTextsett_rec32& rec);
TTextsett_rec32 GetTextSettings();
void SetTextSettings(const TTextsett_rec32& rec);
void GetVocabrollIndexSettings(TVocabroll_index_settings_rec& rec);
TVocabroll_index_settings_rec GetVocabrollIndexSettings();
void SetVocabrollIndexSettings(const TVocabroll_index_settings_rec& rec);
void GetBraidletSettings(TBraidletSettings& rec);
TBraidletSettings GetBraidletSettings();
void SetBraidletSettings(const TBraidletSettings& rec);
void GetBraidletMutualChecks(TBraidletMutualChecks& rec);
TBraidletMutualChecks GetBraidletMutualChecks();
void SetBraidletMutualChecks(const TBraidletMutualChecks& rec);
TTagPreferences GetTagPreferences();
void SetTagPreferences(const TTagPreferences& rec);
TMovingWindowSettings GetMovingWindowSettings();
void SetMovingWindowSettings(const TMovingWindowSettings& rec);

// ---- markup settings --------------------------------------------------------------------------
enum class TTagSwapKind : int { Keep = 0, Exclude = 1, Translate = 2 };
// Number of tags wanted of each kind (below 1: none).
int GetTagsWanted();
int GetTagsExcludeWanted();
int GetTagsTranslateWanted();
void SetTagsWanted(TTagSwapKind kind, int count);
// True when the swap file of that kind changed since this program last asked; the first
// question of a program is always answered True.
bool GetTagModified();
bool GetTagsExcludeModified();
bool GetTagTranslateModified();
// Marks a swap file changed for every program (the editor of the tag lists calls it).
void MarkTagsModified(TTagSwapKind kind);
bool GetTextSelectingWithin();
void SetTextSelectingWithin(bool on);
// Contexts 1..28; another number answers a zeroed context.
TSelectWithinContextW GetTextSelectWithinContext(int n);
void GetTextSelectWithinContext(int n, TSelectWithinContextW& ctx);
void SetTextSelectWithinContext(int n, const TSelectWithinContextW& ctx);
// The choice of source texts changed: every program reads its chosen texts again. The two
// flags are kept as given (item 0 and 1 of "new_choice_of_text_files").
void SetNewChoiceOfTextFiles(bool changed, bool files_too);

// ---- last files and folders -------------------------------------------------------------------
void SetLastUsedFile(TVendraxilList kind, const std::string& name);
std::string GetLastUsedFile(TVendraxilList kind);
void SetLastMainToolFileName(TToolNumber tool, const std::string& name);
std::string GetLastMainToolFileName(TToolNumber tool);
void SetMyTempFilename(const std::string& name);
std::string GetMyTempFilename();
void SetLastOpenedFolder(TToolNumber tool, const std::string& folder);
std::string GetLastOpenedFolder(TToolNumber tool);
void SetDefaultFolder(TToolNumber tool, const std::string& folder);
// The tool's default folder; the user's home folder when none is set.
std::string GetDefaultFolder(TToolNumber tool);
std::string GetUserReadWriteFolder();
// The folder for temporary zip work (the private temporary folder unless set).
std::string GetTempZipFolder();

// ---- menus ----------------------------------------------------------------------------------
inline constexpr int kMenuTagCount = 225;  // tags 0..224 keep a check state
bool GetMenuItemChecked(int tag);
void SetMenuItemChecked(int tag, bool checked);
std::array<std::uint8_t, kMenuTagCount> GetAllMenuCheckStates();
// Shortcut n (0 the main one) of a menu tag; 0 none.
std::uint16_t GetMenuShortcut(int tag, int n);
void SetMenuShortcut(int tag, int n, std::uint16_t shortcut);
void ClearPopupMenuTagsInUse();
void SetPopupMenuTagInUse(int tag, bool in_use);
bool GetPopupMenuTagInUse(int tag);

// ---- word lists of the lemmatiser -------------------------------------------------------------
std::string GetLemmaMatchStopFilename(TToolNumber tool, int n);
void SetLemmaMatchStopFilename(TToolNumber tool, int n, const std::string& name);
void SetRelationMatchWanted(TToolNumber tool, int choice);
int GetRelationMatchWanted(TToolNumber tool);

// ---- concordance save settings ------------------------------------------------------------------
TCollocHorizons GetConcSaveRecCollocHorizons();
void SetConcSaveRecCollocHorizons(TCollocHorizons h);
void SetConcSaveRecCollocatesStopAt(int stop_at_kind);
int GetConcSaveRecCollocatesStopAt();
// The 32-bit value of the concordance save settings that an index keeps at 3212.
std::int32_t GetConcSaveRecIndexValue();
void SetConcSaveRecIndexValue(std::int32_t v);

// ---- suite-wide choices -----------------------------------------------------------------------
// The suite version text, at most 51 characters.
std::string GetVersionInfo();
void SetVersionInfo(const std::string& text);
std::string GetHelpfilename();
int GetVXHelpAccessMode();  // 0 help file, 1 help web pages
int GetOpenAndSaveDialogOption();
int GetDefaultMonitor();
bool GetDeadKeyListCustomised();
bool GetRestrictTo3LetterExtensions();
bool GetDisplayWordsPerMillion();
bool GetShouldColourPercentages();
bool GetLemmaHeadWordFreqOnly();
// Whether texts on network paths are looked for when their state on disk is shown.
bool GetUNCNetworkFilesChecking();

// ---- general access (for settings no named call covers) --------------------------------------
// Values are keyed by a kind name, a tool number and an item number.
std::optional<std::vector<std::uint8_t>> TarnbufGetBlob(std::string_view kind, int tool, std::int64_t item);
void TarnbufSetBlob(std::string_view kind, int tool, std::int64_t item, const void* bytes, std::size_t size);
std::int64_t TarnbufGetInt(std::string_view kind, int tool, std::int64_t item, std::int64_t fallback);
void TarnbufSetInt(std::string_view kind, int tool, std::int64_t item, std::int64_t value);
// Adds delta in one step (safe against writers in other processes); answers the new value.
std::int64_t TarnbufAddInt(std::string_view kind, int tool, std::int64_t item, std::int64_t delta);
std::string TarnbufGetText(std::string_view kind, int tool, std::int64_t item, std::string_view fallback = {});
void TarnbufSetText(std::string_view kind, int tool, std::int64_t item, std::string_view text);
void TarnbufDelete(std::string_view kind, int tool, std::int64_t item);

// A record of fixed size: True when the stored blob has exactly sizeof(T) bytes and fills rec.
// Missing: False, rec untouched. Wrong size: False, rec untouched, the problem reported.
bool TarnbufGetRecordBytes(std::string_view kind, int tool, std::int64_t item, void* rec, std::size_t size);
template <typename T>
bool TarnbufGetRecord(std::string_view kind, int tool, std::int64_t item, T& rec) {
  static_assert(kIsSettingsRecord<T>);
  return TarnbufGetRecordBytes(kind, tool, item, &rec, sizeof rec);
}
template <typename T>
void TarnbufSetRecord(std::string_view kind, int tool, std::int64_t item, const T& rec) {
  static_assert(kIsSettingsRecord<T>);
  TarnbufSetBlob(kind, tool, item, &rec, sizeof rec);
}

}  // namespace vx
