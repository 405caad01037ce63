/*
 * Turns the words chosen in the main-word tree into a detail tree of braidlets, and lets the user
 * sort, filter, copy, save, export and look up what it shows. Words go into the selected-words box
 * under their slot; BraidletClick maps the slots to current list positions, BuildAndFill has the
 * results object build the clusters, and FillDetailTree loads them into DetailModel and attaches
 * that to the view. Long work holds a TBusy on the window, marks the trees as updating and polls
 * global_panic_state, which must be zeroed before a run and read before it is zeroed again. The
 * results object belongs to one document and is replaced, with the detail rows cleared first, as
 * soon as Results() sees another one.
 */
#include "ui/braidlet_main_detail.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateTime>
#include <QDesktopServices>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <unordered_set>

#include "framework/braidlets_export_file.h"
#include "framework/communicate_with_korvane.h"
#include "framework/holder_list_export.h"
#include "framework/list_export_cells.h"
#include "framework/tree_save_writer.h"
#include "platform/settings_records.h"
#include "platform/tarnbuf.h"
#include "platform/vx_defs.h"
#include "platform/vx_messages.h"
#include "platform/vx_paths.h"
#include "platform/vx_stream.h"
#include "platform/vx_strings.h"
#include "shell/menu_tags.h"
#include "ui/braidlet_export_U.h"
#include "ui/braidlet_main.h"
#include "ui/detail_tree_model.h"
#include "ui/lemma_showerU.h"
#include "ui/main_word_model.h"
#include "ui/save_as_dialog.h"
#include "ui/ui_settings.h"
#include "ui/ui_shell.h"
#include "ui/ui_texts.h"

namespace vx {

namespace fs = std::filesystem;

namespace {

// Item data role holding the slot of a main word. A box line without valid data here is a hint
// line, and the code that collects words skips it.
constexpr int kSlotRole = Qt::UserRole + 1;

// Lets the selected-words box take words dragged from the main-word tree, and the Delete key.
class TBoxEvents : public QObject {
 public:
  // Parented to the form, so the form deletes it; both stored pointers are borrowed.
  TBoxEvents(TBraidletResultViews* views, TFormBraidlet* w) : QObject(w), views_(views), w_(w) {}
  // One filter serves the box, its viewport and both trees, so key events are told apart by obj.
  // Returning true consumes the event; false lets the widget handle it as usual.
  bool eventFilter(QObject* obj, QEvent* e) override {
    switch (e->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto* d = static_cast<QDragMoveEvent*>(e);
        // Drags from elsewhere are left unaccepted, so the box takes words from the main tree and
        // nothing else.
        if (d->source() == w_->ElXTreeMain) {
          d->acceptProposedAction();
          return true;
        }
        return false;
      }
      case QEvent::Drop: {
        auto* d = static_cast<QDropEvent*>(e);
        // DropOnBox refuses while the window is busy; the event then goes on unaccepted.
        if (!views_->DropOnBox(d->source())) return false;
        d->acceptProposedAction();
        return true;
      }
      case QEvent::KeyPress:
        if (obj == w_->ElXTreeMain || obj == w_->ElXTreeDetail) {
          auto* k = static_cast<QKeyEvent*>(e);
          const QString t = k->text();
          // Arrow keys and bare Shift give no text, Enter gives an unprintable one, and Ctrl or
          // Alt means a shortcut. All of these must still reach the tree, so they are passed on
          // and never join the search prefix.
          if (t.isEmpty() || !t.at(0).isPrint() || (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
            return false;
          return views_->ElXTreeKeyPress(static_cast<QTreeView*>(obj), t);
        }
        if (obj == w_->ElListBoxSelected && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete &&
            w_->ElListBoxSelected->currentItem()) {
          views_->DeleteSelectedBoxLines();
          return true;
        }
        return false;
      default: return false;
    }
  }

 private:
  TBraidletResultViews* views_;
  TFormBraidlet* w_;
};

}  // namespace

TBraidletResultViews::TBraidletResultViews(TFormBraidlet* w) : QObject(w), w_(w) {
  // The factory and TryToShow are plain replaceable members with working defaults. A new factory
  // takes effect when Results() next meets a different document, not for results already made.
  ResultsFactory = DefaultBraidletResultsFactory();
  DetailModel = new TDetailTreeModel(this);
  TryToShow = [](const std::string& f) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(f)));
  };
  WireSignals();
}

TBraidletResultViews::~TBraidletResultViews() = default;

// Runs once, from the constructor. The main tree must already have its model by then, because its
// selection model is connected here and does not exist before a model is set.
void TBraidletResultViews::WireSignals() {
  TFormBraidlet* w = w_;
  // The window empties the detail tree through this (New, Close, phase runs, destruction).
  w->ClearDetailTree = [this] {
    DetailModel->Clear();  // first: the view then lets go of its rows in one step
    if (w_->ElXTreeDetail->model() == DetailModel) w_->ElXTreeDetail->setModel(nullptr);
  };
  // Main-word tree: header clicks sort it, a double click puts the word into the box.
  w->ElXTreeMain->header()->setSectionsClickable(true);
  connect(w->ElXTreeMain->header(), &QHeaderView::sectionClicked, this, [this](int s) { MainHeaderClick(s); });
  connect(w->ElXTreeMain, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
    if (!w_->Busy()) AddMainRowToBox(i.row());
  });
  // The box's words belong to the main tree's list: emptied with it.
  connect(w->MainWordModel, &QAbstractItemModel::modelReset, this, [this] { w_->ElListBoxSelected->clear(); });
  // Removing some rows keeps the box; it is emptied only once the tree has no rows left.
  connect(w->MainWordModel, &QAbstractItemModel::rowsRemoved, this, [this] {
    if (w_->MainWordModel->rowCount() == 0) w_->ElListBoxSelected->clear();
  });
  w->ElXTreeMain->setSelectionMode(QAbstractItemView::ExtendedSelection);
  w->ElXTreeMain->setDragDropMode(QAbstractItemView::DragOnly);
  auto* box_events = new TBoxEvents(this, w);
  w->ElListBoxSelected->setAcceptDrops(true);
  w->ElListBoxSelected->viewport()->setAcceptDrops(true);
  // Drag and drop events arrive at the viewport of an item view and key events at the view itself,
  // so the box needs the filter on both.
  w->ElListBoxSelected->viewport()->installEventFilter(box_events);
  w->ElListBoxSelected->installEventFilter(box_events);
  w->ElXTreeMain->installEventFilter(box_events);
  w->ElXTreeDetail->installEventFilter(box_events);
  w->ElListBoxSelected->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(w->ElListBoxSelected, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    QMenu m;
    m.addAction(tr("Delete"), this, [this] { DeleteSelectedBoxLines(); });
    m.addAction(tr("Context Help"), this, [this] { w_->ContextHelpDetailedClick(false); });
    m.exec(w_->ElListBoxSelected->viewport()->mapToGlobal(p));
  });
  // The tree last selected in is the one copy, save-as and the type-in work on.
  connect(w->ElXTreeMain, &QAbstractItemView::pressed, this, [this] { w_->SelectedTree = w_->ElXTreeMain; });
  // The same is done on selection changes of the detail tree, but that connection is made in
  // FillDetailTree, where the selection model is created.
  connect(w->ElXTreeDetail, &QAbstractItemView::pressed, this, [this] { w_->SelectedTree = w_->ElXTreeDetail; });
  // Covers selection by keyboard or by code, which the pressed signal does not report. The
  // selected words are also listed in the status bar.
  connect(w->ElXTreeMain->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    w_->SelectedTree = w_->ElXTreeMain;
    QStringList words;
    for (const QModelIndex& i : w_->ElXTreeMain->selectionModel()->selectedRows(TMainWordModel::kWord))
      words << w_->MainWordModel->data(i, Qt::DisplayRole).toString();
    Progress(words.join(','));
  });
  // Type-in: after each key but Enter, in the tree last used.
  connect(w->ElEditTypeIn, &QLineEdit::textEdited, this, [this](const QString& t) {
    if (w_->SelectedTree && !w_->Busy()) TypeInLookup(w_->SelectedTree, t);
  });
  // Detail tree.
  w->ElXTreeDetail->setSelectionMode(QAbstractItemView::ExtendedSelection);
  w->ElXTreeDetail->setSelectionBehavior(QAbstractItemView::SelectRows);
  w->ElXTreeDetail->setIndentation(12);
  w->ElXTreeDetail->header()->setSectionsClickable(true);
  connect(w->ElXTreeDetail->header(), &QHeaderView::sectionClicked, this, [this](int s) { DetailHeaderClick(s); });
  connect(w->ElXTreeDetail, &QAbstractItemView::clicked, this, [this] { DetailRowClicked(); });
  connect(w->ElXTreeDetail, &QAbstractItemView::doubleClicked, this, [this] { ConcordanceClick(); });
  w->ElXTreeDetail->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(w->ElXTreeDetail, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
    QMenu m;
    m.addAction(tr("Concordance"), this, [this] { ConcordanceClick(); });
    m.addAction(tr("Show Details"), this, [this] { ShowDetails(); });
    m.addAction(tr("Context Help"), this, [this] { w_->ContextHelpDetailedClick(true); });
    m.exec(w_->ElXTreeDetail->viewport()->mapToGlobal(p));
  });
  // The level is stored even while the window is busy; only the expanding is skipped then, and the
  // next expansion uses the stored value.
  connect(w->ElSpinEditLevel, &QSpinBox::valueChanged, this, [this](int v) {
    SetOutlineLevel(v);
    if (!w_->Busy()) ExpandDetailTreeToLevel();
  });
  // clicked comes from the user alone, so setting the box from code does not refill the tree. The
  // next connection uses toggled, which also fires for changes made by code, so the level field
  // stays in step either way.
  connect(w->AdvOfficeCheckBoxAsTree, &QCheckBox::clicked, this, [this] { AsTreeClick(); });
  connect(w->AdvOfficeCheckBoxAsTree, &QCheckBox::toggled, w->ElSpinEditLevel, &QWidget::setEnabled);
  // toggled reports changes only, so the starting state has to be set by hand.
  w->ElSpinEditLevel->setEnabled(w->AdvOfficeCheckBoxAsTree->isChecked());
}

