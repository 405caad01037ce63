/*
 * Builds and runs the dialog that sets which word relationships are computed and with what limits.
 * The constructor makes three pages of controls, and each showing fills them from the stored index
 * settings. ReadControls and WriteControls translate between the widgets and a plain
 * TMIChoicesControls, on which the logic object works without knowing the widgets. OK lets the
 * logic turn that into a settings record and stores it if accepted. Loading or clearing the
 * word-list file is separate: it takes effect at once, whatever becomes of the dialog.
 */
#include "ui/mutual_info_choicesF.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "index/lemmatiser_links.h"
#include "platform/tarnbuf.h"
#include "platform/vx_lemmatiser.h"
#include "platform/vx_statistics.h"
#include "platform/vx_strings.h"
#include "shell/vendra_minimal.h"
#include "ui/Wmessage.h"
#include "ui/ui_help.h"
#include "ui/ui_shell.h"
#include "ui/ui_texts.h"

namespace vx {

// Indexed by kind of list. This code writes 1 to the match list's entry after a load and 2 after a
// clear; entries start at 0.
std::array<int, 4> LemmaStopMatchFileReload{};
TFormMIChoices* FormMIChoices = nullptr;

namespace {

// Object names in threshold order, Dice first. The position is the threshold's number in
// thresholds_ and in the controls record, so the order must not change on its own.
const char* const kThresholdNames[11] = {
    "AdvSpinEditMinDice",          "AdvSpinEditMinMI",      "AdvSpinEditMinMI3",      "AdvSpinEditMinZScore",
    "AdvSpinEditMinLogLikelihood", "AdvSpinEditMinTScore",  "AdvSpinEditMinLogRatio", "AdvSpinEditMinCondProbA",
    "AdvSpinEditMinCOndProbB",     "AdvSpinEditMinDeltaPA", "AdvSpinEditMinDeltaPB"};

QSpinBox* IntSpin(const char* name, int lo, int hi, QWidget* parent) {
  auto* s = new QSpinBox(parent);
  s->setObjectName(name);
  s->setRange(lo, hi);
  return s;
}

// Returns the widget it was given, with its own type, so that creating, naming and storing fit in
// one expression.
template <class T>
T* Named(T* w, const char* name, const QString& tip = {}) {
  w->setObjectName(name);
  if (!tip.isEmpty()) w->setToolTip(tip);
  return w;
}

}  // namespace

TFormMIChoices::TFormMIChoices(QWidget* parent) : TTMSStylableReadIniForm(parent) {
  setObjectName("FormMIChoices");
  setWindowTitle(tr("Relationship choices"));
  // A window of its own (with its own task-bar button), not a child of the caller's.
  setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);
  resize(480, 515);
  // The default way to edit the word file: the desktop opens it with the program set for its type.
  // ElPopupButtonEditClick calls through this member and does nothing when it is empty.
  TryToEdit = [](const std::string& file) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(file)));
  };

  auto* outer = new QVBoxLayout(this);
  AdvPageControl1 = Named(new QTabWidget(this), "AdvPageControl1");
  AdvPageControl1->setTabPosition(QTabWidget::West);
  AdvPageControl1->addTab(TabSheetWordsToProcess = make_words_page(), tr("Words to process"));
  AdvPageControl1->addTab(TabSheetWhatYouGet = make_omissions_page(), tr("Omissions"));
  AdvPageControl1->addTab(TabSheetWorkingConstraints = make_constraints_page(), tr("Min. and  Max."));
  outer->addWidget(AdvPageControl1, 1);
  auto* buttons = new QHBoxLayout;
  AdvGlowButtonHelp =
      Named(new QPushButton(style()->standardIcon(QStyle::SP_DialogHelpButton), tr("Help"), this), "AdvGlowButtonHelp");
  AdvGlowButtonOK =
      Named(new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), tr("OK"), this), "AdvGlowButtonOK");
  AdvGlowButtonOK->setDefault(true);
  buttons->addStretch(1);
  buttons->addWidget(AdvGlowButtonHelp);
  buttons->addWidget(AdvGlowButtonOK);
  outer->addLayout(buttons);
  connect(AdvGlowButtonOK, &QPushButton::clicked, this, &TFormMIChoices::ButtonOKClick);
  connect(AdvGlowButtonHelp, &QPushButton::clicked, this, &TFormMIChoices::AdvGlowButtonHelpClick);
  // The same help number as in AdvGlowButtonHelpClick; change both together.
  SetHelpContext(this, 2830);
  // Needs the combo box that make_constraints_page created, so it comes after the pages.
  fill_stop_at_list();
}

