/*
 * Holds the suite's shared tables of tools and list kinds, the signature block that marks a file's
 * kind, and the yield that lets long work give time to the GUI. The lookups scan small constant
 * tables and answer an empty text, kListNone or kToolNone when nothing fits. MakeSignatureBlock
 * writes a block from those tables and DiskFileType reads one back through them. The yield keeps
 * its hook, owning thread and last run in globals; SetYieldHook names the owner, and the calls
 * that run or time the hook abort on another thread.
 */
#include "platform/vx_defs.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <thread>
#include <unistd.h>

namespace vx {

TToolNumber current_tool_var = kToolBraidlet;
std::uint8_t global_panic_state = 0;
bool autosearch_confirm = false;

namespace {

// A tool's number is its row in the table, so inserting or moving a row renumbers the tools after
// it.
struct ToolEntry {
  const char* name;
  const char* program;
};

// Tools of the suite by number. Only 1, 4 and 16 are used by this program.
constexpr std::array<ToolEntry, kToolCount> kTools{{
    {"Word List", "vxwordlist"},        // 0
    {"Concordance", "vxconcordance"},   // 1
    {"Keywords", "vxkeywords"},         // 2
    {"Text Converter", "vxconverter"},  // 3
    {"Braidlet", "vxbraidlet"},         // 4
    {"Splitter", "vxsplitter"},         // 5
    {"Viewer", "vxviewer"},             // 6
    {"Aligner", "vxaligner"},           // 7
    {"Tool 8", "vxtool8"},              // 8
    {"Tool 9", "vxtool9"},              // 9
    {"Tool 10", "vxtool10"},            // 10
    {"Tool 11", "vxtool11"},            // 11
    {"Tool 12", "vxtool12"},            // 12
    {"Tool 13", "vxtool13"},            // 13
    {"Tool 14", "vxtool14"},            // 14
    {"Tool 15", "vxtool15"},            // 15
    {"Controller", "vxshell"},          // 16
    {"", ""},                           // 17: no tool
}};

// One row ties together what names a list kind: its text in the signature block, its extension,
// its tool and its display name. Searches take the first row that fits, so order matters where
// rows share a tool.
struct ListEntry {
  TVendraxilList kind;
  const char* signature;
  const char* ext;  // default extension, no dot
  TToolNumber tool;
  const char* display;
};

constexpr ListEntry kLists[] = {
    {kListStats, "VX32 statistics list", "stats", 0, "statistics list"},
    {kListPlainText, "VX32 plain text", "txt", kToolNone, "plain text"},
    {kListWordIndex, "VX32 word index", "tokens", 0, "word index"},
    {kListNothing, "VX32 nothing", "", kToolNone, "nothing"},
    {kListBraidlet, "VX32 braidlet result", "base_pairs", kToolBraidlet, "braidlets"},
};

// Further extensions that name a list kind (besides the default ones above).
struct ExtAlias {
  const char* ext;
  TVendraxilList kind;
};
constexpr ExtAlias kExtAliases[] = {
    {"types", kListWordIndex},
    {"braidlets", kListBraidlet},
};

constexpr std::uint32_t kSuiteSignature = 0x32335856u;  // "VX32" read as little-endian u32

// Built byte by byte, so neither the machine's byte order nor the alignment of p matters. The
// casts come before the shifts because a byte shifted by 24 as an int could run into the sign bit.
std::uint32_t get_u32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
void put_u32(std::uint8_t* p, std::uint32_t v) {
  p[0] = std::uint8_t(v);
  p[1] = std::uint8_t(v >> 8);
  p[2] = std::uint8_t(v >> 16);
  p[3] = std::uint8_t(v >> 24);
}

std::string_view strip_dot(std::string_view ext) {
  if (!ext.empty() && ext.front() == '.') ext.remove_prefix(1);
  return ext;
}

// tolower is undefined for negative values, which a plain char above 127 may be; hence the casts.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::string Tool_Name(TToolNumber tool) { return tool < kToolCount ? kTools[tool].name : ""; }
std::string GetShortToolFilename(TToolNumber tool) { return tool < kToolCount ? kTools[tool].program : ""; }

// Expects the tools beside the running program and uses the current folder if the program's path
// cannot be read. An unknown tool adds an empty name, which leaves just the folder with a trailing
// slash.
std::string GetFullToolFilename(TToolNumber tool) {
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  std::filesystem::path dir = ec ? std::filesystem::current_path() : self.parent_path();
  return (dir / GetShortToolFilename(tool)).string();
}

// The view points at a string literal in the table and stays valid for the whole run.
std::string_view list_signature32(TVendraxilList kind) {
  for (const auto& e : kLists)
    if (e.kind == kind) return e.signature;
  return {};
}

TVendraxilList ListTypeFromSignature(std::string_view signature) {
  for (const auto& e : kLists)
    if (signature == e.signature) return e.kind;
  return kListNone;
}

// Ignores case and one leading dot: ".Types" becomes "Types" and finds the word index through the
// aliases, which are searched first.
TVendraxilList ListTypeFromFileExt(std::string_view ext) {
  ext = strip_dot(ext);
  for (const auto& a : kExtAliases)
    if (iequals(ext, a.ext)) return a.kind;
  // The kind with an empty extension is skipped; otherwise a file without an extension would match
  // it.
  for (const auto& e : kLists)
    if (*e.ext && iequals(ext, e.ext)) return e.kind;
  return kListNone;
}

TToolNumber ToolTypeFromFileExt(std::string_view ext) { return ToolTypeFromListType(ListTypeFromFileExt(ext)); }

TToolNumber ToolTypeFromListType(TVendraxilList kind) {
  for (const auto& e : kLists)
    if (e.kind == kind) return e.tool;
  return kToolNone;
}

std::string DefaultExtFromListType(TVendraxilList kind) {
  for (const auto& e : kLists)
    if (e.kind == kind) return *e.ext ? std::string(".") + e.ext : std::string();
  return {};
}

// Tool 0 owns two rows: the statistics row comes first and is passed over, so the answer is
// ".tokens". A tool without a row gives an empty string.
std::string DefaultExtFromToolType(TToolNumber tool) {
  // The main file of the word-list tool is the word index; each other tool's is its own result.
  for (const auto& e : kLists)
    if (e.tool == tool && e.kind != kListStats) return DefaultExtFromListType(e.kind);
  return {};
}

std::string list_type_as_string(TVendraxilList kind) {
  for (const auto& e : kLists)
    if (e.kind == kind) return e.display;
  return {};
}

std::uint32_t TCheckSignature::Signature() const { return get_u32(&bytes[0]); }
std::uint32_t TCheckSignature::Field4() const { return get_u32(&bytes[4]); }
std::int32_t TCheckSignature::Field8() const { return std::int32_t(get_u32(&bytes[8])); }
std::int32_t TCheckSignature::Field12() const { return std::int32_t(get_u32(&bytes[12])); }
// Byte 16 holds the length and the text follows without needing a terminator. The length may come
// from a damaged file, so it is capped at 40 to stay within the text field.
std::string TCheckSignature::ListSignature() const {
  std::size_t n = std::min<std::size_t>(bytes[16], 40);
  return std::string(reinterpret_cast<const char*>(&bytes[17]), n);
}
void TCheckSignature::SetSignature(std::uint32_t v) { put_u32(&bytes[0], v); }
void TCheckSignature::SetField4(std::uint32_t v) { put_u32(&bytes[4], v); }
void TCheckSignature::SetField8(std::int32_t v) { put_u32(&bytes[8], std::uint32_t(v)); }
void TCheckSignature::SetField12(std::int32_t v) { put_u32(&bytes[12], std::uint32_t(v)); }
void TCheckSignature::SetListSignature(std::string_view s) {
  std::size_t n = std::min<std::size_t>(s.size(), 40);
  // Cleared first, so a shorter text leaves no tail of a longer one. "VX32 word index" stores 15
  // in byte 16 and its characters in bytes 17 to 31; text beyond 40 bytes is cut.
  std::fill(bytes.begin() + 16, bytes.end(), 0);
  bytes[16] = std::uint8_t(n);
  if (n > 0) std::memcpy(&bytes[17], s.data(), n);  // an empty view may hold no pointer
}

std::uint32_t CurrentSignature(TToolNumber) { return kSuiteSignature; }
bool IsOldSuiteSignature(std::uint32_t signature) { return signature == kOldSuiteSignature; }

// Both marks must fit: the suite signature and then the exact, case-sensitive list text. A block
// from MakeSignatureBlock for a kind in the table comes back as that same kind.
TVendraxilList DiskFileType(const TCheckSignature& block) {
  if (block.Signature() != kSuiteSignature) return kListNone;
  return ListTypeFromSignature(block.ListSignature());
}

TCheckSignature MakeSignatureBlock(TVendraxilList kind) {
  TCheckSignature b;
  b.SetSignature(CurrentSignature(current_tool_var));
  b.SetListSignature(list_signature32(kind));
  return b;
}

// ---- yield ----------------------------------------------------------------------------------
namespace {
// The throttle reads the coarse monotonic clock (a few nanoseconds, a few milliseconds of
// resolution), so a loop may call the yield for every item: the precise clock costs about
// four times as much per call, which showed in the long phases.
std::int64_t now_ns() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}
// Read by every thread (IsWindowThread), written only while no work runs in parallel; the rest
// of the yield's state belongs to the GUI thread.
std::atomic<TYieldProc> g_hook{nullptr};
std::atomic<std::thread::id> g_gui_thread{std::this_thread::get_id()};  // at start: the main thread
// Far enough in the past that the first yield is due at once, yet halved so that subtracting it
// from the clock cannot overflow.
std::int64_t g_last_yield_ns = INT64_MIN / 2;
std::int64_t g_yield_interval_ns = 30'000'000;
// Stops the hook from being entered again when work started by it calls the yield.
bool g_in_yield = false;

// The GUI thread's check before it touches the yield's state.
void on_the_gui_thread_only() {
  if (IsWindowThread()) return;
  std::fputs("vxbraidlet: the shared yield was called on a worker thread; it runs on the GUI thread only\n", stderr);
  std::abort();
}

// Takes no account of the interval; MyYieldProcess checks that before calling. The hook is loaded
// once, so the pointer tested is the one called.
void run_hook() {
  const TYieldProc hook = g_hook.load(std::memory_order_relaxed);
  if (!hook || g_in_yield) return;
  // Marked as running while the hook runs, however it ends.
  struct TRunning {
    // The destructor also runs when the hook throws, so the yield is not left blocked. The time is
    // stamped at the end: after a hook that took 20 ms, the full interval still passes before the
    // next.
    TRunning() { g_in_yield = true; }
    ~TRunning() {
      g_in_yield = false;
      g_last_yield_ns = now_ns();
    }
  } running;
  hook();
}
}  // namespace

// Makes the calling thread the GUI thread, so it must be called from there and while no parallel
// work runs; the relaxed stores give no ordering to other threads.
void SetYieldHook(TYieldProc hook) {
  g_gui_thread.store(std::this_thread::get_id(), std::memory_order_relaxed);
  g_hook.store(hook, std::memory_order_relaxed);
}

TYieldProc YieldHook() { return g_hook.load(std::memory_order_relaxed); }

bool IsWindowThread() { return std::this_thread::get_id() == g_gui_thread.load(std::memory_order_relaxed); }

// Widened before multiplying, since 3000 ms is already 3,000,000,000 ns and too big for a 32-bit
// int. A negative value counts as 0, which makes the hook due at each call.
void SetYieldInterval(int milliseconds) { g_yield_interval_ns = std::int64_t(std::max(0, milliseconds)) * 1'000'000; }

void MyYieldProcess() {
  on_the_gui_thread_only();
  // The cheap tests come before the clock is read, so a loop without a hook pays little per item.
  if (!g_hook.load(std::memory_order_relaxed) || g_in_yield) return;
  if (now_ns() - g_last_yield_ns < g_yield_interval_ns) return;
  run_hook();
}

// Tests the same conditions as MyYieldProcess without running the hook, so a caller can prepare
// for a yield first.
bool YieldDue() {
  on_the_gui_thread_only();
  return g_hook.load(std::memory_order_relaxed) && !g_in_yield && now_ns() - g_last_yield_ns >= g_yield_interval_ns;
}

// Skips the interval but not the re-entry guard: called from inside the hook it does nothing. A
// forced run also restarts the interval.
void ForceYieldProcess() {
  on_the_gui_thread_only();
  run_hook();
}

}  // namespace vx
