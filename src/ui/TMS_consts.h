// The suite's visual styles: their names, the base colours of each, the style the user chose
// (kept in the shared settings), and the two stylers that carry a style to the windows: the
// application styler (every registered form) and the menu styler (the main menu's bar).
#pragma once

#include <QColor>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace vx {

inline constexpr int kTMSStyleCount = 13;

// The style every window follows now (set from the shared settings by the form base).
extern int Global_TMSStyle;

// Display names of the 13 styles, indexed by style number.
const std::vector<std::string>& TMSStyleNames();
std::string TMSStyleName(int style);  // empty when out of range

// The style chosen in the shared settings (0 when none was chosen or the value is out of range).
int GetCurrentTMSStyle();
void SetCurrentTMSStyle(int style);

QColor GetABaseTMSBackgroundColour(int style);
QColor GetABaseTMSTextColour(int style);
QColor GetABaseTMSGradientBackgroundLightColour(int style);
QColor GetABaseTMSGradientBackgroundDarkColour(int style);
// The palette a form of that style gets.
QPalette PaletteOfTMSStyle(int style);
// The styled form's own step: the form's palette and title gradient follow the style.
void ApplyTMSStyleToForm(QWidget* form, int style);

// Carries a style to every form registered with it.
class TAppStyler {
 public:
  int Style() const { return style_; }
  void SetStyle(int style);
  void RegisterFormStyler(QWidget* form);
  void UnregisterFormStyler(QWidget* form);
  bool IsRegistered(const QWidget* form) const;
  int RegisteredCount() const;

 private:
  int style_ = -1;
  std::vector<QPointer<QWidget>> forms_;
};

// The main menu's styler: three gradient bars (menu bar, selected item, checked item), each
// from a light to a dark colour.
class TMenuStyler {
 public:
  struct TGradient {
    QColor colour0, colour1;
  };
  int Style() const { return style_; }
  void SetStyle(int style);  // the style's light and dark colours into the three bars
  const TGradient& Bar(int i) const { return bars_[i]; }
  QString StyleSheet() const;  // for the menu bar and its menus
  int Changes() const { return changes_; }
  std::function<void()> OnChanged;

 private:
  int style_ = -1;
  TGradient bars_[3];
  int changes_ = 0;
};

}  // namespace vx
