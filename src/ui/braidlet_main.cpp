/*
 * Builds the tool's main window and carries menu clicks, suite messages, dropped files and the
 * command line to the one document it holds. Menu items enter at DispatchMenuCommand, which offers
 * them to the shared handler and passes the rest to DispatchTag. A file from the command line, the
 * last-file item or the controller is first written to the shared stored-file record, which
 * OpenStoredFile reads before it runs phase 2; a dropped file goes to the wizard instead. Busy()
 * guards these paths, because events can arrive while a step is still working on the document.
 * When the document goes, the trees and result views let go of it first.
 */
#include "ui/braidlet_main.h"
#include "ui/braidlet_main_detail.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFont>
#include <QGraphicsDropShadowEffect>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>
#include <filesystem>

#include "engine/braidlet_base.h"
#include "framework/TagHandlingGeneral.h"
#include "framework/my_TagSwapLists.h"
#include "platform/suite_link.h"
#include "platform/tarnbuf.h"
#include "platform/vx_defs.h"
#include "platform/vx_log.h"
#include "platform/vx_messages.h"
#include "platform/vx_strings.h"
#include "shell/menu_tags.h"
#include "shell/multi_tool_base.h"
#include "shell/vendra_minimal.h"
#include "shell/vendra_minimal_progress.h"
#include "ui/TMS_consts.h"
#include "ui/ToolPagesU.h"
#include "ui/braidlet_wizard.h"
#include "ui/main_word_model.h"
#include "ui/menu_qt_binding.h"
#include "ui/store_messages.h"
#include "ui/ui_help.h"
#include "ui/ui_link.h"
#include "ui/ui_settings.h"
#include "ui/ui_shell.h"
#include "ui/ui_texts.h"

namespace vx {

// Set early in the constructor and cleared by the destructor, so code that reads it must expect
// null outside the window's life.
TFormBraidlet* FormBraidlet = nullptr;

namespace {

// Hands the application's hints to the main window's hint handler.
class THintFilter : public QObject {
 public:
  // The window is the filter's parent, so the filter is deleted with it and w_ does not outlive
  // its target.
  explicit THintFilter(TFormBraidlet* w) : QObject(w), w_(w) {}
  // Sees the events of the whole application. Returning false lets Qt show the control's own tool
  // tip; returning true means the tip has been dealt with here and the event stops.
  bool eventFilter(QObject* obj, QEvent* e) override {
    if (e->type() != QEvent::ToolTip || !obj->isWidgetType()) return false;
    auto* control = static_cast<QWidget*>(obj);
    QString hint = control->toolTip();
    if (!w_->ApplicationShowHint(control, hint)) return false;
    // An empty hint must take down a tip that is still showing from the control the mouse was over
    // before.
    if (hint.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), hint, control);
    return true;
  }

 private:
  TFormBraidlet* w_;
};

// The icon comes from the parent's style, so the parent must not be null; it also owns the button
// until a tool bar takes it over.
QToolButton* ToolButton(QWidget* parent, QStyle::StandardPixmap icon, const QString& hint) {
  auto* b = new QToolButton(parent);
  b->setIcon(parent->style()->standardIcon(icon));
  b->setToolTip(hint);
  b->setAutoRaise(true);
  return b;
}

}  // namespace

