// Printing a list of lines through a print preview, in the font of the text settings.
#pragma once

#include <QFont>
#include <QString>
#include <QStringList>
#include <functional>

class QPrinter;

namespace vx {

// The font the lines print in: the text settings' font name, at the larger of 8 points and
// the settings' size.
QFont PrintFontFromTextSettings();

// Lays the lines out page by page on the printer, the title as the document's name. In RTF
// mode (only when wanted and not blocked) the lines together are read as RTF text, in its
// sizes and colours; lines that are no RTF print as they stand. Answers False when the printer
// cannot be started.
bool PrintLinesOn(QPrinter& printer, const QString& title, const QStringList& lines, bool RTFBlocked, bool RTFWanted);

// Shows the print preview of the lines; printing goes from there.
void PrintStringsWithPreview(const QString& title, const QStringList& lines, bool RTFBlocked, bool RTFWanted);

// What runs the preview: given a printer and a painter of the pages. Tests put a runner here
// that prints straight to a file; the default shows the preview dialog.
using TPrintPreviewRunner = std::function<void(QPrinter& printer, const std::function<void(QPrinter*)>& paint)>;
void SetPrintPreviewRunner(TPrintPreviewRunner runner);

}  // namespace vx
