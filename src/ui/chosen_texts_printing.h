// Printing a chosen-texts list through Qt: the canvas the list's layout draws on, over a
// printer (or any paint device), and the print command on the system's current printer.
#pragma once

#include <QFont>
#include <QPainter>
#include <functional>

#include "framework/chosenfilesbaseU_new.h"

class QPaintDevice;
class QPrinter;

namespace vx {

// Draws on a paint device. A new page is what on_new_page makes of it: the next page of a
// printer (the default for a paged device), or a fresh image for a screen picture.
class TQtChosenListCanvas : public TChosenListCanvas {
 public:
  explicit TQtChosenListCanvas(QPaintDevice* device, std::function<void()> on_new_page = {});
  bool BeginDoc() override;
  void EndDoc() override;
  void NewPage() override;
  int PageWidth() const override;
  int PageHeight() const override;
  void SetFont(const std::string& name, int points, bool bold) override;
  int TextHeight(const std::string& text) override;
  void DrawCell(int clip_left, int clip_top, int clip_right, int clip_bottom, int x, int y, const std::string& text,
                bool right_aligned) override;
  QPainter& Painter() { return painter_; }

 private:
  QPaintDevice* device_;
  std::function<void()> on_new_page_;
  QPainter painter_;
};

// The font a printed list asks for, from a Qt font.
TPrintFont PrintFontOf(const QFont& font);
// Prints the list on the printer (a PDF file when the printer is set up for one); False when
// the printer cannot be started.
bool PrintChosenTextsOn(QPrinter& printer, TVXFileDetails& texts, const QFont& font, TToolNumber tool);
// Prints the list on the system's current printer.
bool PrintChosenTexts(TVXFileDetails& texts, const QFont& font, TToolNumber tool);

}  // namespace vx
