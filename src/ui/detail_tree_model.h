// The detail tree's model: the braidlets of the selected words as rows over the result's
// cluster list, flat or as a tree of clusters and their child clusters. Rows are a compact
// node table built in one pass; texts are made when painted, so a list of hundreds of
// thousands of clusters fills, sorts, filters and scrolls without one widget item per row.
#pragma once

#include <QAbstractItemModel>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vx {

class IBraidletResults;

class TDetailTreeModel : public QAbstractItemModel {
  Q_OBJECT
 public:
  enum Column { kBraidlet = 0, kFreq = 1, kDetails = 2, kColumnCount = 3 };
  static constexpr int kNoCluster = -1;

  explicit TDetailTreeModel(QObject* parent = nullptr);
  ~TDetailTreeModel() override;

  // Progress of a long pass: (done, of); answers False to stop.
  using TTick = std::function<bool(int done, int of)>;

  // Empties the tree (also forgets the result it showed).
  void Clear();
  // Builds the rows from the result's clusters; the root row shows root_text. Answers the
  // number of rows below the root. A stop keeps the rows added so far.
  int Fill(IBraidletResults* results, const QString& root_text, bool as_tree, const TTick& tick);
  IBraidletResults* Results() const { return results_; }
  bool AsTree() const { return as_tree_; }

  // Sorts every level: by text (locale order) or by the frequency key, highest first. The key
  // is a row's own place count; shown as a tree, a row's own count and its children's
  // together, so that the largest groups come first.
  void Sort(bool by_frequency, std::uint32_t locale);
  std::int64_t FrequencyKey(int node) const;
  bool SortedByFrequency() const { return by_frequency_; }

  // Tests every row but the root; a row that fails is hidden, its ancestors stay visible when
  // it passes. When no row passes, nothing is hidden. Answers the number of rows that passed.
  int Filter(const std::function<void(int cluster, std::string& links, bool& hide)>& check, const TTick& tick);
  void ClearFilter();

  // Tells the views to forget what they hold of the rows (expanded and selected rows) in one
  // step; far cheaper than collapsing hundreds of thousands of rows one by one.
  void ResetViews();
  // Rows the views hold on to (open and selected ones).
  int HeldRows() const { return int(persistentIndexList().size()); }
  static constexpr int kMaxRowsToMove = 5000;
  // True when the last sort or filter had to reset the views (too many rows were open to
  // move them one by one): the caller opens the tree to its level again.
  bool ViewsWereReset() const { return views_reset_; }

  // ---- nodes (0 is the root; rows below it count from 1)
  int NodeCount() const { return int(nodes_.size()); }
  int NodeOf(const QModelIndex& index) const;
  QModelIndex IndexOfNode(int node, int column = 0) const;
  int ClusterOf(int node) const { return nodes_[std::size_t(node)].cluster; }
  int LevelOf(int node) const { return nodes_[std::size_t(node)].level; }
  int ParentOf(int node) const { return nodes_[std::size_t(node)].parent; }
  bool HiddenNode(int node) const { return nodes_[std::size_t(node)].hidden; }
  int PlacesOf(int node) const { return nodes_[std::size_t(node)].places; }
  int TotalPlaces() const { return total_places_; }
  // The number of braidlets with places among the rows (each once, however often it shows).
  int BraidletCount() const { return braidlets_; }
  // The longest text of the frequency column (for its width).
  QString WidestFreqText() const;
  // The children of a node that are not hidden, in display order.
  const std::vector<int>& ShownChildren(int node) const { return nodes_[std::size_t(node)].shown; }
  // Every node in display order (parents before children), hidden ones included.
  std::vector<int> NodesInOrder() const;
  QString CellText(int node, int column) const;
  QString FreqText(int node) const;

  // QAbstractItemModel
  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;

 private:
  struct Node {
    int cluster = kNoCluster;
    int parent = -1;
    int level = 0;
    int places = 0;
    int child_places = 0;
    int row = 0;  // position among the parent's shown children
    bool hidden = false;
    std::vector<int> kids;   // every child, in display order
    std::vector<int> shown;  // the kids that are not hidden
    std::string links;
  };
  int AddNode(int parent, int cluster);
  void AddChildRows(int node, int depth);
  // Rebuilds the shown lists and row numbers, keeping the view's persistent indexes.
  void Relayout(const std::function<void()>& change);
  void RebuildShown();

  IBraidletResults* results_ = nullptr;
  std::vector<Node> nodes_;
  QString root_text_;
  bool as_tree_ = false;
  bool by_frequency_ = false;
  bool views_reset_ = false;
  int total_places_ = 0;
  int braidlets_ = 0;
};

}  // namespace vx
