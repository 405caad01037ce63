/*
 * Moves a set of chosen texts between memory and its outside forms. Saving builds the set's own
 * format in memory and then writes it out, while loading empties the set and goes by the extension
 * to either the stream reader or the plain-text parser. The temporary-file methods are thin layers
 * over these two paths. Stream errors are caught here and turned into a result, with their message
 * kept in fLastError. Printing walks the same list and uses the static display functions for its
 * columns.
 */
#include "framework/chosenfilesbaseU_new.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <filesystem>

#include "framework/my_TagSwapLists.h"
#include "framework/tree_save_writer.h"
#include "platform/tarnbuf.h"
#include "platform/vx_dates.h"
#include "platform/vx_filetests.h"
#include "platform/vx_locale_compare.h"
#include "platform/vx_log.h"
#include "platform/vx_messages.h"
#include "platform/vx_stream.h"
#include "platform/vx_strings.h"

namespace vx {

namespace {

// Empty fields are kept, so "a", TAB, TAB, "b" gives three fields with the middle one empty, and
// even an empty line gives one field.
std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    out.push_back(TrimBlanks(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start)));
    if (tab == std::string::npos) return out;
    start = tab + 1;
  }
}

}  // namespace

void FinaliseChosenFilesUnit() {
  if (global_keeping_log) AddToLogFile("quit chosenfilesBaseU, ", false);
}

std::string TVXFileDetails::TempFilename() const {
  // An empty temporary path is passed on as an empty name, which both callers treat as failure
  // without touching a file.
  const std::string t = my_temp_path();
  return t.empty() ? t : t + Tool_Name(fTool) + ".chosen_texts";
}

bool TVXFileDetails::SavedToTempFile() {
  const std::string name = TempFilename();
  const bool ok = !name.empty() && SaveAllChosenToFile(name);
  if (ok && global_keeping_log) {
    std::string yes = YesorNo(ok);
    for (char& ch : yes) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    AddToLogFile(Format("%s saved %s", {name, yes}));
  }
  return ok;
}

bool TVXFileDetails::LoadedChosenFromTempFile() {
  const std::string name = TempFilename();
  // With no temporary name the set stays as it was; once ReadChosenFromFile is called, the set has
  // been emptied even if the load fails.
  return !name.empty() && ReadChosenFromFile(name) == tvl_VX_Format;
}

TVLFileReadMode TVXFileDetails::ReadChosenFromFile(const std::string& AFilename) {
  // Happens before any check of the file, so a name that does not exist also leaves the set empty.
  ClearThem();
  if (LowerAscii(ExtractFileExt(AFilename)) == ".txt") return ReadChosenFromPlainTextFile(AFilename);
  if (!DriveAndFileExist(AFilename)) return tvl_failed;
  try {
    TFileStream f(AFilename, fmOpenRead | fmShareDenyNone);
    return ReadFromStream(f) ? tvl_VX_Format : tvl_failed;
  } catch (const EStreamError& e) {
    fLastError = e.what();
    return tvl_failed;
  }
}

bool TVXFileDetails::SaveAllChosenToFile(const std::string& AFilename) {
  fLastError.clear();
  // Putting the set together in memory first means that a failure in SaveToStream never reaches
  // the file on disk.
  TMemoryStream m;
  if (!SaveToStream(m)) {
    fLastError = "The chosen texts could not be put together for \"" + AFilename + "\"";
    return false;
  }
  try {
    m.SaveToFile(AFilename);
  } catch (const EStreamError& e) {
    fLastError = e.what();
    return false;
  }
  return true;
}

bool TVXFileDetails::WriteAllChosenToFileAsPlainText(const std::string& AFilename) {
  fLastError.clear();
  std::vector<std::u16string> lines;
  for (int i = 0; i < FilesCount(); ++i) lines.push_back(Utf8ToUtf16(FullFilename(i)));
  try {
    SaveLinesUtf16(AFilename, lines);
  } catch (const EStreamError& e) {
    fLastError = e.what();
    return false;
  }
  return true;
}

// ---- reading a plain-text list ---------------------------------------------------------------------

TVLFileReadMode TVXFileDetails::ReadChosenFromPlainTextFile(const std::string& AFilename) {
  if (!DriveAndFileExist(AFilename)) return tvl_failed;
  TMyStreamableStringlist lines;
  try {
    TMemoryStream m;
    m.LoadFromFile(AFilename);
    const std::string_view bytes(reinterpret_cast<const char*>(m.Data().data()), m.Data().size());
    lines.SetText(Utf16ToUtf8(DecodeTextFileBytes(bytes, GetTextSettings().codepage, AFilename)));
  } catch (const EStreamError& e) {
    fLastError = e.what();
    return tvl_failed;
  }
  std::error_code ec;
  for (const std::string& raw : lines) {
    const std::string line = TrimBlanks(raw);
    if (line.empty()) continue;
    std::string text, date;  // this line's own, never the line before's
    for (const std::string& field : split_tabs(line)) {
      if (field.empty()) continue;
      // Each field is tested against the disk, so their order is free: "1999", TAB, "notes.txt"
      // gives the absolute path of notes.txt as the text and "1999" as the date, provided
      // notes.txt exists and "1999" does not.
      if (DriveAndFileExist(field)) text = std::filesystem::absolute(field, ec).string();
      else date = field;
    }
    if (text.empty()) continue;
    TChosenFileDetailsFullRec D;
    D.folder = ChosenFolderOf(text);
    D.folder_index = FolderIndex(D.folder);
    D.datetime = FileDateTime(text);
    // A missing or unreadable date falls back to the file's own date, so it depends on D.datetime
    // having been set above.
    if (date.empty() || !UserStrDateAndTimeParsed(date, D.textual_date))
      D.textual_date = DateTimeToJulianAddingConst(D.datetime);
    D.size = std::int64_t(std::filesystem::file_size(text, ec));
    // A file whose size cannot be read is left out, because file_size answers no usable number on
    // error.
    if (ec) continue;
    D.words = -1;
    D.name = ChosenNameOf(text);
    MyYieldProcess();
    AddIfNotInAlready(D, D.folder);
  }
  fNotes.Add(Format(ResStr("_VXNManyTextFilesLoadedFrom"), {double(FilesCount()), AFilename}));
  // The count covers the whole set, including texts held before a direct call.
  return FilesCount() > 0 ? tvl_txt : tvl_failed;
}

