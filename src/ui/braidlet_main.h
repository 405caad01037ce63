// The tool's main window: the title panel until a result is loaded, then the main-word tree
// with the selected-words box on the left and the detail tree and notes on the right. It holds
// one braidlet document at a time, runs the phases, and dispatches every menu command.
#pragma once

#include <QEvent>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/UtilitiesBaseF.h"
#include "ui/braidlet_document.h"
#include "ui/braidlet_wizard.h"
#include "ui/tool_data_module.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QSocketNotifier;
class QSpinBox;
class QSplitter;
class QStackedWidget;
class QTabWidget;
class QToolBar;
class QToolButton;
class QTreeView;

namespace vx {

class TMainWordModel;
class TBraidletResultViews;

// The wizard's phase request to the main window.
inline constexpr QEvent::Type kRunPhaseEvent = static_cast<QEvent::Type>(QEvent::User + 367);
class TRunPhaseEvent : public QEvent {
 public:
  explicit TRunPhaseEvent(int phase) : QEvent(kRunPhaseEvent), phase_(phase) {}
  int Phase() const { return phase_; }

 private:
  int phase_;
};

// How the last phase run ended (for the status bar, the log and tests).
enum class TPhaseOutcome {
  kNone,
  kRefusedBusy,
  kIndexNotOpened,
  kIndexDamaged,
  kDone,
  kStopped,
  kFailed,
  kNoPairs,
  kFaultyPairsHeader,
  kIncompleteFiles,
  kShown,
  kNoMainWords,
  kNoEngine
};

// What holds the window's busy state: a short command, long work (the stop button shows and
// the progress display starts), or a phase run (long work that other phase requests are
// refused during).
enum class TBusyKind { kShort, kLong, kPhase };

class TFormBraidlet : public TFormUtilitiesBase {
  Q_OBJECT
 public:
  TFormBraidlet(TDataModuleVendraxil& dm, TFormBraidletWizard* wizard, TBraidletDocumentFactory factory,
                QWidget* parent = nullptr);
  ~TFormBraidlet() override;

  // The wizard is made after the window (start-up order); it posts its phases here.
  void SetWizard(TFormBraidletWizard* wizard);

  // ---- commands
  void DispatchMenuCommand(TMenuItem* Sender);
  void DispatchTag(int Tag);  // a glow button carrying a tag
  void NNewFile();
  void Lastfile1Click();
  bool ShowWizardModally();
  bool OpenStoredFile();
  // The first idle moment: opens the file the command line names, refreshes from the
  // settings, and hands the idle moments on to ResetLastActionOnIdle.
  void FirstIdle();
  void ResetLastActionOnIdle();
  void WMControllerCommand(int code);
  void WMDropFiles(const std::vector<std::string>& files);
  // Runs a phase; FromWizard: the wizard asked for it and opens again when it fails or stops.
  void RunBraidletPhase(int Phase, bool FromWizard = false);
  void PostPhaseRequest(int Phase);  // what the wizard posts
  // Application.Terminate: at once, or once the running step has stopped.
  void RequestTerminate();
  // A message that reached the main window's socket (a controller command, a phase request).
  void HandleSuiteMessage(std::uint32_t message, std::uint32_t wparam, std::uint64_t lparam);

  // ---- document and display
  bool NewBraidletHolder(std::uint8_t AKind);
  void FreeBraidletHolder(bool ClearStoredFile);
  void ClearBraidletDisplay();
  // Empties the trees, the box and the notes, lets the document go and shows the title panel
  // (the stored-file record stays).
  void DropShownResult();
  void CloseBraidletFile();
  void ShowResultPanels(bool Show);
  void SetTreesUpdating(bool Value);
  bool TreesUpdating() const { return trees_updating_; }
  void ClearTree(QTreeView* ATree);
  // Shows the main-word list of the document in place (built by phase 2).
  void FillMainTree();
  void HolderEntriesKnown(int Count);
  // The tool and the list kind the window works with; the file dialogs are prepared for it.
  void SetToolAndList(int t, std::uint8_t L);
  bool Busy() const { return busy_depth_ > 0 || trees_updating_; }
  bool PhaseRunning() const { return phase_depth_ > 0; }
  // A close or an exit was asked for while the window was busy: it happens once the work ends.
  bool ExitRequested() const { return close_requested_ || quit_requested_; }
  bool ShowingResult() const;
  // The document a running phase works on (the shown one otherwise).
  IBraidletDocument* PhaseDocument() const { return phase_doc_ ? phase_doc_ : fData.get(); }

