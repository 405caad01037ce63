// The main-word tree's model: one row per entry of the document's main-word list, texts asked
// for when painted. Columns: the gutter (no caption), "Word", "Freq" (the word's number of groups).
#pragma once

#include <QAbstractItemModel>

#include "ui/braidlet_document.h"

namespace vx {

class TMainWordModel : public QAbstractItemModel {
  Q_OBJECT
 public:
  enum Column { kGutter = 0, kWord = 1, kFreq = 2, kColumnCount = 3 };
  explicit TMainWordModel(QObject* parent = nullptr) : QAbstractItemModel(parent) {}

  // Rows ask this document for their texts; nullptr empties the tree.
  void SetDocument(IBraidletDocument* doc);
  IBraidletDocument* Document() const { return doc_; }
  void SetRowCount(int n);  // rows 0..n-1 stand for entries 0..n-1
  void Clear() { SetDocument(nullptr); }
  void TextsChanged();             // the list was sorted again: same rows, new texts
  QString WidestFreqText() const;  // the "Freq" text of the most groups (for the column's width)

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  IBraidletDocument* doc_ = nullptr;
  int rows_ = 0;
};

}  // namespace vx
