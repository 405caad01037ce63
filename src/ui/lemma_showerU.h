// A small tool window with a one-list grid that shows a list of forms with figures; the
// detail tree's "Show Details" lists the chosen braidlets in it.
#pragma once

#include <QAbstractTableModel>
#include <QWidget>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QMenu;
class QTableView;

namespace vx {

class TLemmaShowerModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  using QAbstractTableModel::QAbstractTableModel;
  struct Line {
    QString text;
    int figure = 0;
  };
  void SetLines(std::vector<Line> lines);
  void SetHeaders(std::vector<std::pair<QString, int>> headers);
  const std::vector<Line>& Lines() const { return lines_; }
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation o, int role) const override;
  void sort(int column, Qt::SortOrder order) override;

 private:
  std::vector<Line> lines_;
  std::vector<std::pair<QString, int>> headers_;
};

class TFormLemmaShower : public QWidget {
  Q_OBJECT
 public:
  explicit TFormLemmaShower(QWidget* parent = nullptr);
  // The lines shown: text with a figure each.
  void CopyStringData(const std::vector<TLemmaShowerModel::Line>& lst);
  void SetTheHeaders(const std::vector<std::pair<QString, int>>& AHeaders);
  // The grid's whole text, headings first, cells separated by TAB.
  QString AllText() const;
  void Copy1Click();
  // The grid's whole text through the print preview, under the window's caption.
  void Print1Click();
  // Sorting a column as the grid's header asks for it.
  bool CanSortTheColumn(int column, bool ascending);

  TLemmaShowerModel* Model = nullptr;
  QTableView* VXSimpleVirtualGrid1 = nullptr;
  QMenu* AdvPopupMenu1 = nullptr;
  QAction* Print1 = nullptr;
  QAction* Copy1 = nullptr;

 protected:
  void closeEvent(QCloseEvent* e) override;
};

// The window made by the start-up (nullptr before and after; the detail views then make
// their own).
extern TFormLemmaShower* FormLemmaShower;

}  // namespace vx
