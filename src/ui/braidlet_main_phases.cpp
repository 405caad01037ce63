// The main window's phase driver, its busy state and its error handling: the phases run on a
// document of their own while the result shown stays in place, and replace it only once a new
// result is ready to show.
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <filesystem>
#include <new>

#include "framework/TagHandlingGeneral.h"
#include "framework/my_TagSwapLists.h"
#include "platform/tarnbuf.h"
#include "platform/vx_dates.h"
#include "platform/vx_log.h"
#include "platform/vx_messages.h"
#include "platform/vx_strings.h"
#include "shell/vendra_minimal_progress.h"
#include "ui/braidlet_main.h"
#include "ui/braidlet_main_detail.h"
#include "ui/braidlet_wizard.h"
#include "ui/main_word_model.h"
#include "ui/ui_link.h"
#include "ui/ui_settings.h"
#include "ui/ui_shell.h"
#include "ui/ui_texts.h"

namespace vx {

namespace fs = std::filesystem;

namespace {

std::string WithExtension(const std::string& name, const char* ext) {
  fs::path p(name);
  p.replace_extension(ext);
  return p.string();
}

// Collects what the core says to the user while it opens an index, so that the window can say
// in one message which file failed and why.
class TMessageCapture {
 public:
  TMessageCapture() : saved_(std::move(ShowMessageHook)) {
    ShowMessageHook = [this](TMessageKind, const std::string&, const std::string& text) {
      if (!text_.empty()) text_ += ' ';
      text_ += text;
    };
  }
  ~TMessageCapture() { ShowMessageHook = std::move(saved_); }
  TMessageCapture(const TMessageCapture&) = delete;
  TMessageCapture& operator=(const TMessageCapture&) = delete;
  const std::string& Text() const { return text_; }

