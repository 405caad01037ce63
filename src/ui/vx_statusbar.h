// The tool window's status bar: panels addressed by their function (general message, short
// message, overall and this-step percentages, long message, stop button, help button). The
// progress reporter draws on it; a click on a panel reports the panel's function.
#pragma once

#include <QStatusBar>
#include <functional>
#include <map>

#include "shell/vendra_minimal_progress.h"

class QLabel;
class QProgressBar;
class QStackedWidget;
class QToolButton;

namespace vx {

enum TStatusPanelFunction : int {
  kPanelGeneral = 0,
  kPanelShortMessage = 1,
  kPanelOverall = 2,
  kPanelThisStep = 3,
  kPanelStop = 8,
  kPanelHelp = 9,
  kPanelLongMessage = 10,
};

inline constexpr int kPanelStyleProgress = 8;
inline constexpr int kPanelStyleText = 12;

class TVXStatusBar : public QStatusBar, public IProgressStatusBar {
  Q_OBJECT
 public:
  explicit TVXStatusBar(QWidget* parent = nullptr);
  ~TVXStatusBar() override;

  int PanelCount() const override { return static_cast<int>(order_.size()); }
  // What the progress reporter draws with.
  void PutAStatusbarMessage(int function, const std::string& text) override {
    PutAStatusbarMessage(function, QString::fromStdString(text));
  }
  // Panel index (position from the left) to its function, -1 when out of range.
  int PanelIndexToPanelFunction(int index) const;
  int PanelIndexOfFunction(int function) const;

  void PutAStatusbarMessage(int function, const QString& text);
  QString PanelText(int function) const;
  void PutAStatusbarProgressPercent(int function, int percent) override;
  int ProgressPosition(int function) const;
  void SetPanelStyle(int function, int style) override;  // kPanelStyleProgress or kPanelStyleText
  int PanelStyle(int function) const;
  void SetProcessStopButtonVisible(bool visible);
  bool StopButtonVisible() const;

  // The hint of a control of the status bar (the control or one of its parts): a text panel's
  // whole text (it may be cut off on the bar), a percentage panel's percentage, a button's own
  // hint. Empty for a control that is not the bar's, or a panel with nothing to say.
  QString PanelHint(const QWidget* control) const;

  // Simulates a click on the panel at that index (tests, keyboard).
  void ClickPanel(int index);

  // Set by whoever handles the clicks: receives the panel index.
  std::function<void(int index)> OnPanelClick;
  std::function<void(int index)> OnPanelDblClick;
  std::function<void(int index)> OnPanelRightClick;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  struct Percent {
    QStackedWidget* stack = nullptr;
    QProgressBar* bar = nullptr;
    QLabel* text = nullptr;
    int style = kPanelStyleText;
  };
  std::vector<int> order_;  // functions from left to right
  std::map<int, QLabel*> labels_;
  std::map<int, Percent> percents_;
  QToolButton* stop_ = nullptr;
  QToolButton* help_ = nullptr;
  std::map<const QObject*, int> function_of_widget_;  // each panel's widget to its function
};

}  // namespace vx