// The data module is kept as a reference and must outlive the window. The order of the steps
// counts: the layout comes first because styling, help contexts and the tree selection use its
// widgets, and the first idle step is only queued, so it runs after the constructor has returned.
TFormBraidlet::TFormBraidlet(TDataModuleVendraxil& dm, TFormBraidletWizard* wizard, TBraidletDocumentFactory factory,
                             QWidget* parent)
    : TFormUtilitiesBase(parent), DataModule(dm), Wizard(wizard), factory_(std::move(factory)) {
  setObjectName("FormBraidlet");
  FormBraidlet = this;
  current_tool_var = kToolBraidlet;
  BuildLayout();
  FormCreate();  // the form base: yield hook, registration, "window is up"
  StyleTitlePanel();
  // Installed on the application and not on the window, so that tool tip events sent to any child
  // control pass through it.
  if (qApp) qApp->installEventFilter(new THintFilter(this));

  ShowMessage = [this](const QString& text) {
    QMessageBox::warning(this, QString::fromStdString(Tool_Name(kToolBraidlet)), text);
  };
  TerminateApplication = [] { QCoreApplication::quit(); };
  // Wizard is read when the hook is called, not now, so a wizard handed over later through
  // SetWizard is the one that opens. Without a wizard the answer is false, the same as a cancelled
  // one.
  ExecWizard = [this] { return Wizard && Wizard->exec() == QDialog::Accepted; };
  SendStoreMessagesTo(this, [this](const std::string& m, bool loses) { ShowStoreMessage(m, loses); });
  SetWizard(Wizard);

  AdvOfficeStatusBar1->OnPanelClick = [this](int index) {
    // Before the first showing: a stop asks first.
    if (AdvOfficeStatusBar1->PanelIndexToPanelFunction(index) != kPanelStop) return;
    // Level 1 is set only after the user has confirmed. StatusPanelClick, by contrast, raises the
    // level at each click without asking.
    if (EscapePressedWantToQuit()) global_panic_state = 1;
  };
  AdvOfficeStatusBar1->SetProcessStopButtonVisible(false);
  Progress().SetProgressStatusBar(AdvOfficeStatusBar1);
  Progress().SetUseStatusbarProgressThis(true);
  Progress().SetUseStatusbarProgressOverall(true);
  Progress().hooks.bring_application_to_front = [this] {
    if (isVisible()) {
      raise();
      activateWindow();
    }
  };
  // Commands from the controller arrive on the main window's socket.
  if (OwnWindowFd() >= 0) {
    link_notifier_ = new QSocketNotifier(OwnWindowFd(), QSocketNotifier::Read, this);
    connect(link_notifier_, &QSocketNotifier::activated, this, [this] {
      ProcessOwnWindowMessages([this](const TSuiteMessage& m) { HandleSuiteMessage(m.message, m.wparam, m.lparam); });
    });
  }
  // Goes through RequestTerminate and not straight to TerminateApplication, so that a running step
  // can stop before the program ends.
  ControllerCommandHooks.terminate = [this] { RequestTerminate(); };
  // The word lists a running step may read are replaced once it has ended.
  ControllerCommandHooks.load_word_list = [this](int n) { WhenNotBusy([n] { LoadLemmaMatchStopList(n); }); };
  ControllerCommandHooks.clear_word_list = [this](TToolNumber, int n) {
    WhenNotBusy([n] { ClearLemmaMatchStopList(n); });
  };

  {
    // Both markup objects are made from the same language and code page, and before a document can
    // exist, because DocumentCallbacks hands out plain pointers to them.
    const TTextsett_rec32 ts = GetTextSettings();
    fTagsToTranslateList = std::make_unique<TTagsToTranslateList>(ts.lcid, ts.codepage);
    fTagHandler = std::make_unique<TTextTagHandler>(ts.lcid, ts.codepage);
  }
  flevel_value = 1;
  uishell::SetMainCaption(this, "");
  // While the record says kListNothing, DispatchMenuCommand lets only Exit through. SetToolAndList
  // further down prepares the window for the braidlet list kind.
  uishell::CurrentStoredFile().list_type = kListNothing;
  SelectedTree = ElXTreeMain;

  BindMenuToMenuBar(DataModule, menuBar());
  ToolWindowList().FitMenuToListType(
      DataModule, [this](TMenuItem* m) { DispatchMenuCommand(m); }, kListBraidlet, 29);
  DataModule.UpdateAllMenuShortCutsFromDuvovar();
  // The file dialogs are prepared afresh for this window (one window per program).
  uishell::DialogCache() = uishell::BaseDataSetType{};
  SetToolAndList(kToolBraidlet, kListBraidlet);  // the menu commands act from the start
  InLookup = false;

  ElPageControl1->setCurrentWidget(ElTabSheetDetails);
  SetHelpContext(this, 5170);
  SetHelpContext(AdvPanelMain, 5210);
  SetHelpContext(ElListBoxSelected, 5210);
  SetHelpContext(ElMemoNotes, 5190);
  SetHelpContext(AdvToolBarMain, 1300);
  SetHelpContext(AdvOfficeStatusBar1, 4380);
  // A zero timer fires from the event loop, which gives the start-up code time to hand over the
  // wizard before a file from the command line is opened. With this as context the call is dropped
  // if the window goes first.
  QTimer::singleShot(0, this, [this] { FirstIdle(); });
  uishell::PlaceMainWindow(this);
  setAcceptDrops(true);
}

// Takes down, in order, what can call into the window, then what reads the document, then the
// document, and last the markup objects the document borrows. Moving fData.reset() below the two
// resets after it would leave the document with dangling pointers.
TFormBraidlet::~TFormBraidlet() {
  // The document goes first: nothing may ask it for anything once the window is going, and no
  // events are processed from here on.
  SetYieldHook(nullptr);
  // The callback given to SendStoreMessagesTo captures this window, so it has to be withdrawn
  // before the members go.
  StopStoreMessages(this);
  if (link_notifier_) link_notifier_->setEnabled(false);
  // The hooks capture this as well; assigning a fresh structure drops them all at once.
  ControllerCommandHooks = TControllerCommandHooks{};
  // The progress object is shared, so its status bar is taken away only if it is still the one of
  // this window.
  if (Progress().ProgressStatusBar == AdvOfficeStatusBar1) Progress().SetProgressStatusBar(nullptr);
  if (MainWordModel) MainWordModel->Clear();
  if (ClearDetailTree) ClearDetailTree();
  ClearDetailTree = nullptr;
  if (ResultViews) ResultViews->DocumentGoing();
  fData.reset();
  fTagHandler.reset();
  fTagsToTranslateList.reset();
  uishell::MarkToolClosing();
  // The wizard may live longer than the window, and its PostPhase captures this. Wizard is a
  // QPointer and reads as null if the wizard went first.
  if (Wizard) Wizard->PostPhase = nullptr;
  DestroyBase();
  // Another window may have taken over the global pointer in the meantime; in that case it is left
  // alone.
  if (FormBraidlet == this) FormBraidlet = nullptr;
}

// May be called again with another wizard, or with null when there is none yet. From here on the
// phases the wizard asks for are posted to the window through PostPhaseRequest.
void TFormBraidlet::SetWizard(TFormBraidletWizard* wizard) {
  Wizard = wizard;
  if (Wizard) Wizard->PostPhase = [this](int p) { PostPhaseRequest(p); };
}

// ---- layout --------------------------------------------------------------------------------