// The four main radio buttons share the page as parent, which makes them exclude one another. The
// "relate to" pair sits in a group box with a button group of its own, so choosing there does not
// clear the main choice by itself.
QWidget* TFormMIChoices::make_words_page() {
  auto* page = Named(new QWidget, "TabSheetWordsToProcess");
  auto* v = new QVBoxLayout(page);
  ElRadioButtonAllWords =
      Named(new QRadioButton(tr("all words"), page), "ElRadioButtonAllWords", tr("all the words in the list"));
  ElRadioButtonAllWords->setChecked(true);
  ElRadioButtonSelectedWords = Named(new QRadioButton(tr("selected words"), page), "ElRadioButtonSelectedWords",
                                     tr("the word(s) you have selected only"));
  ElRadioButtonSpecificCharacters =
      Named(new QRadioButton(tr("all words starting with specific character(s)"), page),
            "ElRadioButtonSpecificCharacters", tr("a range of words starting e.g. from A to C"));
  ElRadioButtonPLainTextFile = Named(new QRadioButton(tr("specific words from plain text file:"), page),
                                     "ElRadioButtonPLainTextFile", tr("words in a text file you've prepared yourself"));
  ElEditStartChar = Named(new QLineEdit(QStringLiteral("A"), page), "ElEditStartChar");
  ElEditEndChar = Named(new QLineEdit(QStringLiteral("B"), page), "ElEditEndChar");
  for (QLineEdit* e : {ElEditStartChar, ElEditEndChar}) {
    e->setMaxLength(8);
    e->setFixedWidth(48);
    // The event filter selects the character-range option as soon as one of these boxes is
    // entered.
    e->installEventFilter(this);
  }
  v->addWidget(ElRadioButtonAllWords);
  v->addWidget(ElRadioButtonSelectedWords);
  v->addWidget(ElRadioButtonSpecificCharacters);
  auto* range = new QHBoxLayout;
  range->addSpacing(24);
  range->addWidget(new QLabel(tr("from"), page));
  range->addWidget(ElEditStartChar);
  range->addWidget(new QLabel(tr("to"), page));
  range->addWidget(ElEditEndChar);
  range->addStretch(1);
  v->addLayout(range);
  v->addWidget(ElRadioButtonPLainTextFile);

  ElGroupBoxWordsToProcess = Named(new QGroupBox(tr("text file"), page), "ElGroupBoxWordsToProcess");
  auto* g = new QGridLayout(ElGroupBoxWordsToProcess);
  LabelN = Named(new QLabel(ElGroupBoxWordsToProcess), "LabelN");
  ElFileNameEditPlainTextFile = Named(new QLineEdit(ElGroupBoxWordsToProcess), "ElFileNameEditPlainTextFile");
  ElFileNameEditPlainTextFile->installEventFilter(this);
  auto* browse = new QToolButton(ElGroupBoxWordsToProcess);
  browse->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  connect(browse, &QToolButton::clicked, this, [this] {
    // The text-file option is chosen before the file dialog opens, so it stays chosen if the user
    // cancels.
    ElRadioButtonPLainTextFile->setChecked(true);
    QString f = QFileDialog::getOpenFileName(this, tr("text file"), ElFileNameEditPlainTextFile->text(),
                                             tr("Text files (*.txt);;All files (*)"));
    if (f.isEmpty()) return;
    if (QFileInfo(f).suffix().isEmpty()) f += QStringLiteral(".txt");
    ElFileNameEditPlainTextFile->setText(f);
  });
  ElPopupButtonTextFileLoad = Named(new QPushButton(tr("Load"), ElGroupBoxWordsToProcess), "ElPopupButtonTextFileLoad",
                                    tr("press to Load or Clear"));
  ElPopupButtonEdit = Named(new QPushButton(tr("Edit"), ElGroupBoxWordsToProcess), "ElPopupButtonEdit");
  connect(ElPopupButtonTextFileLoad, &QPushButton::clicked, this, &TFormMIChoices::ElPopupButtonTextFileLoadClick);
  connect(ElPopupButtonEdit, &QPushButton::clicked, this, &TFormMIChoices::ElPopupButtonEditClick);
  ElRadioGroupRelation = Named(new QGroupBox(tr("relate to"), ElGroupBoxWordsToProcess), "ElRadioGroupRelation");
  auto* rel = new QVBoxLayout(ElRadioGroupRelation);
  auto* rel_group = new QButtonGroup(ElRadioGroupRelation);
  const QString rel_items[2] = {tr("only words in list"), tr("ignore words in list")};
  for (int k = 0; k < 2; ++k) {
    RelationItems[std::size_t(k)] = new QRadioButton(rel_items[k], ElRadioGroupRelation);
    // The ids are the item positions, 0 for "only" and 1 for "ignore", the same numbers that
    // relate_to carries.
    rel_group->addButton(RelationItems[std::size_t(k)], k);
    rel->addWidget(RelationItems[std::size_t(k)]);
  }
  RelationItems[0]->setChecked(true);
  // idClicked comes from user clicks alone. When WriteControls checks an item in code, the main
  // choice is therefore not switched to the text file.
  connect(rel_group, &QButtonGroup::idClicked, this, [this](int) { ElRadioGroupRelationClick(); });
  g->addWidget(ElFileNameEditPlainTextFile, 0, 0, 1, 3);
  g->addWidget(browse, 0, 3);
  g->addWidget(ElPopupButtonTextFileLoad, 1, 0);
  g->addWidget(ElPopupButtonEdit, 1, 1);
  g->addWidget(LabelN, 1, 2, 1, 2);
  g->addWidget(ElRadioGroupRelation, 2, 0, 1, 4);
  v->addWidget(ElGroupBoxWordsToProcess);
  v->addStretch(1);
  return page;
}

