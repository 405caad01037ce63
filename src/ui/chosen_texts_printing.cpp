/*
 * Lets a list of chosen texts draw itself through a QPainter on a printer or another paint device.
 * PrintChosenTexts makes a high-resolution printer and passes it to PrintChosenTextsOn, which
 * wraps it in the canvas and leaves the layout to the list's own Print. The painter is active only
 * between BeginDoc and EndDoc, so fonts and cells must be set and drawn between them.
 */
#include "ui/chosen_texts_printing.h"

#include <QFontMetrics>
#include <QPagedPaintDevice>
#include <QPrinter>

namespace vx {

TQtChosenListCanvas::TQtChosenListCanvas(QPaintDevice* device, std::function<void()> on_new_page)
    : device_(device), on_new_page_(std::move(on_new_page)) {
  // A device that is not paged, such as an image, leaves the callback empty, and NewPage then does
  // nothing.
  if (!on_new_page_)
    if (auto* paged = dynamic_cast<QPagedPaintDevice*>(device_)) on_new_page_ = [paged] { paged->newPage(); };
}

bool TQtChosenListCanvas::BeginDoc() { return device_ && painter_.begin(device_); }

void TQtChosenListCanvas::EndDoc() {
  if (painter_.isActive()) painter_.end();
}

void TQtChosenListCanvas::NewPage() {
  if (on_new_page_) on_new_page_();
}

int TQtChosenListCanvas::PageWidth() const { return device_->width(); }
int TQtChosenListCanvas::PageHeight() const { return device_->height(); }

void TQtChosenListCanvas::SetFont(const std::string& name, int points, bool bold) {
  QFont f(QString::fromStdString(name));
  f.setPointSize(points);
  f.setBold(bold);
  painter_.setFont(f);
}

int TQtChosenListCanvas::TextHeight(const std::string&) { return QFontMetrics(painter_.font(), device_).height(); }

void TQtChosenListCanvas::DrawCell(int clip_left, int clip_top, int clip_right, int clip_bottom, int x, int y,
                                   const std::string& text, bool right_aligned) {
  // A QRect made from two points includes both corners, hence the -1: a clip from 0 to 100 covers
  // pixels 0 to 99.
  const QRect clip(QPoint(clip_left, clip_top), QPoint(clip_right - 1, clip_bottom - 1));
  painter_.save();
  painter_.setClipRect(clip);
  const QString s = QString::fromStdString(text);
  const int h = QFontMetrics(painter_.font(), device_).height();
  // A right-aligned text longer than its column runs out to the left and is cut there, so the
  // end of a long file name shows.
  const int wide = 1 << 20;
  if (right_aligned)
    painter_.drawText(QRect(x - wide, y, wide, h), Qt::AlignRight | Qt::AlignTop | Qt::TextSingleLine, s);
  else painter_.drawText(QRect(x, y, wide, h), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, s);
  painter_.restore();
}

TPrintFont PrintFontOf(const QFont& font) {
  // Qt reports a point size of -1 for a font sized in pixels; such a font prints at 10 points.
  return TPrintFont{font.family().toStdString(), font.pointSize() > 0 ? font.pointSize() : 10};
}

bool PrintChosenTextsOn(QPrinter& printer, TVXFileDetails& texts, const QFont& font, TToolNumber tool) {
  if (!printer.isValid()) return false;
  TQtChosenListCanvas canvas(&printer);
  // The state is read after Print has run, so an error met while printing also gives false.
  return texts.Print(canvas, PrintFontOf(font), tool) && printer.printerState() != QPrinter::Error;
}

bool PrintChosenTexts(TVXFileDetails& texts, const QFont& font, TToolNumber tool) {
  QPrinter printer(QPrinter::HighResolution);
  return PrintChosenTextsOn(printer, texts, font, tool);
}

}  // namespace vx
