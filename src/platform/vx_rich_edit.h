// A rich-edit document: text in runs of font size and colour, appended at the caret (always
// the end here), counted in lines and saved as an RTF file. It stands in for the rich-edit
// control that the list exports write into.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

struct TRichTextAttributes {
  int size = 10;            // points
  std::int32_t colour = 0;  // Windows BGR value
  bool operator==(const TRichTextAttributes&) const = default;
};

class TRichEditDoc {
 public:
  struct Run {
    TRichTextAttributes attr;
    std::u16string text;  // line breaks as CR LF
  };

  // Attributes that the next appended text takes.
  TRichTextAttributes SelAttributes;
  // False: the document is saved as rich text; True: as plain text.
  bool PlainText = true;

  void Clear();
  void BeginUpdate() { ++updating_; }
  void EndUpdate() {
    if (updating_ > 0) --updating_;
  }
  bool Updating() const { return updating_ > 0; }
  // Moves the caret to the end of the text (where appending goes).
  void SelectEnd() {}
  // Appends text at the caret with the selection's attributes.
  void SetSelText(const std::u16string& text);

  const std::vector<Run>& Runs() const { return runs_; }
  std::u16string Text() const;
  // Lines as a memo counts them: a text ending in a line break has no empty last line.
  int LineCount() const;

  // The document as RTF (7-bit text: "\", "{" and "}" escaped, characters above 127 as
  // \uN? with N the signed 16-bit code unit, line breaks as \par, tabs as \tab).
  std::string RtfText() const;
  // Saves the document (RTF unless PlainText, then UTF-8 text) through a temporary file
  // renamed into place; throws EStreamError on failure, leaving any earlier file as it was.
  void SaveToFile(const std::string& filename) const;

 private:
  std::vector<Run> runs_;
  int updating_ = 0;
};

// Reads RTF text into the document's runs (appended): the text with its size (\fs) and colour
// (\cf over the colour table); \par and \line end a line (CR LF), \tab is a tab, \'hh a
// character of code page 1252 and \uN a UTF-16 unit (the \ucN characters after it passed
// over). Groups keep their attributes; the font and colour tables, the style sheet, the
// document information, pictures and "\*" groups give no text; other control words are passed
// over. False (nothing appended) when the text does not start as RTF does ("{\rtf").
bool ReadRtfInto(std::string_view rtf, TRichEditDoc& doc);

}  // namespace vx
