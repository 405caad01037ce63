// The tool shell's file handling: the program-wide stored-file record that names the file to
// open, the command line, the tests that decide whether a file belongs to a tool, and the
// lists that a user supplies as plain text.
#pragma once

#include <bitset>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/vx_defs.h"
#include "platform/vx_streamforms.h"

namespace vx {

// The file the main window opens next (its name and list kind). Zero at start.
extern TVXStored_File_rec CurrentStoredFile;

// ---- command line -----------------------------------------------------------------------------

// Bits of TVXParamsFound::parms_found.
inline constexpr std::uint16_t kParmLog = 1u << 0;       // "/log" seen
inline constexpr std::uint16_t kParmToolName = 1u << 2;  // a tool's short file name seen
inline constexpr std::uint16_t kParmC = 1u << 3;
inline constexpr std::uint16_t kParmK = 1u << 4;
inline constexpr std::uint16_t kParmW = 1u << 5;
inline constexpr std::uint16_t kParmI = 1u << 6;
inline constexpr std::uint16_t kParmG = 1u << 7;
inline constexpr std::uint16_t kParmF = 1u << 8;  // "F" and "Y" both set it
inline constexpr std::uint16_t kParmY = 1u << 9;  // "Y" sets it, "F" clears it

struct TVXParamsFound {
  std::string formatted_params;   // the words that are not switches, joined by single blanks
  std::string logfilename;        // the log file in force after a "/log" switch
  std::uint16_t parms_found = 0;  // kParm... bits
  TToolNumber tool_wanted = kToolNone;
};

// The program's parameters: ParamStr(0) is the program, 1..ParamCount() the arguments.
void SetCommandLine(int argc, const char* const* argv);
void SetCommandLine(std::vector<std::string> params);  // params[0] is the program
int ParamCount();
std::string ParamStr(int i);  // "" outside 0..ParamCount()

// Reads the parameters not yet taken by an earlier call (the count taken survives between
// calls). "/log" switches logging on and names the log file (the next parameter, unless that
// is an existing file of a kind this tool opens; else "VXlog.txt" in the private temporary
// folder); "-X", "/X" or "\X" with X one of C K W I G F Y are switches; every other word is
// part of formatted_params, and a tool's short file name also sets tool_wanted.
void ParseCommandLine(TVXParamsFound& found);
// Forgets the parameters already taken (the next ParseCommandLine starts again at 1).
void ResetCommandLineParsing();
// "VXlog.txt" in the private temporary folder.
std::string DefaultLogFilename();
// True when the file exists and is of a kind this tool opens (a suite file, a zip archive or a
// file with the extension of a list that this tool or the word-list tool opens).
bool IsExistingDataFile(const std::string& filename);

// Turns the joined command-line words into the stored-file record (zeroed when the text is
// shorter than 3 characters or names no existing file).
void StoredFileFromParameter(const std::string& text, TVXStored_File_rec& rec);

// ---- file tests -------------------------------------------------------------------------------

using TToolSet = std::bitset<kToolCount>;
TToolSet MakeToolSet(std::initializer_list<TToolNumber> tools);

// True when the record's file is a current suite file whose list kind belongs to `tool`, or a
// batch zip that holds at least one file of its list kind. May fill the record's list kind
// and batch count.
bool IsFileForTool(TVXStored_File_rec& rec, TToolNumber tool);
// IsFileForTool, with plain texts for tool 5; when the file is not for the tool shows one
// message and zeroes the record.
bool CheckFileForTool(TVXStored_File_rec& rec, TToolNumber tool);
// Accepts the record for the first tool of the set (0 to 17) that IsFileForTool accepts. When
// none does, CheckFileForTool runs for the lowest tool of the set (showing its message) and
// the answer is False.
bool RecogniseFileForTools(TVXStored_File_rec& rec, const TToolSet& tools);

// ---- plain-text lists -------------------------------------------------------------------------

// Lines a user supplies as plain text (UTF-8), with the locale and code page of the text. A
// subclass's Wanted decides which lines the list keeps.
class TUserPlainTextStringlist : public TMyStreamableStringlist {
 public:
  TUserPlainTextStringlist(bool filter_out_empty_lines, std::string ASource_filename);
  virtual ~TUserPlainTextStringlist() = default;

  std::uint32_t Language() const { return fLCID; }
  // A new locale brings its code page; setting the locale the list has changes nothing.
  void SetLanguage(std::uint32_t lcid);
  std::int32_t Codepage() const { return fCodepage; }
  bool FilterOutEmptyLines() const { return fFilter_out_empty_lines; }

  // Deletes every line that Wanted refuses, yielding between lines. Wanted is handed each
  // line's position after the deletions so far.
  void FilterOutUnwantedStrings();
  // Here: the line is not empty.
  virtual bool Wanted(const std::string& s, int index);

  std::string Source_Filename;

 private:
  std::uint32_t fLCID = 0;
  std::int32_t fCodepage = 0;
  bool fFilter_out_empty_lines;
};

// A plain-text word list: lines of a word, a TAB and its frequency, with an optional total
// line "\TOTAL\", TAB, total among the first ten lines.
class TVocabrollPlainTextStringlist : public TUserPlainTextStringlist {
 public:
  using TUserPlainTextStringlist::TUserPlainTextStringlist;
  // A line is wanted when the field after its first TAB (up to the next TAB) holds digits that
  // make a 32-bit number; other characters there (thousands separators) are passed over. A
  // total line at a position below 10 sets `total` and is not wanted.
  bool Wanted(const std::string& s, int index) override;

  std::int32_t total = 0;
};

}  // namespace vx
