/*
 * Lets the user edit the shared braidlet settings and relation checks in one modal window. The
 * constructor builds the controls, and each showing fills them from the shared records. OK fetches
 * those records again, lays the controls' values over them and stores both before closing. Closing
 * the window in another way stores nothing.
 */
#include "ui/braidlet_settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>

#include "platform/tarnbuf.h"
#include "platform/vx_statistics.h"
#include "ui/TMS_consts.h"
#include "ui/mutual_info_choicesF.h"
#include "ui/ui_help.h"
#include "ui/ui_shell.h"

namespace vx {

namespace {

// The caption is translated for display; the character travels as the combo item's data, so the
// rest of the code does not depend on the caption or its language.
struct TSeparator {
  const char* caption;
  char16_t c;
};
// The order here is the order in the combo box. Items are looked up by character, so entries can
// be moved or added without touching the code that reads them.
constexpr TSeparator kSeparators[] = {
    {"tab", u'\t'}, {"comma", u','}, {"semicolon", u';'}, {"space", u' '}, {"vertical bar", u'|'}};

}  // namespace

TFormBraidletSettings::TFormBraidletSettings(QWidget* parent) : QDialog(parent) {
  setObjectName("FormBraidletSettings");
  setWindowTitle(tr("Braidlet settings"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setModal(true);
  ApplyTMSStyleToForm(this, Global_TMSStyle);
  auto* outer = new QVBoxLayout(this);

  auto* display = new QGroupBox(tr("display"), this);
  auto* df = new QFormLayout(display);
  CheckBoxAsTree = new QCheckBox(tr("braidlets as a tree (sequences and child braidlets)"), display);
  CheckBoxFrequencySort = new QCheckBox(tr("main words sorted by number of groups"), display);
  ComboBoxCopySeparator = new QComboBox(display);
  for (const TSeparator& s : kSeparators) ComboBoxCopySeparator->addItem(tr(s.caption), int(s.c));
  df->addRow(CheckBoxAsTree);
  df->addRow(CheckBoxFrequencySort);
  df->addRow(tr("copy separator"), ComboBoxCopySeparator);
  outer->addWidget(display);

  auto* checks = new QGroupBox(tr("relation checks"), this);
  auto* cv = new QVBoxLayout(checks);
  CheckBoxSearchWordFilter = new QCheckBox(tr("a braidlet must hold one of the search words"), checks);
  CheckBoxHideOnFailure = new QCheckBox(tr("hide a braidlet none of whose words passes"), checks);
  CheckBoxListAllPassing = new QCheckBox(tr("list all passing words"), checks);
  for (QCheckBox* b : {CheckBoxSearchWordFilter, CheckBoxHideOnFailure, CheckBoxListAllPassing}) cv->addWidget(b);
  auto* grid = new QGridLayout;
  auto* thresholds = new QWidget(checks);
  thresholds->setLayout(grid);
  // AddThresholdBoxes calls the two lambdas with a statistic's number s, and each stores its new
  // control under that number. ShowRecords and ReadRecords use the same number to reach the entry,
  // so the three arrays must stay in step.
  StatisticThreshold = AddThresholdBoxes(
      thresholds, grid,
      [this, thresholds](int s) {
        return StatisticChecked[std::size_t(s)] = new QCheckBox(tr(ThresholdLabel(s)), thresholds);
      },
      [this, thresholds](int s) {
        auto* rule = new QComboBox(thresholds);
        // The order matters: ShowRecords selects these items by position, 0 for required and 1 for
        // sufficient, while ReadRecords takes the rule from the item data.
        rule->addItem(tr("required"), int(rcrRequired));
        rule->addItem(tr("sufficient"), int(rcrSufficient));
        rule->setToolTip(
            tr("required: a word passes only if this statistic reaches its threshold; "
               "sufficient: reaching one sufficient threshold is enough"));
        return StatisticRule[std::size_t(s)] = rule;
      });
  cv->addWidget(thresholds);
  outer->addWidget(checks);

  auto* buttons = new QHBoxLayout;
  ButtonHelp = new QPushButton(style()->standardIcon(QStyle::SP_DialogHelpButton), tr("Help"), this);
  ButtonOK = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), tr("OK"), this);
  ButtonOK->setDefault(true);
  buttons->addStretch(1);
  buttons->addWidget(ButtonHelp);
  buttons->addWidget(ButtonOK);
  outer->addLayout(buttons);
  connect(ButtonOK, &QPushButton::clicked, this, &TFormBraidletSettings::ButtonOKClick);
  connect(ButtonHelp, &QPushButton::clicked, this, [] { HandleAHelpFileChoice(HelpContextOfTool(kToolBraidlet)); });
}

// Loading at each showing, not in the constructor, picks up settings changed elsewhere and drops
// edits left from a showing that was not confirmed.
void TFormBraidletSettings::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  ShowRecords(GetBraidletSettings(), GetBraidletMutualChecks());
}

