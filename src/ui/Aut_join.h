// The auto-join dialog: asks for the prefixes, suffixes and infixes by which a word list's
// entries are to be joined automatically, and whether each join is to be confirmed. The
// suite's word-list tools show it and do the joining; TAutoJoinLogic turns the text into the
// affixes.
#pragma once

#include <cstdint>

#include "ui/TMSStyleableReadIniF.h"
#include "ui/auto_join_logic.h"

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace vx {

class TAutoJoinDlg : public TTMSStylableReadIniForm {
  Q_OBJECT
 public:
  explicit TAutoJoinDlg(QWidget* parent = nullptr);
  ~TAutoJoinDlg() override;

  // OK: the affixes of the box and the confirm choice (autosearch_confirm); the dialog closes
  // with OK when there is an affix, else it stays open without a message.
  void ButtonOKClick();
  void ButtonHelpClick();
  // Activation: the current style and its base background colour.
  void FormActivate();

  // A locale identifier the caller keeps here; the dialog does not use it.
  std::uint32_t TheLCID = 0;
  // The affixes of the last OK, in the order typed (logic.affixes).
  TAutoJoinLogic logic;
  const TAffixArray& affixes() const { return logic.affixes; }

  QGroupBox* GroupBox1 = nullptr;
  QLineEdit* ElEdit1 = nullptr;
  QCheckBox* ConfirmCheckBox = nullptr;
  QCheckBox* CheckBoxCaseSensitive = nullptr;  // read and set by the caller only
  QPushButton* ButtonOK = nullptr;
  QPushButton* ButtonHelp = nullptr;

 protected:
  bool event(QEvent* e) override;
};

// The dialog made by the start-up (nullptr before and after).
extern TAutoJoinDlg* AutoJoinDlg;

}  // namespace vx
