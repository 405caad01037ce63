/*
 * Holds the colour table of the styles and turns a style number into colours, palettes and a menu
 * style sheet. The colour getters clamp the number and the palette is built on them, so a bad
 * number gives style 0 instead of reading outside the table. The two stylers remember the last
 * style set, starting at -1 for none yet. One pushes palettes to registered forms, while the other
 * recomputes its gradients and notifies a listener, which can then fetch the new sheet.
 */
#include "ui/TMS_consts.h"

#include <QApplication>
#include <QWidget>
#include <algorithm>

#include "platform/tarnbuf.h"
#include "platform/vx_strings.h"

namespace vx {

int Global_TMSStyle = 0;

namespace {

// The values are plain 0xRRGGBB. QColor ignores the alpha byte when built from a QRgb, so these
// colours come out opaque.
struct TStyleColours {
  QRgb background, text, light, dark;
};
// Background, text, and the light and dark ends of the gradients, by style number.
constexpr TStyleColours kColours[kTMSStyleCount] = {
    {0xDCE6F4, 0x15428B, 0xE8EEF7, 0xA9C4E9},  // blue
    {0xF7E4EC, 0x7A2548, 0xFBEFF4, 0xE8B5CA},  // pink
    {0xE9EDDB, 0x4A5A1E, 0xF2F5E8, 0xC5CF9E},  // olive
    {0xEEF4FB, 0x1F4E79, 0xF7FAFD, 0xCFE0F3},  // very light blue
    {0xE3EEF9, 0x1C4F86, 0xF0F6FC, 0xBDD6F0},  // light blue
    {0xE4E8EE, 0x283C5A, 0xF0F2F5, 0xB8C2D1},  // blue and grey
    {0xE1E9F5, 0x1B3F73, 0xFFF6D5, 0xF6D36B},  // blue and yellow
    {0xECEDEF, 0x3A3F46, 0xFFF7D9, 0xF3D37A},  // silver and yellow
    {0x5C6168, 0xF4F4F4, 0x8A8F96, 0x44484E},  // dark grey and yellow
    {0xB9BDC3, 0x1E2226, 0xD6D9DD, 0x9CA1A8},  // mid grey and yellow
    {0xE6E7E9, 0x2E3136, 0xF3F3F4, 0xCBCDD1},  // light grey and yellow
    {0xE3E7E3, 0x2F4A33, 0xEFF3EF, 0xB7CDB9},  // grey and green
    {0xE2E2E2, 0x333333, 0xF0F0F0, 0xC2C2C2},  // grey
};
// The yellow of the styles named "... and yellow": the highlight of selected rows and items.
constexpr QRgb kYellow = 0xF8D56B;
// The range follows the row order of the table: rows 6 to 10 are the yellow ones. Inserting or
// moving a row means changing these bounds and the order of the names as well.
bool YellowStyle(int s) { return s >= 6 && s <= 10; }

// Both -1 and 13 become 0, while 12, the last row, stays.
int Clamped(int style) { return style >= 0 && style < kTMSStyleCount ? style : 0; }

}  // namespace

const std::vector<std::string>& TMSStyleNames() {
  // The names are looked up once, at the first call, and kept for the rest of the run.
  static const std::vector<std::string> names = [] {
    static const char* const ids[kTMSStyleCount] = {"_VX_TMSStyleBlue",
                                                    "_VX_TMSStylePink",
                                                    "_VX_TMSStyleOlive",
                                                    "_VX_TMSStyleVeryLightBlue",
                                                    "_VX_TMSStyleLightBlue",
                                                    "_VX_TMSStyleBlueAndGrey",
                                                    "_VX_TMSStyleBlueAndYellow",
                                                    "_VX_TMSStyleSilverAndYellow",
                                                    "_VX_TMSStyleDarkGreyAndYellow",
                                                    "_VX_TMSStyleMidGreyAndYellow",
                                                    "_VX_TMSStyleLightGreyAndYellow",
                                                    "_VX_TMSStyleGreyAndGreen",
                                                    "_VX_TMSStyleGrey"};
    std::vector<std::string> v;
    for (const char* id : ids) v.push_back(ResStr(id));
    return v;
  }();
  return names;
}

// Unlike the colour getters, this does not fall back to style 0: an unknown number gives an empty
// name.
std::string TMSStyleName(int style) {
  return style >= 0 && style < kTMSStyleCount ? TMSStyleNames()[style] : std::string();
}

int GetCurrentTMSStyle() {
  const std::int64_t s = TarnbufGetInt("tms_style", 0, 0, 0);
  // The range is tested on the 64-bit value before narrowing. Otherwise a stored 4294967297 could
  // be cut down to 1 and pass as a real style.
  return s >= 0 && s < kTMSStyleCount ? static_cast<int>(s) : 0;
}

void SetCurrentTMSStyle(int style) { TarnbufSetInt("tms_style", 0, 0, Clamped(style)); }

QColor GetABaseTMSBackgroundColour(int style) { return QColor(kColours[Clamped(style)].background); }
QColor GetABaseTMSTextColour(int style) { return QColor(kColours[Clamped(style)].text); }
QColor GetABaseTMSGradientBackgroundLightColour(int style) { return QColor(kColours[Clamped(style)].light); }
QColor GetABaseTMSGradientBackgroundDarkColour(int style) { return QColor(kColours[Clamped(style)].dark); }

QPalette PaletteOfTMSStyle(int style) {
  style = Clamped(style);
  // Starts from the application's palette, so roles not set below keep its colours. Without an
  // application object a default palette is used.
  QPalette p = qApp ? QApplication::palette() : QPalette();
  const QColor bg = GetABaseTMSBackgroundColour(style);
  const QColor text = GetABaseTMSTextColour(style);
  // Lightness is the mean of the largest and smallest channel. Style 8, 0x5C6168, gives (104 + 92)
  // / 2 = 98 and counts as dark; style 9, 0xB9BDC3, gives 190 and does not. The input fields and
  // their text must switch together, or the text would be unreadable.
  const bool dark = bg.lightness() < 128;
  p.setColor(QPalette::Window, bg);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Button, GetABaseTMSGradientBackgroundLightColour(style));
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::Base, dark ? QColor(0x2B2E33) : QColor(Qt::white));
  p.setColor(QPalette::AlternateBase, dark ? QColor(0x34383E) : bg.lighter(104));
  p.setColor(QPalette::Text, dark ? QColor(0xF0F0F0) : QColor(0x1A1A1A));
  p.setColor(QPalette::PlaceholderText, dark ? QColor(0xA8ABB0) : QColor(0x80848A));
  const QColor highlight = YellowStyle(style) ? QColor(kYellow) : GetABaseTMSGradientBackgroundDarkColour(style);
  p.setColor(QPalette::Highlight, highlight);
  // The text colour follows the highlight, not the window. The yellow highlight has a lightness of
  // about 177, so it gets dark text even in the dark style.
  p.setColor(QPalette::HighlightedText, highlight.lightness() < 140 ? QColor(Qt::white) : QColor(0x1A1A1A));
  p.setColor(QPalette::ToolTipBase, QColor(0xFFFFE1));
  p.setColor(QPalette::ToolTipText, QColor(Qt::black));
  return p;
}

