/*
 * Builds a small modal dialog that asks for affix patterns and whether each hit is to be
 * confirmed. The constructor lays out the widgets and fills in the confirm box, and each
 * activation of the window reapplies the current style. OK hands the text and the confirm choice
 * to logic, whose answer decides whether the dialog closes.
 */
#include "ui/Aut_join.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "platform/vx_defs.h"
#include "ui/TMS_consts.h"
#include "ui/ui_help.h"

namespace vx {

TAutoJoinDlg* AutoJoinDlg = nullptr;

namespace {
constexpr int kAutoJoinHelp = 2720;
const char* const kConfirmHint =
    "if checked, stops after each hit for you to decide whether to joincheck your agrrement";
}  // namespace

TAutoJoinDlg::TAutoJoinDlg(QWidget* parent) : TTMSStylableReadIniForm(parent) {
  setObjectName("AutoJoinDlg");
  setWindowTitle(tr("Auto-Join"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  setModal(true);
  resize(403, 106);

  // Each widget gets a Qt parent, which deletes it, so the destructor has none of them to free.
  auto* outer = new QHBoxLayout(this);
  GroupBox1 = new QGroupBox(tr("Prefix(es) and Suffix(es)"), this);
  GroupBox1->setObjectName("GroupBox1");
  auto* g = new QGridLayout(GroupBox1);
  ElEdit1 = new QLineEdit(GroupBox1);
  ElEdit1->setObjectName("ElEdit1");
  ElEdit1->setPlaceholderText(tr("un*; *ness; *ab*"));
  ConfirmCheckBox = new QCheckBox(tr("Confirm each"), GroupBox1);
  ConfirmCheckBox->setObjectName("ConfirmCheckBox");
  CheckBoxCaseSensitive = new QCheckBox(tr("Case sensitive"), GroupBox1);
  CheckBoxCaseSensitive->setObjectName("CheckBoxCaseSensitive");
  for (QCheckBox* c : {ConfirmCheckBox, CheckBoxCaseSensitive}) c->setToolTip(tr(kConfirmHint));
  g->addWidget(ElEdit1, 0, 0, 1, 2);
  g->addWidget(ConfirmCheckBox, 1, 0);
  g->addWidget(CheckBoxCaseSensitive, 1, 1);
  outer->addWidget(GroupBox1, 1);

  auto* buttons = new QVBoxLayout;
  ButtonOK = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), tr("OK"), this);
  ButtonOK->setObjectName("ButtonOK");
  // Makes Enter press OK.
  ButtonOK->setDefault(true);
  ButtonHelp = new QPushButton(style()->standardIcon(QStyle::SP_DialogHelpButton), tr("Help"), this);
  ButtonHelp->setObjectName("ButtonHelp");
  buttons->addWidget(ButtonOK);
  buttons->addWidget(ButtonHelp);
  buttons->addStretch(1);
  outer->addLayout(buttons);
  connect(ButtonOK, &QPushButton::clicked, this, &TAutoJoinDlg::ButtonOKClick);
  connect(ButtonHelp, &QPushButton::clicked, this, &TAutoJoinDlg::ButtonHelpClick);
  // The same number serves the Help button, so the two must stay in step.
  SetHelpContext(this, kAutoJoinHelp);

  ConfirmCheckBox->setChecked(autosearch_confirm);
}

// Whatever is wanted from logic.affixes has to be read before the dialog is destroyed.
TAutoJoinDlg::~TAutoJoinDlg() { logic.affixes.clear(); }

bool TAutoJoinDlg::event(QEvent* e) {
  // Runs on every activation, not just the first, and the event still goes on to the base class.
  if (e->type() == QEvent::WindowActivate) FormActivate();
  return TTMSStylableReadIniForm::event(e);
}

void TAutoJoinDlg::FormActivate() {
  ApplyTMSStyleToForm(this, Global_TMSStyle);
  // Works on a copy of the palette, so only the window background differs from the current
  // colours.
  QPalette p = palette();
  p.setColor(QPalette::Window, GetABaseTMSBackgroundColour(Global_TMSStyle));
  setPalette(p);
}

void TAutoJoinDlg::ButtonOKClick() {
  // When Ok answers False the dialog stays open with the input untouched, ready to be corrected.
  if (logic.Ok({ElEdit1->text().toStdU16String(), ConfirmCheckBox->isChecked()})) accept();
}

void TAutoJoinDlg::ButtonHelpClick() { HandleAHelpFileChoice(kAutoJoinHelp); }

}  // namespace vx