QWidget* TFormMIChoices::make_omissions_page() {
  auto* page = Named(new QWidget, "TabSheetWhatYouGet");
  auto* v = new QVBoxLayout(page);
  CheckBoxMergeLR = Named(new QCheckBox(tr("omit if word1 = word2"), page), "CheckBoxMergeLR", tr("e.g YES YES"));
  CheckBoxMergeLR->setChecked(true);
  CheckBoxOmitNumbers = Named(new QCheckBox(tr("omit any containing #"), page), "CheckBoxOmitNumbers");
  CheckBoxOmitNumbers->setChecked(true);
  ElCheckBoxShowPairsTwice = Named(new QCheckBox(tr("show pairs both ways "), page), "ElCheckBoxShowPairsTwice");
  ElCheckBoxToRightOnly = Named(new QCheckBox(tr("to right only"), page), "ElCheckBoxToRightOnly");
  ElCheckBoxRecomputeTokens = Named(new QCheckBox(tr("recompute token count"), page), "ElCheckBoxRecomputeTokens");
  for (QCheckBox* c : {CheckBoxMergeLR, CheckBoxOmitNumbers, ElCheckBoxShowPairsTwice, ElCheckBoxToRightOnly,
                       ElCheckBoxRecomputeTokens})
    v->addWidget(c);
  ElRadioGroupStopLists = Named(new QGroupBox(tr("stoplist"), page), "ElRadioGroupStopLists");
  auto* sv = new QVBoxLayout(ElRadioGroupStopLists);
  auto* group = new QButtonGroup(ElRadioGroupStopLists);
  const QString items[4] = {tr("ignore stoplist"), tr("stoplist filters word 1"), tr("stoplist filters word 2"),
                            tr("stoplist filters both")};
  // The position k is the stop_lists value: 0 ignores the stoplist, 1 and 2 filter word 1 or word
  // 2, and 3 filters both.
  for (int k = 0; k < 4; ++k) {
    StopListItems[std::size_t(k)] = new QRadioButton(items[k], ElRadioGroupStopLists);
    group->addButton(StopListItems[std::size_t(k)], k);
    sv->addWidget(StopListItems[std::size_t(k)]);
  }
  StopListItems[0]->setChecked(true);
  v->addWidget(ElRadioGroupStopLists);
  v->addStretch(1);
  return page;
}