  // Holds the window's busy state for the whole length of a command that works on the
  // document (a phase, a tree fill, a build, an export, a settings refresh). Meanwhile other
  // commands are refused, a phase request waits until a command that is not a phase ends, and
  // a close or exit stops the work and happens once it has ended. Long work and phases show
  // the stop button and start the progress display at the window's centre.
  class TBusy {
   public:
    TBusy(TFormBraidlet& w, TBusyKind kind);
    ~TBusy();
    TBusy(const TBusy&) = delete;
    TBusy& operator=(const TBusy&) = delete;

   private:
    TFormBraidlet& w_;
    TBusyKind kind_;
    bool showed_stop_ = false;
  };
  // The window's error handling: runs one step of a command; an error raised by the core (a
  // damaged or unreadable file, a full disk, not enough memory) ends the step and its text is
  // returned (empty when the step succeeded).
  std::string ErrorOf(const std::function<void()>& step);
  // As ErrorOf, and an error is shown in the status bar and as a message; True on success.
  bool Guarded(const std::function<void()>& step);
  // Runs fn now, or once the window is no longer busy (in the order asked).
  void WhenNotBusy(std::function<void()> fn);
  // A message for the user: the long message panel and a message box.
  void Tell(const QString& text);
  // A message of the settings store: told (with a message box) when settings are not being
  // kept, else put in the long message panel; a panel message equal to the last one is not
  // put there again.
  void ShowStoreMessage(const std::string& message, bool loses_settings);

  void StatusPanelClick(int PanelIndex) override;
  void RefreshFromSettings(int ATag) override;
  void SetupStatusBarEvents() override;
  void SetStylerRegistered(bool Register) override;
  void MudancaDeEstilo() override;
  // The application's hint handler: over a control of the status bar the hint becomes the
  // text of that control; True when the hint was replaced.
  bool ApplicationShowHint(const QWidget* control, QString& HintStr) const;
  // Help for the context the sender of a help request names (or for the place under the mouse).
  void WMHelpRequest(int HelpContext);
  // The "Context Help" items of the two pop-ups: the detail tree's, or the selected-words box's.
  void ContextHelpDetailedClick(bool FromDetailTree);
  // Raises the stop level by one while it is below 3 (a stop button bound to no control).
  void ElPopupButtonStopClick();
  // The settings windows of ours shown when no controller runs: the relationship choices on
  // the shared index settings (Settings > Index) and the braidlet settings (Settings >
  // Specific to this Tool). After OK the window refreshes as after the controller's
  // settings-changed command.
  void ShowIndexSettingsStandIn();
  void ShowToolSettingsStandIn();

  // ---- commands of the result views (their own files)
  void SaveTreeAs(int Tag);
  void CopyTreeSelection();
  void ShowTextFileNames();
  void ExportAllBraidlets();
  void ElPopupButtonBraidletClick();
  void ConcordanceClick();
  void FilterClick();
  void ClearFilterClick();

