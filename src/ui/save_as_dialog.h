// The suite's save-as dialog for a grid or tree of results: the file, the format, the rows and
// columns to save, numbers, headings, thousands and the column separator. It fills a save-as
// settings record that the caller then writes with.
#pragma once

#include <QDialog>
#include <QRect>
#include <string>
#include <vector>

#include "framework/vx_export_settings.h"
#include "platform/vx_defs.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QComboBox;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QToolButton;

namespace vx {

// The selected cells of a grid when the dialog is set up (left, top, right, bottom).
struct TGridRect {
  int left = 0, top = 0, right = 0, bottom = 0;
};

// Numbers and dash ranges separated by commas ("0,2-5,9"), each less offset; unreadable parts
// are passed over.
std::vector<std::int32_t> HumanAbbreviatedNumberListStringAsIntegers(const std::string& text, int offset);

class TSaveAsTxtDlgFeb2012 : public QDialog {
  Q_OBJECT
 public:
  explicit TSaveAsTxtDlgFeb2012(QWidget* parent = nullptr);

  void SetupSaveAs(int aSaveASCharacters, const std::string& AInitialDir, TGridRect ASelection, int aColumns, int aRows,
                   int AGridType, TVendraxilList AListType, int Aextra_headers);
  // The rows of a selection that is not one block (numbered as the rows text numbers them,
  // ascending): with "selection only" the rows text lists them all. Empty: the selection's
  // rectangle alone. Given after SetupSaveAs, which forgets them.
  void SetSelectedRows(std::vector<int> rows);
  void SetFilterForListType(TVendraxilList aList_type);
  void FormatChange();
  // Reads the controls into the settings; answers whether the dialog may close.
  bool BtnOKClick();
  void ChkbxClick(QObject* sender);

  // The file-name box's filter position (1-based, as the filters are listed).
  int FilterIndex() const;
  void SetFilterIndex(int position);
  // The file name that the caller will actually write: for the XML choice of a caller that
  // writes text under an ".htm" name (WritesXmlAsHtm), that name.
  std::string FileToBeWritten() const;

  // The rows and columns range texts (for tests and the caller).
  QString RowsText() const;
  QString ColsText() const;

  TVXExportSettings ExportSettings;
  int AllColumnsSpecified = 0;
  int AllRowsSpecified = 0;
  int extra_headers = 0;
  TVendraxilList flist_type = 0;
  int SaveAsConcCharacters = 0;
  std::string TopXML, BottomXML;
  TGridRect selection;
  std::vector<int> SelectedRows;
  // The "include headings" box as the user left it on OK: a spreadsheet takes its headings
  // from the writer, not as a row of the rows text, so the box is unticked for it.
  bool HeadingsChosen = true;
  bool WritesXmlAsHtm = false;  // the caller saves the XML choice as text under ".htm"
  std::string InitialDir;

  // Controls.
  QLineEdit* AdvFileNameEditSaveAs = nullptr;
  QToolButton* BrowseButton = nullptr;
  QComboBox* FilterCombo = nullptr;
  QGroupBox* GroupBoxFormat = nullptr;
  QCheckBox* CheckBoxWithNumbers = nullptr;
  QCheckBox* CheckBoxHeadingsToo = nullptr;
  QCheckBox* CheckBoxThousandsSeparator = nullptr;
  QGroupBox* ElGroupBoxColSeparator = nullptr;
  QRadioButton* RadioTabSeparator = nullptr;
  QRadioButton* RadioNonTabSeparator = nullptr;
  QLineEdit* EditColumnSeparator = nullptr;
  QGroupBox* GroupBoxRows = nullptr;
  QCheckBox* CheckboxHighlightedRows = nullptr;
  QLineEdit* EditRowsToSave = nullptr;
  QGroupBox* GroupBoxColumns = nullptr;
  QCheckBox* CheckboxHighlightedCols = nullptr;
  QLineEdit* EditColsToSave = nullptr;
  QLabel* LabelConcCharacters = nullptr;
  QSpinBox* AdvSpinEditConcSaveASCharacters = nullptr;
  QPushButton* BtnOK = nullptr;
  QPushButton* BtnCancel = nullptr;
  QPushButton* BtnHelp = nullptr;

 public slots:
  void accept() override;

 private:
  struct FilterEntry {
    QString caption;
    QString patterns;
  };
  std::vector<FilterEntry> filters_;
  void RebuildRows();
  void RebuildCols();
  std::string DefaultExtForFormat(int format) const;
  void Browse();
};

}  // namespace vx
