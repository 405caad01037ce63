/*
 * Keeps one row per shown cluster in a flat node table and answers Qt's model calls from it. Fill
 * adds the nodes and links each to its parent by number; those numbers stay fixed until the next
 * Fill or Clear, so model indexes can carry them. Sort only reorders child lists and Filter only
 * sets hidden flags (and may rewrite links), both inside Relayout, which then rebuilds the shown
 * lists and row numbers the views read. The model keeps a plain pointer to the results and asks it
 * for texts later, so the results must stay alive until Clear or another Fill.
 */
#include "ui/detail_tree_model.h"

#include <QLocale>
#include <algorithm>
#include <unicode/ucol.h>

#include "platform/vx_locale_compare.h"
#include "ui/braidlet_results.h"

namespace vx {

namespace {

QString SpaceToHyphen(const std::string& s) {
  QString q = QString::fromStdString(s);
  q.replace(' ', '-');
  return q;
}

QString DecStr(long long n) { return QLocale().toString(n); }

// Collation keys of texts under a locale, for sorting many rows without a comparison call
// per pair.
class TCollationKeys {
 public:
  // If neither open succeeds, coll_ stays null and Key hands back the text itself, so sorting then
  // falls to plain byte order.
  explicit TCollationKeys(std::uint32_t lcid) {
    UErrorCode err = U_ZERO_ERROR;
    coll_ = ucol_open(IcuLocaleOfLCID(lcid).c_str(), &err);
    if (U_FAILURE(err)) {
      err = U_ZERO_ERROR;
      coll_ = ucol_open("", &err);
    }
  }
  ~TCollationKeys() {
    if (coll_) ucol_close(coll_);
  }
  std::string Key(const std::string& utf8) const {
    const std::u16string w = Utf8ToUtf16Local(utf8);
    std::string key(w.size() * 4 + 16, '\0');
    if (!coll_) return utf8;
    for (;;) {
      // The returned length is the size the whole key needs, terminating zero included. When it
      // exceeds the buffer the key is incomplete, so the buffer grows to that length and the call
      // is repeated.
      const int32_t n = ucol_getSortKey(coll_, reinterpret_cast<const UChar*>(w.data()), int32_t(w.size()),
                                        reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
      if (n <= int32_t(key.size())) {
        key.resize(n > 0 ? std::size_t(n) : 0);
        // Distinct texts never tie: the text itself decides last.
        key += '\x01';
        // The zero that ends the sort key stays in front of this tail, so the text is compared
        // only when the collation bytes are equal.
        key += utf8;
        return key;
      }
      key.assign(std::size_t(n), '\0');
    }
  }

 private:
  static std::u16string Utf8ToUtf16Local(const std::string& s) { return QString::fromStdString(s).toStdU16String(); }
  UCollator* coll_ = nullptr;
};

// A row's internal id is its node number spread over 64 bits: the views keep open rows in a
// hash keyed by row and internal id, and node numbers in a run (a parent and its children are
// numbered one after the other) would crowd that hash into long probe chains.
constexpr std::uint64_t kSpread = 0x9E3779B97F4A7C15ull;
// Works for odd x only, since an even number has no inverse modulo 2^64. An odd x is its own
// inverse in the lowest 3 bits, so the rounds give 6, 12, 24, 48 and 96 correct bits: five pass
// 64, and the sixth changes nothing.
constexpr std::uint64_t InverseOf(std::uint64_t x) {
  std::uint64_t inv = x;  // Newton's iteration doubles the correct low bits each round
  for (int i = 0; i < 6; ++i) inv *= 2 - x * inv;
  return inv;
}
constexpr std::uint64_t kUnspread = InverseOf(kSpread);
static_assert(kSpread * kUnspread == 1);
quintptr IdOf(int node) { return quintptr(std::uint64_t(node) * kSpread); }
// The multiplication wraps modulo 2^64 and undoes IdOf exactly. Node 0 has id 0.
int NodeOfId(quintptr id) { return int(std::uint64_t(id) * kUnspread); }

}  // namespace

TDetailTreeModel::TDetailTreeModel(QObject* parent) : QAbstractItemModel(parent) {}
TDetailTreeModel::~TDetailTreeModel() = default;

void TDetailTreeModel::Clear() {
  beginResetModel();
  nodes_.clear();
  nodes_.shrink_to_fit();
  results_ = nullptr;
  total_places_ = 0;
  braidlets_ = 0;
  root_text_.clear();
  endResetModel();
}

// Appends a node and answers its number. A parent must exist before its children, so a parent's
// number is lower than theirs. total_places_ grows per row: a cluster with 4 places shown under
// two parents adds 8.
int TDetailTreeModel::AddNode(int parent, int cluster) {
  Node n;
  n.parent = parent;
  n.cluster = cluster;
  n.level = parent < 0 ? 0 : nodes_[std::size_t(parent)].level + 1;
  if (cluster != kNoCluster && results_) n.places = results_->ClusterPlaces(cluster);
  nodes_.push_back(std::move(n));
  const int id = int(nodes_.size()) - 1;
  if (parent >= 0) nodes_[std::size_t(parent)].kids.push_back(id);
  if (cluster != kNoCluster) total_places_ += nodes_[std::size_t(id)].places;
  return id;
}

// Adds the children of a node and, depth first, their children. Only direct children go into
// child_places, and a skipped child adds nothing. If cluster 5 lists 7 and 7 lists 5, the rows are
// 5 and 7 below it, and the walk ends there.
void TDetailTreeModel::AddChildRows(int node, int depth) {
  // A child list that leads back to a cluster on its own path is not followed.
  if (depth > 64) return;
  const std::vector<int> kids = results_->ClusterChildren(nodes_[std::size_t(node)].cluster);
  int sum = 0;
  for (int c : kids) {
    bool on_path = false;
    // Stops before node 0, because the root holds no cluster.
    for (int p = node; p > 0; p = nodes_[std::size_t(p)].parent)
      if (nodes_[std::size_t(p)].cluster == c) on_path = true;
    if (on_path) continue;
    // AddNode can move the whole table in memory, so nodes are reached by number here and no
    // reference to one is held across the call.
    const int child = AddNode(node, c);
    sum += nodes_[std::size_t(child)].places;
    AddChildRows(child, depth + 1);
  }
  nodes_[std::size_t(node)].child_places = sum;
}

int TDetailTreeModel::Fill(IBraidletResults* results, const QString& root_text, bool as_tree, const TTick& tick) {
  beginResetModel();
  nodes_.clear();
  results_ = results;
  as_tree_ = as_tree;
  root_text_ = root_text;
  total_places_ = 0;
  // The new rows stand in cluster order, whatever sort was in force before.
  by_frequency_ = false;
  const int n = results ? results->ClusterCount() : 0;
  nodes_.reserve(std::size_t(n) + 1);
  // The root must be added first: the rest of the model takes node 0 to be the root, and it exists
  // even when results is null.
  AddNode(-1, kNoCluster);
  for (int i = 0; i < n; ++i) {
    // Asked before clusters 0, 256, 512 and so on, so the callback costs little on long lists.
    if (tick && (i & 255) == 0 && !tick(i, n)) break;
    const int places = results->ClusterPlaces(i);
    if (!as_tree) {
      // In the flat list a cluster without places gets no row.
      if (places > 0) AddNode(0, i);
    } else if (!results->KeepFromRoot(i)) {
      // In a tree a cluster without places of its own still gets a row when it has children: 0
      // places and 3 children make 3, while 0 and 0 is passed over. Clusters kept from the root
      // can appear only below others.
      const auto kids = results->ClusterChildren(i);
      if (places + int(kids.size()) == 0) continue;
      const int node = AddNode(0, i);
      AddChildRows(node, 1);
    }
  }
  // Marks clusters already counted, since a cluster can stand on several rows. It is indexed by
  // cluster number, so child lists must hold only numbers below ClusterCount.
  std::vector<char> counted(std::size_t(n), 0);
  braidlets_ = 0;
  for (auto& node : nodes_) {
    if (node.cluster == kNoCluster) continue;
    node.links = results->ClusterLinks(node.cluster);
    if (node.places > 0 && !counted[std::size_t(node.cluster)]) {
      counted[std::size_t(node.cluster)] = 1;
      ++braidlets_;
    }
  }
  RebuildShown();
  endResetModel();
  return int(nodes_.size()) - 1;
}

// Hidden nodes keep an outdated row number, which is why IndexOfNode refuses them before it reads
// the row.
void TDetailTreeModel::RebuildShown() {
  for (auto& node : nodes_) {
    node.shown.clear();
    for (int k : node.kids)
      if (!nodes_[std::size_t(k)].hidden) node.shown.push_back(k);
    for (std::size_t r = 0; r < node.shown.size(); ++r) nodes_[std::size_t(node.shown[r])].row = int(r);
  }
}

void TDetailTreeModel::ResetViews() {
  beginResetModel();
  endResetModel();
}

// Runs change between saving and restoring the views' persistent indexes. The change may reorder
// kids or set hidden flags, but must not add, remove or renumber nodes, since the saved indexes
// are found again by node number.
void TDetailTreeModel::Relayout(const std::function<void()>& change) {
  views_reset_ = false;
  // Moving each open or selected row costs a hash update per row; past a few thousand rows a
  // reset is the quicker way, and the caller opens the tree to its level again.
  if (HeldRows() > kMaxRowsToMove) {
    beginResetModel();
    change();
    RebuildShown();
    endResetModel();
    views_reset_ = true;
    return;
  }
  emit layoutAboutToBeChanged();
  // Read after the signal, because views may create persistent indexes while they answer it.
  const QModelIndexList before = persistentIndexList();
  std::vector<std::pair<int, int>> keep;  // node, column
  keep.reserve(std::size_t(before.size()));
  for (const QModelIndex& i : before) keep.emplace_back(NodeOf(i), i.column());
  change();
  RebuildShown();
  QModelIndexList after;
  after.reserve(before.size());
  // A node that is now hidden, or lies under a hidden one, gives an invalid index here, so the
  // views let go of it.
  for (const auto& [node, column] : keep) after.push_back(IndexOfNode(node, column));
  changePersistentIndexList(before, after);
  emit layoutChanged();
}

// Both sorts are stable, so sorting by text and then by frequency leaves rows of equal frequency
// in text order.
void TDetailTreeModel::Sort(bool by_frequency, std::uint32_t locale) {
  if (nodes_.empty()) return;
  by_frequency_ = by_frequency;
  Relayout([&] {
    if (by_frequency) {
      for (auto& node : nodes_)
        std::stable_sort(node.kids.begin(), node.kids.end(),
                         [this](int a, int b) { return FrequencyKey(a) > FrequencyKey(b); });
    } else {
      TCollationKeys coll(locale);
      // One key per node, made before sorting, so a comparison is a plain byte compare. Entry 0
      // stays empty because the root is in no child list. Keys come from the hyphenated text, so
      // the order fits what the rows show.
      std::vector<std::string> keys(nodes_.size());
      for (std::size_t i = 1; i < nodes_.size(); ++i)
        keys[i] = coll.Key(SpaceToHyphen(results_->ClusterText(nodes_[i].cluster)).toStdString());
      for (auto& node : nodes_)
        std::stable_sort(node.kids.begin(), node.kids.end(),
                         [&](int a, int b) { return keys[std::size_t(a)] < keys[std::size_t(b)]; });
    }
  });
}

// The test runs over all rows first and the flags change afterwards in Relayout, so the model
// stays consistent while the callback runs. The check may also rewrite a row's links, the text of
// the details column.
int TDetailTreeModel::Filter(const std::function<void(int, std::string&, bool&)>& check, const TTick& tick) {
  const int n = int(nodes_.size());
  std::vector<char> hide(std::size_t(n), 0);
  int passed = 0;
  for (int i = 1; i < n; ++i) {
    // After a stop the untested rows keep a 0 in hide and so stay visible, but they are not
    // counted as passed.
    if (tick && (i & 63) == 0 && !tick(i, n)) break;
    bool h = false;
    check(nodes_[std::size_t(i)].cluster, nodes_[std::size_t(i)].links, h);
    hide[std::size_t(i)] = h;
    if (!h) ++passed;
  }
  Relayout([&] {
    // Say row 1 has children 2 and 3, and only 3 passes: 1 and 2 are hidden first, then the walk
    // up from 3 shows 1 again and 2 stays hidden.
    for (int i = 1; i < n; ++i) nodes_[std::size_t(i)].hidden = passed > 0 && hide[std::size_t(i)];
    // A row that passes keeps its ancestors in view.
    for (int i = 1; i < n; ++i)
      if (!nodes_[std::size_t(i)].hidden)
        for (int p = nodes_[std::size_t(i)].parent; p > 0; p = nodes_[std::size_t(p)].parent)
          nodes_[std::size_t(p)].hidden = false;
  });
  if (n > 1) emit dataChanged(IndexOfNode(0, 0), IndexOfNode(0, kDetails));
  return passed;
}

void TDetailTreeModel::ClearFilter() {
  Relayout([&] {
    for (auto& node : nodes_) node.hidden = false;
  });
}

std::vector<int> TDetailTreeModel::NodesInOrder() const {
  std::vector<int> out;
  if (nodes_.empty()) return out;
  out.reserve(nodes_.size());
  std::vector<int> stack{0};
  while (!stack.empty()) {
    const int n = stack.back();
    stack.pop_back();
    out.push_back(n);
    const auto& kids = nodes_[std::size_t(n)].kids;
    // Pushed last to first, so the first child is popped next and its whole branch comes before
    // its sibling.
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
  }
  return out;
}

std::int64_t TDetailTreeModel::FrequencyKey(int node) const {
  const Node& n = nodes_[std::size_t(node)];
  // Widened before adding, so two large counts cannot overflow an int. With 3 own places and 10 in
  // the children the key is 13 in a tree and 3 in a flat list.
  return as_tree_ ? std::int64_t(n.places) + n.child_places : n.places;
}

// Estimates lengths from digit counts instead of formatting every row, and builds only the winning
// text. Hidden rows count too, so the answer does not depend on the filter.
QString TDetailTreeModel::WidestFreqText() const {
  auto digits = [](int v) {
    int d = 1;
    while (v >= 10) {
      v /= 10;
      ++d;
    }
    return d;
  };
  // Every digit is about as wide as any other: the text with the most characters is the widest.
  int widest = -1, best = 0;
  for (std::size_t i = 1; i < nodes_.size(); ++i) {
    const Node& n = nodes_[i];
    int len = 0;
    // The 3 stands for "(+" and ")", and the factor 4/3 leaves room for group separators. For 1234
    // in the children and 56 of its own this gives 3 + 5 and 1 + 2, together 11, the length of
    // "(+1,234) 56".
    if (as_tree_ && n.child_places > 0) len += 3 + digits(n.child_places) * 4 / 3;
    if (n.places > 0) len += 1 + digits(n.places) * 4 / 3;
    if (len > best) {
      best = len;
      widest = int(i);
    }
  }
  return widest < 0 ? QString() : FreqText(widest);
}

QString TDetailTreeModel::FreqText(int node) const {
  const Node& n = nodes_[std::size_t(node)];
  if (n.cluster == kNoCluster) return QString();
  QString t;
  if (as_tree_ && n.child_places > 0) t = "(+" + DecStr(n.child_places) + ")";
  if (n.places > 0) t += " " + DecStr(n.places);
  return t;
}

QString TDetailTreeModel::CellText(int node, int column) const {
  if (node < 0 || node >= int(nodes_.size())) return {};
  const Node& n = nodes_[std::size_t(node)];
  switch (column) {
    case kBraidlet: return n.cluster == kNoCluster ? root_text_ : SpaceToHyphen(results_->ClusterText(n.cluster));
    case kFreq: return FreqText(node);
    case kDetails: return SpaceToHyphen(n.links);
    default: return {};
  }
}

int TDetailTreeModel::NodeOf(const QModelIndex& index) const {
  if (!index.isValid()) return -1;
  return NodeOfId(index.internalId());
}

// Answers an invalid index for a node out of range, hidden, or below a hidden ancestor, as such a
// node has no place in the views.
QModelIndex TDetailTreeModel::IndexOfNode(int node, int column) const {
  if (node < 0 || node >= int(nodes_.size()) || nodes_[std::size_t(node)].hidden) return {};
  for (int p = nodes_[std::size_t(node)].parent; p > 0; p = nodes_[std::size_t(p)].parent)
    if (nodes_[std::size_t(p)].hidden) return {};
  return createIndex(nodes_[std::size_t(node)].row, column, IdOf(node));
}

// The root is the single top-level row; below it, rows count through the shown children only.
QModelIndex TDetailTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column < 0 || column >= kColumnCount || nodes_.empty()) return {};
  if (!parent.isValid()) return row == 0 ? createIndex(0, column, IdOf(0)) : QModelIndex();
  const int p = NodeOf(parent);
  const auto& shown = nodes_[std::size_t(p)].shown;
  if (row < 0 || row >= int(shown.size())) return {};
  return createIndex(row, column, IdOf(shown[std::size_t(row)]));
}

