/*
 * Brings the program up and takes it down again in steps. InitialiseUnits sets the globals that
 * later steps rely on, CreateForms installs the message hooks and then builds the data module, the
 * main window and the dialogs, and InstallTerminationSignals turns signals into an ordinary event
 * on the GUI thread. FreeForms and FinaliseUnits undo this, dialogs before the main window and
 * exception handling last. The form variables mirror the owning pointers in TProgramForms, so the
 * two have to be changed together.
 */
#include "ui/ui_startup.h"

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include "framework/chosenfilesbaseU_new.h"
#include "platform/suite_link.h"
#include "platform/tarnbuf.h"
#include "platform/vx_defs.h"
#include "platform/vx_log.h"
#include "platform/vx_messages.h"
#include "platform/vx_strings.h"
#include "shell/LinguasNoSistemaU.h"
#include "shell/exception_handling_unit.h"
#include "shell/multi_tool_base.h"
#include "shell/vendra_minimal.h"
#include "shell/vendra_minimal_progress.h"
#include "ui/Aut_join.h"
#include "ui/BreakdownF.h"
#include "ui/braidlet_export_U.h"
#include "ui/braidlet_main.h"
#include "ui/braidlet_wizard.h"
#include "ui/form_controls_setup.h"
#include "ui/index_choicesU.h"
#include "ui/lemma_showerU.h"
#include "ui/mutual_info_choicesF.h"
#include "ui/store_messages.h"
#include "ui/tool_data_module.h"
#include "ui/ui_link.h"
#include "ui/ui_shell.h"

