#include "ui/braidlet_wizard.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <filesystem>

#include "platform/vx_defs.h"
#include "platform/vx_strings.h"
#include "ui/ui_help.h"
#include "ui/ui_link.h"
#include "ui/ui_settings.h"
#include "ui/ui_shell.h"

namespace vx {

TFormBraidletWizard* FormBraidletWizard = nullptr;

namespace {

std::string WithExtension(const std::string& name, const char* ext) {
  std::filesystem::path p(name);
  p.replace_extension(ext);
  return p.string();
}

QPushButton* GlowButton(const QString& text, QStyle::StandardPixmap icon, QWidget* parent) {
  auto* b = new QPushButton(parent->style()->standardIcon(icon), text, parent);
  b->setMinimumSize(96, 30);
  b->setIconSize(QSize(18, 18));
  return b;
}

}  // namespace

TFormBraidletWizard::TFormBraidletWizard(QWidget* parent) : QDialog(parent) {
  setObjectName("FormBraidletWizard");
  setWindowTitle(tr("Getting Started ..."));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setModal(true);
  setMinimumSize(485, 135);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(16, 16, 16, 12);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(14);
  auto* label = new QLabel(tr("Index filename"), this);
  ElFileNameEditIndexFile = new QLineEdit(this);
  ElFileNameEditIndexFile->setObjectName("ElFileNameEditIndexFile");
  ElFileNameEditIndexFile->setPlaceholderText(tr("the word index (.tokens) of a corpus"));
  ElFileNameEditIndexFile->setClearButtonEnabled(true);
  label->setBuddy(ElFileNameEditIndexFile);
  auto* browse = new QToolButton(this);
  browse->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  browse->setToolTip(tr("choose an index file"));
  connect(browse, &QToolButton::clicked, this, &TFormBraidletWizard::Browse);
  grid->addWidget(label, 0, 0);
  grid->addWidget(ElFileNameEditIndexFile, 0, 1);
  grid->addWidget(browse, 0, 2);

  auto* row = new QHBoxLayout;
  ElPopupButtonBuild1 = GlowButton(tr("Build"), QStyle::SP_MediaPlay, this);
  ElPopupButtonBuild1->setObjectName("ElPopupButtonBuild1");
  ElPopupButtonBuild1->setToolTip(tr("step 1: pair each word with its collocates"));
  ElPopupButtonBuild2 = GlowButton(tr("Build"), QStyle::SP_MediaSeekForward, this);
  ElPopupButtonBuild2->setObjectName("ElPopupButtonBuild2");
  ElPopupButtonBuild2->setToolTip(tr("step 2: group the collocates that occur together"));
  ElPopupButtonShow = GlowButton(tr("Show"), QStyle::SP_DialogApplyButton, this);
  ElPopupButtonShow->setObjectName("ElPopupButtonShow");
  ElPopupButtonShow->setToolTip(tr("step 3: show the braidlets"));
  ElPopupButtonHelp = GlowButton(tr("Help"), QStyle::SP_DialogHelpButton, this);
  ElPopupButtonHelp->setObjectName("ElPopupButtonHelp");
  row->addWidget(ElPopupButtonBuild1);
  row->addWidget(ElPopupButtonBuild2);
  row->addWidget(ElPopupButtonShow);
  row->addStretch(1);
  row->addWidget(ElPopupButtonHelp);
  grid->addLayout(row, 1, 0, 1, 3);
  ElPopupButtonShow->setDefault(true);

  // Every phase button closes the wizard with OK after its action, whatever the action said.
  auto phase = [this](int p) {
    RunWizardPhase(p);
    accept();
  };
  connect(ElPopupButtonBuild1, &QPushButton::clicked, this, [phase] { phase(0); });
  connect(ElPopupButtonBuild2, &QPushButton::clicked, this, [phase] { phase(1); });
  connect(ElPopupButtonShow, &QPushButton::clicked, this, [phase] { phase(2); });
  SetHelpContext(ElPopupButtonHelp, 5200);
  connect(ElPopupButtonHelp, &QPushButton::clicked, this, [] { HandleAHelpFileChoice(5200); });
  ShowMessage = [this](const QString& text) {
    QMessageBox::warning(this, windowTitle(), text);
  };
}

void TFormBraidletWizard::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  ElFileNameEditIndexFile->setText(QString::fromStdString(uiset::GetLastUsedFile(kListWordIndex)));
}

void TFormBraidletWizard::Browse() {
  QString start = ElFileNameEditIndexFile->text();
  QString f = QFileDialog::getOpenFileName(this, tr("Index filename"), start,
                                           tr("Word index (*.tokens);;All files (*)"));
  if (!f.isEmpty()) ElFileNameEditIndexFile->setText(f);
}

bool TFormBraidletWizard::RunWizardPhase(int Phase) {
  const std::string text = ElFileNameEditIndexFile->text().trimmed().toStdString();
  const std::string tokens = text.empty() ? std::string(".tokens") : WithExtension(text, ".tokens");
  std::error_code ec;
  if (text.empty() || !std::filesystem::is_regular_file(tokens, ec)) {
    if (ShowMessage) ShowMessage(QString::fromStdString(Format(ResStr("_VXFailedToFind"), {tokens})));
    return false;
  }
  uiset::SetLastUsedFile(kListWordIndex, tokens);
  const std::string pairs = WithExtension(tokens, ".base_pairs");
  ElFileNameEditIndexFile->setText(QString::fromStdString(pairs));
  uishell::CurrentStoredFile().filename = pairs;
  uiset::SetLastOpenedFolder(kToolBraidlet, std::filesystem::path(pairs).parent_path().string());
  uiset::SetMyTempFilename(pairs);
  uiset::SetLastMainToolFileName(kToolBraidlet, pairs);
  if (Phase == 2) uilink::PostToController(615);
  if (PostPhase) PostPhase(Phase);
  return true;
}

}  // namespace vx