QModelIndex TDetailTreeModel::parent(const QModelIndex& child) const {
  const int n = NodeOf(child);
  if (n <= 0) return {};
  const int p = nodes_[std::size_t(n)].parent;
  // The parent index has column 0 by Qt's convention, matching rowCount, which gives children to
  // column 0 alone.
  return createIndex(p == 0 ? 0 : nodes_[std::size_t(p)].row, 0, IdOf(p));
}

int TDetailTreeModel::rowCount(const QModelIndex& parent) const {
  if (nodes_.empty()) return 0;
  if (!parent.isValid()) return 1;
  if (parent.column() != 0) return 0;
  return int(nodes_[std::size_t(NodeOf(parent))].shown.size());
}

// Looks at shown children, so a node whose children are all filtered out offers nothing to open.
bool TDetailTreeModel::hasChildren(const QModelIndex& parent) const { return rowCount(parent) > 0; }

int TDetailTreeModel::columnCount(const QModelIndex&) const { return kColumnCount; }

QVariant TDetailTreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (role == Qt::DisplayRole) return CellText(NodeOf(index), index.column());
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(index.column() == kFreq ? (Qt::AlignRight | Qt::AlignVCenter)
                                                       : (Qt::AlignLeft | Qt::AlignVCenter));
  return {};
}

QVariant TDetailTreeModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kBraidlet: return tr("Braidlet");
    case kFreq: return tr("Freq.");
    case kDetails: return tr("Details");
    default: return {};
  }
}

Qt::ItemFlags TDetailTreeModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace vx
