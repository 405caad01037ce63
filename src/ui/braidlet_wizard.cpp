/*
 * Leads the user from a word index through two build steps to the display of braidlets. The file
 * name in the edit field drives everything: UpdateSteps looks on disk for the files derived from
 * it, enables the steps that can run and marks the next one as default. Pressing a step checks the
 * index, stores the names for the rest of the program, posts the phase and closes the window.
 * While the window exists it also reports itself as the tool's active child window and withdraws
 * that on destruction.
 */
#include "ui/braidlet_wizard.h"

#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QToolButton>
#include <filesystem>
#include <unistd.h>

#include "engine/braidlet_files.h"
#include "platform/tarnbuf.h"
#include "platform/vx_defs.h"
#include "platform/vx_strings.h"
#include "shell/vendra_minimal.h"
#include "ui/ui_help.h"
#include "ui/ui_link.h"
#include "ui/ui_settings.h"
#include "ui/ui_shell.h"

namespace vx {

TFormBraidletWizard* FormBraidletWizard = nullptr;

namespace {

// Replaces the last extension or adds one if there is none, so "a/corp.tokens" and "a/corp" both
// become "a/corp.base_pairs". The user may therefore name any file of the set. An empty name gives
// the bare extension.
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
  ElPopupButtonBuild1->setToolTip(
      tr("step 1: pair each word with the words around it (builds .base_pairs and .base_index)"));
  ElPopupButtonBuild2 = GlowButton(tr("Build"), QStyle::SP_MediaSeekForward, this);
  ElPopupButtonBuild2->setObjectName("ElPopupButtonBuild2");
  ElPopupButtonBuild2->setToolTip(tr("step 2: group the words that keep occurring together (builds .base_index_bl)"));
  ElPopupButtonShow = GlowButton(tr("Show"), QStyle::SP_DialogApplyButton, this);
  ElPopupButtonShow->setObjectName("ElPopupButtonShow");
  ElPopupButtonShow->setToolTip(tr("step 3: list the words that lie in groups, to pick braidlets from"));
  ElPopupButtonHelp = GlowButton(tr("Help"), QStyle::SP_DialogHelpButton, this);
  ElPopupButtonHelp->setObjectName("ElPopupButtonHelp");
  row->addWidget(ElPopupButtonBuild1);
  row->addWidget(ElPopupButtonBuild2);
  row->addWidget(ElPopupButtonShow);
  row->addStretch(1);
  row->addWidget(ElPopupButtonHelp);
  grid->addLayout(row, 1, 0, 1, 3);
  LabelHint = new QLabel(this);
  LabelHint->setObjectName("LabelHint");
  LabelHint->setWordWrap(true);
  LabelHint->setMinimumHeight(34);
  grid->addWidget(LabelHint, 2, 0, 1, 3);
  // textChanged also fires when the program sets the text, textEdited just when the user types.
  // Typing thus clears a status message, while the setText in showEvent leaves one that was set
  // before the window appeared.
  connect(ElFileNameEditIndexFile, &QLineEdit::textChanged, this, [this] { UpdateSteps(); });
  connect(ElFileNameEditIndexFile, &QLineEdit::textEdited, this, [this] { SetStatus(QString()); });

  // A phase button closes the wizard with OK once its phase is posted; a name that does not
  // lead to an index keeps it open with its message.
  auto phase = [this](int p) {
    if (RunWizardPhase(p)) accept();
  };
  connect(ElPopupButtonBuild1, &QPushButton::clicked, this, [phase] { phase(0); });
  connect(ElPopupButtonBuild2, &QPushButton::clicked, this, [phase] { phase(1); });
  connect(ElPopupButtonShow, &QPushButton::clicked, this, [phase] { phase(2); });
  SetHelpContext(ElPopupButtonHelp, 5200);
  connect(ElPopupButtonHelp, &QPushButton::clicked, this, [] { HandleAHelpFileChoice(5200); });
  // The default is a modal warning box. As a replaceable function it can be swapped for another
  // display or emptied; RunWizardPhase tests it before the call.
  ShowMessage = [this](const QString& text) { QMessageBox::warning(this, windowTitle(), text); };
  // Comes last because it touches the buttons and the hint label, which must all exist by now.
  UpdateSteps();
}

void TFormBraidletWizard::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  ElFileNameEditIndexFile->setText(QString::fromStdString(uiset::GetLastUsedFile(kListWordIndex)));
  // Needed besides the setText above: an unchanged text sends no textChanged, yet the files on
  // disk may have changed since the last showing.
  UpdateSteps();
}

