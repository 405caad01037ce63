/*
 * Prints a list of lines by laying them out in a QTextDocument, as RTF or as plain text.
 * PrintStringsWithPreview passes a printer and a paint callback to the installed runner, or to
 * Qt's preview dialog when there is none. The callback goes through PrintLinesOn, which builds the
 * document afresh on each call.
 */
#include "ui/print_strings.h"

#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextOption>
#include <algorithm>

#include "platform/tarnbuf.h"
#include "platform/vx_rich_edit.h"

namespace vx {

namespace {

TPrintPreviewRunner& Runner() {
  static TPrintPreviewRunner r;
  return r;
}

// The document from RTF text, in the runs' sizes and colours; False when the text is no RTF.
bool SetRtfText(QTextDocument& doc, const QString& text) {
  TRichEditDoc rich;
  // Parsing comes before doc is touched, so a refusal leaves it ready for the plain text fallback.
  if (!ReadRtfInto(text.toStdString(), rich)) return false;
  doc.clear();
  QTextCursor cursor(&doc);
  for (const TRichEditDoc::Run& run : rich.Runs()) {
    QTextCharFormat f;
    // Qt needs a point size above zero.
    f.setFontPointSize(std::max(1, run.attr.size));
    // Red is in the low byte: 0xFF8000 gives red 0, green 128, blue 255.
    const std::int32_t bgr = run.attr.colour;
    f.setForeground(QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF));
    // A run without a line break continues the current paragraph. One ending in a break yields an
    // empty last piece, which opens the block for the next run.
    const QStringList paragraphs = QString::fromStdU16String(run.text).split(QStringLiteral("\r\n"));
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
      if (i > 0) cursor.insertBlock();
      cursor.insertText(paragraphs[i], f);
    }
  }
  return true;
}

}  // namespace

void SetPrintPreviewRunner(TPrintPreviewRunner runner) { Runner() = std::move(runner); }

QFont PrintFontFromTextSettings() {
  const TTextsett_rec32 ts = GetTextSettings();
  // The scan stops at 101 units even without a terminator. An empty name keeps Qt's default
  // family.
  std::size_t n = 0;
  while (n < 101 && ts.font.name[n] != 0) ++n;
  QFont f;
  if (n > 0) f.setFamily(QString::fromUtf16(ts.font.name, qsizetype(n)));
  f.setPointSize(std::max<int>(8, ts.font.size));
  return f;
}

bool PrintLinesOn(QPrinter& printer, const QString& title, const QStringList& lines, bool RTFBlocked, bool RTFWanted) {
  if (!printer.isValid()) return false;
  printer.setDocName(title);
  QTextDocument doc;
  doc.setDefaultFont(PrintFontFromTextSettings());
  QTextOption opt = doc.defaultTextOption();
  // Tab stops are eight widths of "x", measured in the default font, which must therefore be set
  // first.
  opt.setTabStopDistance(QFontMetricsF(doc.defaultFont()).horizontalAdvance(QLatin1Char('x')) * 8);
  opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  doc.setDefaultTextOption(opt);
  if (!(RTFWanted && !RTFBlocked) || !SetRtfText(doc, lines.join("\r\n"))) doc.setPlainText(lines.join('\n'));
  doc.print(&printer);
  return printer.printerState() != QPrinter::Error;
}

void PrintStringsWithPreview(const QString& title, const QStringList& lines, bool RTFBlocked, bool RTFWanted) {
  QPrinter printer(QPrinter::HighResolution);
  // Captures by reference, so a runner must not keep paint after it returns.
  auto paint = [&](QPrinter* p) { PrintLinesOn(*p, title, lines, RTFBlocked, RTFWanted); };
  if (Runner()) {
    Runner()(printer, paint);
    return;
  }
  QPrintPreviewDialog dlg(&printer);
  dlg.setWindowTitle(title);
  QObject::connect(&dlg, &QPrintPreviewDialog::paintRequested, &dlg, paint);
  dlg.exec();
}

}  // namespace vx
