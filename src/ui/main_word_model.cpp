/*
 * Presents a document's main-word list as a flat table without copying it. The model holds a
 * borrowed document pointer and a row count that is set separately, so SetRowCount has to follow
 * SetDocument before anything shows. Because the two can differ for a while, reads are bounded by
 * the document's own count as well.
 */
#include "ui/main_word_model.h"

#include <QLocale>
#include <algorithm>

namespace vx {

// The document is not owned and must outlive its use here. The count drops to 0 inside the same
// reset, so no row refers to the former document.
void TMainWordModel::SetDocument(IBraidletDocument* doc) {
  beginResetModel();
  doc_ = doc;
  rows_ = 0;
  endResetModel();
}

// The view is told just the rows that come or go, which keeps the others' selection: from 5 to 3
// removes rows 3 to 4, from 3 to 5 inserts them.
void TMainWordModel::SetRowCount(int n) {
  if (n == rows_) return;
  if (n > rows_) {
    beginInsertRows({}, rows_, n - 1);
    rows_ = n;
    endInsertRows();
  } else {
    beginRemoveRows({}, n, rows_ - 1);
    rows_ = n;
    endRemoveRows();
  }
}

void TMainWordModel::TextsChanged() {
  // Without rows there is no valid last index to report.
  if (rows_ > 0) emit dataChanged(index(0, 0), index(rows_ - 1, kColumnCount - 1));
}

QString TMainWordModel::WidestFreqText() const {
  if (!doc_ || rows_ == 0) return {};
  std::int32_t most = 0;
  // The row count may run ahead of the list, and entries beyond its end must not be asked for.
  const int n = std::min(rows_, doc_->MainWordCount());
  for (int i = 0; i < n; ++i) most = std::max(most, doc_->MainWord(i).groups);
  return QLocale().toString(most);
}

QModelIndex TMainWordModel::index(int row, int column, const QModelIndex& parent) const {
  if (parent.isValid() || row < 0 || row >= rows_ || column < 0 || column >= kColumnCount) return {};
  return createIndex(row, column);
}

QModelIndex TMainWordModel::parent(const QModelIndex&) const { return {}; }

int TMainWordModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int TMainWordModel::columnCount(const QModelIndex&) const { return kColumnCount; }

QVariant TMainWordModel::data(const QModelIndex& index, int role) const {
  // A row the list does not reach yet is painted blank.
  if (!index.isValid() || !doc_ || index.row() >= doc_->MainWordCount()) return {};
  if (role == Qt::DisplayRole) {
    if (index.column() == kGutter) return {};
    TMainWordEntry e = doc_->MainWord(index.row());
    if (index.column() == kWord) return QString::fromStdString(e.word);
    return QLocale().toString(e.groups);  // every group of the word, as its cluster list walks them
  }
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(index.column() == kFreq ? (Qt::AlignRight | Qt::AlignVCenter)
                                                       : (Qt::AlignLeft | Qt::AlignVCenter));
  return {};
}

QVariant TMainWordModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kWord: return tr("Word");
    case kFreq: return tr("Freq");
    default: return QString();
  }
}

Qt::ItemFlags TMainWordModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
}

}  // namespace vx