// Works out from the files on disk which steps can run, so it holds no progress of its own and can
// be called at any time after construction.
void TFormBraidletWizard::UpdateSteps() {
  const std::string text = ElFileNameEditIndexFile->text().trimmed().toStdString();
  auto has = [](const std::string& name) {
    std::error_code ec;
    // An empty file counts as absent. On failure file_size returns a huge value rather than 0, so
    // the error code has to be tested after it. These overloads report errors through ec instead
    // of throwing.
    return std::filesystem::is_regular_file(name, ec) && std::filesystem::file_size(name, ec) > 0 && !ec;
  };
  const bool index = !text.empty() && has(WithExtension(text, ".tokens"));
  const TBraidletNames n = BraidletNamesOf(WithExtension(text, ".base_pairs"));
  // The pairs of a first step that the second has not grouped yet, or those of the set.
  const bool staged = index && has(n.staged_pairs) && has(n.staged_index);
  const bool pairs = index && (staged || (has(n.pairs) && has(n.index)));
  // A complete set keeps Show enabled even while newer staged pairs wait to be grouped.
  const bool all = index && has(n.pairs) && has(n.index) && has(n.bl);
  ElPopupButtonBuild1->setEnabled(index);
  ElPopupButtonBuild2->setEnabled(pairs);
  ElPopupButtonShow->setEnabled(all);
  // Staged pairs come first: with a complete set and staged pairs together, the next step is the
  // second build, not Show. With just the .tokens file present it is the first build, and with
  // pairs but no groups the second.
  QPushButton* next = staged  ? ElPopupButtonBuild2
                      : all   ? ElPopupButtonShow
                      : pairs ? ElPopupButtonBuild2
                              : ElPopupButtonBuild1;
  // Exactly one of the three becomes the default button, the one that Enter presses.
  for (QPushButton* b : {ElPopupButtonBuild1, ElPopupButtonBuild2, ElPopupButtonShow}) b->setDefault(b == next);
  QString hint;
  if (text.empty()) hint = QString::fromStdString(ResStr("_VXWizardNameAnIndex"));
  else if (!index) hint = QString::fromStdString(Format(ResStr("_VXWizardNoIndex"), {WithExtension(text, ".tokens")}));
  else if (!pairs) hint = QString::fromStdString(ResStr("_VXWizardStepOne"));
  else if (staged || !all) hint = QString::fromStdString(ResStr("_VXWizardStepTwo"));
  else hint = QString::fromStdString(ResStr("_VXWizardShow"));
  // A status message hides the hint until SetStatus is called with an empty text.
  LabelHint->setText(status_.isEmpty() ? hint : status_);
}

void TFormBraidletWizard::SetStatus(const QString& text) {
  status_ = text;
  UpdateSteps();
}

void TFormBraidletWizard::Browse() {
  QString start = ElFileNameEditIndexFile->text();
  QString f =
      QFileDialog::getOpenFileName(this, tr("Index filename"), start, tr("Word index (*.tokens);;All files (*)"));
  if (!f.isEmpty()) ElFileNameEditIndexFile->setText(f);
}

// Returns false, with the wizard left open by its caller, if the index is not found; otherwise the
// names are stored and the phase is posted. Whether the files needed by that phase exist is not
// tested here but decided by the buttons UpdateSteps enables.
bool TFormBraidletWizard::RunWizardPhase(int Phase) {
  const std::string text = ElFileNameEditIndexFile->text().trimmed().toStdString();
  // An empty field still gives the message something to name, the bare ".tokens".
  const std::string tokens = text.empty() ? std::string(".tokens") : WithExtension(text, ".tokens");
  std::error_code ec;
  if (text.empty() || !std::filesystem::is_regular_file(tokens, ec)) {
    const QString text = QString::fromStdString(Format(ResStr("_VXFailedToFind"), {tokens}));
    if (ShowMessage) ShowMessage(text);
    SetStatus(text);
    return false;
  }
  // The index is remembered under its .tokens name, which showEvent puts back into the field; the
  // other settings below get the .base_pairs name.
  uiset::SetLastUsedFile(kListWordIndex, tokens);
  const std::string pairs = WithExtension(tokens, ".base_pairs");
  // The block lasts until the function returns, so UpdateSteps does not run for this setText.
  const QSignalBlocker quiet(ElFileNameEditIndexFile);  // the steps shown stay those pressed
  ElFileNameEditIndexFile->setText(QString::fromStdString(pairs));
  uishell::CurrentStoredFile().filename = pairs;
  uiset::SetLastOpenedFolder(kToolBraidlet, std::filesystem::path(pairs).parent_path().string());
  uiset::SetMyTempFilename(pairs);
  uiset::SetLastMainToolFileName(kToolBraidlet, pairs);
  // Posting comes after the names are stored, so that whoever handles the phase finds them. The
  // controller is told of the last phase alone; PostPhase, if set, gets all three.
  if (Phase == 2) uilink::PostToController(cmd::WizardPhase2);
  if (PostPhase) PostPhase(Phase);
  return true;
}

// The wizard is a second window of this process: its id is the process's, in slot 2.
TWindowId WizardWindowId() { return MakeWindowId(std::uint32_t(::getpid()), kChildWindowSlot); }

bool TFormBraidletWizard::event(QEvent* e) {
  // Reported at each activation, so the wizard becomes the active child window again after the
  // user has been elsewhere.
  if (e->type() == QEvent::WindowActivate) SetActiveChildToolWindow(kToolBraidlet, WizardWindowId());
  return QDialog::event(e);
}

// Must use the same id as the activation above; the process id and slot give the same value on
// both calls.
TFormBraidletWizard::~TFormBraidletWizard() { UnSetWnd(kToolBraidlet, WizardWindowId()); }

}  // namespace vx
