#include "ui/print_strings.h"

#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextDocument>
#include <QTextOption>
#include <algorithm>

#include "platform/tarnbuf.h"

namespace vx {

namespace {

TPrintPreviewRunner& Runner() {
  static TPrintPreviewRunner r;
  return r;
}

}  // namespace

void SetPrintPreviewRunner(TPrintPreviewRunner runner) { Runner() = std::move(runner); }

QFont PrintFontFromTextSettings() {
  const TTextsett_rec32 ts = GetTextSettings();
  std::size_t n = 0;
  while (n < 101 && ts.font.name[n] != 0) ++n;
  QFont f;
  if (n > 0) f.setFamily(QString::fromUtf16(ts.font.name, qsizetype(n)));
  f.setPointSize(std::max<int>(8, ts.font.size));
  return f;
}

bool PrintLinesOn(QPrinter& printer, const QString& title, const QStringList& lines,
                  bool RTFBlocked, bool RTFWanted) {
  if (!printer.isValid()) return false;
  printer.setDocName(title);
  QTextDocument doc;
  doc.setDefaultFont(PrintFontFromTextSettings());
  QTextOption opt = doc.defaultTextOption();
  opt.setTabStopDistance(QFontMetricsF(doc.defaultFont()).horizontalAdvance(QLatin1Char('x')) * 8);
  opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  doc.setDefaultTextOption(opt);
  if (RTFWanted && !RTFBlocked)
    doc.setHtml(lines.join("<br>"));
  else
    doc.setPlainText(lines.join('\n'));
  doc.print(&printer);
  return printer.printerState() != QPrinter::Error;
}

void PrintStringsWithPreview(const QString& title, const QStringList& lines, bool RTFBlocked,
                             bool RTFWanted) {
  QPrinter printer(QPrinter::HighResolution);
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
