/*
 * Asks for the name of a word index and for what to do with one that exists already. The
 * constructor builds the controls; each showing passes their values through the logic object and
 * writes the outcome back. ReadControls and WriteControls are the bridge between the widgets and
 * the plain values that logic works on. The same missing-index check runs after showing and after
 * a click on an option, and OK closes the dialog only when logic agrees.
 */
#include "ui/index_choicesU.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/tarnbuf.h"
#include "platform/vx_defs.h"
#include "platform/vx_file_utils.h"
#include "platform/vx_messages.h"
#include "ui/TMS_consts.h"
#include "ui/form_controls_setup.h"
#include "ui/ui_help.h"

namespace vx {

// Starts null, and the constructor does not set it.
TFormIndexChoices* FormIndexChoices = nullptr;

namespace {
constexpr int kIndexChoicesHelp = 2800;
}  // namespace

TFormIndexChoices::TFormIndexChoices(QWidget* parent) : QDialog(parent) {
  setObjectName("FormIndexChoices");
  setWindowTitle(tr("Index Choices"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);
  resize(356, 198);
  ApplyTMSStyleToForm(this, Global_TMSStyle);

  auto* v = new QVBoxLayout(this);
  auto* row = new QHBoxLayout;
  ElFileNameEditIndexname = new QLineEdit(this);
  ElFileNameEditIndexname->setObjectName("ElFileNameEditIndexname");
  ElFileNameEditIndexname->setPlaceholderText(tr("the word index (.tokens) to build"));
  // Only marks the edit. Until SetupFormControls has run on this form the edit carries option 0,
  // and the file dialog opens in its own view.
  uishell::MarkAsFileNameEdit(ElFileNameEditIndexname);
  BrowseButton = new QToolButton(this);
  BrowseButton->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  BrowseButton->setToolTip(tr("Choose Index file"));
  connect(BrowseButton, &QToolButton::clicked, this, &TFormIndexChoices::Browse);
  row->addWidget(ElFileNameEditIndexname, 1);
  row->addWidget(BrowseButton);
  v->addLayout(row);

  RadioGroupOptions = new QGroupBox(tr("Options"), this);
  RadioGroupOptions->setObjectName("RadioGroupOptions");
  auto* ov = new QVBoxLayout(RadioGroupOptions);
  options_ = new QButtonGroup(RadioGroupOptions);
  const QString items[3] = {tr("delete existing index and start a new one"), tr("backup existing index and add to it"),
                            tr("add to existing index without backing it up")};
  // The button's id is its position, 0 to 2, and is the option number that ReadControls hands to
  // logic. Reordering the texts changes what each number means.
  for (int k = 0; k < 3; ++k) {
    OptionItems[std::size_t(k)] = new QRadioButton(items[k], RadioGroupOptions);
    options_->addButton(OptionItems[std::size_t(k)], k);
    ov->addWidget(OptionItems[std::size_t(k)]);
  }
  OptionItems[0]->setChecked(true);
  // Reacts to clicks only: setChecked does not send idClicked, so neither the default above nor
  // WriteControls raises the warning.
  connect(options_, &QButtonGroup::idClicked, this, [this](int) { RadioGroupOptionsClick(); });
  v->addWidget(RadioGroupOptions, 1);

  auto* buttons = new QHBoxLayout;
  ButtonOK = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), tr("OK"), this);
  ButtonOK->setObjectName("ButtonOK");
  ButtonOK->setDefault(true);
  ButtonHelp = new QPushButton(style()->standardIcon(QStyle::SP_DialogHelpButton), tr("Help"), this);
  ButtonHelp->setObjectName("ButtonHelp");
  buttons->addStretch(1);
  buttons->addWidget(ButtonOK);
  buttons->addWidget(ButtonHelp);
  v->addLayout(buttons);
  connect(ButtonOK, &QPushButton::clicked, this, &TFormIndexChoices::ButtonOKClick);
  connect(ButtonHelp, &QPushButton::clicked, this, &TFormIndexChoices::ButtonHelpClick);
  SetHelpContext(this, kIndexChoicesHelp);
}

// Runs at each showing, not once at construction, so a form that is kept and shown again starts
// from the last used index of that moment.
void TFormIndexChoices::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  FormShow();
}

void TFormIndexChoices::FormShow() {
  TIndexChoicesControls c = ReadControls();
  logic.Show(GetLastUsedFile(kListWordIndex), c);
  // The values are on the form before the check, so the user sees the name and option that a
  // warning is about.
  WriteControls(c);
  if (logic.MissingIndexWarningDue(c)) IndexFilenameNeeded();
}

TIndexChoicesControls TFormIndexChoices::ReadControls() const {
  // checkedId is -1 when no button is checked; max turns that into option 0. Blanks around the
  // name are dropped.
  return {ElFileNameEditIndexname->text().trimmed().toStdString(), std::max(0, options_->checkedId())};
}

void TFormIndexChoices::WriteControls(const TIndexChoicesControls& c) {
  ElFileNameEditIndexname->setText(QString::fromStdString(c.name));
  // An option outside 0 to 2 leaves the present choice as it is.
  if (c.option >= 0 && c.option < 3) OptionItems[std::size_t(c.option)]->setChecked(true);
}

void TFormIndexChoices::RadioGroupOptionsClick() {
  if (logic.MissingIndexWarningDue(ReadControls())) IndexFilenameNeeded();
}

void TFormIndexChoices::ButtonOKClick() {
  // When logic refuses, the dialog simply stays open with the entries unchanged.
  if (logic.Ok(ReadControls())) accept();
}

void TFormIndexChoices::ButtonHelpClick() { HandleAHelpFileChoice(kIndexChoicesHelp); }

void TFormIndexChoices::Browse() {
  QFileDialog dlg(this, tr("Choose Index file"), ElFileNameEditIndexname->text(), tr("Index files (*.types)"));
  uishell::ApplyInitialDisplayOption(ElFileNameEditIndexname, dlg);
  // Cancelling leaves the name in the edit untouched.
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
  // The dialog lists .types files but the edit holds the .tokens name: choosing "plays.types" puts
  // "plays.tokens" in the edit, with the folder kept.
  ElFileNameEditIndexname->setText(
      QString::fromStdString(ChangeFileExtension(dlg.selectedFiles().front().toStdString(), ".tokens")));
}

}  // namespace vx