  // ---- parts (public for the result views and tests)
  TDataModuleVendraxil& DataModule;
  QPointer<TFormBraidletWizard> Wizard;  // empty once the wizard is gone
  std::unique_ptr<IBraidletDocument> fData;
  // The markup settings handed to every document (owned here, borrowed by the documents).
  std::unique_ptr<TTextTagHandler> fTagHandler;
  std::unique_ptr<TTagsToTranslateList> fTagsToTranslateList;
  QToolBar* AdvToolBarMain = nullptr;
  QCheckBox* AdvOfficeCheckBoxAsTree = nullptr;
  QSpinBox* ElSpinEditLevel = nullptr;
  QStackedWidget* Pages = nullptr;
  QWidget* AdvPanelToolname = nullptr;
  QLabel* ElLabel1 = nullptr;
  QLabel* LabelVersion = nullptr;
  QWidget* AdvPanelMain = nullptr;
  QSplitter* Splitter1 = nullptr;
  QToolButton* ElPopupButtonBraidlet = nullptr;
  QListWidget* ElListBoxSelected = nullptr;
  QLineEdit* ElEditTypeIn = nullptr;
  QTreeView* ElXTreeMain = nullptr;
  TMainWordModel* MainWordModel = nullptr;
  TBraidletResultViews* ResultViews = nullptr;  // the views of a shown result (own files)
  QToolBar* ElToolbar2 = nullptr;
  QToolButton* ElToolButtonConcordance = nullptr;
  QToolButton* ElToolButtonClear = nullptr;
  QToolButton* ElToolButtonFilter = nullptr;
  QTabWidget* ElPageControl1 = nullptr;
  QWidget* ElTabSheetDetails = nullptr;
  QTreeView* ElXTreeDetail = nullptr;
  QWidget* ElTabSheetNotes = nullptr;
  QPlainTextEdit* ElMemoNotes = nullptr;
  QMenu* PopupMenuLastFile = nullptr;
  QAction* Lastfile1 = nullptr;
  QTreeView* SelectedTree = nullptr;
  int flevel_value = 1;
  bool InLookup = false;
  std::uint8_t flast_action = 0;  // the suite's code of the last action; 0 at every idle moment

  TPhaseOutcome LastOutcome = TPhaseOutcome::kNone;
  int PhasesRun = 0;  // phase runs that got past the busy guard

  // Set by the detail view: empties the detail tree (before its document goes, among others).
  std::function<void()> ClearDetailTree;

  // Hooks the tests replace: the modal wizard and the message box.
  std::function<bool()> ExecWizard;
  std::function<void(const QString&)> ShowMessage;
  std::function<void()> TerminateApplication;  // Application.Terminate
  // Shows a settings window modally; True on OK.
  std::function<bool(QDialog&)> ExecSettingsWindow = [](QDialog& d) { return d.exec() == QDialog::Accepted; };

 protected:
  bool event(QEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;

 private:
  void BuildLayout();
  void BuildTitlePanel();
  void StyleTitlePanel();
  void BuildResultPanels();
  void ProgressLong(const QString& text);
  void Refuse(const char* what);
  // The phase run itself; True when the wizard opens again for the next step.
  bool RunPhaseGuarded(int Phase);
  std::unique_ptr<IBraidletDocument> OpenPhaseDocument(int Phase, int& pairs);
  // note: said before the outcome (why this phase runs in place of the one asked for).
  bool RunBuildPhase(int Phase, IBraidletDocument& doc, const std::string& stored, const QString& note);
  void ShowPhaseResult(std::unique_ptr<IBraidletDocument> doc, const std::string& stored);
  void TellWizard(const QString& text);
  TDocumentCallbacks DocumentCallbacks();
  void EndBusy();
  void AfterBusy();

  QSocketNotifier* link_notifier_ = nullptr;
  TBraidletDocumentFactory factory_;
  int busy_depth_ = 0;
  int phase_depth_ = 0;
  IBraidletDocument* phase_doc_ = nullptr;  // the running phase's document, while it runs
  int pending_phase_ = -1;                  // a phase request waiting for a command to end
  bool pending_phase_from_wizard_ = false;
  std::vector<std::function<void()>> when_not_busy_;
  bool after_busy_posted_ = false;
  bool refresh_pending_ = false;
  bool trees_updating_ = false;
  bool close_requested_ = false;
  bool quit_requested_ = false;
  bool shown_once_ = false;
  bool first_idle_done_ = false;
  std::string last_store_message_;  // the last panel message of the settings store
};

// The main window made by the start-up (nullptr before and after).
extern TFormBraidlet* FormBraidlet;

}  // namespace vx