// To be called while the document still exists. The rows go before the results they are read from,
// and the view lets go of the model before either is used again.
void TBraidletResultViews::DocumentGoing() {
  DetailModel->Clear();
  if (w_->ElXTreeDetail && w_->ElXTreeDetail->model() == DetailModel) w_->ElXTreeDetail->setModel(nullptr);
  results_.reset();
  // Results() compares document addresses. If the old address stayed here, a new document placed
  // at the same address would count as known and would get no results object.
  results_doc_ = nullptr;
}

// Makes the results object on first use for the current document and hands out a borrowed pointer,
// which is valid until the document changes. Null means there is no document or no factory, so
// callers test it.
IBraidletResults* TBraidletResultViews::Results() {
  IBraidletDocument* doc = w_->fData.get();
  if (doc != results_doc_) {
    // The rows of the detail tree belong to the result that is going.
    DetailModel->Clear();
    // The old results are destroyed before the factory runs, so two results objects never exist
    // side by side here.
    results_.reset();
    results_doc_ = doc;
    if (doc && ResultsFactory) results_ = ResultsFactory(doc);
  }
  return results_.get();
}

void TBraidletResultViews::Message(const QString& text) {
  if (w_->ShowMessage) w_->ShowMessage(text);
}

void TBraidletResultViews::Progress(const QString& text) {
  w_->AdvOfficeStatusBar1->PutAStatusbarMessage(kPanelLongMessage, text);
}

void TBraidletResultViews::ThisStep(int percent) {
  w_->AdvOfficeStatusBar1->PutAStatusbarProgressPercent(kPanelThisStep, percent);
}

// The overall bar only moves forward: after 60, a call with 40 is ignored. A new run must
// therefore set overall_ back to 0 first.
void TBraidletResultViews::Overall(int percent) {
  if (percent < overall_) return;
  overall_ = percent;
  w_->AdvOfficeStatusBar1->PutAStatusbarProgressPercent(kPanelOverall, percent);
}

void TBraidletResultViews::Open(const std::string& filename) {
  // With no TryToShow set, nothing is opened and nothing is reported.
  if (TryToShow && !TryToShow(filename)) Message(ResF("_VXNoProgramOpens", {filename}));
}

// The box's words joined by commas, such as "one,two", in box order and without hint lines.
// Callers take this together with BoxMainIndices, so that the text and the list positions describe
// the same words.
QString TBraidletResultViews::BoxWords() const {
  QStringList words;
  for (int i = 0; i < w_->ElListBoxSelected->count(); ++i)
    if (w_->ElListBoxSelected->item(i)->data(kSlotRole).isValid()) words << w_->ElListBoxSelected->item(i)->text();
  return words.join(',');
}

// Sets the frequency column to the largest of a fixed minimum, its widest number plus margin, and
// what the header asks for. In the detail tree a 30-pixel number with an 18-pixel margin needs 48,
// which beats the minimum of 38 and wins unless the header wants more.
void TBraidletResultViews::FitNumberColumns(QTreeView* tree) {
  const bool main = tree == w_->ElXTreeMain;
  if (!tree || !tree->model()) return;
  const int column = main ? int(TMainWordModel::kFreq) : int(TDetailTreeModel::kFreq);
  QHeaderView* h = tree->header();
  // The header has no sections until the model supplies columns, and resizing one that is missing
  // must be avoided.
  if (column >= h->count()) return;
  const QString widest = main ? w_->MainWordModel->WidestFreqText() : DetailModel->WidestFreqText();
  const int margin = 2 * tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 14;
  const int text = widest.isEmpty() ? 0 : tree->fontMetrics().horizontalAdvance(widest) + margin;
  const int first = main ? 60 : 38;
  h->resizeSection(column, std::max({first, text, h->sectionSizeHint(column)}));
}

// Progress callback for DetailModel's Fill and Filter; false asks them to stop. It yields before
// reading the panic state, so a stop requested during the yield counts at once.
bool TBraidletResultViews::Tick(int done, int of) {
  MyYieldProcess();
  // Multiplied in 64 bits, since done * 100 would overflow an int once done passes 21,474,836.
  // With 50 of 200 done this shows 25.
  if (of > 0) ThisStep(int(static_cast<long long>(done) * 100 / of));
  return global_panic_state == 0;
}

// ---- main-word tree and selected-words box ------------------------------------------------