// ---- printing ------------------------------------------------------------------------------------

bool TVXFileDetails::Print(TChosenListCanvas& printer, const TPrintFont& AFont, TToolNumber ATool) {
  if (!printer.BeginDoc()) return false;
  const int size = std::max(AFont.size, 8);
  printer.SetFont(AFont.name, size, false);
  const int W = printer.PageWidth(), H = printer.PageHeight();
  const int m = W / 10, top = H / 10, bottom = H - top, x0 = m;
  // Columns 2..6 end at c[2]..c[6], spread from the middle to the right margin.
  int c[7];
  c[0] = x0;
  c[1] = W / 2;
  // For a page 1000 wide, m is 100 and c[1] is 500, so step is 80 and the columns end at 580, 660,
  // 740, 820 and 900, the last being the right margin.
  const int step = (W - m - c[1]) / 5;
  for (int k = 2; k <= 6; ++k) c[k] = c[1] + (k - 1) * step;
  const int line = printer.TextHeight("Xy");
  int y = top;
  // Columns 0 and 1 share the left half: headings start at the margin, while file names end at
  // c[1], so a name too long for the space loses its beginning and still shows the file itself.
  // Later columns are clipped to their own width.
  auto cell = [&](int col, const std::string& text) {
    if (col == 0) printer.DrawCell(x0, top, c[1], bottom, x0, y, text, false);
    else if (col == 1) printer.DrawCell(x0, top, c[1], bottom, c[1], y, text, true);
    else printer.DrawCell(c[col - 1], top, c[col], bottom, c[col], y, text, true);
  };
  printer.SetFont(AFont.name, size, true);
  cell(0, Format(ResStr("_VXXTextFiles"), {Tool_Name(ATool)}));
  y += 2 * line;
  cell(0, ResStr("_VXFilename"));
  cell(2, ResStr("_VXSize"));
  cell(3, ResStr("_VXWords"));
  cell(4, ResStr("_VXUnicode"));
  cell(5, ResStr("_VXDate"));
  cell(6, ResStr("_VXWanted"));
  y += line;
  printer.SetFont(AFont.name, size, false);
  for (int i = 0; i < FilesCount(); ++i) {
    // y is the top of the line, so its height is added for the test. A new page goes straight on
    // with texts, as the headings are drawn on the first page only.
    if (y + line > bottom) {  // the whole line stays above the bottom margin
      printer.NewPage();
      y = top;
    }
    const TChosenFile_BaseRec& d = fFiles[i].data;
    cell(1, FullFilename(i));
    cell(2, SizeAsString(d.size));
    cell(3, WordsAsString(d.words));
    cell(4, KindAsString(d.kind));
    cell(5, JulianToStringRemovingConst(d.textual_date, 0, false));
    cell(6, WantedAsString(d.wanted));
    y += line;
  }
  printer.EndDoc();
  return true;
}

// ---- display strings -----------------------------------------------------------------------------

std::string TVXFileDetails::FormatJulianDateAsString(double aDate, int Plotbasis) {
  return JulianToStringRemovingConst(aDate, Plotbasis, false);
}

std::string TVXFileDetails::SizeAsString(std::int64_t ASize) { return Format("%.0n", {double(ASize)}); }

std::string TVXFileDetails::WordsAsString(std::int32_t aWords) { return aWords > 0 ? SizeAsString(aWords) : "??"; }

std::string TVXFileDetails::WantedAsString(std::uint8_t aWanted) {
  switch (aWanted) {
    case fw_unknown: return "??";
    case fw_found: return "OK";
    case fw_not_found: return "not found";
    default: return {};
  }
}

// Flags are tested one by one, so a set with several gives several letters: ANSI with zip shows as
// "AZ". The two document kinds share one test and give a single "D".
std::string TVXFileDetails::KindAsString(TFileContentsSet aKind) {
  if (aKind == 0) return "?";
  std::string s;
  if (aKind & fc_ANSI) s += "A";
  if (aKind & fc_UTF8) s += "8";
  if (aKind & fc_UTF16BE) s += "UB";
  if (aKind & fc_UTF16) s += "U";
  if (aKind & (fc_Document | fc_OfficeXML)) s += "D";
  if (aKind & fc_Zip) s += "Z";
  return s;
}

}  // namespace vx
