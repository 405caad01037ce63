// A chosen-texts set with its outside forms: its file under the tool's name in the suite's
// temporary folder (through which the tools hand a choice of texts to each other), a file the
// user names in the set's own format or as a plain-text list, a plain-text list written out, a
// printed list, and the strings that show a text's size, words, kind, wanted state and date.
//
// A plain-text list, as read: each non-blank line names one text; its fields are separated by
// TAB; the last field that names an existing file is the text, the last other field its date.
// As written: one full file name per line, UTF-16LE with a byte-order mark, CR LF after each.
#pragma once

#include <cstdint>
#include <string>

#include "framework/chosenfilesbase_private.h"

namespace vx {

enum TVLFileReadMode : std::uint8_t { tvl_failed = 0, tvl_VX_Format = 1, tvl_txt = 2 };

// A font as the printed list asks for it.
struct TPrintFont {
  std::string name;
  int size = 10;  // points
};

// The printer as the printed list draws on it (device units, origin at the page's top left).
// The window layer gives one over the system's printer (ui/chosen_texts_printing.h).
class TChosenListCanvas {
 public:
  virtual ~TChosenListCanvas() = default;
  // Begins a document; False when there is nothing to print on.
  virtual bool BeginDoc() = 0;
  virtual void EndDoc() = 0;
  virtual void NewPage() = 0;
  virtual int PageWidth() const = 0;
  virtual int PageHeight() const = 0;
  virtual void SetFont(const std::string& name, int points, bool bold) = 0;
  virtual int TextHeight(const std::string& text) = 0;
  // Draws one line of text at the line top y, starting at x or, right_aligned, ending at x;
  // nothing shows outside the clip rectangle.
  virtual void DrawCell(int clip_left, int clip_top, int clip_right, int clip_bottom, int x, int y,
                        const std::string& text, bool right_aligned) = 0;
};

class TVXFileDetails : public TSharedChosenFilesClass {
 public:
  TVXFileDetails(bool ARestrictTo3LetterExtensions, TToolNumber ATool, TNotifyEvent AOnError)
      : TSharedChosenFilesClass(ARestrictTo3LetterExtensions, std::move(AOnError), ATool) {}

  // my_temp_path() + the tool's name + ".chosen_texts" ("" without a safe temporary folder).
  std::string TempFilename() const;
  // Writes the set to its temporary file; logs "<file> saved YES" when logging.
  bool SavedToTempFile();
  bool LoadedChosenFromTempFile();
  // Empties the set, then reads a set file, or a plain-text list for a name ending in ".txt"
  // (any case).
  TVLFileReadMode ReadChosenFromFile(const std::string& AFilename);
  TVLFileReadMode ReadChosenFromPlainTextFile(const std::string& AFilename);
  // Both writers go through a temporary name and a rename, so a failure leaves an earlier
  // file as it was; False (with LastError saying why) when the file cannot be written.
  bool SaveAllChosenToFile(const std::string& AFilename);
  bool WriteAllChosenToFileAsPlainText(const std::string& AFilename);
  const std::string& LastError() const { return fLastError; }

  // Prints the list: a bold title and headings, then per text its full name, size, words,
  // kind, date and wanted state, inside margins of a tenth of the page on every side; a line
  // that would cross the bottom margin starts a new page. False when nothing could be printed.
  bool Print(TChosenListCanvas& printer, const TPrintFont& AFont, TToolNumber ATool);

  static std::string FormatJulianDateAsString(double aDate, int Plotbasis);
  // The size with thousands separators.
  static std::string SizeAsString(std::int64_t ASize);
  // Above 0 as SizeAsString; otherwise "??".
  static std::string WordsAsString(std::int32_t aWords);
  // 0 "??", 1 "OK", 2 "not found", anything else "".
  static std::string WantedAsString(std::uint8_t aWanted);
  // "?" for the empty set; else "A" (ANSI), "8" (UTF-8), "UB" (UTF-16 big-endian), "U" (UTF-16),
  // "D" (a document, either kind), "Z" (zip) in this order.
  static std::string KindAsString(TFileContentsSet aKind);

 private:
  std::string fLastError;
};

// Writes the unit's closing line to the suite log (at shut-down).
void FinaliseChosenFilesUnit();

}  // namespace vx