void TFormBraidlet::BuildLayout() {
  setWindowIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  resize(678, 583 + 60);
  AdvToolBarMain = addToolBar(tr("main"));
  AdvToolBarMain->setObjectName("AdvToolBarMain");
  AdvToolBarMain->setMovable(false);
  AdvToolBarMain->setFloatable(false);
  AdvOfficeCheckBoxAsTree = new QCheckBox(tr("as Tree"), AdvToolBarMain);
  AdvToolBarMain->addWidget(AdvOfficeCheckBoxAsTree);
  AdvToolBarMain->addSeparator();
  ElSpinEditLevel = new QSpinBox(AdvToolBarMain);
  // The range keeps flevel_value between 1 and 8. The value 1 is set before the signal is
  // connected, so the field does not get its first value from here but from its own initial value,
  // which is also 1.
  ElSpinEditLevel->setRange(1, 8);
  ElSpinEditLevel->setValue(1);
  ElSpinEditLevel->setToolTip(tr("tree outline level"));
  ElSpinEditLevel->setPrefix(tr("level "));
  AdvToolBarMain->addWidget(ElSpinEditLevel);
  connect(ElSpinEditLevel, &QSpinBox::valueChanged, this, [this](int v) { flevel_value = v; });

  // The stack must exist before the two panels, which add themselves to it. The title panel is
  // added first and is therefore the page that shows at the start.
  Pages = new QStackedWidget(this);
  setCentralWidget(Pages);
  BuildTitlePanel();
  BuildResultPanels();
  // Made after both panels, so that it can already reach the trees and buttons through the window.
  ResultViews = new TBraidletResultViews(this);

  PopupMenuLastFile = new QMenu(this);
  Lastfile1 = PopupMenuLastFile->addAction(tr("Last file"));
  connect(Lastfile1, &QAction::triggered, this, [this] { Lastfile1Click(); });
  PopupMenu = PopupMenuLastFile;
}

void TFormBraidlet::BuildTitlePanel() {
  AdvPanelToolname = new QWidget(Pages);
  AdvPanelToolname->setObjectName("AdvPanelToolname");
  // Needed for the gradient: without it Qt does not paint the palette's Window brush that
  // StyleTitlePanel sets.
  AdvPanelToolname->setAutoFillBackground(true);
  auto* v = new QVBoxLayout(AdvPanelToolname);
  v->setContentsMargins(20, 20, 20, 24);
  ElLabel1 = new QLabel(tr("VX Braidlet"), AdvPanelToolname);
  ElLabel1->setAlignment(Qt::AlignCenter);
  QFont title("Times New Roman", 40);
  // If the named family is not installed, Qt looks for another serif font.
  title.setStyleHint(QFont::Serif);
  ElLabel1->setFont(title);
  auto* shadow = new QGraphicsDropShadowEffect(ElLabel1);
  shadow->setOffset(5, 5);
  shadow->setBlurRadius(6);
  shadow->setColor(QColor(0, 0, 0, 90));
  ElLabel1->setGraphicsEffect(shadow);
  LabelVersion = new QLabel(AdvPanelToolname);
  LabelVersion->setAlignment(Qt::AlignCenter);
  QFont vf("Segoe UI", 16);
  vf.setStyleHint(QFont::SansSerif);
  LabelVersion->setFont(vf);
  // Stretch 1 against 0 gives the spare height to the title, and the version line stays at the
  // bottom.
  v->addWidget(ElLabel1, 1);
  v->addWidget(LabelVersion, 0);
  Pages->addWidget(AdvPanelToolname);
}

// The title panel in the colours of the current style.
void TFormBraidlet::StyleTitlePanel() {
  QPalette pal = AdvPanelToolname->palette();
  QLinearGradient g(0, 0, 0, 1);
  // In object mode the coordinates run from 0 to 1 over the panel, so the line from (0,0) to (0,1)
  // goes from top to bottom at any window size and need not be set again on a resize.
  g.setCoordinateMode(QGradient::ObjectMode);
  g.setColorAt(0, GetABaseTMSGradientBackgroundLightColour(Global_TMSStyle));
  g.setColorAt(1, GetABaseTMSGradientBackgroundDarkColour(Global_TMSStyle));
  pal.setBrush(QPalette::Window, g);
  AdvPanelToolname->setPalette(pal);
  // name() gives the colour in the form #rrggbb, which can be put straight into the style sheets
  // of the two labels.
  const QString text = GetABaseTMSTextColour(Global_TMSStyle).name();
  ElLabel1->setStyleSheet(QString("color: %1;").arg(text));
  LabelVersion->setStyleSheet(QString("color: %1;").arg(text));
}