// The ranges set here also bound what WriteControls can show: a spin box clips a value outside its
// range, so a span of 12 would appear as 8 and be read back as 8.
QWidget* TFormMIChoices::make_constraints_page() {
  auto* page = Named(new QWidget, "TabSheetWorkingConstraints");
  auto* v = new QVBoxLayout(page);
  auto* form = new QFormLayout;
  ComboBoxIndexStopAt = Named(new QComboBox(page), "ComboBoxIndexStopAt", tr("collocate blocker"));
  form->addRow(Named(new QLabel(tr("stop at"), page), "Label49"), ComboBoxIndexStopAt);
  AdvSpinEditMaxPercent = Named(new QDoubleSpinBox(page), "AdvSpinEditMaxPercent", tr("eg. work on words >= 1.5%"));
  AdvSpinEditMaxPercent->setRange(0, 100);
  AdvSpinEditMaxPercent->setDecimals(3);
  AdvSpinEditMaxPercent->setSingleStep(0.1);
  form->addRow(tr("max. frequency percent"), AdvSpinEditMaxPercent);
  AdvSpinEditMinJointFreq = IntSpin("AdvSpinEditMinJointFreq", 1, 2147483647, page);
  form->addRow(tr("min. joint frequency"), AdvSpinEditMinJointFreq);
  AdvSpinEditSpan = IntSpin("AdvSpinEditSpan", 1, 8, page);
  form->addRow(tr("span"), AdvSpinEditSpan);
  AdvSpinEditMinTexts = IntSpin("AdvSpinEditMinTexts", 1, 10000, page);
  form->addRow(tr("min. texts"), AdvSpinEditMinTexts);
  AdvSpinEditMinWord2Freq = IntSpin("AdvSpinEditMinWord2Freq", 1, 2147483647, page);
  form->addRow(tr("min. word 2 frequency"), AdvSpinEditMinWord2Freq);
  v->addLayout(form);

  AdvGroupBoxThresholds = Named(new QGroupBox(tr("minimum thresholds"), page), "AdvGroupBoxThresholds");
  auto* grid = new QGridLayout(AdvGroupBoxThresholds);
  thresholds_ = AddThresholdBoxes(AdvGroupBoxThresholds, grid,
                                  [this](int s) { return new QLabel(tr(ThresholdLabel(s)), AdvGroupBoxThresholds); });
  // AddThresholdBoxes leaves its boxes unnamed, since it also works for other containers; the
  // names are given here.
  for (int s = 0; s < 11; ++s) thresholds_[std::size_t(s)]->setObjectName(kThresholdNames[s]);
  AdvOfficeRadioGroupMinRequirements =
      Named(new QGroupBox(AdvGroupBoxThresholds), "AdvOfficeRadioGroupMinRequirements");
  auto* rv = new QVBoxLayout(AdvOfficeRadioGroupMinRequirements);
  auto* rgroup = new QButtonGroup(AdvOfficeRadioGroupMinRequirements);
  const QString items[2] = {tr("require ALL of the above"), tr("OK if ANY of the above")};
  for (int k = 0; k < 2; ++k) {
    RequirementItems[std::size_t(k)] = new QRadioButton(items[k], AdvOfficeRadioGroupMinRequirements);
    rgroup->addButton(RequirementItems[std::size_t(k)], k);
    rv->addWidget(RequirementItems[std::size_t(k)]);
  }
  // Item 0, where all thresholds must be met, is the starting rule; ReadControls reports item 1 as
  // any_rule.
  RequirementItems[0]->setChecked(true);
  // The eleven boxes fill rows 0 to 5 on the left and 0 to 4 on the right, so the right half is
  // free from row 5. This group takes rows 5 and 6 there, and the button below starts at row 7.
  grid->addWidget(AdvOfficeRadioGroupMinRequirements, 5, 2, 2, 2);
  AdvGlowButtonSetToMin =
      Named(new QPushButton(Res("_VXSetAllToMinimum"), AdvGroupBoxThresholds), "AdvGlowButtonSetToMin");
  connect(AdvGlowButtonSetToMin, &QPushButton::clicked, this, &TFormMIChoices::AdvGlowButtonSetToMinClick);
  grid->addWidget(AdvGlowButtonSetToMin, 7, 0, 1, 4);
  v->addWidget(AdvGroupBoxThresholds);
  v->addStretch(1);
  return page;
}

