/*
 * Builds the save-as dialog and turns its controls into ExportSettings. SetupSaveAs loads the
 * settings, the grid's size and the selection into the controls, and SetSelectedRows may follow it
 * for a selection with gaps. RebuildRows and RebuildCols turn ticks and sizes into range texts
 * that the user can edit. On OK, accept calls BtnOKClick, which parses those texts back into
 * zero-based numbers, completes the file name and asks before overwriting; OK closes the dialog
 * only when it answers true.
 */
#include "ui/save_as_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "platform/vx_messages.h"
#include "platform/vx_strings.h"
#include "ui/ui_texts.h"

namespace vx {

namespace fs = std::filesystem;

// Works part by part, each ending at a comma. With offset 1, "1,3-5" gives 0, 2, 3, 4. Order and
// duplicates stay as typed, and an empty text gives an empty list.
std::vector<std::int32_t> HumanAbbreviatedNumberListStringAsIntegers(const std::string& text, int offset) {
  std::vector<std::int32_t> out;
  std::size_t i = 0;
  // Reads one number with the blanks round it and answers whether there was a digit. It takes no
  // more digits once v reaches 100000000, so v is at most 999999999 and fits 32 bits; leftover
  // digits are skipped with the rest of the part.
  auto read_int = [&](long long& v) {
    while (i < text.size() && text[i] == ' ') ++i;
    std::size_t start = i;
    v = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && v < 100000000)
      v = v * 10 + (text[i++] - '0');
    const bool ok = i > start;
    while (i < text.size() && text[i] == ' ') ++i;
    return ok;
  };
  while (i < text.size()) {
    long long a = 0, b = 0;
    if (read_int(a)) {
      b = a;
      if (i < text.size() && text[i] == '-') {
        ++i;
        // The failed read has set b to 0, so b must go back to a: "5-" gives 5 alone.
        if (!read_int(b)) b = a;
      }
      // "7-3" counts as 3 to 7.
      if (b < a) std::swap(a, b);
      // The cap counts the entries of the whole text, so a range such as "1-999999999" stops at
      // 50000000 of them.
      for (long long n = a; n <= b && out.size() < 50000000; ++n) out.push_back(std::int32_t(n - offset));
    }
    while (i < text.size() && text[i] != ',') ++i;
    if (i < text.size()) ++i;
  }
  return out;
}

namespace {

QString RangeText(int a, int b) { return a != b ? QString("%1-%2").arg(a).arg(b) : QString::number(a); }

// Ascending numbers as the shortest list of numbers and ranges ("1,3-5,9").
QString AbbreviatedNumberList(const std::vector<int>& sorted) {
  QStringList parts;
  for (std::size_t i = 0; i < sorted.size();) {
    // j moves to the end of the consecutive run that starts at i: 1, 3, 4, 5, 9 gives "1", "3-5"
    // and "9". A repeated number would break a run.
    std::size_t j = i;
    while (j + 1 < sorted.size() && sorted[j + 1] == sorted[j] + 1) ++j;
    parts << RangeText(sorted[i], sorted[j]);
    i = j + 1;
  }
  return parts.join(',');
}

// A legal XML element name from a list signature.
std::string LegalXMLElementTypeNamefromString(std::string_view s) {
  std::string out;
  for (char c : s) {
    const bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
    out.push_back(ok ? c : '_');
  }
  // An XML name may not begin with a digit, "-" or ".", so "3x" becomes "_3x"; an empty signature
  // becomes "_".
  if (out.empty() || !(std::isalpha(static_cast<unsigned char>(out[0])) || out[0] == '_')) out.insert(out.begin(), '_');
  return out;
}

}  // namespace