void TFormBraidlet::BuildResultPanels() {
  AdvPanelMain = new QWidget(Pages);
  AdvPanelMain->setObjectName("AdvPanelMain");
  auto* outer = new QVBoxLayout(AdvPanelMain);
  outer->setContentsMargins(0, 0, 0, 0);
  Splitter1 = new QSplitter(Qt::Horizontal, AdvPanelMain);
  Splitter1->setHandleWidth(8);
  outer->addWidget(Splitter1);

  // Left: the Braidlet button and the selected-words box, the type-in edit, the main tree.
  auto* left = new QWidget(Splitter1);
  auto* lv = new QVBoxLayout(left);
  lv->setContentsMargins(4, 4, 0, 4);
  lv->setSpacing(4);
  auto* top = new QWidget(left);
  auto* th = new QHBoxLayout(top);
  th->setContentsMargins(0, 0, 0, 0);
  ElPopupButtonBraidlet = new QToolButton(top);
  ElPopupButtonBraidlet->setObjectName("ElPopupButtonBraidlet");
  ElPopupButtonBraidlet->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
  ElPopupButtonBraidlet->setIconSize(QSize(24, 24));
  ElPopupButtonBraidlet->setFixedSize(48, 48);
  ElPopupButtonBraidlet->setToolTip(tr("Braidlets of the selected words"));
  // Goes through DispatchTag like a menu command, so the click is refused while the window is
  // busy.
  connect(ElPopupButtonBraidlet, &QToolButton::clicked, this, [this] { DispatchTag(160); });
  ElListBoxSelected = new QListWidget(top);
  ElListBoxSelected->setObjectName("ElListBoxSelected");
  ElListBoxSelected->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ElListBoxSelected->setToolTip(tr("select and press Del to clear here"));
  ElListBoxSelected->setMaximumHeight(56);
  ElListBoxSelected->setWordWrap(true);
  ElListBoxSelected->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  th->addWidget(ElPopupButtonBraidlet);
  th->addWidget(ElListBoxSelected, 1);
  ElEditTypeIn = new QLineEdit(left);
  ElEditTypeIn->setObjectName("ElEditTypeIn");
  ElEditTypeIn->setPlaceholderText(tr("type here to get to preferred words "));
  ElEditTypeIn->setClearButtonEnabled(true);
  ElXTreeMain = new QTreeView(left);
  ElXTreeMain->setObjectName("ElXTreeMain");
  MainWordModel = new TMainWordModel(this);
  // The model is set before the header is sized, because a header without a model has no sections
  // to resize.
  ElXTreeMain->setModel(MainWordModel);
  ElXTreeMain->setRootIsDecorated(false);
  // Lets the view measure one row and use that height for the others, which matters for long
  // lists. It holds only as long as the rows really are equally high.
  ElXTreeMain->setUniformRowHeights(true);
  ElXTreeMain->setAlternatingRowColors(true);
  ElXTreeMain->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ElXTreeMain->setDragEnabled(true);
  // The text column keeps its width, which the user may change; the number column is widened
  // to its numbers when the tree is filled.
  ElXTreeMain->header()->setStretchLastSection(false);
  ElXTreeMain->header()->setSectionResizeMode(QHeaderView::Interactive);
  ElXTreeMain->header()->resizeSection(TMainWordModel::kGutter, 18);
  ElXTreeMain->header()->resizeSection(TMainWordModel::kWord, 98);
  ElXTreeMain->header()->resizeSection(TMainWordModel::kFreq, 60);
  lv->addWidget(top);
  lv->addWidget(ElEditTypeIn);
  lv->addWidget(ElXTreeMain, 1);

  // Right: the tool bar and the Details / Notes pages.
  auto* right = new QWidget(Splitter1);
  auto* rv = new QVBoxLayout(right);
  rv->setContentsMargins(0, 4, 4, 4);
  rv->setSpacing(2);
  ElToolbar2 = new QToolBar(right);
  ElToolbar2->setIconSize(QSize(18, 18));
  ElToolButtonConcordance = ToolButton(right, QStyle::SP_FileDialogContentsView, tr("run a concordance"));
  ElToolButtonClear = ToolButton(right, QStyle::SP_DialogResetButton, tr("clear any filtering"));
  ElToolButtonFilter = ToolButton(right, QStyle::SP_FileDialogListView, tr("filter"));
  ElToolbar2->addWidget(ElToolButtonConcordance);
  ElToolbar2->addWidget(ElToolButtonClear);
  ElToolbar2->addWidget(ElToolButtonFilter);
  connect(ElToolButtonConcordance, &QToolButton::clicked, this, [this] { ConcordanceClick(); });
  connect(ElToolButtonClear, &QToolButton::clicked, this, [this] { ClearFilterClick(); });
  connect(ElToolButtonFilter, &QToolButton::clicked, this, [this] { FilterClick(); });
  ElPageControl1 = new QTabWidget(right);
  ElTabSheetDetails = new QWidget(ElPageControl1);
  auto* dv = new QVBoxLayout(ElTabSheetDetails);
  dv->setContentsMargins(0, 0, 0, 0);
  ElXTreeDetail = new QTreeView(ElTabSheetDetails);
  ElXTreeDetail->setObjectName("ElXTreeDetail");
  ElXTreeDetail->setUniformRowHeights(true);
  ElXTreeDetail->setAlternatingRowColors(true);
  dv->addWidget(ElXTreeDetail);
  ElTabSheetNotes = new QWidget(ElPageControl1);
  auto* nv = new QVBoxLayout(ElTabSheetNotes);
  nv->setContentsMargins(0, 0, 0, 0);
  ElMemoNotes = new QPlainTextEdit(ElTabSheetNotes);
  ElMemoNotes->setObjectName("ElMemoNotes");
  ElMemoNotes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  nv->addWidget(ElMemoNotes);
  ElPageControl1->addTab(ElTabSheetDetails, tr("Details"));
  ElPageControl1->addTab(ElTabSheetNotes, tr("Notes"));
  rv->addWidget(ElToolbar2);
  rv->addWidget(ElPageControl1, 1);

  Splitter1->addWidget(left);
  Splitter1->addWidget(right);
  Splitter1->setSizes({239, 440});
  // Index 1 is the right side. It takes the extra width when the window grows, while the left
  // side, with stretch 0, keeps its own.
  Splitter1->setStretchFactor(1, 1);
  Pages->addWidget(AdvPanelMain);
}

// Asks the page stack and not fData, so a document that is held but not yet shown does not count.
bool TFormBraidlet::ShowingResult() const { return Pages->currentWidget() == AdvPanelMain; }

