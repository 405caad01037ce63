/*
 * Prepares the controls of a finished form and adds dead-key typing to the program's edit
 * controls. SetupFormControls first tries the dead-key list, once per run, and on success installs
 * one event filter on the application, so later forms need no filter of their own. It then walks
 * the form's children and stores the shared dialog option on marked file-name edits, where
 * ApplyInitialDisplayOption reads it back. Edits must therefore be marked before the set-up runs.
 */
#include "ui/form_controls_setup.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

#include "platform/tarnbuf.h"
#include "shell/dead_keys.h"

namespace vx::uishell {

namespace {

constexpr const char* kFileNameEditProperty = "vxFileNameEdit";
constexpr const char* kDisplayOptionProperty = "InitialDisplayOption";

bool IsEditControl(const QObject* o) {
  return qobject_cast<const QLineEdit*>(o) || qobject_cast<const QPlainTextEdit*>(o) ||
         qobject_cast<const QTextEdit*>(o) || qobject_cast<const QAbstractSpinBox*>(o);
}

bool IsModifierKey(int key) {
  return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt || key == Qt::Key_Meta ||
         key == Qt::Key_AltGr || key == Qt::Key_CapsLock;
}

// The one code point of a key's text; 0 when it has none or more than one.
char32_t SingleCodePoint(const QString& text) {
  const QList<uint> cps = text.toUcs4();
  return cps.size() == 1 ? char32_t(cps.front()) : 0;
}

// Applies the dead-key list to the key presses of every edit control.
class TDeadKeyFilter : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::KeyPress || sending_ || !IsEditControl(o)) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    // Shift on its own must not end a pending pair, or a dead key followed by a capital letter
    // could not combine.
    if (IsModifierKey(k->key())) return false;
    auto* w = static_cast<QWidget*>(o);
    const bool plain = (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) == 0;
    const char32_t c = plain ? SingleCodePoint(k->text()) : 0;
    if (pending_ && target_ == w) {
      const char32_t dead = pending_;
      // Cleared before anything is sent, so each dead key is used once.
      pending_ = 0;
      if (const char32_t made = c ? GlobalDeadKeyList().Composed(dead, c) : 0) {
        Type(w, made);
        return true;
      }
      // No pair exists: the dead key is typed now, and the current key press, unless a blank,
      // passes on and types its own character after it.
      Type(w, dead);
      return c == U' ';  // a blank after the dead key types the dead key alone
    }
    pending_ = 0;  // a dead key typed into another control is forgotten
    if (c && GlobalDeadKeyList().IsDeadKey(c)) {
      pending_ = c;
      target_ = w;
      return true;
    }
    return false;
  }

 private:
  void Type(QWidget* w, char32_t c) {
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUcs4(&c, 1));
    // The event sent here passes through this same filter. Without the flag a dead key being typed
    // would be taken as the start of a new pair and swallowed again.
    sending_ = true;
    QCoreApplication::sendEvent(w, &typed);
    sending_ = false;
  }
  char32_t pending_ = 0;
  // Becomes null when the control is destroyed, so a new control at the same address is not
  // mistaken for the old one.
  QPointer<QWidget> target_;
  bool sending_ = false;
};

struct TSetupState {
  bool dead_keys_tried = false;
  bool dead_keys_loaded = false;
  TDeadKeyFilter* filter = nullptr;
};
TSetupState& State() {
  static TSetupState s;
  return s;
}

void LoadDeadKeysOnce() {
  TSetupState& s = State();
  if (s.dead_keys_tried) return;
  // Set before the checks, so a list that is not customised or fails to load is not tried again in
  // this run.
  s.dead_keys_tried = true;
  if (!GetDeadKeyListCustomised()) return;
  s.dead_keys_loaded = GlobalDeadKeyList().LoadFromFile(CustomisedDeadKeysFilename());
  if (s.dead_keys_loaded && !s.filter && qApp) {
    s.filter = new TDeadKeyFilter(qApp);
    qApp->installEventFilter(s.filter);
  }
}

// The test for file-name edits comes before the one for edit controls, because a marked edit is
// also a line edit and would otherwise be passed over. Edit controls and labels are not searched
// for children.
void SetupChildren(QWidget* parent, int option) {
  for (QObject* o : parent->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w->isWindow()) continue;  // a window of its own is set up by its own form
    if (auto* label = qobject_cast<QLabel*>(w)) {
      label->setAutoFillBackground(false);
    } else if (IsFileNameEdit(w)) {
      w->setProperty(kDisplayOptionProperty, option);
    } else if (!IsEditControl(w)) {
      SetupChildren(w, option);
    }
  }
}

}  // namespace

void MarkAsFileNameEdit(QLineEdit* edit) {
  if (edit) edit->setProperty(kFileNameEditProperty, true);
}

bool IsFileNameEdit(const QWidget* w) { return w && w->property(kFileNameEditProperty).toBool(); }

// Qt gives an invalid value for a property that was never set, and this converts to 0.
int InitialDisplayOption(const QWidget* edit) { return edit ? edit->property(kDisplayOptionProperty).toInt() : 0; }

void ApplyInitialDisplayOption(const QWidget* edit, QFileDialog& dialog) {
  const int option = InitialDisplayOption(edit);
  if (option == 1) dialog.setViewMode(QFileDialog::Detail);
  if (option == 2) dialog.setViewMode(QFileDialog::List);
}

void SetupFormControls(QWidget* Form) {
  LoadDeadKeysOnce();
  if (Form) SetupChildren(Form, GetOpenAndSaveDialogOption());
}

bool DeadKeyListLoaded() { return State().dead_keys_loaded; }

void ResetFormControlsSetupForTests() {
  TSetupState& s = State();
  s.dead_keys_tried = s.dead_keys_loaded = false;
  GlobalDeadKeyList().Clear();
  // The filter is taken off the application before it is deleted, and the pointer is cleared so
  // that a later load can install a new one.
  if (s.filter && qApp) qApp->removeEventFilter(s.filter);
  delete s.filter;
  s.filter = nullptr;
}

}  // namespace vx::uishell