void TFormBraidletSettings::ShowRecords(const TBraidletSettings& s, const TBraidletMutualChecks& c) {
  CheckBoxAsTree->setChecked(s.as_tree != 0);
  CheckBoxFrequencySort->setChecked(s.frequency_sort != 0);
  // A record without a separator is shown as tab, and OK then stores the tab.
  const char16_t sep = s.copy_separator ? s.copy_separator : u'\t';
  int at = ComboBoxCopySeparator->findData(int(sep));
  // A separator outside the table gets an item of its own, so that OK does not replace it. For
  // '#', findData(35) gives -1 and "#" in quotes is added after the five standard items, at index
  // 5. A later showing finds that item again.
  if (at < 0) {
    ComboBoxCopySeparator->addItem(QStringLiteral("\"%1\"").arg(QChar(sep)), int(sep));
    at = ComboBoxCopySeparator->count() - 1;
  }
  ComboBoxCopySeparator->setCurrentIndex(at);
  CheckBoxSearchWordFilter->setChecked(c.search_word_filter != 0);
  CheckBoxHideOnFailure->setChecked(c.hide_on_failure != 0);
  CheckBoxListAllPassing->setChecked(c.list_all_passing != 0);
  for (int k = 0; k < kRelationshipStatCount; ++k) {
    const TRelationCheckParts e = GetRelationCheckEntry(&c, k);
    StatisticChecked[std::size_t(k)]->setChecked(e.enabled);
    // The box is given 0 for an infinite or NaN threshold. Such an entry differs from the 0 read
    // back, so OK rewrites it.
    StatisticThreshold[std::size_t(k)]->setValue(std::isfinite(e.threshold) ? double(e.threshold) : 0.0);
    StatisticRule[std::size_t(k)]->setCurrentIndex(e.rule == rcrSufficient ? 1 : 0);
  }
}

// The records passed in must already hold current values, because they are changed in place and
// each statistic's entry is compared with what they contain.
void TFormBraidletSettings::ReadRecords(TBraidletSettings& s, TBraidletMutualChecks& c) const {
  s.as_tree = CheckBoxAsTree->isChecked();
  s.frequency_sort = CheckBoxFrequencySort->isChecked();
  s.copy_separator = char16_t(ComboBoxCopySeparator->currentData().toInt());
  c.search_word_filter = CheckBoxSearchWordFilter->isChecked();
  c.hide_on_failure = CheckBoxHideOnFailure->isChecked();
  c.list_all_passing = CheckBoxListAllPassing->isChecked();
  for (int k = 0; k < kRelationshipStatCount; ++k) {
    TRelationCheckParts e = GetRelationCheckEntry(&c, k);
    const bool enabled = StatisticChecked[std::size_t(k)]->isChecked();
    // Narrowed to float before the comparison, so that like is compared with like: a stored 3.5
    // shown and read back as 3.5 counts as unchanged.
    const float threshold = float(StatisticThreshold[std::size_t(k)]->value());
    const auto rule = TRelationCheckRule(StatisticRule[std::size_t(k)]->currentData().toInt());
    // An entry the window does not change keeps its bytes.
    if (e.enabled == enabled && e.threshold == threshold && e.rule == rule) continue;
    e.enabled = enabled;
    e.threshold = threshold;
    e.rule = rule;
    SetRelationCheckEntry(&c, k, e);
  }
}

void TFormBraidletSettings::ButtonOKClick() {
  // Fresh copies are taken here rather than at showing, so that fields without a control keep the
  // value they have at the moment of OK.
  TBraidletSettings s = GetBraidletSettings();
  TBraidletMutualChecks c = GetBraidletMutualChecks();
  ReadRecords(s, c);
  SetBraidletSettings(s);
  SetBraidletMutualChecks(c);
  // Closing comes last: whoever ran the window and refreshes on its OK result must already find
  // the new records in place.
  accept();
}

}  // namespace vx