// Switches between the two pages. It neither fills nor empties the trees, so the callers do that
// beforehand.
void TFormBraidlet::ShowResultPanels(bool Show) {
  if (Show) {
    const TMenuItem* toolbar = DataModule.FindByName("Toolbar2");
    // If the menu has no such item, the tool bar is shown; otherwise the item's check mark
    // decides.
    AdvToolBarMain->setVisible(!toolbar || toolbar->Checked);
    Pages->setCurrentWidget(AdvPanelMain);
    // Ends a tree fill. The flag counts as busy in Busy(), so leaving it set would have further
    // commands refused.
    SetTreesUpdating(false);
    InLookup = false;
    return;
  }
  AdvToolBarMain->hide();
  Pages->setCurrentWidget(AdvPanelToolname);
  StyleTitlePanel();  // the version in the style's text colour
  LabelVersion->setText(ResF("_VXVersion", {uiset::GetVersionInfo()}));
}

// ---- the document --------------------------------------------------------------------------

TDocumentCallbacks TFormBraidlet::DocumentCallbacks() {
  TDocumentCallbacks cb;
  cb.entries_known = [this](int n) { HolderEntriesKnown(n); };
  cb.centre_of_main_form = [this] {
    // Screen coordinates, worked out at the moment of the call, so a window that has been moved
    // still gives its present centre.
    const QPoint c = mapToGlobal(rect().center());
    return std::pair<int, int>(c.x(), c.y());
  };
  cb.tag_handler = fTagHandler.get();
  cb.tags_to_translate = fTagsToTranslateList.get();
  return cb;
}

// Replaces the held document by a new one. The result is true in each case; whether there is a
// document shows in fData, which is empty without a factory.
bool TFormBraidlet::NewBraidletHolder(std::uint8_t AKind) {
  uishell::CurrentStoredFile().list_type = AKind;
  // The views let go before the assignment below destroys the old document.
  if (ResultViews) ResultViews->DocumentGoing();
  fData = factory_ ? factory_(DocumentCallbacks()) : nullptr;
  return true;
}

void TFormBraidlet::FreeBraidletHolder(bool ClearStoredFile) {
  // Without a document the call does nothing, so ClearStoredFile has an effect only while one is
  // held.
  if (!fData) return;
  MainWordModel->Clear();  // rows must not ask a document that is going
  if (ClearDetailTree) ClearDetailTree();
  if (ResultViews) ResultViews->DocumentGoing();
  fData.reset();
  if (ClearStoredFile) {
    uishell::CurrentStoredFile().Clear();
    uishell::SetMainCaption(this, "");
  }
}

void TFormBraidlet::ClearBraidletDisplay() {
  DropShownResult();
  FreeBraidletHolder(true);
  if (Wizard) Wizard->UpdateSteps();
}

// Empties the trees while the document still exists, since the rows may ask it for their contents.
// Only then is the document released, and the title page comes up last.
void TFormBraidlet::DropShownResult() {
  ClearTree(ElXTreeDetail);
  ClearTree(ElXTreeMain);
  ElListBoxSelected->clear();
  ElMemoNotes->clear();
  FreeBraidletHolder(false);
  ShowResultPanels(false);
  PopupMenu = PopupMenuLastFile;
}

void TFormBraidlet::CloseBraidletFile() {
  ClearTree(ElXTreeDetail);
  ClearTree(ElXTreeMain);
  ElListBoxSelected->clear();
  // Passing true here, where DropShownResult passes false, is what clears the stored-file record
  // and the caption along with the document.
  FreeBraidletHolder(true);
  ShowResultPanels(false);
  PopupMenu = PopupMenuLastFile;
}

void TFormBraidlet::HolderEntriesKnown(int Count) {
  // A count that arrives while fData is empty is dropped, since it belongs to nothing the window
  // holds.
  if (fData) uishell::ShowEntryCount(AdvOfficeStatusBar1, Count);
}

void TFormBraidlet::SetToolAndList(int t, std::uint8_t L) {
  current_tool_var = static_cast<TToolNumber>(t);
  uishell::SetMainCaption(this, "");
  // The second argument tells whether a document is held at this moment, so the result depends on
  // when the method is called.
  uishell::PrepareFileDialogs(L, fData != nullptr);  // records L when anything changed
}

// Stops the repainting of both trees and marks the window busy through trees_updating_. Each call
// with true needs a later one with false, or the trees stay frozen and commands are refused.
void TFormBraidlet::SetTreesUpdating(bool Value) {
  trees_updating_ = Value;
  ElXTreeMain->setUpdatesEnabled(!Value);
  ElXTreeDetail->setUpdatesEnabled(!Value);
}

// Empties one of the two trees; another tree, or null, is left alone. The clearing is announced
// only when there are rows to clear.
void TFormBraidlet::ClearTree(QTreeView* ATree) {
  if (ATree == ElXTreeMain) {
    if (MainWordModel->rowCount() > 0) ProgressLong(ResF("_VXClearingNmanyBraidletItems", {MainWordModel->rowCount()}));
    // The former state is put back afterwards, so clearing in the middle of a fill does not turn
    // repainting on too early.
    const bool was = trees_updating_;
    SetTreesUpdating(true);
    MainWordModel->SetRowCount(0);
    SetTreesUpdating(was);
  } else if (ATree == ElXTreeDetail) {
    if (ATree->model() && ATree->model()->rowCount() > 0)
      ProgressLong(ResF("_VXClearingNmanyBraidletItems", {ATree->model()->rowCount()}));
    // The detail view owns the way its tree is emptied and supplies it as a hook; until it has
    // done so there is nothing to clear.
    if (ClearDetailTree) ClearDetailTree();
  }
}

// The status bar gets the text each time. The progress display gets it too, but only when it
// belongs to the shell and is not hidden.
void TFormBraidlet::ProgressLong(const QString& text) {
  AdvOfficeStatusBar1->PutAStatusbarMessage(kPanelLongMessage, text);
  if (Progress().AtShellOrTool == sotShell && !Progress().Hidden) Progress().ProgressLongMessage(text.toStdString());
}