void ApplyTMSStyleToForm(QWidget* form, int style) {
  if (!form) return;
  form->setPalette(PaletteOfTMSStyle(style));
  // Records the clamped number on the form, so it always matches the palette just set.
  form->setProperty("vxTMSStyle", Clamped(style));
}

void TAppStyler::SetStyle(int style) {
  style_ = Clamped(style);
  // A QPointer turns null when its widget is destroyed. Dropping those entries first means the
  // loop below meets live forms only.
  forms_.erase(std::remove_if(forms_.begin(), forms_.end(), [](const QPointer<QWidget>& f) { return f.isNull(); }),
               forms_.end());
  for (const auto& f : forms_) ApplyTMSStyleToForm(f.data(), style_);
}

void TAppStyler::RegisterFormStyler(QWidget* form) {
  // The null test must come first: an entry whose form has been destroyed also compares equal to
  // null.
  if (!form || IsRegistered(form)) return;
  forms_.emplace_back(form);
  // A form registered late catches up with the current style at once. Before the first SetStyle
  // there is none, and the form keeps its own look.
  if (style_ >= 0) ApplyTMSStyleToForm(form, style_);
}

void TAppStyler::UnregisterFormStyler(QWidget* form) {
  forms_.erase(std::remove_if(forms_.begin(), forms_.end(),
                              [form](const QPointer<QWidget>& f) { return f.isNull() || f.data() == form; }),
               forms_.end());
}

bool TAppStyler::IsRegistered(const QWidget* form) const {
  return std::any_of(forms_.begin(), forms_.end(), [form](const QPointer<QWidget>& f) { return f.data() == form; });
}

// Destroyed forms stay in the vector until the next SetStyle or UnregisterFormStyler, so they are
// left out of the count here.
int TAppStyler::RegisteredCount() const {
  return static_cast<int>(
      std::count_if(forms_.begin(), forms_.end(), [](const QPointer<QWidget>& f) { return !f.isNull(); }));
}

void TMenuStyler::SetStyle(int style) {
  style_ = Clamped(style);
  for (TGradient& g : bars_) {
    g.colour0 = GetABaseTMSGradientBackgroundLightColour(style_);
    g.colour1 = GetABaseTMSGradientBackgroundDarkColour(style_);
  }
  // This must follow the loop, which would otherwise overwrite the yellow with the style's dark
  // colour.
  if (YellowStyle(style_)) bars_[1].colour1 = QColor(kYellow);  // the selected item
  // Counts each call, even one with the same style. It is raised before the callback, so a
  // listener reads the new count and colours.
  ++changes_;
  if (OnChanged) OnChanged();
}

QString TMenuStyler::StyleSheet() const {
  if (style_ < 0) return {};
  const QString text = GetABaseTMSTextColour(style_).name();
  auto grad = [](const TGradient& g) {
    // The gradient runs from top to bottom, with colour0 at the top edge and colour1 at the
    // bottom.
    return QString("qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2)")
        .arg(g.colour0.name(), g.colour1.name());
  };
  // The three texts are put in by a single call to arg, so a percent sign in an inserted text is
  // not taken for a placeholder. The second gradient serves two rules.
  return QString(
             "QMenuBar { background: %1; color: %2; }"
             "QMenuBar::item { background: transparent; padding: 3px 8px; }"
             "QMenuBar::item:selected { background: %3; border-radius: 2px; }"
             "QMenu::item:selected { background: %3; color: black; }"
             "QMenu::item:checked { font-weight: bold; }")
      .arg(grad(bars_[0]), text, grad(bars_[1]));
}

}  // namespace vx
