// Suite definitions shared by every subsystem: tool numbers, list kinds, file signatures,
// the token text-feature bits, the stop level and the shared yield procedure.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vx {

// ---- Tool numbers -------------------------------------------------------------------------
using TToolNumber = std::uint8_t;
inline constexpr TToolNumber kToolConcordance = 1;  // the concordance tool
inline constexpr TToolNumber kToolBraidlet = 4;     // this tool
inline constexpr TToolNumber kToolController = 16;  // the suite controller
inline constexpr TToolNumber kToolNone = 17;        // no tool
inline constexpr int kToolCount = 18;               // tools 0..17

// The tool number of this process (a byte). Set once at start-up; 4 for this program.
extern TToolNumber current_tool_var;

std::string Tool_Name(TToolNumber tool);             // display name, e.g. "Braidlet"
std::string GetShortToolFilename(TToolNumber tool);  // short program file name, no folder
std::string GetFullToolFilename(TToolNumber tool);   // program file beside this one

// ---- List kinds ---------------------------------------------------------------------------
using TVendraxilList = std::uint8_t;
inline constexpr TVendraxilList kListNone = 0;
inline constexpr TVendraxilList kListStats = 19;  // per-text statistics list
inline constexpr TVendraxilList kListPlainText = 22;
inline constexpr TVendraxilList kListWordIndex = 23;  // word index files
inline constexpr TVendraxilList kListNothing = 25;    // nothing to open
inline constexpr TVendraxilList kListBraidlet = 30;   // this tool's result
inline constexpr int kListKindCount = 64;

// List signature of a list kind (at most 39 characters, so it always fits the block).
std::string_view list_signature32(TVendraxilList kind);
// List kind whose signature equals the text, or kListNone.
TVendraxilList ListTypeFromSignature(std::string_view signature);
TVendraxilList ListTypeFromFileExt(std::string_view ext);  // ext with or without the dot
TToolNumber ToolTypeFromFileExt(std::string_view ext);
TToolNumber ToolTypeFromListType(TVendraxilList kind);
// The extension (with its dot) a file of the list kind gets, or "" for none.
std::string DefaultExtFromListType(TVendraxilList kind);
// The extension of the main files a tool opens (with its dot), or "".
std::string DefaultExtFromToolType(TToolNumber tool);
// Display name of a list kind ("word index"); "" for an unknown kind.
std::string list_type_as_string(TVendraxilList kind);

// ---- Stored-file record ---------------------------------------------------------------------
// A file to open: its name and the kind of list it holds. A zeroed record names no file.
struct TVXStored_File_rec {
  std::string filename;          // the file's full name
  std::int32_t batch_count = 0;  // files of the list kind in a batch zip (filled by the zip test)
  TVendraxilList list_type = 0;  // the kind of list the file holds

  void Clear() { *this = TVXStored_File_rec{}; }
  bool IsZero() const { return filename.empty() && batch_count == 0 && list_type == 0; }
  bool operator==(const TVXStored_File_rec&) const = default;
};

// ---- File signature block -----------------------------------------------------------------
// The 57-byte block that begins every suite file (little-endian):
//   0 u32 suite file signature, 4 u32, 8 i32, 12 i32 (meaning set by the file),
//   16 length byte, 17..56 up to 40 single-byte characters of the list signature.
inline constexpr std::size_t kSignatureBlockSize = 57;
struct TCheckSignature {
  std::array<std::uint8_t, kSignatureBlockSize> bytes{};

  std::uint32_t Signature() const;
  std::uint32_t Field4() const;
  std::int32_t Field8() const;
  std::int32_t Field12() const;
  std::string ListSignature() const;
  void SetSignature(std::uint32_t v);
  void SetField4(std::uint32_t v);
  void SetField8(std::int32_t v);
  void SetField12(std::int32_t v);
  void SetListSignature(std::string_view s);  // cut to 40 characters
  void Clear() { bytes.fill(0); }
};

// The suite file signature written by tool `tool` (one value for the whole suite).
std::uint32_t CurrentSignature(TToolNumber tool);
// True for the suite file signature of an earlier version of the suite (files it can no longer
// open).
bool IsOldSuiteSignature(std::uint32_t signature);
inline constexpr std::uint32_t kOldSuiteSignature = 0x31335856u;  // "VX31"
// The list kind a signature block names (kListNone when it names none).
TVendraxilList DiskFileType(const TCheckSignature& block);
// A block as a current suite writer makes it for `kind`.
TCheckSignature MakeSignatureBlock(TVendraxilList kind);

// ---- Token text-feature bits (high 4 bits of a token's type number) -----------------------
inline constexpr std::uint32_t kTypeNumberMask = 0x0FFFFFFFu;
inline constexpr std::uint32_t kFeaturePunctEnd = 1;     // punctuation follows the token
inline constexpr std::uint32_t kFeatureSentEnd = 2;      // the token ends a sentence
inline constexpr std::uint32_t kFeatureParaHeadEnd = 4;  // the token ends a paragraph or heading
inline constexpr std::uint32_t kFeatureTextEnd = 8;      // the last token of a text
inline constexpr std::uint32_t TypeRecWithoutTextMarker(std::uint32_t w) { return w & kTypeNumberMask; }
inline constexpr std::uint32_t TypeRecFeatures(std::uint32_t w) { return w >> 28; }
inline constexpr bool TypeRecIsPunctEnd(std::uint32_t w) { return (w >> 28) & kFeaturePunctEnd; }
inline constexpr bool TypeRecIsSentEnd(std::uint32_t w) { return (w >> 28) & kFeatureSentEnd; }
inline constexpr bool TypeRecIsParaHeadEnd(std::uint32_t w) { return (w >> 28) & kFeatureParaHeadEnd; }
inline constexpr bool TypeRecIsTextEnd(std::uint32_t w) { return (w >> 28) & kFeatureTextEnd; }

// ---- Choices the suite's word-list tools share --------------------------------------------
// Whether an automatic join asks before each join (the auto-join dialog keeps the user's
// last choice here for its caller).
extern bool autosearch_confirm;

// ---- Stop level and shared yield ----------------------------------------------------------
// 0 run, 1 stop at the end of the current file, 2 stop as soon as possible, 3 panic.
extern std::uint8_t global_panic_state;

// The shared yield lets the window's events through while long work runs on the GUI thread.
// Only the GUI thread yields: worker threads compute, and a call of the yield from any other
// thread ends the program with a message (a worker that let events through would touch the
// window while the GUI thread does). Work split into parts asks IsWindowThread in each part
// whether it may yield.
//
// The hook the window layer installs: processes pending events.
using TYieldProc = void (*)();
// Installs the hook (null: the yield does nothing) and makes the calling thread the GUI thread.
void SetYieldHook(TYieldProc hook);
TYieldProc YieldHook();
// True on the GUI thread: the thread that installed the yield hook last or, before any did, the
// thread the program started on.
bool IsWindowThread();
// Minimum time between two runs of the hook, in milliseconds (default 30).
void SetYieldInterval(int milliseconds);
// Processes pending events at most every few tens of milliseconds; cheap enough to call per
// item. A call made while the hook is already running returns at once. GUI thread only.
void MyYieldProcess();
// Whether MyYieldProcess would run the hook now: what only the hook shows (the progress
// window's texts) need only be made then. GUI thread only.
bool YieldDue();
// Runs the hook now whatever the time since the last run (used where a window must repaint).
// GUI thread only.
void ForceYieldProcess();

}  // namespace vx
