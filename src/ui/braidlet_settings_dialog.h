// The braidlet tool's own settings window, shown for Settings > Specific to this Tool when no
// controller runs to show its settings windows: the display settings (as tree, main words by
// frequency, the copy separator) and the relation checks (search-word filter, hide on
// failure, list all passing words, and for each statistic whether it is checked, its
// threshold and whether reaching it is required or sufficient). It reads both records from the shared settings when
// shown and writes them back on OK, every byte it does not show carried unchanged.
#pragma once

#include <QDialog>
#include <array>

#include "platform/settings_records.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QPushButton;

namespace vx {

class TFormBraidletSettings : public QDialog {
  Q_OBJECT
 public:
  explicit TFormBraidletSettings(QWidget* parent = nullptr);

  // The controls from the two records, and the records from the controls (the bytes the
  // window does not show stay as in the records given).
  void ShowRecords(const TBraidletSettings& s, const TBraidletMutualChecks& c);
  void ReadRecords(TBraidletSettings& s, TBraidletMutualChecks& c) const;
  // OK: both records written to the shared settings, the window closed with OK.
  void ButtonOKClick();

  QCheckBox* CheckBoxAsTree = nullptr;
  QCheckBox* CheckBoxFrequencySort = nullptr;
  QComboBox* ComboBoxCopySeparator = nullptr;
  QCheckBox* CheckBoxSearchWordFilter = nullptr;
  QCheckBox* CheckBoxHideOnFailure = nullptr;
  QCheckBox* CheckBoxListAllPassing = nullptr;
  std::array<QCheckBox*, 11> StatisticChecked{};
  std::array<QDoubleSpinBox*, 11> StatisticThreshold{};
  // Item 0 "required", item 1 "sufficient" (the entry's rule byte).
  std::array<QComboBox*, 11> StatisticRule{};
  QPushButton* ButtonHelp = nullptr;
  QPushButton* ButtonOK = nullptr;

 protected:
  void showEvent(QShowEvent* e) override;
};

}  // namespace vx
