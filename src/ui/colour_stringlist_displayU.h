// A list of text lines that each carry a colour pair, and draws a line into a list box row;
// with the suite's main image list, whose pictures such lines may show.
#pragma once

#include <QPixmap>
#include <QString>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QPainter;
class QRect;

namespace vx {

// Four colour values (Windows colour numbers, 0x00BBGGRR): [0] the text colour, [2] the
// background colour; -1 in either means not set.
struct TMyCanvasColourRec {
  std::array<std::int32_t, 4> values{-1, -1, -1, -1};
  std::int32_t text() const { return values[0]; }
  std::int32_t background() const { return values[2]; }
};
static_assert(sizeof(TMyCanvasColourRec) == 16);

// The object a line of the list carries: its colour record.
class TColoursHolder {
 public:
  explicit TColoursHolder(const TMyCanvasColourRec& r) : rec(r) {}
  TMyCanvasColourRec rec;
};

// A Windows colour number as a colour.
QColor ColourFromWindowsValue(std::int32_t bgr);

// The suite's main image list: pictures by number, drawn at the shared image height.
class TSuiteImageList {
 public:
  // Picture n at size × size pixels; a null pixmap for a number the list does not hold.
  QPixmap Picture(int n, int size) const;
  int Count() const;
};
const TSuiteImageList& ImageListMain();
// The shared height of the suite's pictures, also the row height of its list boxes.
int GlobalImageHeight();

class TColourWideStringList {
 public:
  TColourWideStringList();
  TColourWideStringList(const TColourWideStringList&) = delete;
  TColourWideStringList& operator=(const TColourWideStringList&) = delete;

  int Count() const { return int(lines_.size()); }
  const QString& Strings(int i) const { return lines_[std::size_t(i)].text; }
  // The line's holder, or null for a line added without one.
  const TColoursHolder* Objects(int i) const { return lines_[std::size_t(i)].holder.get(); }
  // Adds a line; the list owns its holder (which may be null).
  void AddObject(const QString& s, std::unique_ptr<TColoursHolder> holder);
  // Frees every line's holder and empties the list.
  void Clear();
  // Both do nothing: a line's colours are its own.
  void ChangeColour(int new_foreground_colour, int new_background_colour);
  void RestoreColours();

  // Draws line Index into rect of canvas: white behind, the line's number or picture
  // ImageIndex of imagelist in front when asked for, the text (tabs expanded to a width of 4)
  // in the line's colours. Nothing is drawn for an index outside the list or a line without a
  // holder.
  void DrawItem(QPainter& ACanvas, int Index, int ImageIndex, const QRect& Rect) const;

  const TSuiteImageList* imagelist = nullptr;  // pictures for the lines; none when made
  bool with_numbers = false;                   // the line's number in front of it
  // The current style's colours for viewing text (not read by the drawing).
  const TMyCanvasColourRec& DefaultColours() const { return mydefault_colours_; }

 private:
  struct Line {
    QString text;
    std::unique_ptr<TColoursHolder> holder;
  };
  TMyCanvasColourRec mydefault_colours_;
  std::vector<Line> lines_;
};

// s with every tab replaced by blanks up to the next multiple of tab_width columns.
QString ExpandTabbedWideString(const QString& s, int tab_width);

}  // namespace vx
