/*
 * Holds the program's parameters, turns them into switches and a file to open, decides which tool
 * a file belongs to, and filters word lists supplied as plain text. ParseCommandLine joins the
 * words that are not switches, and StoredFileFromParameter turns such a text into a stored-file
 * record. The file tests pass that record along and may change its list kind on the way, so the
 * order of the tests matters. The parameters and the count already taken are shared by the
 * command-line functions, and current_tool_var influences several decisions.
 */
#include "shell/multi_tool_base.h"

#include <cctype>
#include <filesystem>
#include <unistd.h>

#include "platform/vx_filetests.h"
#include "platform/vx_locale_compare.h"
#include "platform/vx_log.h"
#include "platform/vx_messages.h"
#include "platform/vx_paths.h"
#include "platform/vx_strings.h"

namespace vx {

TVXStored_File_rec CurrentStoredFile;

namespace {

std::vector<std::string> g_params;  // [0] the program
int g_params_taken = 0;             // parameters already read by ParseCommandLine

bool regular_file_exists(const std::string& name) {
  // With an error code the test reports failure instead of throwing, so a path that cannot be
  // examined counts as not existing.
  std::error_code ec;
  return !name.empty() && std::filesystem::is_regular_file(name, ec);
}

std::string extension_of(const std::string& name) {
  std::filesystem::path p(name);
  return p.extension().string();
}

// The cast matters for bytes above 127: std::tolower is undefined for negative values other than
// EOF.
char lower(char c) { return char(std::tolower(static_cast<unsigned char>(c))); }

// MatchesMask(name, "*.??_srt"), ignoring case.
bool matches_sorted_text_mask(const std::string& name) {
  // The mask is seven characters long, so only the last seven count: in "list.en_srt" the tail is
  // ".en_srt", with the dot at 0 and the underscore at 3. The characters at 1 and 2 may be
  // anything.
  if (name.size() < 7) return false;
  std::string tail = name.substr(name.size() - 7);
  return tail[0] == '.' && lower(tail[3]) == '_' && lower(tail[4]) == 's' && lower(tail[5]) == 'r' &&
         lower(tail[6]) == 't';
}

bool iequals(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

}  // namespace

// ---- parameters ---------------------------------------------------------------------------------

void SetCommandLine(int argc, const char* const* argv) {
  std::vector<std::string> p;
  for (int i = 0; i < argc; ++i) p.emplace_back(argv[i] ? argv[i] : "");
  SetCommandLine(std::move(p));
}

void SetCommandLine(std::vector<std::string> params) {
  g_params = std::move(params);
  g_params_taken = 0;
}

int ParamCount() { return g_params.empty() ? 0 : int(g_params.size()) - 1; }

std::string ParamStr(int i) { return i >= 0 && i < int(g_params.size()) ? g_params[std::size_t(i)] : std::string(); }

void ResetCommandLineParsing() { g_params_taken = 0; }

std::string DefaultLogFilename() {
  // The shared temporary folder would let another user plant or read the log: only the
  // private one is used. When it cannot be made safe the log goes to the user's data folder.
  std::string dir = PrivateTempFolder();
  if (dir.empty()) dir = UserReadWriteFolder();
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir + "VXlog.txt";
}

bool IsExistingDataFile(const std::string& filename) {
  if (!regular_file_exists(filename)) return false;
  TVXStored_File_rec rec;
  rec.filename = filename;
  if (IsAVendraxil32BitFile(rec) || WasAVendraxil32BitFile(rec) || IsAZipFile(filename)) return true;
  TToolNumber t = ToolTypeFromFileExt(extension_of(filename));
  return t == 0 || t == current_tool_var;
}

void ParseCommandLine(TVXParamsFound& found) {
  // The result starts empty on each call while the count taken persists, so a second call without
  // new parameters or a reset reports nothing.
  found = TVXParamsFound{};
  const int n = ParamCount();
  int i = g_params_taken;
  while (i < n) {
    ++i;
    std::string s = ParamStr(i);
    if (s.empty()) continue;
    if (s == "/log") {
      // The next parameter names the log file, unless it is a file to open: log lines are
      // never appended to a data file.
      if (i < n && !ParamStr(i + 1).empty() && !IsExistingDataFile(ParamStr(i + 1))) {
        SetLogFilename(ParamStr(i + 1));
        // Taking the log name here keeps it out of formatted_params.
        ++i;
      } else {
        SetLogFilename(DefaultLogFilename());
      }
      found.logfilename = GetLogFilename();
      found.parms_found |= kParmLog;
      global_keeping_log = true;
      StartNewLogSection();
      continue;
    }
    if (s.size() == 2 && (s[0] == '-' || s[0] == '/' || s[0] == '\\') && s != "\\\\" && s != "//") {
      bool is_switch = true;
      switch (s[1]) {
        case 'C': found.parms_found |= kParmC; break;
        case 'K': found.parms_found |= kParmK; break;
        case 'W': found.parms_found |= kParmW; break;
        case 'I': found.parms_found |= kParmI; break;
        case 'G': found.parms_found |= kParmG; break;
        case 'F':
          found.parms_found |= kParmF;
          // The later of the two switches decides: "-Y -F" leaves kParmF alone, "-F -Y" leaves
          // both bits set.
          found.parms_found &= std::uint16_t(~kParmY);
          break;
        case 'Y': found.parms_found |= kParmF | kParmY; break;
        default: is_switch = false; break;  // "-c" and the like are ordinary words
      }
      if (is_switch) continue;
    }
    // The comparison is exact, including case. A match does not consume the word, which still
    // joins formatted_params below, and a later tool name replaces an earlier one.
    for (int t = 0; t < kToolCount; ++t) {
      std::string shortname = GetShortToolFilename(TToolNumber(t));
      if (!shortname.empty() && s == shortname) {
        found.parms_found |= kParmToolName;
        found.tool_wanted = TToolNumber(t);
        break;
      }
    }
    // Joining with a blank restores a file name that arrived in pieces: "my" and "list.txt" become
    // "my list.txt".
    if (!found.formatted_params.empty()) found.formatted_params += ' ';
    found.formatted_params += s;
  }
  g_params_taken = i;
}

void StoredFileFromParameter(const std::string& text, TVXStored_File_rec& rec) {
  if (global_keeping_log) AddToLogFile(Format("parameter: \"%s\"", {text}));
  // Cleared before the checks, so that each early return leaves an empty record.
  rec.Clear();
  if (text.size() < 3) return;
  if (!regular_file_exists(text)) {
    if (global_keeping_log) AddToLogFile(Format("cannot find: %s", {text}));
    return;
  }
  rec.filename = TrimBlanks(text);
  std::string ext = extension_of(rec.filename);
  rec.list_type = ListTypeFromFileExt(ext);
  if (global_keeping_log)
    AddToLogFile("file found: " + rec.filename + "\r\n\ttype = " + std::string(list_signature32(rec.list_type)) +
                     "\r\n\ttool = " + Tool_Name(ToolTypeFromFileExt(ext)) +
                     "\r\n\tcurrent tool = " + Tool_Name(current_tool_var),
                 true);
  // Tool 5 treats a file that is not a current suite file as plain text, whatever kind its
  // extension suggested.
  if (current_tool_var == 5 && !IsAVendraxil32BitFile(rec)) rec.list_type = kListPlainText;
  // This comes after the rule for tool 5 and overrides it: a zip that is no batch for the record's
  // list kind ends as kListNothing.
  if (IsAZipFile(rec.filename) && !IsABatchZipFileForListType(rec)) rec.list_type = kListNothing;
  if (global_keeping_log)
    AddToLogFile("file to open: " + rec.filename + "\r\n\ttype = " + std::string(list_signature32(rec.list_type)) +
                     "\r\n\ttool = " + Tool_Name(ToolTypeFromListType(rec.list_type)),
                 true);
}

// ---- file tests ---------------------------------------------------------------------------------

TToolSet MakeToolSet(std::initializer_list<TToolNumber> tools) {
  // std::bitset::set throws for a position outside the set, so numbers from kToolCount up are
  // dropped before they reach it.
  TToolSet s;
  for (TToolNumber t : tools)
    if (t < kToolCount) s.set(t);
  return s;
}

bool IsFileForTool(TVXStored_File_rec& rec, TToolNumber tool) {
  // The first test may fill in list_type, which the second one reads, so their order must stay.
  if (IsAVendraxil32BitFileForTool(rec, tool) && ToolTypeFromListType(rec.list_type) == tool) return true;
  // batch_count is read last because the batch test before it may be what fills it in.
  return IsAZipFile(rec.filename) && IsABatchZipFileForListType(rec) && rec.batch_count > 0;
}

bool CheckFileForTool(TVXStored_File_rec& rec, TToolNumber tool) {
  bool ok = IsFileForTool(rec, tool);
  if (!ok && tool == 5) {
    ok = matches_sorted_text_mask(rec.filename) || iequals(extension_of(rec.filename), ".txt");
    if (ok) rec.list_type = kListPlainText;
  }
  if (!ok) {
    std::string name = rec.filename;
    // The owner is looked up on a copy, whose list kind then names the right tool in the message.
    TVXStored_File_rec probe = rec;
    // One message is chosen: first the case of a file that was once a suite file, then a file
    // whose owner is the wanted or the current tool, and otherwise a file that belongs to another
    // tool.
    if (WasAVendraxil32BitFile(rec)) {
      IsntACurrentVendraFile(name);
    } else {
      TToolNumber owner = WhichToolsVendraxil32BitFile(probe);
      if (owner == tool || owner == current_tool_var) IsntVendraFile(name);
      else WrongToolForFile(name, ToolTypeFromListType(probe.list_type));
    }
    rec.Clear();
    return false;
  }
  // For tool 0 the kind is taken again from the extension, replacing whatever the tests above left
  // in the record.
  if (tool == 0) rec.list_type = ListTypeFromFileExt(extension_of(rec.filename));
  return true;
}

bool RecogniseFileForTools(TVXStored_File_rec& rec, const TToolSet& tools) {
  int lowest = -1;
  for (int t = 0; t < kToolCount; ++t) {
    if (!tools.test(std::size_t(t))) continue;
    if (lowest < 0) lowest = t;
    // Each tool tests a fresh copy, so changes made by a refused test do not reach the next one.
    // Only the accepted copy is written back.
    TVXStored_File_rec copy = rec;
    if (IsFileForTool(copy, TToolNumber(t))) {
      rec = copy;
      return true;
    }
  }
  if (lowest < 0) {
    rec.Clear();
    return false;
  }
  // Called for its message and its effect on rec. Its own answer is not passed on.
  CheckFileForTool(rec, TToolNumber(lowest));
  return false;
}

// ---- plain-text lists -------------------------------------------------------------------------

TUserPlainTextStringlist::TUserPlainTextStringlist(bool filter_out_empty_lines, std::string ASource_filename)
    : Source_Filename(std::move(ASource_filename)), fFilter_out_empty_lines(filter_out_empty_lines) {}

void TUserPlainTextStringlist::SetLanguage(std::uint32_t lcid) {
  // A new list has locale 0, so setting 0 on it returns here and the code page stays 0.
  if (lcid == fLCID) return;
  fCodepage = CodePageOfLCID(lcid);
  fLCID = lcid;
}

void TUserPlainTextStringlist::FilterOutUnwantedStrings() {
  // The kept lines move up in place: a line's position after the deletions so far is the
  // number of lines kept before it.
  std::vector<std::string>& lines = Lines();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    MyYieldProcess();
    // The position passed is the count of lines kept, not the line's place in the source. With
    // lines "a", "" and "b", the last is tested at position 1.
    if (!Wanted(lines[i], int(kept))) continue;
    // The check avoids moving a string onto itself, which could lose its contents.
    if (kept != i) lines[kept] = std::move(lines[i]);
    ++kept;
  }
  // Cuts off the tail, which holds refused lines and strings already moved from.
  lines.resize(kept);
}

bool TUserPlainTextStringlist::Wanted(const std::string& s, int) { return !s.empty(); }

bool TVocabrollPlainTextStringlist::Wanted(const std::string& s, int index) {
  const std::size_t tab = s.find('\t');
  if (s.empty() || tab == std::string::npos) return false;
  const std::size_t end = s.find('\t', tab + 1);
  const std::string_view field = std::string_view(s).substr(tab + 1, end == std::string::npos ? end : end - tab - 1);
  std::int64_t n = 0;
  bool any_digit = false;
  for (char c : field) {
    // Skipping other characters turns "1,234" into 1234. A field without any digit is refused
    // below.
    if (c < '0' || c > '9') continue;
    any_digit = true;
    n = n * 10 + (c - '0');
    // Testing after each digit also keeps the 64-bit sum from overflowing on a long run of digits.
    if (n > INT32_MAX) return false;  // no 32-bit frequency
  }
  if (!any_digit) return false;
  // Compares the whole first field, case included. Since index counts kept lines, refused heading
  // lines do not use up the ten positions. From position 10 on, such a line is kept as an ordinary
  // word.
  if (index < 10 && s.compare(0, tab, "\\TOTAL\\") == 0) {
    total = std::int32_t(n);
    return false;
  }
  return true;
}

}  // namespace vx
