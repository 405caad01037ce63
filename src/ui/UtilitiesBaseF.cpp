#include "ui/UtilitiesBaseF.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>

#include "platform/vx_defs.h"
#include "platform/vx_log.h"
#include "platform/tarnbuf.h"
#include "shell/exception_handling_unit.h"
#include "shell/vendra_minimal.h"
#include "ui/ui_link.h"
#include "ui/ui_shell.h"

namespace vx {

namespace {
void ProcessPendingEvents() { QCoreApplication::processEvents(); }
}  // namespace

TFormUtilitiesBase::TFormUtilitiesBase(QWidget* parent) : QMainWindow(parent) {
  AdvOfficeStatusBar1 = new TVXStatusBar(this);
  setStatusBar(AdvOfficeStatusBar1);
}

TFormUtilitiesBase::~TFormUtilitiesBase() { DestroyBase(); }

void TFormUtilitiesBase::FormCreate() {
  Global_YieldProcessProc = &ProcessPendingEvents;
  uilink::CreateMainWindowSocket();
  if (!uilink::ControllerPresent()) (void)StartToolOfSuite(kToolController, "", false, false);
  uilink::PostToController(4601);
  ResetProgressPanels(true);
  // The shell's connection: logging, window registration, crash reports to the user's folder.
  ApplyLoggingFromSettings();
  uilink::RegisterMainWindow();
  ConnectCrashReportsToUserFolder();
}

void TFormUtilitiesBase::FormShowBase() { SetupStatusBarEvents(); SetStylerRegistered(true); }

void TFormUtilitiesBase::SetupStatusBarEvents() {
  AdvOfficeStatusBar1->OnPanelClick = [this](int index) { StatusPanelClick(index); };
}

void TFormUtilitiesBase::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  if (e->type() == QEvent::ActivationChange && isActiveWindow() && !uishell::ToolClosing()) {
    if (global_keeping_log) AddToLogFile("activating main form", false);
    RefreshFromSettings(-1);
  }
}

void TFormUtilitiesBase::DestroyBase() {
  if (destroyed_) return;
  destroyed_ = true;
  SetStylerRegistered(false);
  uilink::PostToController(4600);
  uishell::MarkToolClosing();
}

bool TFormUtilitiesBase::SetOverallPanelPosition(int Value) {
  MyYieldProcess();
  if (AdvOfficeStatusBar1->ProgressPosition(kPanelOverall) == Value) return false;
  AdvOfficeStatusBar1->PutAStatusbarProgressPercent(kPanelOverall, Value);
  return true;
}

bool TFormUtilitiesBase::SetThisPanelPosition(int Value) {
  MyYieldProcess();
  if (AdvOfficeStatusBar1->ProgressPosition(kPanelThisStep) == Value) return false;
  AdvOfficeStatusBar1->PutAStatusbarProgressPercent(kPanelThisStep, Value);
  return true;
}

void TFormUtilitiesBase::ResetProgressPanels(bool HideStop) {
  SetThisPanelPosition(0);
  SetOverallPanelPosition(0);
  AdvOfficeStatusBar1->SetPanelStyle(kPanelThisStep, kPanelStyleText);
  AdvOfficeStatusBar1->SetPanelStyle(kPanelOverall, kPanelStyleText);
  AdvOfficeStatusBar1->SetProcessStopButtonVisible(!HideStop);
}

std::string TFormUtilitiesBase::TheIniName() const {
  QFileInfo program(QCoreApplication::applicationFilePath());
  std::string folder = GetUserReadWriteFolder();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + program.completeBaseName().toStdString() + ".ini";
}

}  // namespace vx