// Makes the eleven threshold boxes, six down the first half and five down the second, and returns
// them in threshold order. The label callback must be set, because it is called for each box. The
// after_box callback may be empty, and then no third column is reserved.
std::array<QDoubleSpinBox*, 11> AddThresholdBoxes(QWidget* container, QGridLayout* grid,
                                                  const std::function<QWidget*(int)>& label_of,
                                                  const std::function<QWidget*(int)>& after_box) {
  std::array<QDoubleSpinBox*, 11> boxes{};
  const int columns = after_box ? 3 : 2;
  for (int s = 0; s < 11; ++s) {
    auto* box = new QDoubleSpinBox(container);
    // Three decimals must be set before the range. Qt rounds the limits to the box's decimals, and
    // with the default two, -999.999 would become -1000.
    box->setDecimals(3);
    box->setSingleStep(0.1);
    box->setFixedWidth(96);
    boxes[std::size_t(s)] = box;
    // Threshold 7 goes to row 1 of the second half, with its label in column 2, or in column 3
    // when there is an extra widget after each box.
    const int row = s % 6, column = (s / 6) * columns;
    grid->addWidget(label_of(s), row, column);
    grid->addWidget(box, row, column + 1);
    if (after_box) grid->addWidget(after_box(s), row, column + 2);
  }
  // Every box of the container from -999.999 to the largest single, Dice alone from -0.1 to 1.
  uishell::SetSpinEditsFloatRange(container, -999.999f, 3.4e38f);
  // Has to follow the range set for the whole container, which would otherwise widen this box
  // again.
  boxes[0]->setRange(double(-0.1f), 1.0);
  return boxes;
}

QDoubleSpinBox* TFormMIChoices::ThresholdSpinEdit(int i) const {
  // A number outside 0 to 10 gives the nearest end: -1 the first box, 15 the last.
  return thresholds_[std::size_t(std::clamp(i, 0, 10))];
}

// Clears before adding, because it runs in the constructor and again at each showing. Clearing
// loses the current choice, so FormShow calls it before the controls are read and written.
void TFormMIChoices::fill_stop_at_list() {
  ComboBoxIndexStopAt->clear();
  for (const std::string& c : StopAtCaptions()) ComboBoxIndexStopAt->addItem(QString::fromStdString(c));
}

void TFormMIChoices::showEvent(QShowEvent* e) {
  TTMSStylableReadIniForm::showEvent(e);
  FormShow();
}

// A click or keyboard focus in an edit box selects the option the box belongs to. The event is
// then passed on to the base class, so the box still handles it normally.
bool TFormMIChoices::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::FocusIn) {
    if (watched == ElFileNameEditPlainTextFile) ElRadioButtonPLainTextFile->setChecked(true);
    if (watched == ElEditStartChar || watched == ElEditEndChar) ElRadioButtonSpecificCharacters->setChecked(true);
  }
  return TTMSStylableReadIniForm::eventFilter(watched, e);
}

void TFormMIChoices::FormShow() {
  fill_stop_at_list();
  AdvPageControl1->setCurrentIndex(0);
  // With "cat" as the selected word the caption ends in " (cat)"; without one a general text about
  // selected words is used.
  ElRadioButtonSelectedWords->setText(
      !selected_word.empty() ? QString::fromStdString(Format("%s (%s)", {ResStr("_VXSelected"), selected_word}))
                             : QString::fromStdString(Format(ResStr("_VXSelectedX"), {ResStr("_VXWords")})));
  // The controls are read first so that a field ShowRecord does not set goes back with the value
  // it had, instead of the default of an empty record.
  TMIChoicesControls c = ReadControls();
  logic.ShowRecord(GetVocabrollIndexSettings(), c);
  WriteControls(c);
}