namespace vx {

// Defaulted here because unique_ptr needs the complete form types to delete them, and the header
// only declares them. Members are destroyed in reverse order, so the data module outlives the
// windows even if FreeForms was not called.
TProgramForms::TProgramForms() = default;
TProgramForms::~TProgramForms() = default;
TProgramForms::TProgramForms(TProgramForms&&) noexcept = default;
TProgramForms& TProgramForms::operator=(TProgramForms&&) noexcept = default;

namespace {

// Makes a form over the main window into its holder and its form variable, and sets up its
// controls.
template <class T>
void MakeForm(std::unique_ptr<T>& holder, T*& variable, QWidget* owner) {
  holder = std::make_unique<T>(owner);
  variable = holder.get();
  uishell::SetupFormControls(holder.get());
}

template <class T>
void FreeForm(std::unique_ptr<T>& holder, T*& variable) {
  // Cleared before the deletion, so code that runs during the form's destructor finds a null
  // variable, not a half-destroyed form.
  variable = nullptr;
  holder.reset();
}

}  // namespace

// Looks only at environment variables and does not try to connect. A variable set to an empty
// string counts as not set; QT_QPA_PLATFORM=offscreen is enough for True.
bool DisplayAvailable(std::string* why) {
  auto set = [](const char* v) {
    const char* s = std::getenv(v);
    return s && *s;
  };
  if (set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY")) return true;
  if (why) *why = ResStr("_VXNoDisplay");
  return false;
}

void InitialiseUnits() {
  InitExceptionHandlingUnit();       // crash reports and their hooks first
  // Window placement, captions and the last-folder look-up read this variable, so it is set before
  // any form exists.
  current_tool_var = kToolBraidlet;  // the settings binding
  KeepStoreMessages();               // until the main window shows them
  SetupTarnbufSharing();
  SetLogFilename(GetLogFilename());
  (void)Progress();          // the progress reporter: shown, at the controller
  CreateProgramLanguages();  // the text-language list
  global_own_HWnd = 0;
  (void)StopAtCaptions();
}

void StartControllerIfNeeded() {
  // Without the suite's mutex no controller runs: its program is started when it is installed
  // beside this one (never the case on its own), and start-up goes on in every case.
  if (!SuiteMutexExists("Vendraxil Tools mutex")) (void)StartToolOfSuite(kToolController, "", false, false);
}

TProgramForms CreateForms() {
  TProgramForms f;
  QApplication::setApplicationName(QString::fromStdString(Tool_Name(kToolBraidlet)));
  uishell::SetApplicationFont();
  // The hooks are in place before the first form is made, so a message raised while the forms are
  // built already gets a Qt box. The owner is looked up at call time and may be null, which gives
  // a box without a parent.
  ShowMessageHook = [](TMessageKind kind, const std::string& caption, const std::string& text) {
    const QString c = QString::fromStdString(caption), t = QString::fromStdString(text);
    QWidget* owner = QApplication::activeWindow();
    if (kind == TMessageKind::Information) QMessageBox::information(owner, c, t);
    else if (kind == TMessageKind::Warning) QMessageBox::warning(owner, c, t);
    else QMessageBox::critical(owner, c, t);
  };
  AskQuestionHook = [](TMessageKind kind, const std::string& caption, const std::string& text, TQuestionButtons buttons,
                       int) {
    // Yes and No are the base set: YesNoCancel adds to it, while OkCancel replaces it.
    QMessageBox::StandardButtons b = QMessageBox::Yes | QMessageBox::No;
    if (buttons == TQuestionButtons::YesNoCancel) b |= QMessageBox::Cancel;
    if (buttons == TQuestionButtons::OkCancel) b = QMessageBox::Ok | QMessageBox::Cancel;
    QMessageBox box(kind == TMessageKind::Error ? QMessageBox::Critical : QMessageBox::Question,
                    QString::fromStdString(caption), QString::fromStdString(text), b, QApplication::activeWindow());
    // Cancel falls to the default case. In a box with only Yes and No, Qt treats Esc as No, so the
    // result is mrNo, not mrCancel.
    switch (box.exec()) {
      case QMessageBox::Ok: return mrOk;
      case QMessageBox::Yes: return mrYes;
      case QMessageBox::No: return mrNo;
      default: return mrCancel;
    }
  };
  // This hook receives the text before the caption, the reverse of ShowMessageHook, so the two are
  // swapped for QMessageBox.
  Progress().hooks.message_box = [](const std::string& text, const std::string& caption, int) {
    QMessageBox::warning(QApplication::activeWindow(), QString::fromStdString(caption), QString::fromStdString(text));
  };
  f.data_module = std::make_unique<TDataModuleVendraxil>();
  f.data_module->OnShortcutInUse = [](const std::string& sc, const std::string& fn, const std::string& holder) {
    MenuShortcutAlreadyInUse(sc, fn, holder);
  };
  f.data_module->OnTerminate = [] { QCoreApplication::quit(); };
  // The window is given the object the pointer owns, not the pointer, so moving f into the
  // caller's struct leaves that reference valid. The data module must therefore exist first and be
  // freed last.
  f.main_window = std::make_unique<TFormBraidlet>(*f.data_module, nullptr, DefaultBraidletDocumentFactory());
  uishell::SetupFormControls(f.main_window.get());
  MakeForm(f.wizard, FormBraidletWizard, f.main_window.get());
  // The main window keeps a plain pointer to the wizard, which FreeForms takes back before it
  // frees the wizard.
  f.main_window->SetWizard(f.wizard.get());
  MakeForm(f.mi_choices, FormMIChoices, f.main_window.get());
  MakeForm(f.lemma_shower, FormLemmaShower, f.main_window.get());
  MakeForm(f.export_dialog, FormExport, f.main_window.get());
  MakeForm(f.auto_join, AutoJoinDlg, f.main_window.get());
  MakeForm(f.index_choices, FormIndexChoices, f.main_window.get());
  MakeForm(f.breakdown, FormBreakdown, f.main_window.get());
  return f;
}

namespace {
// -1 means not installed yet; InstallTerminationSignals tests this to make a second call do
// nothing.
int g_signal_pipe[2] = {-1, -1};
// Runs in signal context, where only async-signal-safe calls such as write are allowed. It
// therefore just leaves a byte in the pipe, and the notifier does the real work in the event loop.
// If the pipe is full the byte is lost, which does no harm because unread bytes already wake the
// notifier.
void OnTerminationSignal(int) {
  const char c = 1;
  [[maybe_unused]] ssize_t n = ::write(g_signal_pipe[1], &c, 1);
}
}  // namespace

void InstallTerminationSignals() {
  // When the pipe cannot be made, the signals keep the handling they had.
  if (g_signal_pipe[0] >= 0 || ::pipe2(g_signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  // Needs a live qApp, which also owns the notifier.
  auto* notifier = new QSocketNotifier(g_signal_pipe[0], QSocketNotifier::Read, qApp);
  QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
    char buf[16];
    // Empties the pipe, since a byte left behind would fire the notifier again; several signals in
    // a row can thus lead to one request. The loop ends because the pipe is non-blocking: an empty
    // read returns -1 instead of waiting.
    while (::read(g_signal_pipe[0], buf, sizeof buf) > 0) {
    }
    if (FormBraidlet) FormBraidlet->RequestTerminate();
    else QCoreApplication::quit();
  });
  // The handlers go in last, when the pipe and its reader are ready. SA_RESTART lets interrupted
  // system calls resume where the system supports it.
  struct sigaction sa {};
  sa.sa_handler = &OnTerminationSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGINT, &sa, nullptr);
}

// The dialogs were made with the main window as owner and a Qt parent deletes its children, so
// they go first; otherwise a holder could delete a form a second time.
void FreeForms(TProgramForms& forms) {
  FreeForm(forms.breakdown, FormBreakdown);
  FreeForm(forms.index_choices, FormIndexChoices);
  FreeForm(forms.auto_join, AutoJoinDlg);
  FreeForm(forms.export_dialog, FormExport);
  FreeForm(forms.lemma_shower, FormLemmaShower);
  FreeForm(forms.mi_choices, FormMIChoices);
  if (forms.main_window) forms.main_window->SetWizard(nullptr);
  FreeForm(forms.wizard, FormBraidletWizard);
  forms.main_window.reset();
  forms.data_module.reset();
  // Messages raised from here on, for example in FinaliseUnits, must not open Qt boxes any more.
  ShowMessageHook = nullptr;
  AskQuestionHook = nullptr;
  Progress().hooks = TProgressHooks{};
}

void FinaliseUnits() {
  if (global_keeping_log) AddToLogFile("quit multi_tool_base, ", false);
  FinaliseChosenFilesUnit();
  CurrentStoredFile.Clear();
  FinaliseVendraMinimal();
  FreeProgramLanguages();
  if (global_keeping_log) AddToLogFile("quit vendra_minimal_progress, ", false);
  if (global_keeping_log) AddToLogFile("quit DUVOVAR", true);
  // Comes last, as its counterpart comes first in InitialiseUnits, so the steps above still run
  // under crash reporting.
  FinalizeExceptionHandlingUnit();
}

}  // namespace vx
