/*
 * Builds the breakdown window and carries data between its controls and the counting logic.
 * SetTheHeaders has to come first: it hands the list, the column and the summary function to the
 * logic and fills the three column boxes. A count then reads the controls into a plain struct,
 * runs the logic and writes the lines to the results memo, which is also what saving reads. The
 * logic's progress callback runs the event loop in the middle of a count, so other handlers of
 * this window can be entered before the count returns.
 */
#include "ui/BreakdownF.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTextEdit>
#include <QVBoxLayout>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "framework/tree_save_writer.h"
#include "framework/work_base.h"
#include "platform/vx_defs.h"
#include "platform/vx_locale_compare.h"
#include "platform/vx_messages.h"
#include "platform/vx_stream.h"
#include "platform/vx_strings.h"
#include "ui/TMS_consts.h"
#include "ui/ui_help.h"

namespace vx {

TFormBreakdown* FormBreakdown = nullptr;

namespace {

constexpr int kBreakdownHelp = 4730;

QString Q(const std::u16string& s) { return QString::fromStdU16String(s); }

// Returns the widget with its own type, so that creating, naming and assigning it to a member fit
// in one expression.
template <class T>
T* Named(T* w, const char* name) {
  w->setObjectName(name);
  return w;
}

// The column number travels as item data because an item's position in the box need not equal its
// column. Readers must use currentData or itemData, not the index.
void FillBox(QComboBox* box, const std::vector<TColumnChoice>& items) {
  for (const TColumnChoice& c : items) box->addItem(Q(c.title), c.column);
}

}  // namespace

TFormBreakdown::TFormBreakdown(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("FormBreakdown");
  setWindowTitle(tr("Breakdown"));
  resize(560, 420);
  // The base class here is a plain QWidget, so the window has to apply the style itself. It takes
  // the global style as it stands at construction.
  ApplyTMSStyleToForm(this, Global_TMSStyle);
  SetHelpContext(this, kBreakdownHelp);

  auto* outer = new QHBoxLayout(this);
  GroupBox1 = Named(new QGroupBox(this), "GroupBox1");
  auto* g1 = new QVBoxLayout(GroupBox1);
  Splitter1 = Named(new QSplitter(Qt::Horizontal, GroupBox1), "Splitter1");
  GroupBox2 = Named(new QGroupBox(tr("searches"), Splitter1), "GroupBox2");
  ElMemoSearches = Named(new QPlainTextEdit(GroupBox2), "ElMemoSearches");
  (new QVBoxLayout(GroupBox2))->addWidget(ElMemoSearches);
  GroupBox3 = Named(new QGroupBox(tr("results"), Splitter1), "GroupBox3");
  ElMemoResults = Named(new QTextEdit(GroupBox3), "ElMemoResults");
  ElMemoResults->setAcceptRichText(false);
  ElMemoResults->setLineWrapMode(QTextEdit::WidgetWidth);
  (new QVBoxLayout(GroupBox3))->addWidget(ElMemoResults);
  // The order of these two calls puts the searches on the left and the results on the right.
  Splitter1->addWidget(GroupBox2);
  Splitter1->addWidget(GroupBox3);
  g1->addWidget(Splitter1);
  outer->addWidget(GroupBox1, 1);

  auto* side = new QVBoxLayout;
  side->addWidget(MakeColumnChoices());
  side->addWidget(MakeButtons());
  PCProgressBar1 = Named(new QProgressBar(this), "PCProgressBar1");
  PCProgressBar1->setRange(0, 100);
  PCProgressBar1->setValue(0);
  side->addWidget(PCProgressBar1);
  side->addStretch(1);
  outer->addLayout(side);

  // The captured pointer stays valid because logic is a member of this window. Processing events
  // here lets the bar repaint and lets a press of the stop button be handled while the count is
  // still on the stack.
  logic.OnProgress = [this](int percent) {
    PCProgressBar1->setValue(percent);
    QCoreApplication::processEvents();
  };
}

QWidget* TFormBreakdown::MakeColumnChoices() {
  auto* box = new QWidget(this);
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(0, 0, 0, 0);
  GroupBox4 = Named(new QGroupBox(tr("search column"), box), "GroupBox4");
  ComboBoxSearch = Named(new QComboBox(GroupBox4), "ComboBoxSearch");
  (new QVBoxLayout(GroupBox4))->addWidget(ComboBoxSearch);
  // The activated signal comes from a user's choice only, not from setCurrentIndex. That is why
  // SetTheHeaders sets the group title and the data column itself.
  connect(ComboBoxSearch, &QComboBox::activated, this, &TFormBreakdown::ComboBoxSearchSelect);
  GroupBox6 = Named(new QGroupBox(tr("breakdown by"), box), "GroupBox6");
  CheckBoxBreakdown = Named(new QCheckBox(tr("activated"), GroupBox6), "CheckBoxBreakdown");
  ComboBoxBreakdown = Named(new QComboBox(GroupBox6), "ComboBoxBreakdown");
  auto* v6 = new QVBoxLayout(GroupBox6);
  v6->addWidget(CheckBoxBreakdown);
  v6->addWidget(ComboBoxBreakdown);
  GroupBox5 = Named(new QGroupBox(tr("cumulative column"), box), "GroupBox5");
  ComboBoxCumulative = Named(new QComboBox(GroupBox5), "ComboBoxCumulative");
  CheckBoxCumulative = Named(new QCheckBox(tr("activated"), GroupBox5), "CheckBoxCumulative");
  auto* v5 = new QVBoxLayout(GroupBox5);
  v5->addWidget(ComboBoxCumulative);
  v5->addWidget(CheckBoxCumulative);
  for (QWidget* w :
       {static_cast<QWidget*>(GroupBox4), static_cast<QWidget*>(GroupBox6), static_cast<QWidget*>(GroupBox5)})
    v->addWidget(w);
  return box;
}

QWidget* TFormBreakdown::MakeButtons() {
  auto* box = new QWidget(this);
  auto* g = new QGridLayout(box);
  g->setContentsMargins(0, 0, 0, 0);
  auto button = [&](const QString& text, QStyle::StandardPixmap icon, const char* name) {
    return Named(new QPushButton(style()->standardIcon(icon), text, box), name);
  };
  ButtonCount = button(tr("Count"), QStyle::SP_MediaPlay, "ButtonCount");
  ButtonLoad = button(tr("Load"), QStyle::SP_DialogOpenButton, "ButtonLoad");
  AdvGlowButtonSaveREsults = button(tr("Save"), QStyle::SP_DialogSaveButton, "AdvGlowButtonSaveREsults");
  ElPopupButtonStop = button(tr("stop"), QStyle::SP_BrowserStop, "ElPopupButtonStop");
  ButtonHelp = button(tr("Help"), QStyle::SP_DialogHelpButton, "ButtonHelp");
  // There is nothing to save until a count has given at least one line; ButtonCountClick switches
  // this on and off.
  AdvGlowButtonSaveREsults->setEnabled(false);
  g->addWidget(ButtonCount, 0, 0);
  g->addWidget(ElPopupButtonStop, 0, 1);
  g->addWidget(ButtonLoad, 1, 0);
  g->addWidget(AdvGlowButtonSaveREsults, 1, 1);
  g->addWidget(ButtonHelp, 2, 1);
  connect(ButtonCount, &QPushButton::clicked, this, &TFormBreakdown::ButtonCountClick);
  connect(ButtonLoad, &QPushButton::clicked, this, &TFormBreakdown::ButtonLoadClick);
  connect(AdvGlowButtonSaveREsults, &QPushButton::clicked, this, &TFormBreakdown::AdvGlowButtonSaveREsultsClick);
  connect(ElPopupButtonStop, &QPushButton::clicked, this, &TFormBreakdown::ElPopupButtonStopClick);
  connect(ButtonHelp, &QPushButton::clicked, this, &TFormBreakdown::ButtonHelpClick);
  return box;
}

// The boxes are cleared and the logic is updated before the null test, so a null list leaves empty
// boxes and no columns of an earlier list behind.
void TFormBreakdown::SetTheHeaders(TSummaryStatsFunct AOnSummaryStats, int aTrueColumn,
                                   TVXBaseLemmaMatchCapableList* Alist) {
  for (QComboBox* b : {ComboBoxSearch, ComboBoxCumulative, ComboBoxBreakdown}) b->clear();
  logic.OnSummaryStats = std::move(AOnSummaryStats);
  logic.DataColumn = aTrueColumn;
  logic.DataList = Alist;
  if (!Alist) return;
  const TBreakdownColumns c = ColumnsOfHeadings(Alist->fGridHeadings, aTrueColumn);
  FillBox(ComboBoxSearch, c.search);
  FillBox(ComboBoxBreakdown, c.breakdown);
  FillBox(ComboBoxCumulative, c.cumulative);
  // DataColumn was set above, so only the box and the caption have to follow. A negative value
  // means that no heading was picked as the searched one, and the title then stays as it was.
  if (c.search_selected >= 0) {
    ComboBoxSearch->setCurrentIndex(c.search_selected);
    GroupBox1->setTitle(Q(c.group_caption));
  }
}

// Index 12 is the 13th item. With exactly 13 items the selection stays where it is, and with 14 it
// moves; the breakdown is switched on in both cases.
void TFormBreakdown::SetBreakDownToFiles() {
  if (ComboBoxBreakdown->count() > 13) ComboBoxBreakdown->setCurrentIndex(12);
  CheckBoxBreakdown->setChecked(true);
}

void TFormBreakdown::FeedTheMemoIfEmpty(const std::vector<std::string>& words) {
  // Text already in the memo is kept. A lone line break counts as text too, so only a truly empty
  // memo is filled.
  if (!ElMemoSearches->toPlainText().isEmpty()) return;
  QStringList lines;
  for (const std::string& w : words) lines << QString::fromStdString(w);
  ElMemoSearches->setPlainText(lines.join('\n'));
}

void TFormBreakdown::ComboBoxSearchSelect(int index) {
  if (index < 0 || index >= ComboBoxSearch->count()) return;
  GroupBox1->setTitle(ComboBoxSearch->itemText(index));
  // The item data is the real column: choosing the item at index 2 may well select column 5.
  logic.DataColumn = ComboBoxSearch->itemData(index).toInt();
}

// Copies the controls into a struct, so the logic needs no widgets. An empty box has index -1; its
// column, and for the breakdown its title, then keep the struct's defaults.
TBreakdownControls TFormBreakdown::ReadControls() const {
  TBreakdownControls c;
  c.searches = ElMemoSearches->toPlainText().toStdU16String();
  c.search_title = ComboBoxSearch->currentText().toStdU16String();
  c.breakdown_on = CheckBoxBreakdown->isChecked();
  if (ComboBoxBreakdown->currentIndex() >= 0) {
    c.breakdown_column = ComboBoxBreakdown->currentData().toInt();
    c.breakdown_title = ComboBoxBreakdown->currentText().toStdU16String();
  }
  c.cumulative_on = CheckBoxCumulative->isChecked();
  if (ComboBoxCumulative->currentIndex() >= 0) c.cumulative_column = ComboBoxCumulative->currentData().toInt();
  return c;
}

void TFormBreakdown::SetResultLines(const std::vector<std::string>& lines) {
  QStringList text;
  for (const std::string& l : lines) text << QString::fromStdString(l);
  ElMemoResults->setPlainText(text.join('\n'));
  // Alignment belongs to the text blocks, and setPlainText replaces them, so it must be set again
  // after each fill. Merging changes the alignment alone and leaves the other block settings as
  // they are.
  QTextCursor all(ElMemoResults->document());
  all.select(QTextCursor::Document);
  QTextBlockFormat right;
  right.setAlignment(Qt::AlignRight);
  all.mergeBlockFormat(right);
}

std::vector<std::string> TFormBreakdown::ResultLines() const {
  const QString text = ElMemoResults->toPlainText();
  std::vector<std::string> lines;
  // Splitting an empty string would give one empty line, so an empty memo is answered with no
  // lines at all. A trailing line break does give a last empty line: "a\n" becomes "a" and "".
  if (text.isEmpty()) return lines;
  for (const QString& l : text.split('\n')) lines.push_back(l.toStdString());
  return lines;
}

void TFormBreakdown::ButtonCountClick() {
  // The progress callback processes events during the count, so a second press can arrive here
  // before the first call has ended. The flag turns it away.
  if (counting_) return;
  counting_ = true;
  const TBreakdownResult r = logic.Count(ReadControls());
  counting_ = false;
  // When nothing was counted, the former results, window title and state of the save button stay.
  if (!r.counted) return;
  SetResultLines(r.lines);
  setWindowTitle(QString::fromStdString(r.caption));
  AdvGlowButtonSaveREsults->setEnabled(!r.lines.empty());
}

// Only raises the shared stop level and returns. The press can get here during a count because the
// progress callback processes events.
void TFormBreakdown::ElPopupButtonStopClick() { global_panic_state = 2; }

void TFormBreakdown::ButtonHelpClick() {
  // Tool 0 opens topic 5470, tool 1 opens 5460, and any other tool opens this window's own topic.
  HandleAHelpFileChoice(current_tool_var == 0 ? 5470 : current_tool_var == 1 ? 5460 : kBreakdownHelp);
}

// The memo is changed only after the whole file has been read and decoded, so a failure leaves the
// user's words in place.
bool TFormBreakdown::LoadSearches(const std::string& filename) {
  std::error_code ec;
  std::ifstream in(filename, std::ios::binary);
  // The file type is tested besides the stream, since some platforms let a directory be opened as
  // a stream. The error code overload keeps the test from throwing.
  if (!std::filesystem::is_regular_file(filename, ec) || !in) {
    FailedToRead(filename);
    return false;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  try {
    ElMemoSearches->setPlainText(QString::fromStdU16String(DecodeTextFileBytes(bytes, 1252, filename)));
  } catch (const EStreamError&) {
    FailedToRead(filename);
    return false;
  }
  return true;
}

// Saves what the memo shows now, so changes the user typed into the results are written as well.
bool TFormBreakdown::SaveResults(const std::string& filename) {
  std::vector<std::u16string> lines;
  for (const std::string& l : ResultLines()) lines.push_back(Utf8ToUtf16(l));
  try {
    SaveLinesUtf16(filename, lines);
  } catch (const EStreamError&) {
    FailedToSave(filename);
    return false;
  }
  return true;
}

void TFormBreakdown::ButtonLoadClick() {
  const QString f = QFileDialog::getOpenFileName(this, tr("Load"), QString(), tr("Text files (*.txt);;All files (*)"));
  // A cancelled dialog gives an empty name. The result can be ignored because LoadSearches reports
  // its own failure.
  if (!f.isEmpty()) LoadSearches(f.toStdString());
}

void TFormBreakdown::AdvGlowButtonSaveREsultsClick() {
  QString f = QFileDialog::getSaveFileName(this, tr("Save"), QString(), tr("Text files (*.txt);;All files (*)"));
  if (!f.isEmpty()) SaveResults(f.toStdString());
}

}  // namespace vx