TMIChoicesControls TFormMIChoices::ReadControls() const {
  TMIChoicesControls c;
  // Gives -1 when none of the four is checked; WriteControls takes that as "leave the choice
  // alone".
  c.words_to_process = ElRadioButtonAllWords->isChecked()             ? int(iptAll)
                       : ElRadioButtonSelectedWords->isChecked()      ? int(iptSelected)
                       : ElRadioButtonPLainTextFile->isChecked()      ? int(iptTextFile)
                       : ElRadioButtonSpecificCharacters->isChecked() ? int(iptRange)
                                                                      : -1;
  c.start_char_text = ElEditStartChar->text().toStdU16String();
  c.end_char_text = ElEditEndChar->text().toStdU16String();
  c.text_file = ElFileNameEditPlainTextFile->text().toStdString();
  c.relate_to = RelationItems[1]->isChecked() ? 1 : 0;
  for (int k = 0; k < 4; ++k)
    if (StopListItems[std::size_t(k)]->isChecked()) c.stop_lists = k;
  c.any_rule = RequirementItems[1]->isChecked();
  c.min_texts = AdvSpinEditMinTexts->value();
  c.min_joint_freq = AdvSpinEditMinJointFreq->value();
  c.span = AdvSpinEditSpan->value();
  c.min_word2_freq = AdvSpinEditMinWord2Freq->value();
  c.max_percent = AdvSpinEditMaxPercent->value();
  c.to_right_only = ElCheckBoxToRightOnly->isChecked();
  c.pairs_both_ways = ElCheckBoxShowPairsTwice->isChecked();
  c.omit_same_type = CheckBoxMergeLR->isChecked();
  c.omit_numbers = CheckBoxOmitNumbers->isChecked();
  c.recompute_tokens = ElCheckBoxRecomputeTokens->isChecked();
  c.stop_at = ComboBoxIndexStopAt->currentIndex();
  // The thresholds travel as text, without prefix or suffix, and are turned into numbers outside
  // the widgets. WriteControls does so with ThresholdFromText.
  for (int s = 0; s < 11; ++s) c.thresholds[std::size_t(s)] = thresholds_[std::size_t(s)]->cleanText().toStdString();
  return c;
}

// The counterpart of ReadControls: a field added to one has to be added to the other, or FormShow
// and the restore button will lose it.
void TFormMIChoices::WriteControls(const TMIChoicesControls& c) {
  // The order must match the numbers of the ipt values that ReadControls stores, because
  // words_to_process is used as the index.
  QRadioButton* const words[4] = {ElRadioButtonAllWords, ElRadioButtonSelectedWords, ElRadioButtonPLainTextFile,
                                  ElRadioButtonSpecificCharacters};
  if (c.words_to_process >= 0 && c.words_to_process < 4) words[c.words_to_process]->setChecked(true);
  ElEditStartChar->setText(QString::fromStdU16String(c.start_char_text));
  ElEditEndChar->setText(QString::fromStdU16String(c.end_char_text));
  ElFileNameEditPlainTextFile->setText(QString::fromStdString(c.text_file));
  RelationItems[std::size_t(c.relate_to == 1)]->setChecked(true);
  // An out-of-range number is brought to the nearest item, so a stored 7 selects item 3.
  StopListItems[std::size_t(std::clamp(c.stop_lists, 0, 3))]->setChecked(true);
  RequirementItems[std::size_t(c.any_rule)]->setChecked(true);
  AdvSpinEditMinTexts->setValue(c.min_texts);
  AdvSpinEditMinJointFreq->setValue(c.min_joint_freq);
  AdvSpinEditSpan->setValue(c.span);
  AdvSpinEditMinWord2Freq->setValue(c.min_word2_freq);
  AdvSpinEditMaxPercent->setValue(c.max_percent);
  ElCheckBoxToRightOnly->setChecked(c.to_right_only);
  ElCheckBoxShowPairsTwice->setChecked(c.pairs_both_ways);
  CheckBoxMergeLR->setChecked(c.omit_same_type);
  CheckBoxOmitNumbers->setChecked(c.omit_numbers);
  ElCheckBoxRecomputeTokens->setChecked(c.recompute_tokens);
  SetSafeItemIndex(ComboBoxIndexStopAt, c.stop_at);
  for (int s = 0; s < 11; ++s) {
    float v = 0;
    // A text that cannot be read as a number leaves the box showing what it had.
    if (ThresholdFromText(c.thresholds[std::size_t(s)], v)) thresholds_[std::size_t(s)]->setValue(double(v));
  }
}

void TFormMIChoices::ButtonOKClick() {
  // The logic works on a local copy, which reaches the stored settings once Ok has returned true.
  // The language id is set first, so that it is in place while Ok runs.
  TVocabroll_index_settings_rec rec = GetVocabrollIndexSettings();
  logic.lcid = GetTextSettings().lcid;
  if (!logic.Ok(ReadControls(), rec)) return;  // stays open; nothing written
  // The "stop at" choice goes to the concordance settings as well as into the index record.
  SetConcSaveRecCollocatesStopAt(rec.relation.stop_at);
  SetVocabrollIndexSettings(rec);
  accept();
}