void TFormBraidlet::HandleSuiteMessage(std::uint32_t message, std::uint32_t wparam, std::uint64_t lparam) {
  if (message == kMsgWizardPhase) {
    // Only the low byte carries the phase: an lparam of 0x0102 gives phase 2. The request is
    // posted and not run here, so the socket handler returns quickly.
    PostPhaseRequest(static_cast<int>(lparam & 0xFF));
    return;
  }
  if (message == kMsgHelpRequest) {
    WMHelpRequest(static_cast<int>(wparam));
    return;
  }
  if (message != kMsgCommand) return;  // the other numbers are accepted and ignored
  TSuiteMessage msg{message, wparam, lparam};
  TDecodedMessage decoded;
  // Must run before the next line, because it receives the decoded structure whose code
  // WMControllerCommand acts on.
  HandleControllerCommand(msg, decoded);  // the shell's own commands first
  WMControllerCommand(decoded.code);
}

// ---- commands ------------------------------------------------------------------------------

void TFormBraidlet::DispatchMenuCommand(TMenuItem* Sender) {
  // A missing sender gives -1, which no command uses and which the tests below stop.
  const int tag = Sender ? Sender->Tag : -1;
  // A list kind that makes the menus inert never locks Exit.
  if (uishell::CurrentStoredFile().list_type == kListNothing && tag != menu::Exit) return;
  if (tag < 0) return;
  // A check mark the user changed is a stored setting that every tool of the suite sees.
  if (Sender && Sender->AutoCheck && tag <= kMaxMenuTag && CheckableMenuItems.test(tag))
    uiset::SetMenuItemChecked(tag, Sender->Checked);
  uishell::TSharedCommandContext ctx;
  ctx.OnOpen = [this] { return ShowWizardModally(); };
  // Tests Busy() itself as well, since the shared handler calls it at a moment of its own
  // choosing.
  ctx.OnClose = [this] {
    if (Busy()) return Refuse("close");
    CloseBraidletFile();
  };
  ctx.OnHelp = [] { HandleAHelpFileChoice(HelpContextOfTool(kToolBraidlet)); };
  ctx.OnStatusBarToggled = [this] {
    ToolWindowList().fHasData = ShowingResult();
    FitToolbarAndStatusBar(DataModule, AdvToolBarMain, AdvOfficeStatusBar1);
  };
  ctx.OnIndexSettings = [this] { ShowIndexSettingsStandIn(); };
  ctx.OnToolSettings = [this] { ShowToolSettingsStandIn(); };
  ctx.OnNeedsController = [this](const std::string& caption) { ProgressLong(ResF("_VXNeedsController", {caption})); };
  // Null while no document is held.
  ctx.holder = fData ? fData->Holder() : nullptr;
  // Open and Close are stopped here because the shared handler would otherwise act on them. Other
  // shared commands, such as help, are not held up at this point, and what is left over meets the
  // busy test in DispatchTag.
  if ((tag == menu::Open || tag == menu::Close) && Busy()) return Refuse(tag == menu::Open ? "open" : "close");
  if (uishell::HandleSharedMenuCommand(Sender, tag, ctx)) return;
  DispatchTag(tag);
}

void TFormBraidlet::DispatchTag(int Tag) {
  // Comes before the busy test on purpose: leaving must be possible during a long step, and
  // RequestTerminate waits for the step itself.
  if (Tag == menu::Exit) return RequestTerminate();
  if (Busy()) return Refuse("command");
  switch (Tag) {
    case menu::NewFile: NNewFile(); break;
    case menu::SaveAsPlainText:
    case menu::SaveAsXml:
    case menu::SaveAsExcel: SaveTreeAs(Tag); break;
    case menu::Copy: CopyTreeSelection(); break;
    case menu::Filenames: ShowTextFileNames(); break;
    case menu::Vocabroll: ExportAllBraidlets(); break;
    case menu::ContextHelp:  // the help of the place that has the focus
      DataModule.HandleAHelpFileChoice(GetTheBestHelpContext(0, QApplication::focusWidget()));
      break;
    case menu::Braidlets: ElPopupButtonBraidletClick(); break;
    case menu::LastFile: Lastfile1Click(); break;
    default: break;  // no grid page to pass the command to in this tool
  }
}

void TFormBraidlet::NNewFile() {
  if (Busy()) return Refuse("new");
  // The result shown stays until the wizard has opened another index and shows it.
  if (Wizard) Wizard->UpdateSteps();
  // A wizard that is already on the screen has just had its steps updated and is not opened a
  // second time.
  if (!Wizard || !Wizard->isVisible()) ShowWizardModally();
}

// True only when the user accepted the wizard; a busy window, a missing wizard and a cancel all
// give false.
bool TFormBraidlet::ShowWizardModally() {
  if (Busy()) {
    Refuse("wizard");
    return false;
  }
  // exec() makes the dialog modal, and Qt applies a change of modality only to a window that is
  // hidden at that time.
  if (Wizard && Wizard->isVisible()) Wizard->hide();
  return ExecWizard && ExecWizard();
}