 private:
  TShowMessageProc saved_;
  std::string text_;
};

// Outcomes after which the wizard opens again, with its message, when it asked for the phase.
bool WizardOpensAgainAfter(TPhaseOutcome o) {
  switch (o) {
    case TPhaseOutcome::kIndexNotOpened:
    case TPhaseOutcome::kIndexDamaged:
    case TPhaseOutcome::kStopped:
    case TPhaseOutcome::kFailed:
    case TPhaseOutcome::kNoPairs:
    case TPhaseOutcome::kFaultyPairsHeader:
    case TPhaseOutcome::kIncompleteFiles: return true;
    default: return false;
  }
}

}  // namespace

// ---- busy state and error handling ---------------------------------------------------------

TFormBraidlet::TBusy::TBusy(TFormBraidlet& w, TBusyKind kind) : w_(w), kind_(kind) {
  if (w_.busy_depth_++ == 0) {
    // The commands of the tool bars stay inert while the work runs.
    w_.AdvToolBarMain->setEnabled(false);
    w_.ElToolbar2->setEnabled(false);
    w_.ElPopupButtonBraidlet->setEnabled(false);
  }
  if (kind_ == TBusyKind::kPhase) ++w_.phase_depth_;
  if (kind_ != TBusyKind::kShort && !w_.AdvOfficeStatusBar1->StopButtonVisible()) {
    showed_stop_ = true;
    w_.AdvOfficeStatusBar1->SetProcessStopButtonVisible(true);
    const QPoint centre = w_.mapToGlobal(w_.rect().center());
    Progress().ClearAllAndShow(TPoint{centre.x(), centre.y()}, uilink::ControllerPresent() ? sotShell : sotTool);
  }
}

TFormBraidlet::TBusy::~TBusy() {
  if (showed_stop_) w_.ResetProgressPanels(true);
  if (kind_ == TBusyKind::kPhase) --w_.phase_depth_;
  if (--w_.busy_depth_ == 0) w_.EndBusy();
}

void TFormBraidlet::EndBusy() {
  AdvToolBarMain->setEnabled(true);
  ElToolbar2->setEnabled(true);
  ElPopupButtonBraidlet->setEnabled(true);
  const bool waiting = close_requested_ || quit_requested_ || pending_phase_ >= 0 || !when_not_busy_.empty();
  if (!waiting || after_busy_posted_) return;
  after_busy_posted_ = true;
  QTimer::singleShot(0, this, [this] {
    after_busy_posted_ = false;
    AfterBusy();
  });
}

void TFormBraidlet::AfterBusy() {
  if (Busy()) return;  // another command began: its end comes back here
  if (close_requested_) {
    close_requested_ = false;
    close();
    return;
  }
  if (quit_requested_) {
    quit_requested_ = false;
    if (TerminateApplication) TerminateApplication();
    return;
  }
  while (!when_not_busy_.empty() && !Busy()) {
    std::function<void()> fn = std::move(when_not_busy_.front());
    when_not_busy_.erase(when_not_busy_.begin());
    fn();
  }
  if (pending_phase_ >= 0 && !Busy()) {
    const int phase = pending_phase_;
    pending_phase_ = -1;
    RunBraidletPhase(phase, pending_phase_from_wizard_);
  }
}

void TFormBraidlet::WhenNotBusy(std::function<void()> fn) {
  if (!Busy()) {
    fn();
    return;
  }
  when_not_busy_.push_back(std::move(fn));
}

std::string TFormBraidlet::ErrorOf(const std::function<void()>& step) {
  try {
    step();
    return {};
  } catch (const std::bad_alloc&) {
    return ResStr("_VXNotEnoughMemory");
  } catch (const std::exception& e) {
    const std::string what = e.what();
    return what.empty() ? ResStr("_VXUnexpectedError") : what;
  }
}

bool TFormBraidlet::Guarded(const std::function<void()>& step) {
  const std::string error = ErrorOf(step);
  if (error.empty()) return true;
  if (global_keeping_log) AddToLogFile("error: " + error);
  Tell(QString::fromStdString(error));
  return false;
}

void TFormBraidlet::Tell(const QString& text) {
  ProgressLong(text);
  if (ShowMessage) ShowMessage(text);
}

void TFormBraidlet::ShowStoreMessage(const std::string& message, bool loses_settings) {
  if (!loses_settings && message == last_store_message_) return;
  if (!loses_settings) last_store_message_ = message;
  if (global_keeping_log) AddToLogFile("settings store: " + message);
  const QString text = ResF("_VXSettingsStoreSays", {message});
  if (loses_settings) Tell(text);
  else ProgressLong(text);
}

void TFormBraidlet::TellWizard(const QString& text) {
  if (Wizard) Wizard->SetStatus(text);
}

void TFormBraidlet::Refuse(const char* what) {
  LastOutcome = TPhaseOutcome::kRefusedBusy;
  ProgressLong(Res("_VXBusyPhaseRunning"));
  if (global_keeping_log) AddToLogFile(std::string("refused while busy: ") + what);
}

void TFormBraidlet::RequestTerminate() {
  if (Busy()) {
    global_panic_state = std::max<std::uint8_t>(global_panic_state, 2);
    quit_requested_ = true;
  } else if (TerminateApplication) {
    TerminateApplication();
  }
}

// ---- phases --------------------------------------------------------------------------------

void TFormBraidlet::PostPhaseRequest(int Phase) { QCoreApplication::postEvent(this, new TRunPhaseEvent(Phase)); }

bool TFormBraidlet::event(QEvent* e) {
  if (e->type() == kRunPhaseEvent) {
    RunBraidletPhase(static_cast<TRunPhaseEvent*>(e)->Phase() & 0xFF, true);
    return true;
  }
  return TFormUtilitiesBase::event(e);
}

void TFormBraidlet::RunBraidletPhase(int Phase, bool FromWizard) {
  if (PhaseRunning()) {
    Refuse("phase request");
    return;
  }
  if (Busy()) {  // a short command (a refresh, a sort): the phase runs once it has ended
    pending_phase_ = Phase;
    pending_phase_from_wizard_ = FromWizard;
    EndBusy();
    return;
  }
  bool show_wizard_again = false;
  {
    TBusy busy(*this, TBusyKind::kPhase);
    ++PhasesRun;
    if (FromWizard)  // the markup settings as the user last chose them
      Guarded([this] { TTextTagHandler::ReCheckTagHandlerFromDuvovar(fTagHandler.get(), fTagsToTranslateList.get()); });
    show_wizard_again = RunPhaseGuarded(Phase);
  }
  if (close_requested_ || quit_requested_) return;  // done once the busy state has ended
  if (show_wizard_again || (FromWizard && WizardOpensAgainAfter(LastOutcome))) ShowWizardModally();
}

bool TFormBraidlet::RunPhaseGuarded(int Phase) {
  LastOutcome = TPhaseOutcome::kNone;
  if (Wizard) Wizard->SetStatus(QString());
  {
    const TTextsett_rec32 ts = GetTextSettings();
    if (fTagHandler) fTagHandler->fLCID = ts.lcid;
  }
  int pairs = 0;
  std::unique_ptr<IBraidletDocument> doc = OpenPhaseDocument(Phase, pairs);
  if (!doc) return false;
  const std::string stored = uishell::CurrentStoredFile().filename;
  const bool run0 = Phase == 0 || pairs <= 0;
  if (!run0 && Phase == 2) {
    ShowPhaseResult(std::move(doc), stored);
    return false;
  }
  QString note;
  if (run0 && Phase != 0) {
    note = ResF("_VXStepOneFirst", {stored});
    ProgressLong(note);
  }
  return RunBuildPhase(run0 ? 0 : 1, *doc, stored, note);
}

// A new document for the phase, its index opened and its pair count read; nullptr (the user
// told why) when the phase cannot go on. The result shown stays as it is.
std::unique_ptr<IBraidletDocument> TFormBraidlet::OpenPhaseDocument(int Phase, int& pairs) {
  std::unique_ptr<IBraidletDocument> doc = factory_ ? factory_(DocumentCallbacks()) : nullptr;
  if (!doc) {
    LastOutcome = TPhaseOutcome::kNoEngine;
    Tell(Res("_VXEngineNotAvailable"));
    return nullptr;
  }
  const std::string stored = uishell::CurrentStoredFile().filename;
  const std::string edit = Wizard ? Wizard->ElFileNameEditIndexFile->text().toStdString() : stored;
  doc->SetBasePairsFilename(edit.empty() ? stored : edit);
  global_panic_state = 0;
  bool opened = false, threw = false;
  std::string why;
  {
    TWaitCursor wait;
    TMessageCapture said;
    why = ErrorOf([&] { opened = doc->OpenIndex(stored); });
    threw = !why.empty();
    if (!threw && !opened) why = said.Text();
  }
  const std::string index = WithExtension(stored, ".tokens");
  if (!opened) {
    LastOutcome = threw ? TPhaseOutcome::kIndexDamaged : TPhaseOutcome::kIndexNotOpened;
    const QString text =
        why.empty() ? ResF("_VXIndexNotOpened", {index}) : ResF("_VXIndexNotOpenedBecause", {index, why});
    Tell(text);
    TellWizard(text);
    return nullptr;
  }
  const std::string pairs_name = doc->BasePairsFilename();
  // Phase 1 groups the pairs a phase 0 staged, when there are any; phase 2 shows the complete set.
  bool pairs_exist = false;
  pairs = 0;
  if (!ErrorOf([&] {
         doc->SelectPairsFor(Phase);
         pairs_exist = doc->PairsExist();
       }).empty())
    pairs = -1;
  if (pairs_exist) {
    const std::string error = ErrorOf([&] { pairs = doc->BasePairsCount(); });
    if (!error.empty()) pairs = -1;
  }
  QString refusal;
  if (Phase != 0 && pairs == -1) {
    LastOutcome = TPhaseOutcome::kFaultyPairsHeader;
    refusal = ResF("_VXBasePairsDamaged", {pairs_name});
  } else if (Phase != 0 && pairs_exist && pairs == 0) {
    LastOutcome = TPhaseOutcome::kNoPairs;
    refusal = ResF("_VXNoPairsFound", {index});
  }
  if (!refusal.isEmpty()) {
    Tell(refusal);
    TellWizard(refusal);
    return nullptr;
  }
  return doc;
}

// Phase 0 (the base pairs) or phase 1 (the word groups) on doc; True when it was built.
bool TFormBraidlet::RunBuildPhase(int Phase, IBraidletDocument& doc, const std::string& stored, const QString& note) {
  // The result shown stays: a phase builds its files beside the set it reads and puts the
  // new set in place only when complete.
  const int step = Phase + 1;
  bool ok = false;
  std::string error;
  {
    TWaitCursor wait;
    phase_doc_ = &doc;
    error = ErrorOf([&] {
      ok = Phase == 0 ? doc.StartBuildingIndexPairs()
                      : doc.BuildTheTriads() && global_panic_state == 0 && doc.ConstructReferences();
    });
    phase_doc_ = nullptr;
  }
  const bool stopped = global_panic_state != 0;
  QString text;
  if (!error.empty() || !ok || stopped) {
    if (!error.empty()) {
      LastOutcome = TPhaseOutcome::kFailed;
      text = ResF("_VXPhaseFailedBecause", {step, error});
      Tell(text);
    } else if (stopped) {
      LastOutcome = TPhaseOutcome::kStopped;
      text = ResF("_VXPhaseStopped", {TimeToStr(), step});
      ProgressLong(text);
    } else {
      LastOutcome = TPhaseOutcome::kFailed;
      text = ResF("_VXPhaseFailed", {step});
      Tell(text);
    }
    TellWizard(text);
    return false;
  }
  if (Phase == 0) {
    int pairs = 0;
    error = ErrorOf([&] {
      doc.SelectPairsFor(1);  // the pairs just built, which the second step groups
      pairs = doc.BasePairsCount();
    });
    if (!error.empty() || pairs <= 0) {
      LastOutcome = error.empty() ? TPhaseOutcome::kNoPairs : TPhaseOutcome::kFailed;
      text = error.empty() ? ResF("_VXNoPairsFound", {WithExtension(stored, ".tokens")})
                           : ResF("_VXPhaseFailedBecause", {step, error});
      Tell(text);
      TellWizard(text);
      return false;
    }
  }
  LastOutcome = TPhaseOutcome::kDone;
  text = ResF("_VXDoneN", {step});
  if (!note.isEmpty()) text = note + ". " + text;
  ProgressLong(text);
  TellWizard(text);
  return true;
}

// Phase 2: the files are checked and the main words built on the new document; only then
// does it replace the result shown, which stays when anything fails.
void TFormBraidlet::ShowPhaseResult(std::unique_ptr<IBraidletDocument> doc, const std::string& stored) {
  const std::string pairs_name = doc->BasePairsFilename();
  bool ready = false;
  std::string error;
  {
    TWaitCursor wait;
    phase_doc_ = doc.get();
    error = ErrorOf([&] { ready = doc->ReadyToShow(); });
    if (error.empty() && ready) {
      ProgressLong(Res("_VXSort"));
      error = ErrorOf([&] {
        doc->BuildMainWords();
        if (global_panic_state == 0)
          doc->SortMainWords(uiset::BraidletSortByFrequency() ? TMainWordSort::bl_frequency
                                                              : TMainWordSort::bl_alphabetical);
      });
    }
    phase_doc_ = nullptr;
  }
  QString text;
  if (!error.empty()) {
    LastOutcome = TPhaseOutcome::kFailed;
    text = ResF("_VXCannotShowBecause", {pairs_name, error});
  } else if (!ready) {
    LastOutcome = TPhaseOutcome::kIncompleteFiles;
    text = ResF("_VXBraidletFilesIncomplete", {pairs_name});
  }
  if (!text.isEmpty()) {
    Tell(text);
    TellWizard(text);
    return;
  }
  if (global_panic_state != 0) {
    LastOutcome = TPhaseOutcome::kStopped;
    text = ResF("_VXPhaseStopped", {TimeToStr(), 3});
    ProgressLong(text);
    TellWizard(text);
    return;
  }
  if (doc->MainWordCount() == 0) {
    LastOutcome = TPhaseOutcome::kNoMainWords;
    ProgressLong(Res("_VXNoMainWords"));
    if (ShowMessage) ShowMessage(Res("_VXNoMainWords"));
    return;
  }
  // From here the new result replaces the one shown.
  ClearTree(ElXTreeDetail);
  ClearTree(ElXTreeMain);
  FreeBraidletHolder(false);
  fData = std::move(doc);
  uishell::CurrentStoredFile().filename = stored;
  setWindowTitle(QFileInfo(QString::fromStdString(stored)).fileName());
  ShowResultPanels(true);
  FillMainTree();
  if (LastOutcome != TPhaseOutcome::kStopped) {
    LastOutcome = TPhaseOutcome::kShown;
    ProgressLong(ResF("_VXShownNMainWords", {QLocale().toString(fData->MainWordCount()).toStdString()}));
  }
}

void TFormBraidlet::FillMainTree() {
  if (!fData) return;
  QStringList notes;
  for (const auto& n : fData->Notes()) notes << QString::fromStdString(n);
  ElMemoNotes->setPlainText(notes.join('\n'));
  ClearTree(ElXTreeMain);
  SetTreesUpdating(true);
  AdvOfficeCheckBoxAsTree->setChecked(uiset::BraidletAsTree());
  const int n = fData->MainWordCount();
  ShowResultPanels(true);
  SetTreesUpdating(true);
  AdvOfficeStatusBar1->PutAStatusbarMessage(kPanelShortMessage, Res("_VXLoadCaption"));
  MainWordModel->SetDocument(fData.get());
  int rows = 0;
  int last = -1;
  for (int i = 0; i < n && global_panic_state == 0; ++i) {
    MyYieldProcess();
    if (!fData) return;  // cannot happen while busy, but never touch a freed document
    const int p = static_cast<int>(static_cast<long long>(i) * 100 / n);
    if (p != last) {
      AdvOfficeStatusBar1->PutAStatusbarProgressPercent(kPanelThisStep, p);
      last = p;
    }
    ++rows;
  }
  MainWordModel->SetRowCount(rows);
  ResultViews->FitNumberColumns(ElXTreeMain);
  PopupMenu = nullptr;  // the result's controls have pop-ups of their own
  ElListBoxSelected->clear();
  ElListBoxSelected->addItem(Res("_VXToSeeBraidletDetailsDoubleClick"));
  if (global_panic_state != 0) {
    LastOutcome = TPhaseOutcome::kStopped;
    ProgressLong(ResF("_VXPhaseStopped", {TimeToStr(), 3}));
  }
  global_panic_state = 0;
  SetTreesUpdating(false);
  AdvOfficeStatusBar1->PutAStatusbarMessage(kPanelGeneral, ResF("_VXNEntries", {rows}));
  AdvOfficeStatusBar1->PutAStatusbarMessage(kPanelShortMessage, QString());
}

}  // namespace vx