// One button with two actions, and its caption is the state. The first press puts each box at its
// own minimum, -0.1 for Dice and -999.999 for the others. The second takes the thresholds from the
// stored settings, so numbers typed since the last OK do not come back. The remaining controls are
// written back as they were read.
void TFormMIChoices::AdvGlowButtonSetToMinClick() {
  TMIChoicesControls c = ReadControls();
  if (AdvGlowButtonSetToMin->text() == Res("_VXSetAllToMinimum")) {
    AdvGlowButtonSetToMin->setText(Res("_VXRestore"));
    for (QDoubleSpinBox* box : thresholds_) box->setValue(box->minimum());
    return;
  }
  AdvGlowButtonSetToMin->setText(Res("_VXSetAllToMinimum"));
  TMIChoicesLogic::ThresholdsFromRecord(GetVocabrollIndexSettings(), c);
  WriteControls(c);
}

void TFormMIChoices::AdvGlowButtonHelpClick() { HandleAHelpFileChoice(2830); }

void TFormMIChoices::ElRadioGroupRelationClick() { ElRadioButtonPLainTextFile->setChecked(true); }

void TFormMIChoices::ElPopupButtonEditClick() {
  ElRadioButtonPLainTextFile->setChecked(true);
  if (TryToEdit) TryToEdit(ElFileNameEditPlainTextFile->text().toStdString());
}

void TFormMIChoices::ShowNInFile(int n) {
  MyYieldProcess();
  LabelN->setText(QString::number(n));
}

// Used for the count of the list itself, which is kept as well as shown; ShowNInFile alone changes
// just the label, for progress while loading.
void TFormMIChoices::SetLemmasMatchStopNInFile(int n) {
  ShowNInFile(n);
  fLemmasMatchStopNInFile = n;
}

// The caption tells whether this press loads or clears. It is searched for the clear text and not
// compared whole, because a load may put a count in front of it. Either way the text-file option
// becomes the chosen one.
void TFormMIChoices::ElPopupButtonTextFileLoadClick() {
  ElRadioButtonPLainTextFile->setChecked(true);
  if (ElPopupButtonTextFileLoad->text().contains(Res("_VXClearCaption"))) {
    ElPopupButtonTextFileLoad->setText(Res("_VXLoadCaption"));
    ClearOne(ftool_which_called, kRelationMatchList);
    LemmaStopMatchFileReload[kRelationMatchList] = 2;
    return;
  }
  const std::string name = ElFileNameEditPlainTextFile->text().toStdString();
  std::error_code ec;
  // An empty name, a folder or a missing file ends the click without a message, and the caption
  // still offers to load.
  if (name.empty() || !std::filesystem::is_regular_file(name, ec)) return;
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  // The two callbacks report while the file is read: the first count is kept in
  // fLemmasMatchStopNInFile, the second goes to the label alone.
  const std::int32_t r = LoadedOne(
      ftool_which_called, name, kRelationMatchList,
      [this](int n, const std::u16string&) { SetLemmasMatchStopNInFile(n); }, [this](int n) { ShowNInFile(n); },
      GetTextSettings().lcid, ListLoadingOption(kRelationMatchList, ftool_which_called), 0);
  // Override cursors stack in Qt, so this must match the one set before the load, or the wait
  // cursor would stay.
  QGuiApplication::restoreOverrideCursor();
  if ((r & 0xFFFF) == 0) {
    ElPopupButtonTextFileLoad->setText(Res("_VXClear"));
    return;
  }
  // From here the load is put on record: the reload state, the file's name and whether its words
  // are to be kept or ignored. The "relate to" choice is thus the one in force at the moment of
  // loading.
  LemmaStopMatchFileReload[kRelationMatchList] = 1;
  const int n = ShowListInMessageDialogue(ftool_which_called, kRelationMatchList);
  SetLemmaMatchStopFilename(ftool_which_called, kRelationMatchList, name);
  SetRelationMatchWanted(ftool_which_called, RelationItems[1]->isChecked() ? 1 : 0);
  // With 25 entries the caption starts with "(25) ", the prefix the search at the top of this
  // method has to allow for.
  ElPopupButtonTextFileLoad->setText(QStringLiteral("(%1) ").arg(n) + Res("_VXClear"));
}

}  // namespace vx
