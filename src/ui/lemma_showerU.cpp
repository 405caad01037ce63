/*
 * Shows lines of text with a figure in a sortable grid that can be copied or printed whole. The
 * window hands lines and headings to TLemmaShowerModel, which owns its copies and resets the view
 * at each change. Copy and print both take their text from AllText, which reads back through the
 * model, so they give the rows in the order last sorted. Closing hides the window, and its
 * contents stay for the next showing.
 */
#include "ui/lemma_showerU.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QHeaderView>
#include <QMenu>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/print_strings.h"

namespace vx {

TFormLemmaShower* FormLemmaShower = nullptr;

// The whole list is swapped inside a reset, so the view drops its selection and any index it held.
// The lines appear in the order given until the next sort.
void TLemmaShowerModel::SetLines(std::vector<Line> lines) {
  beginResetModel();
  lines_ = std::move(lines);
  endResetModel();
}

void TLemmaShowerModel::SetHeaders(std::vector<std::pair<QString, int>> headers) {
  beginResetModel();
  headers_ = std::move(headers);
  endResetModel();
}

int TLemmaShowerModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(lines_.size()); }

int TLemmaShowerModel::columnCount(const QModelIndex& parent) const {
  // At least one column is reported, so lines set before any headings are still visible.
  return parent.isValid() ? 0 : std::max<int>(1, int(headers_.size()));
}

QVariant TLemmaShowerModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= int(lines_.size())) return {};
  const Line& l = lines_[std::size_t(index.row())];
  // Column 0 is the text, and a column after it gives the figure.
  if (role == Qt::DisplayRole) return index.column() == 0 ? l.text : QString::number(l.figure);
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(index.column() == 0 ? (Qt::AlignLeft | Qt::AlignVCenter)
                                                   : (Qt::AlignRight | Qt::AlignVCenter));
  return {};
}

QVariant TLemmaShowerModel::headerData(int section, Qt::Orientation o, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (o == Qt::Vertical) return section + 1;
  return section < int(headers_.size()) ? headers_[std::size_t(section)].first : QString();
}

// The view calls this when a heading is clicked, since sorting is enabled, and CanSortTheColumn
// calls it directly. It reorders lines_ itself, so row numbers mean different lines afterwards.
void TLemmaShowerModel::sort(int column, Qt::SortOrder order) {
  beginResetModel();
  const bool desc = order == Qt::DescendingOrder;
  // Descending swaps the comparison instead of reversing the result. With the stable sort, lines
  // that compare equal keep their previous order both ways: sorting by text and then by figure
  // leaves equal figures in text order.
  std::stable_sort(lines_.begin(), lines_.end(), [&](const Line& a, const Line& b) {
    if (column != 0) return desc ? a.figure > b.figure : a.figure < b.figure;
    const int c = QString::localeAwareCompare(a.text, b.text);
    return desc ? c > 0 : c < 0;
  });
  endResetModel();
}

TFormLemmaShower::TFormLemmaShower(QWidget* parent) : QWidget(parent, Qt::Tool) {
  setObjectName("FormLemmaShower");
  setWindowTitle(tr("Lemma forms"));
  resize(451, 300);
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  Model = new TLemmaShowerModel(this);
  VXSimpleVirtualGrid1 = new QTableView(this);
  VXSimpleVirtualGrid1->setModel(Model);
  VXSimpleVirtualGrid1->setSortingEnabled(true);
  VXSimpleVirtualGrid1->horizontalHeader()->setSortIndicatorShown(true);
  VXSimpleVirtualGrid1->setSelectionMode(QAbstractItemView::ContiguousSelection);
  VXSimpleVirtualGrid1->horizontalHeader()->setStretchLastSection(true);
  l->addWidget(VXSimpleVirtualGrid1);
  AdvPopupMenu1 = new QMenu(this);
  Print1 = AdvPopupMenu1->addAction(tr("Print"), this, [this] { Print1Click(); });
  Print1->setObjectName("Print1");
  Copy1 = AdvPopupMenu1->addAction(tr("Copy"), this, [this] { Copy1Click(); });
  Copy1->setObjectName("Copy1");
  VXSimpleVirtualGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(VXSimpleVirtualGrid1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { AdvPopupMenu1->popup(VXSimpleVirtualGrid1->viewport()->mapToGlobal(p)); });
}

void TFormLemmaShower::CopyStringData(const std::vector<TLemmaShowerModel::Line>& lst) {
  Model->SetLines(lst);
  VXSimpleVirtualGrid1->resizeRowsToContents();
}

void TFormLemmaShower::SetTheHeaders(const std::vector<std::pair<QString, int>>& AHeaders) {
  Model->SetHeaders(AHeaders);
  // The widths come after the headings because the number of columns follows from them. The last
  // column stretches to fill the window, whatever its width here.
  for (std::size_t i = 0; i < AHeaders.size(); ++i) VXSimpleVirtualGrid1->setColumnWidth(int(i), AHeaders[i].second);
}

// One line "run" with figure 12 under the headings "Form" and "Freq" gives "Form", TAB, "Freq", CR
// LF, "run", TAB, "12". No line end follows the last row, and Print1Click splits at the same CR
// LF.
QString TFormLemmaShower::AllText() const {
  QStringList rows;
  QStringList head;
  for (int c = 0; c < Model->columnCount(); ++c)
    head << Model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
  rows << head.join('\t');
  for (int r = 0; r < Model->rowCount(); ++r) {
    QStringList cells;
    for (int c = 0; c < Model->columnCount(); ++c) cells << Model->data(Model->index(r, c), Qt::DisplayRole).toString();
    rows << cells.join('\t');
  }
  return rows.join("\r\n");
}

void TFormLemmaShower::Copy1Click() { QApplication::clipboard()->setText(AllText()); }

void TFormLemmaShower::Print1Click() {
  // The lines print as plain text: never as rich text.
  PrintStringsWithPreview(windowTitle(), AllText().split("\r\n"), true, false);
}

bool TFormLemmaShower::CanSortTheColumn(int column, bool ascending) {
  Model->sort(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  return true;
}

// Ignoring the event keeps Qt from going on with the close, so the object, its lines and pointers
// to it remain usable.
void TFormLemmaShower::closeEvent(QCloseEvent* e) {
  hide();  // closing only hides the window
  e->ignore();
}

}  // namespace vx
