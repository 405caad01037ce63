// The relationship choices dialog: which words the word-pair computation of an index takes as
// base words, what it leaves out, how far a window reaches and the minima and thresholds a pair
// must reach. Shown, it reads the shared index settings; OK writes the relation fields back
// (TMIChoicesLogic maps the controls to the record). It also loads a tool's relation-match list
// from a plain text file and shows it.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "platform/vx_defs.h"
#include "ui/TMSStyleableReadIniF.h"
#include "ui/mutual_info_choices_logic.h"

class QButtonGroup;
class QComboBox;
class QDoubleSpinBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QCheckBox;
class QSpinBox;
class QTabWidget;
class QWidget;

namespace vx {

class TFormMIChoices : public TTMSStylableReadIniForm {
  Q_OBJECT
 public:
  explicit TFormMIChoices(QWidget* parent = nullptr);

  // Caller set-up.
  void TellWhetherSelection(bool value) { logic.caller_has_selection = value; }
  void SetToolWhichCalled(TToolNumber tool) { ftool_which_called = tool; }
  TToolNumber ToolWhichCalled() const { return ftool_which_called; }
  // The word named in the caption of "selected words"; empty when none.
  std::string selected_word;

  // The handlers (the controls' signals call them; tests may too).
  void FormShow();
  // OK: the dialog closes with OK and the shared settings hold its relation fields, or it
  // stays open (a message said why) and nothing is written.
  void ButtonOKClick();
  void AdvGlowButtonSetToMinClick();
  void AdvGlowButtonHelpClick();
  void ElPopupButtonEditClick();
  void ElPopupButtonTextFileLoadClick();
  void ElRadioGroupRelationClick();
  // The load's count callbacks: the number of words shown in LabelN (and kept).
  void SetLemmasMatchStopNInFile(int n);
  void ShowNInFile(int n);

  // The controls' values, and the controls set from values.
  TMIChoicesControls ReadControls() const;
  void WriteControls(const TMIChoicesControls& c);

  TMIChoicesLogic logic;
  // Opens a file for editing (the desktop's editor unless a test puts a stand-in here).
  std::function<void(const std::string& file)> TryToEdit;

  // Controls (the form's names).
  QTabWidget* AdvPageControl1 = nullptr;
  QWidget* TabSheetWordsToProcess = nullptr;
  QWidget* TabSheetWhatYouGet = nullptr;
  QWidget* TabSheetWorkingConstraints = nullptr;
  QPushButton* AdvGlowButtonHelp = nullptr;
  QPushButton* AdvGlowButtonOK = nullptr;
  QRadioButton* ElRadioButtonAllWords = nullptr;
  QRadioButton* ElRadioButtonSelectedWords = nullptr;
  QRadioButton* ElRadioButtonSpecificCharacters = nullptr;
  QRadioButton* ElRadioButtonPLainTextFile = nullptr;
  QLineEdit* ElEditStartChar = nullptr;
  QLineEdit* ElEditEndChar = nullptr;
  QGroupBox* ElGroupBoxWordsToProcess = nullptr;
  QLabel* LabelN = nullptr;
  QLineEdit* ElFileNameEditPlainTextFile = nullptr;
  QPushButton* ElPopupButtonTextFileLoad = nullptr;
  QPushButton* ElPopupButtonEdit = nullptr;
  QGroupBox* ElRadioGroupRelation = nullptr;
  std::array<QRadioButton*, 2> RelationItems{};
  QCheckBox* CheckBoxMergeLR = nullptr;
  QCheckBox* CheckBoxOmitNumbers = nullptr;
  QCheckBox* ElCheckBoxShowPairsTwice = nullptr;
  QCheckBox* ElCheckBoxToRightOnly = nullptr;
  QCheckBox* ElCheckBoxRecomputeTokens = nullptr;
  QGroupBox* ElRadioGroupStopLists = nullptr;
  std::array<QRadioButton*, 4> StopListItems{};
  QComboBox* ComboBoxIndexStopAt = nullptr;
  QDoubleSpinBox* AdvSpinEditMaxPercent = nullptr;
  QSpinBox* AdvSpinEditMinJointFreq = nullptr;
  QSpinBox* AdvSpinEditSpan = nullptr;
  QSpinBox* AdvSpinEditMinTexts = nullptr;
  QSpinBox* AdvSpinEditMinWord2Freq = nullptr;
  QGroupBox* AdvGroupBoxThresholds = nullptr;
  QGroupBox* AdvOfficeRadioGroupMinRequirements = nullptr;
  std::array<QRadioButton*, 2> RequirementItems{};
  QPushButton* AdvGlowButtonSetToMin = nullptr;
  // The threshold box of statistic i (positions from 10 on give the last).
  QDoubleSpinBox* ThresholdSpinEdit(int i) const;

 protected:
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  QWidget* make_words_page();
  QWidget* make_omissions_page();
  QWidget* make_constraints_page();
  void fill_stop_at_list();
  std::array<QDoubleSpinBox*, 11> thresholds_{};
  int fLemmasMatchStopNInFile = 0;
  TToolNumber ftool_which_called = 0;
};

// The eleven threshold boxes of the statistics in container, each with its label (label_of(s),
// a widget of container) in two columns of grid: 3 decimals, from -999.999 to the largest
// single (Dice from -0.1 to 1). With after_box each statistic also gets that widget to the
// right of its box (three grid columns a statistic instead of two).
std::array<QDoubleSpinBox*, 11> AddThresholdBoxes(QWidget* container, QGridLayout* grid,
                                                  const std::function<QWidget*(int)>& label_of,
                                                  const std::function<QWidget*(int)>& after_box = {});

// The reload marks of the four word lists, as the dialogs that load or clear a list set them
// (1 loaded from its file, 2 cleared); for the suite's list loading.
extern std::array<int, 4> LemmaStopMatchFileReload;

// The dialog made by the start-up (nullptr before and after; Settings > Index then makes its
// own).
extern TFormMIChoices* FormMIChoices;

}  // namespace vx