// Callers set the filename in the stored-file record first; this method takes the name from there.
// It returns false only when the window is busy.
bool TFormBraidlet::OpenStoredFile() {
  if (Busy()) {
    Refuse("open stored file");
    return false;
  }
  const std::string name = uishell::CurrentStoredFile().filename;
  if (Wizard) Wizard->ElFileNameEditIndexFile->setText(QString::fromStdString(name));
  // Later wizard steps start from the index of this file.
  std::filesystem::path tokens(name);
  // Swaps the last extension only: a file data/set.abc looks for data/set.tokens beside it. If
  // there is no such file, the word index remembered so far stays.
  tokens.replace_extension(".tokens");
  std::error_code ec;
  if (std::filesystem::is_regular_file(tokens, ec)) uiset::SetLastUsedFile(kListWordIndex, tokens.string());
  // How the phase went is not in the return value below; true means only that the request was not
  // refused, and LastOutcome holds the outcome.
  RunBraidletPhase(2);
  DataModule.SetContextMenuHelp(this, DataModule.PopupActionBar1());
  return true;
}

void TFormBraidlet::Lastfile1Click() {
  if (Busy()) return Refuse("last file");
  const std::string name = uiset::GetLastMainToolFileName(kToolBraidlet);
  std::error_code ec;
  // The remembered file may have been moved or deleted since. Nothing is said in that case, and
  // the error_code form keeps a failing file system from throwing.
  if (name.empty() || !std::filesystem::is_regular_file(name, ec)) return;
  std::string why;
  if (!uishell::FileIsForThisTool(name, &why)) {
    if (ShowMessage) ShowMessage(QString::fromStdString(why));
    return;
  }
  // The record is written only after the checks, so a file that is turned down leaves the present
  // entry as it was.
  uishell::CurrentStoredFile().filename = name;
  uishell::CurrentStoredFile().list_type = kListBraidlet;
  OpenStoredFile();
}

void TFormBraidlet::WMControllerCommand(int code) {
  if (code == cmd::SettingsChanged) {
    // Restyling touches the whole window, so it is done only when the style really differs, and
    // before the refresh.
    if (GetCurrentTMSStyle() != Global_TMSStyle) MudancaDeEstilo();
    RefreshFromSettings(cmd::SettingsChanged);
  } else if (code == cmd::OpenHandedOverFile) {
    // Unlike a settings change, which RefreshFromSettings puts off until the work ends, a file
    // handed over during a step is refused and not kept for later.
    if (Busy()) return Refuse("controller open");
    const std::string name = uiset::GetMyTempFilename();
    if (name.empty()) return;
    std::string why;
    if (!uishell::FileIsForThisTool(name, &why)) {
      if (ShowMessage) ShowMessage(QString::fromStdString(why));
      return;
    }
    uishell::CurrentStoredFile().filename = name;
    uishell::CurrentStoredFile().list_type = kListBraidlet;
    if (OpenStoredFile()) {
      show();
      raise();
    }
  }
}

void TFormBraidlet::WMDropFiles(const std::vector<std::string>& files) {
  if (files.empty()) return;
  const std::string& name = files.front();  // only the first file is looked at
  std::string why;
  if (!uishell::FileIsForThisTool(name, &why)) {
    if (ShowMessage) ShowMessage(QString::fromStdString(why));
    return;
  }
  // Tested after the file check, so a file of the wrong kind is explained even during a running
  // step. The record is still untouched at this point.
  if (Busy()) return Refuse("dropped file");
  uishell::CurrentStoredFile().filename = name;
  ShowWizardModally();
}

void TFormBraidlet::FirstIdle() {
  if (first_idle_done_) return;
  // Set before the work starts, because opening a file can let events through and the method must
  // not begin again.
  first_idle_done_ = true;
  if (!ShowingResult()) AdvToolBarMain->hide();
  if (ParamCount() >= 1 && !ParamStr(1).empty()) {
    TVXParamsFound found;
    ParseCommandLine(found);
    const std::string text = found.formatted_params;
    if (!text.empty()) {  // only switches: nothing to open
      if (global_keeping_log) AddToLogFile(Format(ResStr("_VXLoadingX"), {text}));
      // Fills in the name and the list kind, and the branches below tell three failures from
      // success: no name means not found, kListNothing means nothing to open, and otherwise the
      // file may still belong to another tool.
      StoredFileFromParameter(text, uishell::CurrentStoredFile());
      std::string why;
      if (uishell::CurrentStoredFile().filename.empty()) {
        if (ShowMessage) ShowMessage(ResF("_VXFileNotFound", {text}));
        // Puts a usable list kind back, since kListNothing would leave the menus inert after the
        // message.
        uishell::CurrentStoredFile().list_type = kListBraidlet;
      } else if (uishell::CurrentStoredFile().list_type == kListNothing) {
        // a zip that holds no file of its kind: nothing opens
      } else if (!uishell::FileIsForThisTool(uishell::CurrentStoredFile().filename, &why)) {
        if (ShowMessage) ShowMessage(QString::fromStdString(why));
        uishell::CurrentStoredFile().Clear();
        // Set again after Clear() for the same reason: the user must be able to open something
        // else.
        uishell::CurrentStoredFile().list_type = kListBraidlet;
      } else {
        uishell::CurrentStoredFile().list_type = kListBraidlet;
        OpenStoredFile();
      }
    }
  }
  // Runs with or without a file on the command line; without a document it returns at once.
  RefreshFromSettings(-1);
  // From now on every idle moment resets the last action: the moment the event loop is about
  // to wait for the next event.
  if (auto* dispatcher = QAbstractEventDispatcher::instance())
    connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &TFormBraidlet::ResetLastActionOnIdle);
}

void TFormBraidlet::ResetLastActionOnIdle() { flast_action = 0; }

