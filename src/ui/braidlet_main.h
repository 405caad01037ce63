// The tool's main window: the title panel until a result is loaded, then the main-word tree
// with the selected-words box on the left and the detail tree and notes on the right. It holds
// one braidlet document at a time, runs the phases, and dispatches every menu command.
#pragma once

#include <QEvent>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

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
  kNone, kRefusedBusy, kIndexNotOpened, kIndexDamaged, kDone, kStopped, kFailed, kNoPairs,
  kFaultyPairsHeader, kIncompleteFiles, kShown, kNoMainWords, kNoEngine
};

class TFormBraidlet : public TFormUtilitiesBase {
  Q_OBJECT
 public:
  TFormBraidlet(TDataModuleVendraxil& dm, TFormBraidletWizard* wizard,
                TBraidletDocumentFactory factory, QWidget* parent = nullptr);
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
  void FirstIdle();
  void WMControllerCommand(int code);
  void WMDropFiles(const std::vector<std::string>& files);
  void RunBraidletPhase(int Phase);
  void PostPhaseRequest(int Phase);  // what the wizard posts
  // Application.Terminate: at once, or once the running step has stopped.
  void RequestTerminate();
  // A message that reached the main window's socket (a controller command, a phase request).
  void HandleSuiteMessage(std::uint32_t message, std::uint32_t wparam, std::uint64_t lparam);

  // ---- document and display
  bool NewBraidletHolder(std::uint8_t AKind);
  void FreeBraidletHolder(bool ClearStoredFile);
  void ClearBraidletDisplay();
  void CloseBraidletFile();
  void ShowResultPanels(bool Show);
  void SetTreesUpdating(bool Value);
  bool TreesUpdating() const { return trees_updating_; }
  void ClearTree(QTreeView* ATree);
  void FillMainTree();
  void HolderEntriesKnown(int Count);
  // The tool and the list kind the window works with; the file dialogs are prepared for it.
  void SetToolAndList(int t, std::uint8_t L);
  bool Busy() const { return busy_ || trees_updating_; }
  bool ShowingResult() const;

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
  std::uint8_t flast_action = 0;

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
  bool RunPhaseGuarded(int Phase);
  TDocumentCallbacks DocumentCallbacks();  // True when the wizard opens again
  void CommandNotReady(const char* caption);

  QSocketNotifier* link_notifier_ = nullptr;
  TBraidletDocumentFactory factory_;
  bool busy_ = false;
  bool trees_updating_ = false;
  bool close_requested_ = false;
  bool quit_requested_ = false;
  bool shown_once_ = false;
  bool first_idle_done_ = false;
};

// The main window made by the start-up (nullptr before and after).
extern TFormBraidlet* FormBraidlet;

}  // namespace vx
