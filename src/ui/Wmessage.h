// The message dialogue: a caption over a list of coloured text lines, with Help and OK; and the
// list viewer that shows one of a tool's word lists in it.
#pragma once

#include <QDialog>
#include <QString>
#include <functional>

#include "platform/vx_defs.h"
#include "ui/colour_stringlist_displayU.h"

class QComboBox;
class QListView;
class QPushButton;
class QWidget;

namespace vx {

class TWMessageDialogue : public QDialog {
  Q_OBJECT
 public:
  explicit TWMessageDialogue(QWidget* parent = nullptr);
  ~TWMessageDialogue() override;

  // Help context, caption, numbers in front of the lines, whether the list shows; empties the
  // lines.
  void SetParams(int AHelpContext, bool lb_visible, bool AWith_numbers, const QString& Caption_message);
  // A line in colours fore (text) and back (its cells' background); -1 leaves either unset.
  void AddToListbox(const QString& s, int fore, int back);
  // Draws row Index of the list box (the list box's own drawing calls it).
  void ListBoxEntriesDrawItem(QPainter& canvas, int Index, const QRect& Rect) const;

  int HelpContext() const { return help_context_; }
  TColourWideStringList& colourstrings() { return *colourstrings_; }
  // The rows the list box holds (it holds nothing but their number).
  int ListBoxCount() const;

  QWidget* AdvPanelBottom = nullptr;
  QPushButton* ButtonHelp = nullptr;
  QPushButton* ButtonOK = nullptr;
  QListView* ListBoxEntries = nullptr;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  class TRows;
  int help_context_ = 0;
  std::unique_ptr<TColourWideStringList> colourstrings_;
  TRows* rows_ = nullptr;
};

// The one message dialogue of the program, made on first use; it lives until the program ends.
extern TWMessageDialogue* WMessageDialogue;
void EnsureWMessageDialogue();
// How the viewer shows the dialogue modally (exec() unless a test puts a stand-in there).
extern std::function<void(TWMessageDialogue&)> ShowWMessageDialogueModally;

// Shows list AKind (0 lemma, 1 match, 2 stop, 3 relation-match) of tool ATool, up to 50
// entries and "etc.", modally; answers the list's number of entries. Nothing is shown for an
// empty list.
int ShowListInMessageDialogue(TToolNumber ATool, int AKind);

// Selects entry AIndex of the box when it has one; else the first entry (none when empty).
void SetSafeItemIndex(QComboBox* ACombo, int AIndex);

}  // namespace vx
