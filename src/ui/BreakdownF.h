// The breakdown window: counts search words in one column of a result list, optionally broken
// down by another column and adding up a numeric one, through the summary function that the
// opening tool hands over with the list (TBreakdownLogic makes the result lines). The
// program makes it at start-up; no command of this tool gives it a list.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "ui/breakdown_logic.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSplitter;
class QTextEdit;

namespace vx {

class TFormBreakdown : public QWidget {
  Q_OBJECT
 public:
  explicit TFormBreakdown(QWidget* parent = nullptr);

  // The summary function, the searched column and the list; the column boxes are filled from
  // the list's shown headings (the searched column selected and captioning the group).
  void SetTheHeaders(TSummaryStatsFunct AOnSummaryStats, int aTrueColumn, TVXBaseLemmaMatchCapableList* Alist);
  // Breaks down by the 13th column when the breakdown box has more than 13 items.
  void SetBreakDownToFiles();
  // Fills the searches memo with the words when it is empty.
  void FeedTheMemoIfEmpty(const std::vector<std::string>& words);
  void ComboBoxSearchSelect(int index);

  // Count: the result lines into the results memo (TBreakdownLogic::Count); Save is enabled
  // when there is a line. A press while a count runs is ignored.
  void ButtonCountClick();
  void ButtonLoadClick();
  void AdvGlowButtonSaveREsultsClick();
  void ElPopupButtonStopClick();
  void ButtonHelpClick();
  // The searches memo from a text file's lines; False (a message shown) when it cannot be read.
  bool LoadSearches(const std::string& filename);
  // The results memo as UTF-16LE with a byte-order mark, CR LF after each line; False (a
  // message shown) when the file cannot be written.
  bool SaveResults(const std::string& filename);
  // The results memo's lines.
  std::vector<std::string> ResultLines() const;

  TBreakdownLogic logic;

  QGroupBox* GroupBox1 = nullptr;
  QGroupBox* GroupBox2 = nullptr;
  QGroupBox* GroupBox3 = nullptr;
  QPlainTextEdit* ElMemoSearches = nullptr;
  QTextEdit* ElMemoResults = nullptr;
  QSplitter* Splitter1 = nullptr;
  QGroupBox* GroupBox4 = nullptr;
  QComboBox* ComboBoxSearch = nullptr;
  QPushButton* ButtonCount = nullptr;
  QPushButton* ButtonLoad = nullptr;
  QPushButton* ButtonHelp = nullptr;
  QPushButton* ElPopupButtonStop = nullptr;
  QPushButton* AdvGlowButtonSaveREsults = nullptr;
  QProgressBar* PCProgressBar1 = nullptr;
  QGroupBox* GroupBox5 = nullptr;
  QComboBox* ComboBoxCumulative = nullptr;
  QCheckBox* CheckBoxCumulative = nullptr;
  QGroupBox* GroupBox6 = nullptr;
  QCheckBox* CheckBoxBreakdown = nullptr;
  QComboBox* ComboBoxBreakdown = nullptr;

 private:
  QWidget* MakeButtons();
  QWidget* MakeColumnChoices();
  TBreakdownControls ReadControls() const;
  void SetResultLines(const std::vector<std::string>& lines);
  bool counting_ = false;
};

// The window made by the start-up (nullptr before and after).
extern TFormBreakdown* FormBreakdown;

}  // namespace vx
