/*
 * Keeps text lines with their colours and paints one of them into a list row, with a picture or a
 * line number in front on request. DrawItem works from back to front: white row, then picture or
 * number, then the text's own background and the text. Colours are held as Windows numbers and
 * become QColor only when drawn, while the pictures come from the application's current style.
 */
#include "ui/colour_stringlist_displayU.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QRect>
#include <QStyle>
#include <utility>

#include "ui/TMS_consts.h"

namespace vx {

namespace {

// The pictures of the main image list this program draws, by number, from the platform's
// standard icons.
constexpr std::pair<int, QStyle::StandardPixmap> kPictures[] = {
    {95, QStyle::SP_FileIcon},           {140, QStyle::SP_DialogOkButton}, {144, QStyle::SP_DialogHelpButton},
    {173, QStyle::SP_DialogApplyButton}, {280, QStyle::SP_MediaPlay},      {281, QStyle::SP_MediaSeekForward},
};

// Red goes into the lowest byte, the reverse of the usual RGB order: red 255, green 128, blue 0
// gives 0x0080FF. ColourFromWindowsValue undoes it.
std::int32_t WindowsValue(const QColor& c) { return std::int32_t(c.red() | c.green() << 8 | c.blue() << 16); }

}  // namespace

QColor ColourFromWindowsValue(std::int32_t bgr) {
  const auto v = std::uint32_t(bgr);
  return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

QPixmap TSuiteImageList::Picture(int n, int size) const {
  for (const auto& [number, icon] : kPictures)
    if (number == n) return QApplication::style()->standardIcon(icon).pixmap(size, size);
  return {};
}

// One more than the highest picture number (281 + 1 = 282), not how many pictures there are. It
// reads the last table row, so the table must end with its highest number; Picture gives a null
// pixmap for the gaps.
int TSuiteImageList::Count() const { return kPictures[std::size(kPictures) - 1].first + 1; }

const TSuiteImageList& ImageListMain() {
  static const TSuiteImageList list;
  return list;
}

int GlobalImageHeight() { return 18; }

TColourWideStringList::TColourWideStringList() {
  mydefault_colours_.values[0] = WindowsValue(GetABaseTMSTextColour(Global_TMSStyle));
  mydefault_colours_.values[2] = WindowsValue(GetABaseTMSBackgroundColour(Global_TMSStyle));
}

void TColourWideStringList::AddObject(const QString& s, std::unique_ptr<TColoursHolder> holder) {
  lines_.push_back({s, std::move(holder)});
}

void TColourWideStringList::Clear() { lines_.clear(); }

void TColourWideStringList::ChangeColour(int, int) {}

void TColourWideStringList::RestoreColours() {}

void TColourWideStringList::DrawItem(QPainter& ACanvas, int Index, int ImageIndex, const QRect& Rect) const {
  if (Index < 0 || Index >= Count() || !Objects(Index)) return;
  const TMyCanvasColourRec& colours = Objects(Index)->rec;
  QColor brush(Qt::white), font(Qt::black);
  ACanvas.fillRect(Rect, brush);
  const QFontMetrics fm = ACanvas.fontMetrics();
  const int w1 = fm.horizontalAdvance(QStringLiteral("XX"));
  const int w2 = fm.horizontalAdvance(QStringLiteral(" "));
  const int baseline = Rect.top() + fm.ascent();
  int offset = w1;
  if (imagelist && ImageIndex >= 0) {
    // The picture shows only for a text colour below -1. Such a value also fails the > -1 test
    // further down, so the text stays black. With any other colour the text starts at w1, and no
    // number is drawn either, since the else belongs to the outer test.
    if (colours.text() < -1) {
      // The picture stretched into a square as high as the row, from x = w2.
      const QRect square(w2, Rect.top(), Rect.height(), Rect.height());
      ACanvas.drawPixmap(square, imagelist->Picture(ImageIndex, Rect.height()));
      // With a blank 4 wide and a row 18 high the text starts at 4 + 18 + 2 = 24.
      offset = square.left() + square.width() + w2 / 2;
    }
  } else if (with_numbers) {
    ACanvas.setPen(font);
    ACanvas.drawText(Rect.left() + w2, baseline, QString::number(Index + 1));
  }
  if (colours.text() > -1) font = ColourFromWindowsValue(colours.text());
  if (colours.background() > -1) brush = ColourFromWindowsValue(colours.background());
  // The background covers the text's own cells only.
  const QString text = ExpandTabbedWideString(Strings(Index), 4);
  const QRect cells(Rect.left() + offset, Rect.top(), fm.horizontalAdvance(text), fm.height());
  ACanvas.fillRect(cells, brush);
  ACanvas.setPen(font);
  ACanvas.drawText(cells.left(), baseline, text);
}

QString ExpandTabbedWideString(const QString& s, int tab_width) {
  QString out;
  out.reserve(s.size());
  for (QChar c : s) {
    if (c != u'\t') {
      out += c;
      continue;
    }
    // The body runs before the test, so a tab gives at least one blank even at a tab stop: with
    // width 4, "ab" gets two blanks and "abcd" four. A width of 0 or less gives one blank.
    do out += u' ';
    while (tab_width > 0 && out.size() % tab_width != 0);
  }
  return out;
}

}  // namespace vx