void TBraidletResultViews::MainHeaderClick(int section) {
  IBraidletDocument* doc = w_->fData.get();
  if (!doc || w_->Busy()) return;
  // A click on any column other than the word column sorts by frequency.
  const TMainWordSort how =
      section == TMainWordModel::kWord ? TMainWordSort::bl_alphabetical : TMainWordSort::bl_frequency;
  // The list is already in this order. A second click on the same header neither reverses it nor
  // sorts again.
  if (doc->Sorting() == how) return;
  TFormBraidlet::TBusy busy(*w_, TBusyKind::kShort);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  w_->Guarded([&] { doc->SortMainWords(how); });
  w_->MainWordModel->TextsChanged();
  QApplication::restoreOverrideCursor();
}

// Removes the last line if it carries no slot. Called before a word is added or the box is
// counted, so that hint text is not taken for a word.
void TBraidletResultViews::RemoveTrailingHintLine() {
  QListWidget* box = w_->ElListBoxSelected;
  if (box->count() > 0 && !box->item(box->count() - 1)->data(kSlotRole).isValid())
    delete box->takeItem(box->count() - 1);
}

// Adds the word at a row of the current sort order. Rows out of range and empty words are ignored,
// and so is a word already in the box, which is recognised by its slot and not by its text.
void TBraidletResultViews::AddMainRowToBox(int row) {
  IBraidletDocument* doc = w_->fData.get();
  if (!doc || row < 0 || row >= w_->MainWordModel->rowCount()) return;
  const TMainWordEntry e = doc->MainWord(row);
  if (e.word.empty()) return;
  QListWidget* box = w_->ElListBoxSelected;
  for (int i = 0; i < box->count(); ++i)
    if (box->item(i)->data(kSlotRole).isValid() && box->item(i)->data(kSlotRole).toInt() == e.slot) return;
  RemoveTrailingHintLine();
  auto* item = new QListWidgetItem(QString::fromStdString(e.word));
  item->setData(kSlotRole, e.slot);  // the word, not the row: re-sorting keeps it
  box->addItem(item);
}

void TBraidletResultViews::DeleteSelectedBoxLines() {
  QListWidget* box = w_->ElListBoxSelected;
  const auto sel = box->selectedItems();
  if (sel.isEmpty()) return;
  // Goes from the end so that removing a line does not shift the ones still to be checked.
  // takeItem hands over ownership, hence the delete.
  for (int i = box->count() - 1; i >= 0; --i)
    if (box->item(i)->isSelected()) delete box->takeItem(i);
  if (box->isVisible()) box->setFocus();
}

// Translates the stored slots into positions in the list as it is sorted now, in box order. If a
// word with slot 7 has moved to position 3 after a sort, the result holds 3. Positions go stale at
// the next sort, so they are fetched just before use.
std::vector<int> TBraidletResultViews::BoxMainIndices() {
  std::vector<int> out;
  IBraidletDocument* doc = w_->fData.get();
  if (!doc) return out;
  QListWidget* box = w_->ElListBoxSelected;
  const int n = doc->MainWordCount();
  for (int i = 0; i < box->count(); ++i) {
    const QVariant v = box->item(i)->data(kSlotRole);
    if (!v.isValid()) continue;
    // A slot no longer found in the document is dropped without a message, so the result can be
    // shorter than the box.
    for (int k = 0; k < n; ++k)
      if (doc->MainWord(k).slot == v.toInt()) {
        out.push_back(k);
        break;
      }
  }
  return out;
}

// Returns true for any drop from the main tree, even when all its words were in the box already;
// false leaves the event unaccepted.
bool TBraidletResultViews::DropOnBox(QObject* source) {
  if (source != w_->ElXTreeMain || w_->Busy()) return false;
  for (const QModelIndex& i : w_->ElXTreeMain->selectionModel()->selectedRows()) AddMainRowToBox(i.row());
  return true;
}

// Jumps to the next visible row whose word starts with the keys typed in quick succession. True
// means the key is used up, which is also the answer when nothing matches, so the view's own
// keyboard search does not run as well.
bool TBraidletResultViews::ElXTreeKeyPress(QTreeView* tree, const QString& text) {
  if (!tree || w_->Busy()) return true;  // swallowed while the window works
  QAbstractItemModel* m = tree->model();
  if (!m || m->rowCount() == 0) return false;
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  // Keys join into one prefix only in the same tree and within the system's keyboard interval. "b"
  // and then "r" typed quickly looks for "br"; after a pause, "r" starts a new search.
  const bool more = !key_prefix_.isEmpty() && key_tree_ == tree && key_time_ != 0 &&
                    now - key_time_ < QApplication::keyboardInputInterval();
  key_prefix_ = more ? key_prefix_ + text : text;
  key_time_ = now;
  key_tree_ = tree;
  const int column = tree == w_->ElXTreeMain ? int(TMainWordModel::kWord) : int(TDetailTreeModel::kBraidlet);
  auto first = [&] { return m->index(0, 0); };
  // Taken at column 0 so that it can be compared with the other row indexes, whichever cell is
  // current.
  const QModelIndex current = tree->currentIndex().isValid() ? tree->currentIndex().siblingAtColumn(0) : QModelIndex();
  // A longer prefix may still match the current row; a fresh key starts below it.
  QModelIndex i = !current.isValid() ? first() : more ? current : tree->indexBelow(current);
  // There is no row below the last one, so the search goes on from the top.
  if (!i.isValid()) i = first();
  const QModelIndex start = i;
  // Walks the visible rows once around. After a fresh key the current row is tested last, so it
  // stays current if it is the only match; repeating a letter otherwise steps through all rows
  // that start with it.
  do {
    if (m->data(i.siblingAtColumn(column), Qt::DisplayRole).toString().startsWith(key_prefix_, Qt::CaseInsensitive)) {
      tree->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      tree->scrollTo(i);
      return true;
    }
    i = tree->indexBelow(i);
    if (!i.isValid()) i = first();
  } while (i != start);
  return true;
}

