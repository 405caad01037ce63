// The views of a shown result in the main window: the main-word tree's sorting, the
// selected-words box and the type-in, the detail tree (fill, levels, sorting, relation
// filter), copy, save-as, export of all braidlets, the text file names, the concordance
// request and Show Details.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/vx_export_settings.h"
#include "ui/braidlet_results.h"

class QTreeView;
class QModelIndex;

namespace vx {

class IBraidletDocument;
class TBraidletExportList;
class TDetailTreeModel;
class TFormBraidlet;
class TFormLemmaShower;
class TSaveAsTxtDlgFeb2012;
class TTellKorvaneList;
struct TTreeSaveTable;

class TBraidletResultViews : public QObject {
  Q_OBJECT
 public:
  explicit TBraidletResultViews(TFormBraidlet* w);
  ~TBraidletResultViews() override;

  // The result behind the current document (made again when the document changes).
  IBraidletResults* Results();
  // The window's document is about to go: the detail rows and the result go with it.
  void DocumentGoing();
  TBraidletResultsFactory ResultsFactory;

  // Widens the number column of a tree to its widest number (never below its first width);
  // the text columns keep their widths, which the user may change.
  void FitNumberColumns(QTreeView* tree);

  // ---- main-word tree and selected-words box
  void MainHeaderClick(int section);
  void AddMainRowToBox(int row);
  void RemoveTrailingHintLine();
  void DeleteSelectedBoxLines();
  // The main-list indices of the box's words, in line order (words no longer in the list
  // are left out).
  std::vector<int> BoxMainIndices();
  void TypeInLookup(QTreeView* tree, const QString& text);
  // A drop on the box: rows dragged from the main-word tree (its selected rows) go in as
  // words; a drop from anywhere else is refused.
  bool DropOnBox(QObject* source);
  // A key typed on either tree searches the tree's first named column (the word, the
  // braidlet) for the next shown row starting with what was typed; keys typed in quick
  // succession make one prefix. Inert while the trees update. Answers whether the key was used.
  bool ElXTreeKeyPress(QTreeView* tree, const QString& text);

  // ---- detail tree
  void BraidletClick();
  // Fills the detail tree from the result's last build (sorted by frequency when asked) and
  // opens it to its level.
  void FillDetailTree(bool by_frequency);
  void ExpandDetailTreeToLevel();
  void SetOutlineLevel(int value);
  void AsTreeClick();
  void SortDetailTree(bool by_frequency);
  void DetailHeaderClick(int section);
  void FilterClick();
  void ClearFilterClick();
  void DetailRowClicked();
  // The selected rows that are not hidden and their visible descendants, each once, in
  // display order.
  std::vector<int> CollectSelection();
  TDetailTreeModel* DetailModel = nullptr;

  // ---- copy, save-as, export
  // The copied rows of the tree (selected, or shown under a selected row): cells joined by the
  // separator, rows by CR LF, each cell's control characters as the exports write them.
  QString CopyText(QTreeView* tree, char16_t separator);
  void CopyTreeSelection();
  void SaveTreeAs(int tag);
  void ExportAllBraidlets();
  void ShowTextFileNames();
  TSaveAsTxtDlgFeb2012* SaveAsDialog();

  // ---- concordance and details
  void ConcordanceClick();
  bool SendKorvaneRequest();
  void ShowDetails();
  TFormLemmaShower* LemmaShower();

  // Hooks that tests replace: the modal save-as and export dialogs, and "open the file"
  // (False when no program could open it).
  std::function<bool(TSaveAsTxtDlgFeb2012&)> ExecSaveAs;
  std::function<bool(std::string& filename, int& min_freq)> ExecExportDialog;
  std::function<bool(const std::string& filename)> TryToShow;
  std::function<bool(const std::string& request_file)> PostRequest;  // command 50

  std::string LastSavedFile;  // for tests and the status bar
  QString Summary;            // what the detail tree shows, said after each change of it
  std::string LastRequestFile;
  int LastRequestItems = 0;
  int LastRequestTotal = 0;

 private:
  void Message(const QString& text);
  void Progress(const QString& text);
  void ThisStep(int percent);
  void Overall(int percent);  // never goes back while one command runs
  bool Tick(int done, int of);
  void WireSignals();
  // Opens a file for the user; says so when no program could.
  void Open(const std::string& filename);
  // The words of the box's lines that carry a word, joined by ",".
  QString BoxWords() const;
  // The rows of the tree for save-as, parents before children (every row of the main tree).
  void TableOfTree(QTreeView* tree, TTreeSaveTable& table, std::vector<int>& selected);
  // Builds the detailed cluster list of the box's words and fills the detail tree from it.
  void BuildAndFill(const std::vector<int>& indices, const QString& words);
  bool ExportEveryWord(IBraidletResults& r, int min_freq, TBraidletExportList& list);

  TFormBraidlet* w_;
  IBraidletDocument* results_doc_ = nullptr;
  std::unique_ptr<IBraidletResults> results_;
  TSaveAsTxtDlgFeb2012* save_as_ = nullptr;  // a child of the window, kept until it goes
  TFormLemmaShower* lemma_shower_ = nullptr;
  std::unique_ptr<TTellKorvaneList> request_;
  QString export_name_;
  QString key_prefix_;
  qint64 key_time_ = 0;
  QTreeView* key_tree_ = nullptr;
  int export_min_ = 1;
  int overall_ = 0;
};

}  // namespace vx