TSaveAsTxtDlgFeb2012::TSaveAsTxtDlgFeb2012(QWidget* parent) : QDialog(parent) {
  setObjectName("SaveAsTxtDlgFeb2012");
  setWindowTitle(tr("Save As"));
  setWindowFlag(Qt::Tool, true);
  auto* top = new QVBoxLayout(this);

  auto* file_row = new QHBoxLayout;
  file_row->addWidget(new QLabel(tr("file:"), this));
  AdvFileNameEditSaveAs = new QLineEdit(this);
  AdvFileNameEditSaveAs->setObjectName("AdvFileNameEditSaveAs");
  file_row->addWidget(AdvFileNameEditSaveAs, 1);
  BrowseButton = new QToolButton(this);
  BrowseButton->setText("...");
  file_row->addWidget(BrowseButton);
  top->addLayout(file_row);
  auto* filter_row = new QHBoxLayout;
  filter_row->addWidget(new QLabel(tr("type:"), this));
  FilterCombo = new QComboBox(this);
  FilterCombo->setObjectName("FilterCombo");
  filter_row->addWidget(FilterCombo, 1);
  top->addLayout(filter_row);

  auto* grid = new QGridLayout;
  GroupBoxFormat = new QGroupBox(tr("Format"), this);
  auto* fl = new QVBoxLayout(GroupBoxFormat);
  CheckBoxWithNumbers = new QCheckBox(tr("include numbers"), GroupBoxFormat);
  CheckBoxHeadingsToo = new QCheckBox(tr("include headings"), GroupBoxFormat);
  CheckBoxThousandsSeparator = new QCheckBox(tr("separate thousands"), GroupBoxFormat);
  for (auto* c : {CheckBoxWithNumbers, CheckBoxHeadingsToo, CheckBoxThousandsSeparator}) {
    c->setChecked(true);
    fl->addWidget(c);
  }
  grid->addWidget(GroupBoxFormat, 0, 0);

  ElGroupBoxColSeparator = new QGroupBox(tr("column separator"), this);
  auto* sl = new QGridLayout(ElGroupBoxColSeparator);
  RadioTabSeparator = new QRadioButton(tr("tab"), ElGroupBoxColSeparator);
  RadioTabSeparator->setChecked(true);
  RadioNonTabSeparator = new QRadioButton(tr("specify:"), ElGroupBoxColSeparator);
  EditColumnSeparator = new QLineEdit(ElGroupBoxColSeparator);
  // Four characters fit, but BtnOKClick keeps just the first one after trimming.
  EditColumnSeparator->setMaxLength(4);
  sl->addWidget(RadioTabSeparator, 0, 0);
  sl->addWidget(RadioNonTabSeparator, 1, 0);
  sl->addWidget(EditColumnSeparator, 1, 1);
  grid->addWidget(ElGroupBoxColSeparator, 0, 1);

  GroupBoxRows = new QGroupBox(tr("Rows"), this);
  auto* rl = new QVBoxLayout(GroupBoxRows);
  CheckboxHighlightedRows = new QCheckBox(tr("selection only"), GroupBoxRows);
  EditRowsToSave = new QLineEdit(GroupBoxRows);
  EditRowsToSave->setObjectName("EditRowsToSave");
  rl->addWidget(CheckboxHighlightedRows);
  rl->addWidget(EditRowsToSave);
  grid->addWidget(GroupBoxRows, 1, 0);

  GroupBoxColumns = new QGroupBox(tr("Columns"), this);
  auto* cl = new QVBoxLayout(GroupBoxColumns);
  CheckboxHighlightedCols = new QCheckBox(tr("selection only"), GroupBoxColumns);
  EditColsToSave = new QLineEdit(GroupBoxColumns);
  EditColsToSave->setObjectName("EditColsToSave");
  cl->addWidget(CheckboxHighlightedCols);
  cl->addWidget(EditColsToSave);
  grid->addWidget(GroupBoxColumns, 1, 1);
  top->addLayout(grid);

  auto* conc_row = new QHBoxLayout;
  LabelConcCharacters = new QLabel(tr("concordance\ncharacters"), this);
  AdvSpinEditConcSaveASCharacters = new QSpinBox(this);
  AdvSpinEditConcSaveASCharacters->setRange(0, 10000);
  AdvSpinEditConcSaveASCharacters->setSingleStep(10);
  AdvSpinEditConcSaveASCharacters->setValue(10);
  conc_row->addWidget(LabelConcCharacters);
  conc_row->addWidget(AdvSpinEditConcSaveASCharacters);
  conc_row->addStretch(1);
  top->addLayout(conc_row);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  BtnOK = new QPushButton(tr("OK"), this);
  BtnOK->setDefault(true);
  BtnCancel = new QPushButton(tr("Cancel"), this);
  BtnHelp = new QPushButton(tr("&Help"), this);
  buttons->addWidget(BtnOK);
  buttons->addWidget(BtnCancel);
  buttons->addWidget(BtnHelp);
  top->addLayout(buttons);

  connect(BtnOK, &QPushButton::clicked, this, &TSaveAsTxtDlgFeb2012::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(BrowseButton, &QToolButton::clicked, this, &TSaveAsTxtDlgFeb2012::Browse);
  // activated fires when the user picks an entry, not when code sets the index. A caller of
  // SetFilterIndex that wants the file name and title to follow must run FormatChange itself.
  connect(FilterCombo, qOverload<int>(&QComboBox::activated), this, [this](int) { FormatChange(); });
  // clicked, unlike toggled, stays silent when code calls setChecked, so SetupSaveAs,
  // SetSelectedRows and BtnOKClick rebuild the range texts themselves.
  for (QCheckBox* c : {CheckBoxWithNumbers, CheckboxHighlightedCols, CheckBoxHeadingsToo, CheckboxHighlightedRows})
    connect(c, &QCheckBox::clicked, this, [this, c] { ChkbxClick(c); });

  // These match the boxes ticked above; SetupSaveAs copies the settings back into the boxes, so a
  // false here would untick them.
  ExportSettings.separate_thousands = true;
  ExportSettings.include_numbers = true;
  ExportSettings.include_headings = true;
  SetFilterForListType(kListBraidlet);
}

void TSaveAsTxtDlgFeb2012::SetFilterForListType(TVendraxilList aList_type) {
  flist_type = aList_type;
  // The order is fixed: FormatChange stores an entry's zero-based position as the format number,
  // so a new or moved entry must keep in step with the sf_ values.
  filters_ = {{"Text files (*.txt)", "*.txt"},
              {"XML files (*.xml)", "*.xml"},
              {"Excel spreadsheets (*.xls, *.xlsx)", "*.xls;*.xlsx"},
              {"RTF files (*.rtf)", "*.rtf"}};
  std::string ext = DefaultExtFromListType(aList_type);
  // The caption and pattern below add their own dot.
  if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
  const QString sig = QString::fromUtf8(std::string(list_signature32(aList_type)).c_str());
  const QString e = QString::fromStdString(ext);
  filters_.push_back({QString("%1 files (*.%2)").arg(sig, e), "*." + e});
  filters_.push_back({"All files (*.*)", "*.*"});
  // The chosen position survives the refill. The constructor's call finds an empty combo with
  // index -1 and falls back to the first entry.
  const int keep = FilterCombo->currentIndex();
  FilterCombo->clear();
  for (const auto& f : filters_) FilterCombo->addItem(f.caption);
  FilterCombo->setCurrentIndex(keep >= 0 && keep < FilterCombo->count() ? keep : 0);
}

int TSaveAsTxtDlgFeb2012::FilterIndex() const { return FilterCombo->currentIndex() + 1; }
// A position outside the list leaves the current choice as it is.
void TSaveAsTxtDlgFeb2012::SetFilterIndex(int position) {
  if (position >= 1 && position <= FilterCombo->count()) FilterCombo->setCurrentIndex(position - 1);
}

// An empty answer, as for the "All files" entry, tells FormatChange to leave the name's extension
// alone.
std::string TSaveAsTxtDlgFeb2012::DefaultExtForFormat(int format) const {
  switch (format) {
    case sf_plain_text: return ".txt";
    case sf_xml: return ".xml";
    case sf_spreadsheet: return ".xlsx";
    case sf_rtf: return ".rtf";
    case sf_own_type: return DefaultExtFromListType(flist_type);
    default: return "";
  }
}

void TSaveAsTxtDlgFeb2012::FormatChange() {
  // With nothing chosen FilterIndex is 0, and without the max the -1 would turn into 255 in the
  // unsigned byte.
  ExportSettings.format = std::uint8_t(std::max(0, FilterIndex() - 1));
  const std::string ext = DefaultExtForFormat(ExportSettings.format);
  const QString name = AdvFileNameEditSaveAs->text().trimmed();
  if (!name.isEmpty() && !ext.empty()) {
    fs::path p(name.toStdString());
    // A path that ends in a separator names a folder and gets no extension.
    if (!p.filename().empty()) {
      // Replaces what follows the last dot, or adds the extension when there is none: under the
      // XML type both "list.txt" and "list" become "list.xml".
      p.replace_extension(ext);
      AdvFileNameEditSaveAs->setText(QString::fromStdString(p.string()));
    }
  }
  switch (ExportSettings.format) {
    case sf_xml: setWindowTitle(Res("_VXSaveAsXML")); break;
    case sf_spreadsheet: setWindowTitle(Res("_VXSaveAsExcel")); break;
    case sf_rtf: setWindowTitle(Res("_VXSaveasRTF")); break;
    case sf_own_type:
      // substr(1) drops the dot; on an empty extension it would throw, hence the test.
      setWindowTitle(
          QString::fromStdString(Format(ResStr("_VXSaveAsOther"), {ext.empty() ? std::string() : ext.substr(1)})));
      break;
    default: setWindowTitle(Res("_VXSaveAsPlainText")); break;
  }
}

// The order of steps counts: sizes, extra_headers, selection and ticks must be in place before
// RebuildRows and RebuildCols read them, and the type list must be filled before SetFilterIndex
// picks from it.
void TSaveAsTxtDlgFeb2012::SetupSaveAs(int aSaveASCharacters, const std::string& AInitialDir, TGridRect ASelection,
                                       int aColumns, int aRows, int AGridType, TVendraxilList AListType,
                                       int Aextra_headers) {
  selection = ASelection;
  if (!AInitialDir.empty()) InitialDir = AInitialDir;
  AllRowsSpecified = aRows;
  AllColumnsSpecified = aColumns;
  // For grid type 8 the two counts change places, so the rows text then runs up to aColumns - 1
  // and the columns text up to aRows.
  if (AGridType == 8) std::swap(AllRowsSpecified, AllColumnsSpecified);
  SaveAsConcCharacters = aSaveASCharacters;
  CheckBoxWithNumbers->setChecked(ExportSettings.include_numbers);
  extra_headers = Aextra_headers;
  CheckBoxHeadingsToo->setText(Res(extra_headers == 0 ? "_VXIncludeHeadings" : "_VXIncludeHeadersAndHeadings"));
  CheckBoxHeadingsToo->setChecked(ExportSettings.include_headings);
  CheckBoxThousandsSeparator->setChecked(ExportSettings.separate_thousands);
  SetFilterForListType(AListType);
  const bool conc = AListType == 10;
  LabelConcCharacters->setVisible(conc);
  AdvSpinEditConcSaveASCharacters->setVisible(conc);
  EditColumnSeparator->setText(
      ExportSettings.column_separator != u'\t' ? QString(QChar(ExportSettings.column_separator)) : QString());
  RadioTabSeparator->setChecked(true);
  AdvSpinEditConcSaveASCharacters->setValue(SaveAsConcCharacters);
  // One name serves both tags, so the opening and closing elements match.
  const std::string name = LegalXMLElementTypeNamefromString(list_signature32(AListType));
  TopXML = "<?xml version=\"1.0\"?>\r\n<" + name + ">\r\n";
  BottomXML = "\r\n</" + name + ">";
  ExportSettings.rows_to_save.clear();
  ExportSettings.columns_to_save.clear();
  // A list left from an earlier call would take the place of the new rectangle in RebuildRows.
  SelectedRows.clear();
  SetFilterIndex(ExportSettings.format + 1);
  // More than one selected row ticks both selection boxes; with a single row the texts offer the
  // whole grid.
  const bool several = selection.bottom > selection.top;
  CheckboxHighlightedRows->setChecked(several);
  CheckboxHighlightedCols->setChecked(several);
  RebuildRows();
  RebuildCols();
  AdvFileNameEditSaveAs->setText(QString::fromStdString(ExportSettings.filename));
  // FormatChange reads the name from the edit, so the name goes in first. The adjusted name stays
  // in the edit until OK stores it in ExportSettings.filename.
  FormatChange();
  if (!ExportSettings.filename.empty()) {
    // The folder of the last file name wins over AInitialDir; a bare name leaves InitialDir as it
    // was.
    const fs::path folder = fs::path(ExportSettings.filename).parent_path();
    if (!folder.empty()) InitialDir = folder.string();
  }
}

void TSaveAsTxtDlgFeb2012::SetSelectedRows(std::vector<int> rows) {
  // AbbreviatedNumberList finds its runs only in ascending numbers without repeats.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  SelectedRows = std::move(rows);
  if (!SelectedRows.empty()) {
    // The rectangle's rows follow the list, so 4, 5, 8 gives top 4 and bottom 8. An empty list
    // leaves the rectangle as SetupSaveAs set it.
    selection.top = SelectedRows.front();
    selection.bottom = SelectedRows.back();
  }
  const bool several = SelectedRows.size() > 1 || selection.bottom > selection.top;
  CheckboxHighlightedRows->setChecked(several);
  CheckboxHighlightedCols->setChecked(several);
  RebuildRows();
  RebuildCols();
}

void TSaveAsTxtDlgFeb2012::RebuildCols() {
  QString t;
  if (!CheckboxHighlightedCols->isChecked()) {
    if (CheckBoxWithNumbers->isChecked()) {
      // With 6 columns the text is "1,2-6"; with 2 it is "1,2", since "2-2" would be an odd range
      // to show.
      t = AllColumnsSpecified == 2 ? QString("1,2") : QString("1,2-%1").arg(AllColumnsSpecified);
    } else {
      // Without numbers the text starts at column 2 and so leaves out column 1, except for
      // kToolBraidlet, which starts at 1.
      const int from = current_tool_var == kToolBraidlet ? 1 : 2;
      t = RangeText(from, AllColumnsSpecified);
    }
  } else {
    // The selection counts columns from 0 and the text from 1: left 2 and right 4 give "3-5", or
    // "1,3-5" with numbers.
    t = RangeText(selection.left + 1, selection.right + 1);
    if (CheckBoxWithNumbers->isChecked()) t = "1," + t;
  }
  EditColsToSave->setText(t);
}

// Rows count from 0 here: row 0 and the extra_headers rows after it are headings, and the data
// runs up to AllRowsSpecified - 1. With 2 extra headers and 10 rows the text is "0,1,2,3-9", or
// "3-9" without headings.
void TSaveAsTxtDlgFeb2012::RebuildRows() {
  QString heads = "0";
  for (int i = 1; i <= extra_headers; ++i) heads += QString(",%1").arg(i);
  QString t;
  if (!CheckboxHighlightedRows->isChecked()) {
    const int a = extra_headers + 1, b = AllRowsSpecified - 1;
    const QString range = RangeText(a, b);
    if (!CheckBoxHeadingsToo->isChecked()) t = range;
    else if (range.contains('-')) t = heads + QString(",%1-%2").arg(a).arg(b);
    else t = heads + QString(",%1").arg(b);
  } else {
    // Rows 4, 5 and 8 give "4-5,8", or "0,4-5,8" with headings and no extra header rows.
    t = SelectedRows.empty() ? RangeText(selection.top, selection.bottom) : AbbreviatedNumberList(SelectedRows);
    if (CheckBoxHeadingsToo->isChecked()) t = heads + "," + t;
  }
  EditRowsToSave->setText(t);
}

QString TSaveAsTxtDlgFeb2012::RowsText() const { return EditRowsToSave->text(); }
QString TSaveAsTxtDlgFeb2012::ColsText() const { return EditColsToSave->text(); }

// Each text depends on two boxes, and a click on either replaces whatever the user had typed in
// that text.
void TSaveAsTxtDlgFeb2012::ChkbxClick(QObject* sender) {
  if (sender == CheckBoxWithNumbers || sender == CheckboxHighlightedCols) RebuildCols();
  if (sender == CheckBoxHeadingsToo || sender == CheckboxHighlightedRows) RebuildRows();
}

// Works from ExportSettings.filename, not from the edit, so BtnOKClick stores the name before it
// asks here. "list.xml" becomes "list.htm"; an empty name stays empty, so that a missing name is
// not turned into ".htm".
std::string TSaveAsTxtDlgFeb2012::FileToBeWritten() const {
  std::string name = ExportSettings.filename;
  if (WritesXmlAsHtm && ExportSettings.format == sf_xml && !name.empty()) {
    fs::path p(name);
    p.replace_extension(".htm");
    name = p.string();
  }
  return name;
}

// The settings are filled before the name is checked, so they have already changed when the answer
// is false.
bool TSaveAsTxtDlgFeb2012::BtnOKClick() {
  // Run again because the name may have been typed after the type was chosen; it gives the edit
  // the right extension before the name is read.
  FormatChange();
  SaveAsConcCharacters = AdvSpinEditConcSaveASCharacters->value();
  // A bare name is placed in InitialDir, while a name with a folder part stays as typed.
  std::string name = AdvFileNameEditSaveAs->text().trimmed().toStdString();
  if (!name.empty() && fs::path(name).parent_path().empty() && !InitialDir.empty())
    name = (fs::path(InitialDir) / name).string();
  ExportSettings.filename = name;
  ExportSettings.format = std::uint8_t(std::max(0, FilterIndex() - 1));

  // Turns a range text into numbers. With 6 columns, "1,2-6" and offset 1 give 0 to 5; the last
  // entry equals last, so the list is emptied and to_end is set instead. For kToolBraidlet the
  // numbers are kept and to_end stays false.
  auto parse = [&](const QString& text, int offset, int last, std::vector<std::int32_t>& arr, bool& to_end) {
    arr = HumanAbbreviatedNumberListStringAsIntegers(text.toStdString(), offset);
    if (!arr.empty() && arr.back() == last && current_tool_var != kToolBraidlet) {
      arr.clear();
      to_end = true;
    } else {
      to_end = false;
    }
  };
  // Offset 0 for rows and 1 for columns mirror how RebuildRows and RebuildCols number them;
  // changing one side alone would shift what is saved.
  parse(EditRowsToSave->text(), 0, AllRowsSpecified - 1, ExportSettings.rows_to_save, ExportSettings.rows_to_end);
  parse(EditColsToSave->text(), 1, AllColumnsSpecified - 1, ExportSettings.columns_to_save,
        ExportSettings.columns_to_end);
  // Read here because the spreadsheet branch below unticks the box.
  HeadingsChosen = CheckBoxHeadingsToo->isChecked();
  if (ExportSettings.format == sf_spreadsheet && CheckBoxHeadingsToo->isChecked()) {
    CheckBoxHeadingsToo->setChecked(false);
    // setChecked does not trigger the rebuild, so the text is made afresh without its heading rows
    // and parsed a second time.
    RebuildRows();
    parse(EditRowsToSave->text(), 0, AllRowsSpecified - 1, ExportSettings.rows_to_save, ExportSettings.rows_to_end);
  }
  // These limits stand when a list is empty, which includes a list that parse emptied for reaching
  // the end.
  ExportSettings.first_row = 0;
  ExportSettings.first_column = 0;
  ExportSettings.last_row = AllRowsSpecified;
  ExportSettings.last_column = AllColumnsSpecified;
  if (!ExportSettings.columns_to_save.empty()) {
    ExportSettings.first_column = ExportSettings.columns_to_save.front();
    ExportSettings.last_column = ExportSettings.columns_to_save.back();
  }
  if (!ExportSettings.rows_to_save.empty()) {
    ExportSettings.first_row = ExportSettings.rows_to_save.front();
    ExportSettings.last_row = ExportSettings.rows_to_save.back();
  }
  // A blank edit falls back to tab even when "specify:" is chosen; of ";;" only the first ";" is
  // used.
  const QString sep = EditColumnSeparator->text().trimmed();
  ExportSettings.column_separator =
      !RadioTabSeparator->isChecked() && !sep.isEmpty() ? char16_t(sep.at(0).unicode()) : u'\t';
  ExportSettings.include_numbers = CheckBoxWithNumbers->isChecked();
  ExportSettings.include_headings = CheckBoxHeadingsToo->isChecked();
  ExportSettings.separate_thousands = CheckBoxThousandsSeparator->isChecked();

  // A path ending in a separator has no file name and is refused just like an empty one.
  if (name.empty() || fs::path(name).filename().empty()) {
    ProvideAFilenameOrCancel();
    return false;
  }
  // Ask about the file that will actually be written.
  const std::string target = FileToBeWritten();
  std::error_code ec;
  if (fs::exists(target, ec)) {
    // A no keeps the dialog open and leaves the existing file as it is.
    if (!OKToOverwriteWithBackup(target)) return false;
    // Keep the old file as a backup until the new one is written; the backup's name keeps the
    // file's extension, so that "that.txt" and "that.xlsx" have backups of their own.
    fs::copy_file(target, target + ".bak", fs::copy_options::overwrite_existing, ec);
  }
  return true;
}

// Overrides the dialog's own slot, so that OK cannot close the dialog past the checks in
// BtnOKClick.
void TSaveAsTxtDlgFeb2012::accept() {
  if (BtnOKClick()) QDialog::accept();
}

void TSaveAsTxtDlgFeb2012::Browse() {
  QStringList f;
  // Qt wants the patterns of one filter parted by blanks, so "*.xls;*.xlsx" becomes "Excel
  // spreadsheets (*.xls *.xlsx)".
  for (const auto& e : filters_)
    f << QString("%1 (%2)").arg(e.caption.section(" (", 0, 0), QString(e.patterns).replace(';', ' '));
  QString selected = f.value(FilterIndex() - 1);
  const QString start =
      AdvFileNameEditSaveAs->text().isEmpty() ? QString::fromStdString(InitialDir) : AdvFileNameEditSaveAs->text();
  // The overwrite question is left to BtnOKClick, which would otherwise ask a second time about
  // the same file.
  const QString name = QFileDialog::getSaveFileName(this, windowTitle(), start, f.join(";;"), &selected,
                                                    QFileDialog::DontConfirmOverwrite);
  if (name.isEmpty()) return;
  // f keeps the combo's order, so the index plus one is the filter position; a filter not found in
  // f leaves the type unchanged.
  const int pos = int(f.indexOf(selected));
  if (pos >= 0) SetFilterIndex(pos + 1);
  AdvFileNameEditSaveAs->setText(name);
  FormatChange();
}

}  // namespace vx
