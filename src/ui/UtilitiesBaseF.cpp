/*
 * Carries a tool's main window through its life in the suite, from announcing itself to the
 * controller to telling it that the window has gone. FormCreate does the joining, and window
 * activation and style changes are then passed on to the shell and the data module. Status bar
 * events and settings refreshes end in virtual methods, so a derived window reacts by overriding
 * them. The data module is a shared global that may be null, so its methods are called only after
 * a check.
 */
#include "ui/UtilitiesBaseF.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QMenu>

#include "platform/tarnbuf.h"
#include "platform/vx_defs.h"
#include "platform/vx_log.h"
#include "shell/exception_handling_unit.h"
#include "shell/vendra_minimal.h"
#include "ui/TMS_consts.h"
#include "ui/tool_data_module.h"
#include "ui/ui_help.h"
#include "ui/ui_link.h"
#include "ui/ui_shell.h"

namespace vx {

namespace {
void ProcessPendingEvents() { QCoreApplication::processEvents(); }
// The child form comes from a virtual call, so a derived window decides which widget is activated.
// The lambda keeps the bare pointer f, which must still be valid whenever the shell calls it.
void ActivateMainFormOf(TFormUtilitiesBase* f) {
  uishell::ActivateMainForm(f->GetChildForm(), DataModuleVendraxil, [f](int tag) { f->RefreshFromSettings(tag); });
}
}  // namespace

TFormUtilitiesBase::TFormUtilitiesBase(QWidget* parent) : QMainWindow(parent) {
  AdvOfficeStatusBar1 = new TVXStatusBar(this);
  setStatusBar(AdvOfficeStatusBar1);
  AdvOfficeStatusBar1->OnPanelDblClick = [this](int index) { StatusPanelDblClick(index); };
  AdvOfficeStatusBar1->OnPanelRightClick = [this](int index) { StatusPanelRightClick(index); };
}

// Covers a derived window that has not run DestroyBase itself. At this point virtual calls reach
// only the base versions, which is why the derived destructor should call it first.
TFormUtilitiesBase::~TFormUtilitiesBase() { DestroyBase(); }

void TFormUtilitiesBase::FormCreate() {
  SetYieldHook(&ProcessPendingEvents);
  uilink::CreateMainWindowSocket();
  if (!uilink::ControllerPresent()) (void)StartToolOfSuite(kToolController, "", false, false);
  uilink::PostToController(cmd::WindowUp);
  if (DataModuleVendraxil)
    Global_HelpProc = [] {
      // Checked again because the help procedure can be called long after this check, when the
      // data module may be gone.
      if (DataModuleVendraxil) DataModuleVendraxil->HandleAppHelp();
    };
  CorrigeFormScreenRes();
  ResetProgressPanels(true);
  Global_TMSStyle = GetCurrentTMSStyle();
  ApplyTMSStyleToForm(this, Global_TMSStyle);
  // The shell's connection: logging, window registration, crash reports to the user's folder.
  ApplyLoggingFromSettings();
  uilink::RegisterMainWindow();
  ConnectCrashReportsToUserFolder();
  if (qApp)
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState st) {
      // Other states, such as inactive or hidden, are ignored. With this window as the context
      // object, Qt drops the connection when the window is destroyed.
      if (st == Qt::ApplicationActive) AppActivate();
    });
}

void TFormUtilitiesBase::CorrigeFormScreenRes() { uishell::SetApplicationFont(); }

void TFormUtilitiesBase::MudancaDeEstilo() {
  Global_TMSStyle = GetCurrentTMSStyle();
  if (DataModuleVendraxil) DataModuleVendraxil->SetMenuAndAppStylerToGLobalStyle();
  ApplyTMSStyleToForm(this, Global_TMSStyle);
}

void TFormUtilitiesBase::FormActivate() { ActivateMainFormOf(this); }

void TFormUtilitiesBase::FormShowBase() {
  SetupStatusBarEvents();
  if (DataModuleVendraxil) DataModuleVendraxil->SetContextMenuHelp(this, DataModuleVendraxil->PopupActionBar1());
  SetStylerRegistered(true);
}

void TFormUtilitiesBase::contextMenuEvent(QContextMenuEvent* e) {
  if (!PopupMenu) return QMainWindow::contextMenuEvent(e);
  if (DataModuleVendraxil && PopupMenu == DataModuleVendraxil->PopupActionBar1()) {
    // childAt gives null over bare window area, and the window itself then stands for the clicked
    // control.
    QWidget* under = childAt(e->pos());
    DataModuleVendraxil->PopupActionBar1Popup(under ? under : this);
  }
  PopupMenu->popup(e->globalPos());
  e->accept();
}

void TFormUtilitiesBase::SetupStatusBarEvents() {
  AdvOfficeStatusBar1->OnPanelClick = [this](int index) { StatusPanelClick(index); };
}

void TFormUtilitiesBase::changeEvent(QEvent* e) {
  QMainWindow::changeEvent(e);
  // Qt sends this event on losing activation as well as on gaining it, so the window's present
  // state decides.
  if (e->type() == QEvent::ActivationChange && isActiveWindow()) FormActivate();
}

void TFormUtilitiesBase::DestroyBase() {
  if (destroyed_) return;
  destroyed_ = true;
  SetStylerRegistered(false);
  uilink::PostToController(cmd::WindowGone);
  uishell::MarkToolClosing();
}

// Yields first, even when nothing changes. The answer tells whether the panel moved: setting 40
// twice gives true, then false.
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

// With folder "/data/me" and program "tool.exe" the result is "/data/me/tool.ini". An empty folder
// gets no slash, which leaves a bare relative name.
std::string TFormUtilitiesBase::TheIniName() const {
  QFileInfo program(QCoreApplication::applicationFilePath());
  std::string folder = GetUserReadWriteFolder();
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + program.completeBaseName().toStdString() + ".ini";
}

}  // namespace vx