void TFormBraidlet::StatusPanelClick(int PanelIndex) {
  switch (AdvOfficeStatusBar1->PanelIndexToPanelFunction(PanelIndex)) {
    case kPanelStop:
      // The level stops at 3, so repeated clicks press harder on a running step without running
      // past the highest value.
      if (global_panic_state < 3) ++global_panic_state;
      break;
    case kPanelHelp: HandleAHelpFileChoice(HelpContextOf(ElPageControl1->currentWidget())); break;
    default: break;
  }
}

void TFormBraidlet::SetStylerRegistered(bool Register) {
  if (Register) DataModule.AdvAppStylerTDM.RegisterFormStyler(this);
  else DataModule.AdvAppStylerTDM.UnregisterFormStyler(this);
}

// The title panel has a gradient and label style sheets of its own, so it is coloured again after
// the base class has done its part.
void TFormBraidlet::MudancaDeEstilo() {
  TFormUtilitiesBase::MudancaDeEstilo();
  StyleTitlePanel();
}

// Climbs from the control through its parents, so a label or button inside a status bar panel is
// recognised too. True means the control lies in the status bar; if the panel has no text, HintStr
// keeps the control's own tip.
bool TFormBraidlet::ApplicationShowHint(const QWidget* control, QString& HintStr) const {
  for (const QWidget* w = control; w; w = w->parentWidget())
    if (w == AdvOfficeStatusBar1) {
      const QString text = AdvOfficeStatusBar1->PanelHint(control);
      if (!text.isEmpty()) HintStr = text;
      return true;
    }
  return false;
}

void TFormBraidlet::WMHelpRequest(int HelpContext) {
  DataModule.HandleAHelpFileChoice(GetTheBestHelpContext(HelpContext));
}

void TFormBraidlet::ContextHelpDetailedClick(bool FromDetailTree) {
  DataModule.HandleAHelpFileChoice(FromDetailTree ? 5210 : 5190);
}

void TFormBraidlet::ElPopupButtonStopClick() {
  if (global_panic_state < 3) ++global_panic_state;
}

void TFormBraidlet::SetupStatusBarEvents() {
  TFormUtilitiesBase::SetupStatusBarEvents();
  // The two tab sheets are null until BuildLayout has run, so this must not be called earlier.
  SetHelpContext(ElTabSheetDetails, 5210);
  SetHelpContext(ElTabSheetNotes, 5210);
}

// Brings changed settings to the held document. The tests run from cheap to costly, and the busy
// test stands before the TBusy below, which would otherwise make the method refuse itself.
void TFormBraidlet::RefreshFromSettings(int ATag) {
  if (uishell::ToolClosing() && !isVisible()) return;
  if (!fData) return;
  if (Busy()) {
    // The settings the controller changed reach the document once the work has ended; the
    // refresh of an activation comes again with the next one.
    if (ATag == cmd::SettingsChanged && !refresh_pending_) {
      // Several settings commands during one step end in a single refresh: the first sets the flag
      // and queues the work, and the later ones find it set.
      refresh_pending_ = true;
      WhenNotBusy([this] {
        // Cleared before the call, so that the refresh can queue itself again should the window be
        // busy once more.
        refresh_pending_ = false;
        RefreshFromSettings(cmd::SettingsChanged);
      });
    }
    return;
  }
  // Only the tool's active window follows a refresh, unless the controller asked for it.
  if (ATag != cmd::SettingsChanged && uilink::ControllerPresent() &&
      GetActiveMainToolWindow(kToolBraidlet) != global_own_HWnd)
    return;
  // Reading the markup lists lets events through: nothing may replace the document meanwhile.
  TBusy busy(*this, TBusyKind::kShort);
  // An error while the settings are read becomes a message and does not leave this method; the
  // check box below is set in either case.
  Guarded([&] { fData->RefreshSettings(ATag); });
  AdvOfficeCheckBoxAsTree->setChecked(uiset::BraidletAsTree());
}

void TFormBraidlet::showEvent(QShowEvent* e) {
  TFormUtilitiesBase::showEvent(e);
  FormShowBase();
  // The base class gets each show event, but what follows belongs to the first one only; otherwise
  // hiding and showing the window would replace a shown result by the title page.
  if (shown_once_) return;
  // Set before the wait below, so that a further show event during it does not repeat these steps.
  shown_once_ = true;
  PopupMenu = PopupMenuLastFile;
  uishell::WaitForControllerWindow();
  ShowResultPanels(false);
  const std::string last = uiset::GetLastMainToolFileName(kToolBraidlet);
  Lastfile1->setText(last.empty() ? tr("Last file") : QString::fromStdString(uishell::LastFileMenuCaption(last)));
}

void TFormBraidlet::closeEvent(QCloseEvent* e) {
  if (Busy()) {
    // Closing waits for the running step: it is asked to stop and the window closes after it.
    global_panic_state = std::max<std::uint8_t>(global_panic_state, 2);
    close_requested_ = true;
    // Keeps the window open for now; the flag set above is what ExitRequested() reports until the
    // work has ended.
    e->ignore();
    return;
  }
  e->accept();
}

void TFormBraidlet::dragEnterEvent(QDragEnterEvent* e) {
  // Only the presence of URLs is tested here. Whether they are local files shows at the drop, and
  // whether this tool can use them in WMDropFiles.
  if (e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void TFormBraidlet::dropEvent(QDropEvent* e) {
  std::vector<std::string> files;
  for (const QUrl& u : e->mimeData()->urls())
    if (u.isLocalFile()) files.push_back(u.toLocalFile().toStdString());
  e->acceptProposedAction();
  // Opened once the drop has returned to the event loop (the wizard is modal).
  QTimer::singleShot(0, this, [this, files] { WMDropFiles(files); });
}

}  // namespace vx