// Selects the first visible row that matches the typed text, searching from the top each time.
// Without a match the selection stays as it was.
void TBraidletResultViews::TypeInLookup(QTreeView* tree, const QString& text) {
  if (!tree || !tree->model() || w_->TreesUpdating() || text.isEmpty()) return;
  IBraidletResults* r = Results();
  global_panic_state = 0;
  // BraidletClick returns at once while this is set, so a selection made by the lookup cannot
  // start a build. It has to be cleared on the way out.
  w_->InLookup = true;
  const std::string words = text.toStdString();
  // The results object prepares the search once and then tests each row against it. Without one, a
  // plain search that ignores case is used.
  if (r) r->SetLookupSearchRec(words);
  auto matches = [&](const QString& row_text) {
    if (global_panic_state != 0) return false;
    if (r) return r->SearchWordFoundInContext(row_text.toStdString());
    return row_text.contains(text, Qt::CaseInsensitive);
  };
  const int text_column = tree == w_->ElXTreeMain ? int(TMainWordModel::kWord) : int(TDetailTreeModel::kBraidlet);
  QAbstractItemModel* m = tree->model();
  // Visible rows only, from the first.
  std::vector<QModelIndex> stack;
  // Pushed in reverse so that the first row is on top of the stack. Children are pushed the same
  // way when their parent is open, which makes the walk follow the order on screen.
  for (int i = m->rowCount() - 1; i >= 0; --i) stack.push_back(m->index(i, text_column));
  QModelIndex found;
  while (!stack.empty() && !found.isValid()) {
    const QModelIndex i = stack.back();
    stack.pop_back();
    QString t = m->data(i, Qt::DisplayRole).toString();
    // Hyphens in the row text count as spaces, so a row shown as "one-two" is searched as "one
    // two".
    t.replace('-', ' ');
    if (matches(t)) found = i;
    if (tree->isExpanded(i))
      for (int c = m->rowCount(i.siblingAtColumn(0)) - 1; c >= 0; --c)
        stack.push_back(m->index(c, text_column, i.siblingAtColumn(0)));
  }
  if (found.isValid()) {
    tree->selectionModel()->setCurrentIndex(found, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    tree->scrollTo(found);
  }
  w_->InLookup = false;
}

// ---- detail tree --------------------------------------------------------------------------

void TBraidletResultViews::BraidletClick() {
  if (!w_->fData || w_->InLookup || w_->Busy()) return;
  IBraidletResults* r = Results();
  if (!r) return;
  RemoveTrailingHintLine();
  if (w_->ElListBoxSelected->count() == 0) {
    const QModelIndex cur = w_->ElXTreeMain->currentIndex();
    if (cur.isValid() && w_->ElXTreeMain->selectionModel()->isSelected(cur)) {
      AddMainRowToBox(cur.row());
    } else {
      ToSeeBraidletDetailsGetWordsIntoListbox();
      return;
    }
  }
  // The busy state is held for the whole build: the list it replaces is in use otherwise.
  TFormBraidlet::TBusy busy(*w_, TBusyKind::kLong);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  global_panic_state = 0;
  // The positions and the words are read together, after the last change to the box and under the
  // busy state, so they agree with each other.
  BuildAndFill(BoxMainIndices(), BoxWords());
  w_->ElPageControl1->setCurrentWidget(w_->ElTabSheetDetails);
  QApplication::restoreOverrideCursor();
}

// The caller must hold the busy state and have zeroed global_panic_state, as a leftover stop would
// be read here as a stop of this build. The old rows and Summary go first, so a failed or stopped
// build does not leave the previous result on show.
void TBraidletResultViews::BuildAndFill(const std::vector<int>& indices, const QString& words) {
  IBraidletResults* r = Results();
  w_->ClearTree(w_->ElXTreeDetail);
  DetailModel->Clear();
  Summary.clear();
  if (!r || indices.empty()) return;
  const bool as_tree = w_->AdvOfficeCheckBoxAsTree->isChecked();
  const std::string listed = QString(words).replace(',', ", ").toStdString();
  Progress(ResF("_VXBuildingBraidletsOfX", {listed}));
  bool built = false;
  // Guarded returns false when the call inside it failed, and no rows are kept then.
  if (!w_->Guarded([&] { built = r->BuildDetailedClusterlist(indices, as_tree); })) {
    DetailModel->Clear();
    return;
  }
  // Checked after the build and again after the fill, since either can be stopped. In both cases
  // Summary stays empty, which tells later steps that there is no finished result to report.
  if (global_panic_state != 0) {
    Progress(ResF("_VXBraidletsStopped", {listed}));
    return;
  }
  if (built) FillDetailTree(GetBraidletSettings().frequency_sort);
  if (global_panic_state != 0) {
    Progress(ResF("_VXBraidletsStopped", {listed}));
    return;
  }
  const int n = DetailModel->BraidletCount();
  // A build that found nothing still gets a summary, so the user can tell it from a stopped one.
  Summary = n == 0 ? ResF("_VXNoBraidletHolds", {listed})
                   : ResF("_VXNBraidletsOfX", {QLocale().toString(n).toStdString(), listed});
  Progress(Summary);
}

// Loads the clusters already built into the model and shows them; it does not build them again.
// That is what lets AsTreeClick switch between tree and flat list.
void TBraidletResultViews::FillDetailTree(bool by_frequency) {
  IBraidletResults* r = Results();
  if (!r || w_->TreesUpdating()) return;
  global_panic_state = 0;
  w_->SetTreesUpdating(true);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ThisStep(0);
  const int n = r->ClusterCount();
  Progress(ResF("_VXAddingNmanyBraidletItems", {n}));
  DetailModel->Clear();
  // The view is detached while the model fills and sorts, so it does not follow each change.
  w_->ElXTreeDetail->setModel(nullptr);
  // Stays 0 if Fill fails inside Guarded, and the steps that need a root row are then skipped.
  int rows = 0;
  w_->Guarded([&] {
    rows = DetailModel->Fill(r, BoxWords(), w_->AdvOfficeCheckBoxAsTree->isChecked(),
                             [this](int d, int of) { return Tick(d, of); });
    // Sorted before any view holds its rows: the tree is then opened once.
    if (by_frequency) DetailModel->Sort(true, r->Locale());
  });
  w_->ElXTreeDetail->setModel(DetailModel);
  // setModel gives the view a new selection model each time, so this connection must be made again
  // after every fill.
  connect(w_->ElXTreeDetail->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { w_->SelectedTree = w_->ElXTreeDetail; });
  QHeaderView* h = w_->ElXTreeDetail->header();
  h->setStretchLastSection(false);
  h->setSectionResizeMode(QHeaderView::Interactive);
  h->resizeSection(TDetailTreeModel::kBraidlet, 225);
  h->resizeSection(TDetailTreeModel::kDetails, 400);
  FitNumberColumns(w_->ElXTreeDetail);
  // Must come before the expanding below, because ExpandDetailTreeToLevel returns at once while
  // the trees are marked as updating.
  w_->SetTreesUpdating(false);
  if (rows > 0) {
    ExpandDetailTreeToLevel();
    const QModelIndex root = DetailModel->IndexOfNode(0);
    w_->ElXTreeDetail->expand(root);
    // The root becomes the current row but is not selected: right after a fill nothing is
    // chosen for a concordance request until the user chooses it.
    w_->ElXTreeDetail->selectionModel()->setCurrentIndex(root, QItemSelectionModel::NoUpdate);
  }
  Progress(QLocale().toString(DetailModel->TotalPlaces()));
  ThisStep(0);
  QApplication::restoreOverrideCursor();
}

// Keeps the level within 1 to 8. The expansion uses level - 1 as its depth, where Qt takes 0 as
// the given row alone and -1 as everything: level 1 opens just the root, level 3 the root and two
// levels below it, and a level of 0 would open the whole tree.
void TBraidletResultViews::SetOutlineLevel(int value) { w_->flevel_value = std::clamp(value, 1, 8); }

void TBraidletResultViews::ExpandDetailTreeToLevel() {
  // A flat list has nothing to expand, and neither does a tree that holds no more than its root.
  if (!DetailModel->AsTree() || w_->TreesUpdating() || DetailModel->NodeCount() <= 1) return;
  if (w_->ElXTreeDetail->model() != DetailModel) return;
  Progress(ResF("_VXExpandingBraidletItemsToLevelD", {w_->flevel_value}));
  MyYieldProcess();  // the message shows while the rows open
  QApplication::setOverrideCursor(Qt::WaitCursor);
  w_->SetTreesUpdating(true);
  // The current level may be lower than the last one, so all rows are closed before those above
  // the level are opened.
  QTreeView* t = w_->ElXTreeDetail;
  const QModelIndex root = DetailModel->IndexOfNode(0);
  // Every row closed: one by one while few are open (the selection stays), else in one step.
  if (DetailModel->HeldRows() > TDetailTreeModel::kMaxRowsToMove) DetailModel->ResetViews();
  else t->collapseAll();
  // Rows above the level open, rows at the level stay closed.
  t->expandRecursively(root, w_->flevel_value - 1);
  t->expand(root);
  t->doItemsLayout();  // now, while the message says so, not at the next paint
  w_->SetTreesUpdating(false);
  ThisStep(0);
  QApplication::restoreOverrideCursor();
  // Puts the result line back in place of the expanding message.
  if (!Summary.isEmpty()) Progress(Summary);
  if (w_->ElPageControl1->currentWidget() == w_->ElTabSheetDetails && t->isVisible()) t->setFocus();
}

void TBraidletResultViews::AsTreeClick() {
  w_->ElSpinEditLevel->setEnabled(w_->AdvOfficeCheckBoxAsTree->isChecked());
  if (!DetailModel->Results() || w_->Busy()) return;
  TFormBraidlet::TBusy busy(*w_, TBusyKind::kLong);
  // The sort order in use is carried over, so changing the layout does not change it.
  FillDetailTree(DetailModel->SortedByFrequency());
  if (!Summary.isEmpty()) Progress(Summary);
}

// Sorts the rows in place. If the model had to reset its views, they have lost which rows were
// open, so the tree is opened to the chosen level again.
void TBraidletResultViews::SortDetailTree(bool by_frequency) {
  IBraidletResults* r = Results();
  if (!r || w_->TreesUpdating()) return;
  w_->SetTreesUpdating(true);
  DetailModel->Sort(by_frequency, r->Locale());
  w_->SetTreesUpdating(false);
  if (DetailModel->ViewsWereReset()) ExpandDetailTreeToLevel();
}

void TBraidletResultViews::DetailHeaderClick(int section) {
  if (w_->Busy()) return;
  TFormBraidlet::TBusy busy(*w_, TBusyKind::kShort);
  SortDetailTree(section != TDetailTreeModel::kBraidlet);
}

// Hides the clusters that fail the relation checks. It needs a filled tree and a results object
// that can make such checks, and otherwise does nothing.
void TBraidletResultViews::FilterClick() {
  IBraidletResults* r = Results();
  if (!w_->fData || !r || w_->Busy() || !DetailModel->Results()) return;
  if (!r->CanCheckRelations()) return;
  TFormBraidlet::TBusy busy(*w_, TBusyKind::kLong);
  // Done before the trees are marked as updating, so that this early return has no flag or wait
  // cursor to undo.
  if (!w_->Guarded([&] { r->PrepareRelationChecks(); })) return;
  w_->SetTreesUpdating(true);
  global_panic_state = 0;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ThisStep(0);
  // Node 0 is the root and is not a cluster: 101 nodes means 100 tested.
  const int tested = DetailModel->NodeCount() - 1;
  int passed = 0;
  const bool ok = w_->Guarded([&] {
    passed = DetailModel->Filter(
        [r](int cluster, std::string& links, bool& hide) { r->CheckOneRelation(cluster, links, hide); },
        [this](int d, int of) { return Tick(d, of); });
  });
  ThisStep(0);
  w_->SetTreesUpdating(false);
  if (DetailModel->ViewsWereReset()) ExpandDetailTreeToLevel();
  // The counts are reported only if the filter ran without an error.
  if (ok) Progress(ResF("_VXNmanyOutOfNmanyRemainAfterFiltering", {passed, tested}));
  QApplication::restoreOverrideCursor();
  w_->ElPageControl1->setCurrentWidget(w_->ElTabSheetDetails);
  if (w_->ElXTreeDetail->isVisible()) w_->ElXTreeDetail->setFocus();
}

void TBraidletResultViews::ClearFilterClick() {
  if (!w_->fData || w_->Busy()) return;
  TFormBraidlet::TBusy busy(*w_, TBusyKind::kShort);
  w_->SetTreesUpdating(true);
  DetailModel->ClearFilter();
  w_->SetTreesUpdating(false);
  if (DetailModel->ViewsWereReset()) ExpandDetailTreeToLevel();
  ThisStep(0);
  Progress(Summary);
  if (w_->ElPageControl1->currentWidget() == w_->ElTabSheetDetails && w_->ElXTreeDetail->isVisible())
    w_->ElXTreeDetail->setFocus();
}

void TBraidletResultViews::DetailRowClicked() {
  const int node = DetailModel->NodeOf(w_->ElXTreeDetail->currentIndex());
  // The root and an invalid index have no cluster text to show, so the status line is left alone.
  if (node <= 0 || !DetailModel->Results()) return;
  const int c = DetailModel->ClusterOf(node);
  Progress(QString::fromStdString(DetailModel->Results()->ClusterText(c)) + " (" +
           QLocale().toString(DetailModel->PlacesOf(node)) + ")");
}

// Returns the selected nodes and everything shown below them, in display order and without
// repeats. Unlike CopyText it does not ask which rows are open, so a collapsed row still brings
// its children.
std::vector<int> TBraidletResultViews::CollectSelection() {
  std::vector<int> out;
  if (w_->ElXTreeDetail->model() != DetailModel || DetailModel->NodeCount() == 0) return out;
  std::vector<int> selected;
  for (const QModelIndex& i : w_->ElXTreeDetail->selectionModel()->selectedRows(0)) {
    const int n = DetailModel->NodeOf(i);
    if (n >= 0) selected.push_back(n);
  }
  if (selected.empty()) return out;
  // Display order, so that a row under another selected row is taken once, with its parent.
  const std::vector<int> order = DetailModel->NodesInOrder();
  // Maps a node number to its place on screen. With the order 0, 3, 1 the places are pos[3] = 1
  // and pos[1] = 2, so a selection of 1 and 3 is taken as 3, then 1.
  std::vector<int> pos(std::size_t(DetailModel->NodeCount()), 0);
  for (std::size_t k = 0; k < order.size(); ++k) pos[std::size_t(order[k])] = int(k);
  std::sort(selected.begin(), selected.end(), [&](int a, int b) { return pos[std::size_t(a)] < pos[std::size_t(b)]; });
  std::vector<char> taken(std::size_t(DetailModel->NodeCount()), 0);
  for (int s : selected) {
    // A node already taken through a selected ancestor is skipped. If 3 has the children 4 and 5,
    // and both 3 and 5 are selected, the result is 3, 4, 5.
    if (taken[std::size_t(s)] || DetailModel->HiddenNode(s)) continue;
    std::vector<int> stack{s};
    while (!stack.empty()) {
      const int n = stack.back();
      stack.pop_back();
      if (taken[std::size_t(n)]) continue;
      taken[std::size_t(n)] = 1;
      out.push_back(n);
      const auto& kids = DetailModel->ShownChildren(n);
      // Pushed from last to first, so that they are popped in the order shown.
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
    }
    MyYieldProcess();
  }
  return out;
}

// ---- copy and save-as -----------------------------------------------------------------------

QString TBraidletResultViews::CopyText(QTreeView* tree, char16_t separator) {
  QString w;
  QAbstractItemModel* m = tree ? tree->model() : nullptr;
  if (!m) return w;
  global_panic_state = 0;
  // A separator of 0 stands for a tab.
  const QString sep(QChar(separator ? separator : u'\t'));
  const int first_col = tree == w_->ElXTreeMain ? TMainWordModel::kWord : 0;
  const int cols = m->columnCount();
  // Null if the view has no selection; no row counts as selected in that case.
  QItemSelectionModel* sel = tree->selectionModel();
  // Visible rows in order, not into collapsed rows; a row is copied when it or a visible
  // ancestor is selected.
  struct Item {
    QModelIndex index;
    int level;
    bool under_selected;
  };
  std::vector<Item> stack;
  for (int i = m->rowCount() - 1; i >= 0; --i) stack.push_back({m->index(i, 0), 0, false});
  while (!stack.empty() && global_panic_state == 0) {
    const Item it = stack.back();
    stack.pop_back();
    const bool selected = sel && sel->isRowSelected(it.index.row(), it.index.parent());
    const bool copy = selected || it.under_selected;
    if (copy) {
      MyYieldProcess();
      // The line break goes between rows, so the text does not end with one.
      if (!w.isEmpty()) w += "\r\n";
      // The detail tree's clusters start at level 1: the root and the top clusters get no
      // leading separators.
      const int level = tree == w_->ElXTreeMain ? 0 : it.level;
      for (int j = first_col; j < cols; ++j) {
        // A cluster at level 3 starts with two separators, so each level is indented by one more
        // cell. The main tree uses level 0 and gets none.
        if (j == first_col) w += sep.repeated(std::max(0, level - 1));
        else w += sep;
        // A TAB, CR or LF inside a word would shift a cell or split a row: written as the
        // exports write it.
        w += QString::fromStdU16String(
            ExportedText(m->data(it.index.siblingAtColumn(j), Qt::DisplayRole).toString().toStdU16String()));
      }
    }
    // Children of a collapsed row are left out. The copy flag is handed down, so open rows below a
    // selected one are copied at any depth.
    if (tree->isExpanded(it.index))
      for (int c = m->rowCount(it.index) - 1; c >= 0; --c)
        stack.push_back({m->index(c, 0, it.index), it.level + 1, copy});
  }
  return w;
}

void TBraidletResultViews::CopyTreeSelection() {
  QTreeView* tree = w_->SelectedTree;
  if (!tree || w_->Busy()) return;
  TFormBraidlet::TBusy busy(*w_, TBusyKind::kShort);
  w_->SetTreesUpdating(true);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QString text;
  w_->Guarded([&] { text = CopyText(tree, GetBraidletSettings().copy_separator); });
  QApplication::clipboard()->setText(text);
  QApplication::restoreOverrideCursor();
  w_->SetTreesUpdating(false);
}

TSaveAsTxtDlgFeb2012* TBraidletResultViews::SaveAsDialog() {
  // Made at the first save and kept, with the form as its owner.
  if (!save_as_) save_as_ = new TSaveAsTxtDlgFeb2012(w_);
  return save_as_;
}

// Every row of the tree for save-as, parents before children, each with its level, hidden
// state, cell texts and the values of its number cells; `selected` receives the table rows
// that are selected or shown under a selected row (as the copy takes them).
void TBraidletResultViews::TableOfTree(QTreeView* tree, TTreeSaveTable& table, std::vector<int>& selected) {
  // The two trees are read differently: the main tree is flat and goes through its model, while
  // the detail tree is read by node so that collapsed and hidden rows are in the table too.
  const bool main = tree == w_->ElXTreeMain;
  QAbstractItemModel* m = tree->model();
  QItemSelectionModel* sel = tree->selectionModel();
  const int first_col = main ? TMainWordModel::kWord : 0;
  for (int c = first_col; c < m->columnCount(); ++c)
    table.headings.push_back(m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toStdU16String());
  if (main) {
    for (int r = 0; r < m->rowCount(); ++r) {
      TTreeSaveRow row;
      for (int c = first_col; c < m->columnCount(); ++c)
        row.cells.push_back(m->data(m->index(r, c), Qt::DisplayRole).toString().toStdU16String());
      row.numbers.resize(row.cells.size());
      // Numbers are indexed like the cells, which start at first_col: if the word were column 1
      // and the frequency column 2, the frequency would be cell 1.
      row.numbers[std::size_t(TMainWordModel::kFreq - first_col)] = w_->fData->MainWord(r).groups;
      if (sel->isRowSelected(r, {})) selected.push_back(int(table.rows.size()));
      table.rows.push_back(std::move(row));
    }
    return;
  }
  // Records which nodes were taken, so that a child can follow its parent. This works because the
  // nodes come with parents before children.
  std::vector<char> taken(std::size_t(DetailModel->NodeCount()), 0);
  for (int n : DetailModel->NodesInOrder()) {
    TTreeSaveRow row;
    row.level = DetailModel->LevelOf(n);
    bool hidden = DetailModel->HiddenNode(n);
    // A row below a hidden ancestor counts as hidden as well. The climb ends before the root,
    // whose own flag is not consulted.
    for (int p = DetailModel->ParentOf(n); p > 0 && !hidden; p = DetailModel->ParentOf(p))
      hidden = DetailModel->HiddenNode(p);
    row.hidden = hidden;
    for (int c = 0; c < TDetailTreeModel::kColumnCount; ++c)
      row.cells.push_back(DetailModel->CellText(n, c).toStdU16String());
    // A frequency without a children's total in front of it is a plain number.
    row.numbers.resize(row.cells.size());
    // With 1234 places and a locale that writes "1,234", the cell is stored as a number if it
    // shows just that. If it holds anything more, it stays text and the number is left unset.
    if (DetailModel->ClusterOf(n) != TDetailTreeModel::kNoCluster &&
        DetailModel->FreqText(n).trimmed() == QLocale().toString(DetailModel->PlacesOf(n)))
      row.numbers[TDetailTreeModel::kFreq] = DetailModel->PlacesOf(n);
    // Selected, or shown under an open selected row.
    const QModelIndex i = DetailModel->IndexOfNode(n);
    const int parent = DetailModel->ParentOf(n);
    bool take = !hidden && i.isValid() && sel->isSelected(i);
    // The parent must be open as well as taken: rows inside a collapsed selected row are not on
    // screen and do not count as selected.
    if (!take && !hidden && parent >= 0 && taken[std::size_t(parent)])
      take = tree->isExpanded(DetailModel->IndexOfNode(parent));
    if (take) {
      taken[std::size_t(n)] = 1;
      selected.push_back(int(table.rows.size()));
    }
    table.rows.push_back(std::move(row));
  }
}

void TBraidletResultViews::SaveTreeAs(int tag) {
  QTreeView* tree = w_->SelectedTree;
  if (!w_->fData || !tree || !tree->model() || w_->Busy()) return;
  TTreeSaveTable table;
  std::vector<int> selected;
  // The table is complete before the dialog opens, so the save works on this copy and not on the
  // tree.
  if (!w_->Guarded([&] { TableOfTree(tree, table, selected); })) return;
  table.sheet_name = Utf8ToUtf16(Format(ResStr("_VXVendraxilList"), {list_type_as_string(kListBraidlet)}));

  TSaveAsTxtDlgFeb2012* d = SaveAsDialog();
  d->WritesXmlAsHtm = true;
  // A rectangle given as left, top, right, bottom, with rows counted from 1 after the heading. For
  // the table rows 2 and 5 it runs from 3 to 6 and so spans two rows that are not selected; the
  // exact rows follow through SetSelectedRows.
  TGridRect sel;
  // Every column of the selected rows (the table has no gutter column).
  if (!selected.empty()) sel = {0, selected.front() + 1, int(table.headings.size()) - 1, selected.back() + 1};
  const std::string stored = uishell::CurrentStoredFile().filename;
  // Every column and every row (row 0 of the dialog is the heading row).
  d->SetupSaveAs(160, stored.empty() ? std::string() : fs::path(stored).parent_path().string(), sel,
                 int(table.headings.size()), int(table.rows.size()) + 1, 20, kListBraidlet, 0);
  std::vector<int> dialog_rows;
  // One is added because the dialog's row 0 is the heading row.
  for (int r : selected) dialog_rows.push_back(r + 1);
  d->SetSelectedRows(dialog_rows);
  d->SetFilterIndex(tag == menu::SaveAsPlainText ? 1 : tag == menu::SaveAsXml ? 2 : 3);
  d->FormatChange();
  d->CheckBoxWithNumbers->setChecked(false);
  // setChecked does not emit clicked, so the dialog's handler is called directly.
  d->ChkbxClick(d->CheckBoxWithNumbers);
  // ExecSaveAs, if set, stands in for showing the dialog.
  const bool ok = ExecSaveAs ? ExecSaveAs(*d) : d->exec() == QDialog::Accepted;
  if (!ok) return;
  // Copied after the dialog has closed, as the user's choices are in it by then.
  TVXExportSettings s = d->ExportSettings;
  s.filename = d->FileToBeWritten();
  // A spreadsheet writes its headings itself when the user chose them.
  if (s.format == sf_spreadsheet) s.include_headings = d->HeadingsChosen;
  if (s.format == sf_xml) d->ExportSettings.filename = s.filename;
  TTreeSaveResult res;
  {
    // The inner block ends the busy state before any message or question appears.
    TFormBraidlet::TBusy busy(*w_, TBusyKind::kShort);
    w_->SetTreesUpdating(true);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    res = WriteTreeSaveAs(table, s);
    QApplication::restoreOverrideCursor();
    w_->SetTreesUpdating(false);
  }
  if (!res.ok) {
    Message(QString::fromStdString(FailedToSaveMessage(res.filename, res.error)));
    return;
  }
  // Set only after a successful write, so it names a file that was really saved.
  LastSavedFile = res.filename;
  std::string msg = " (" + ResStr("_VXUnicode") + ")";
  if (s.format == sf_xml) msg += "\r" + ResStr("_VXWithHTMSteeringFile");
  if (SavedOKOpenNow(res.filename, msg)) Open(res.filename);
}

// ---- export of all braidlets ------------------------------------------------------------------

void TBraidletResultViews::ExportAllBraidlets() {
  IBraidletDocument* doc = w_->fData.get();
  IBraidletResults* r = Results();
  if (!doc || !r || doc->MainWordCount() == 0 || w_->Busy()) return;
  std::string base = uishell::CurrentStoredFile().filename;
  if (base.empty()) base = doc->BasePairsFilename();
  // The name and minimum last confirmed are offered again; the first time, a name is derived from
  // the stored file or, failing that, from the document's base file.
  std::string name = export_name_.isEmpty() ? BraidletExportFilename(base) : export_name_.toStdString();
  int min_freq = export_min_;
  bool ok;
  if (ExecExportDialog) {
    ok = ExecExportDialog(name, min_freq);
  } else {
    // Declared outside the use of d because d may refer to the dialog it owns, which must live
    // until its fields have been read.
    std::unique_ptr<TFormExport> own;  // when the start-up made none
    TFormExport& d = FormExport ? *FormExport : *(own = std::make_unique<TFormExport>(w_));
    d.ElFileNameEdit1->setText(QString::fromStdString(name));
    d.ElSpinEdit1->setValue(min_freq);
    ok = d.exec() == QDialog::Accepted;
    name = d.ElFileNameEdit1->text().trimmed().toStdString();
    min_freq = d.ElSpinEdit1->value();
  }
  // A cancelled dialog changes nothing, remembered values included. Refusing to overwrite comes
  // later, so the name is then still offered next time.
  if (!ok || name.empty()) return;
  export_name_ = QString::fromStdString(name);
  export_min_ = min_freq;
  std::error_code ec;
  if (fs::exists(name, ec) && !OKtoReplaceWithNewVersion(name)) return;

  // The export rebuilds the detailed cluster list word by word: the detail tree shows the
  // braidlets of the box's words again afterwards.
  const bool had_rows = DetailModel->NodeCount() > 0;
  const std::vector<int> box = BoxMainIndices();
  const QString words = BoxWords();
  TFormBraidlet::TBusy busy(*w_, TBusyKind::kLong);
  w_->ClearTree(w_->ElXTreeDetail);
  DetailModel->Clear();
  Summary.clear();
  global_panic_state = 0;
  // Set back so that the bar can start low again; Overall ignores values below the last one.
  overall_ = 0;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  TBraidletExportList list(r->Locale());
  bool written = false;
  if (ExportEveryWord(*r, min_freq, list)) {
    Progress(ResF("_VXSavingX", {name}));
    written = w_->Guarded([&] { list.SaveToFile(name, r->TokensUsed()); });
  }
  // The stop must be saved here, because the state is zeroed before the tree is rebuilt.
  // BuildAndFill does not zero it before building and would report the rebuild as stopped too.
  const bool stopped = global_panic_state != 0;
  ThisStep(0);
  overall_ = 0;
  w_->AdvOfficeStatusBar1->PutAStatusbarProgressPercent(kPanelOverall, 0);
  global_panic_state = 0;
  // Skipped if the tree was empty before, or if the user is closing the window.
  if (had_rows && !w_->ExitRequested()) BuildAndFill(box, words);
  QApplication::restoreOverrideCursor();
  if (stopped) {
    // Nothing is written: a stopped export leaves no file that looks complete.
    Progress(ResF("_VXExportStopped", {name}));
    Message(ResF("_VXExportStopped", {name}));
    return;
  }
  if (!written) return;  // the error was told
  LastSavedFile = name;
  Progress(ResF("_VXExportedNBraidlets", {QLocale().toString(qulonglong(list.Count())).toStdString(), name}));
  SavedOK(name);
  Open(name);
}

// Every main word's braidlets with at least min_freq places that pass the relation checks go
// into list; False when stopped or failed (the error told).
bool TBraidletResultViews::ExportEveryWord(IBraidletResults& r, int min_freq, TBraidletExportList& list) {
  IBraidletDocument* doc = w_->fData.get();
  const bool checks = r.CanCheckRelations();
  if (checks && !w_->Guarded([&] { r.PrepareRelationChecks(); })) return false;
  const int n = doc->MainWordCount();
  std::string scratch;
  for (int i = 0; i < n && global_panic_state == 0; ++i) {
    MyYieldProcess();
    Overall(int(static_cast<long long>(i) * 100 / n));
    Progress(ResF("_VXExportingWordNOfN", {QLocale().toString(i + 1).toStdString(), QLocale().toString(n).toStdString(),
                                           doc->MainWord(i).word}));
    // Guarded covers one word at a time, and a failure ends the export. A stop leaves the inner
    // loop without an error, so it is caught by the outer condition and the final return.
    const bool ok = w_->Guarded([&] {
      r.BuildDetailedClusterlist({i}, false);
      const int count = r.ClusterCount();
      for (int j = 0; j < count && global_panic_state == 0; ++j) {
        // Yields at j = 15, 31, 47 and so on, which keeps the window responsive without paying for
        // a yield on each cluster.
        if (j % 16 == 15) {
          MyYieldProcess();
          ThisStep(int(static_cast<long long>(j) * 100 / count));
        }
        const int places = r.ClusterPlaces(j);
        // The cheap test on places comes first, so relation checks are made only for clusters that
        // can still be listed.
        if (places < min_freq) continue;
        bool hide = false;
        if (checks) r.CheckOneRelation(j, scratch, hide);
        if (!hide) list.Add(Utf8ToUtf16(r.ClusterText(j)), places);
      }
    });
    if (!ok) return false;
  }
  // Reached after a stop as well; the caller sets the bar back to 0 in either case.
  Overall(100);
  return global_panic_state == 0;
}

// Writes the names of the text files, one per line, to a new file in the private temporary folder
// and opens it.
void TBraidletResultViews::ShowTextFileNames() {
  IBraidletResults* r = Results();
  if (!r || w_->Busy()) return;
  std::string why;
  const std::string folder = PrivateTempFolder(&why);
  if (folder.empty()) {
    Message(QString::fromStdString(why));
    return;
  }
  std::string content;
  if (!w_->Guarded([&] {
        for (const auto& f : r->TextFileNames()) content += f + "\n";
      }))
    return;
  // Made under a name no other file has, in one step: a name taken first and written later
  // could be taken by another file meanwhile.
  std::string name = (fs::path(folder) / "filenames_XXXXXX.txt").string();
  try {
    // The 4 is the length of ".txt", the part after the XXXXXX to be replaced. If the call throws,
    // name keeps the pattern, and that is what the message shows.
    name = WriteUniqueFile(name, 4, content.data(), content.size());
  } catch (const EStreamError& e) {
    Message(QString::fromStdString(FailedToSaveMessage(name, e.what())));
    return;
  }
  LastSavedFile = name;
  Open(name);
}

// ---- concordance request and Show Details -----------------------------------------------------

void TBraidletResultViews::ConcordanceClick() {
  if (!w_->fData || w_->Busy() || !w_->ElXTreeDetail->selectionModel() ||
      !w_->ElXTreeDetail->selectionModel()->hasSelection())
    return;
  SendKorvaneRequest();
  if (w_->ElPageControl1->currentWidget() == w_->ElTabSheetDetails && w_->ElXTreeDetail->isVisible())
    w_->ElXTreeDetail->setFocus();
}

// Turns the selected clusters into one request, with a record of words and jump places for each,
// and passes it on. False means that there was nothing to send or that it was not delivered.
bool TBraidletResultViews::SendKorvaneRequest() {
  IBraidletResults* r = Results();
  if (!r || !DetailModel->Results()) return false;
  w_->SetTreesUpdating(true);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  global_panic_state = 0;
  r->MarkConcordanceRequest();
  // One request object is made on first use and reused, so the records of the last request must be
  // cleared before new ones are added.
  if (!request_) request_ = std::make_unique<TTellKorvaneList>(kToolBraidlet, kToolConcordance);
  request_->Clear();
  request_->inclusions.include_context_words = 1;
  request_->inclusions.include_stats = 1;
  request_->inclusions.include_jumps = 1;
  request_->TellKorvaneStats = r->Stats();
  // Includes the rows below each selected one, so selecting a parent asks for its children too,
  // each with its own record.
  const std::vector<int> rows = CollectSelection();
  int total = 0;
  const std::string base = r->BaseWordText();
  for (std::size_t k = 0; k < rows.size() && global_panic_state == 0; ++k) {
    const int node = rows[k];
    const int places = DetailModel->PlacesOf(node);
    const int c = DetailModel->ClusterOf(node);
    // The root and rows without places have nothing to look up.
    if (places == 0 || c == TDetailTreeModel::kNoCluster) continue;
    ThisStep(int(k * 100 / rows.size()));
    MyYieldProcess();
    TKorvaneInfoRec rec;
    rec.fixed.instances_to_find = places;
    rec.fixed.n_texts_to_get = 2147483647;
    rec.word_details[1] = base;
    rec.context_words = std::make_unique<TContextWideStringList>();
    rec.jumplist = std::make_unique<TKorvaneJumpToList>();
    total += places;
    for (int j = 0; j < places; ++j) {
      const TBraidletPlace p = r->PlaceOf(c, j);
      // If the match starts at byte 96 and the token before it at byte 90 of the same text, the
      // jump goes to 90. If that token lies in the preceding text, it stays at 96.
      std::int64_t byte = p.byte_position;
      std::int32_t before_text = 0;
      std::int64_t before_byte = 0;
      // The jump starts one span earlier, but never in another text.
      if (r->TokenBefore(p.corpus_place, before_text, before_byte) && before_text == p.text_number &&
          before_byte < byte)
        byte = before_byte;
      TKorvaneJumpTo jump{p.text_number, std::uint32_t(byte)};
      rec.jumplist->Add(jump);
    }
    // The base word is already the search word of the record, so only the other words go in as
    // context.
    for (const std::string& word : r->ClusterWords(c))
      if (word != base) rec.context_words->Add(word);
    request_->Add(std::make_unique<TKorvaneInfoClass>(std::move(rec), request_.get()));
  }
  // Recorded before the empty request is turned away, so both values describe this call even when
  // nothing is sent.
  LastRequestItems = request_->Count();
  LastRequestTotal = total;
  Progress(ResF("_VXNmanyNToVerb", {total, ResStr("_VXEntries"), ResStr("_VXConcordance")}));
  QApplication::restoreOverrideCursor();
  w_->SetTreesUpdating(false);
  if (request_->Count() == 0) return false;
  LastRequestFile = request_->TempFilename();
  // PostRequest, if set, takes over the delivery. It is called only once the files have been
  // checked and the request is saved, since it is given just the file name.
  if (PostRequest) {
    bool saved = false;
    try {
      saved = request_->CheckWhetherAllFilesExist() > 0 && request_->SavedToTempfile();
    } catch (const std::exception& e) {
      Message(QString::fromStdString(e.what()));
    }
    return saved && PostRequest(LastRequestFile);
  }
  return request_->SendToKorvane();
}

// Lists the selected clusters and those below them in a separate window. The title comes from the
// current row, which need not be one of the selected rows.
void TBraidletResultViews::ShowDetails() {
  IBraidletResults* r = DetailModel->Results();
  const int cur = DetailModel->NodeOf(w_->ElXTreeDetail->currentIndex());
  if (!r || cur <= 0 || w_->Busy()) return;
  const std::vector<int> rows = CollectSelection();
  std::vector<TLemmaShowerModel::Line> lines;
  for (int node : rows) {
    const int places = DetailModel->PlacesOf(node);
    const int c = DetailModel->ClusterOf(node);
    if (places < 1 || c == TDetailTreeModel::kNoCluster) continue;
    QStringList words;
    for (const std::string& word : r->ClusterWords(c)) words << QString::fromStdString(word);
    // For example "one-two-three (12)", with the places also kept as a number beside the text.
    lines.push_back({QString::fromStdString(Format("%s (%d)", {words.join('-').toStdString(), places})), places});
  }
  TFormLemmaShower* f = LemmaShower();
  f->setWindowTitle(DetailModel->CellText(cur, TDetailTreeModel::kBraidlet));
  f->SetTheHeaders({{Res("_VXClusters"), 446}});
  f->CopyStringData(lines);
  f->show();
}

// Uses the program's shared window if there is one; otherwise makes its own on first use, owned by
// the form, and keeps it.
TFormLemmaShower* TBraidletResultViews::LemmaShower() {
  if (FormLemmaShower) return FormLemmaShower;  // the program's, made at start-up
  if (!lemma_shower_) lemma_shower_ = new TFormLemmaShower(w_);
  return lemma_shower_;
}

}  // namespace vx
