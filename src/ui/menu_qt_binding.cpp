/*
 * Mirrors a tree of menu items as Qt menus and actions, with the items as the master copy.
 * BindMenuToMenuBar builds the actions once, storing each in its item, and SyncMenuItemAction then
 * pushes later changes from item to action. Clicks go the other way: OnTriggered brings the item's
 * check state up to date before running its Click.
 */
#include "ui/menu_qt_binding.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace vx {

QKeySequence KeySequenceOfShortCut(TShortCut sc) {
  if (sc == 0) return {};
  // The low 13 bits hold the key as a Windows virtual-key code, and the modifier flags are tested
  // separately below. Digits and capital letters have the same values in Qt; 0x74 becomes Key_F1 +
  // 4, which is F5.
  int key = sc & 0x1FFF;
  int qt = 0;
  if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z')) qt = key;
  else if (key >= 0x70 && key <= 0x87) qt = Qt::Key_F1 + (key - 0x70);
  else {
    switch (key) {
      case 0x08: qt = Qt::Key_Backspace; break;
      case 0x09: qt = Qt::Key_Tab; break;
      case 0x0D: qt = Qt::Key_Return; break;
      case 0x1B: qt = Qt::Key_Escape; break;
      case 0x20: qt = Qt::Key_Space; break;
      case 0x21: qt = Qt::Key_PageUp; break;
      case 0x22: qt = Qt::Key_PageDown; break;
      case 0x23: qt = Qt::Key_End; break;
      case 0x24: qt = Qt::Key_Home; break;
      case 0x25: qt = Qt::Key_Left; break;
      case 0x26: qt = Qt::Key_Up; break;
      case 0x27: qt = Qt::Key_Right; break;
      case 0x28: qt = Qt::Key_Down; break;
      case 0x2D: qt = Qt::Key_Insert; break;
      case 0x2E: qt = Qt::Key_Delete; break;
      // An unknown key gives no shortcut at all, even when modifiers are set.
      default: return {};
    }
  }
  if (sc & kScShift) qt |= Qt::SHIFT;
  if (sc & kScCtrl) qt |= Qt::CTRL;
  if (sc & kScAlt) qt |= Qt::ALT;
  return QKeySequence(qt);
}

namespace {

QString ShownCaption(const TMenuItem* m) {
  QString c = QString::fromStdString(m->Caption);
  if (m->HotkeysStripped) c.replace("&", "&&");  // a plain caption shows its '&' literally
  return c;
}

void OnTriggered(TMenuItem* m) {
  if (m->AutoCheck && m->Action) {
    // Qt has already toggled the action by now. Clicking a radio item that was checked would leave
    // it unchecked, so Checked is forced to true and pushed back; checked siblings of the same
    // GroupIndex are cleared first.
    if (m->RadioItem && m->Parent) {
      for (auto& s : m->Parent->Items)
        if (s.get() != m && s->RadioItem && s->GroupIndex == m->GroupIndex && s->Checked) {
          s->Checked = false;
          SyncMenuItemAction(s.get());
        }
      m->Checked = true;
    } else {
      m->Checked = m->Action->isChecked();
    }
    SyncMenuItemAction(m);
  }
  m->Click();
}

// Works depth first. An item's Action is stored before it is synchronised, since
// SyncMenuItemAction does nothing without one.
void Build(TMenuItem* item, QMenu* into) {
  for (auto& c : item->Items) {
    TMenuItem* m = c.get();
    if (m->IsSeparator()) {
      m->Action = into->addSeparator();
    } else if (m->Count() > 0) {
      QMenu* sub = into->addMenu(ShownCaption(m));
      m->Action = sub->menuAction();
      Build(m, sub);
    } else {
      QAction* a = into->addAction(ShownCaption(m));
      m->Action = a;
      // The lambda keeps a bare item pointer, so the item must live as long as its action.
      QObject::connect(a, &QAction::triggered, a, [m] { OnTriggered(m); });
    }
    SyncMenuItemAction(m);
  }
}

}  // namespace

void SyncMenuItemAction(TMenuItem* m) {
  QAction* a = m->Action;
  if (!a) return;
  if (!m->IsSeparator()) {
    a->setText(ShownCaption(m));
    if (m->Count() == 0) {
      a->setShortcut(KeySequenceOfShortCut(m->ShortCut));
      // Qt ignores setChecked on an action that is not checkable, so a checked item without
      // AutoCheck is made checkable too.
      a->setCheckable(m->AutoCheck || m->Checked);
      a->setChecked(m->Checked);
    }
    if (!m->Hint.empty()) a->setStatusTip(QString::fromStdString(m->Hint));
  }
  a->setVisible(m->Visible);
  a->setEnabled(m->Enabled);
}

void BindMenuToMenuBar(TDataModuleVendraxil& dm, QMenuBar* bar) {
  for (auto& top : dm.MainMenuItems()) {
    QMenu* menu = bar->addMenu(ShownCaption(top.get()));
    top->Action = menu->menuAction();
    Build(top.get(), menu);
    SyncMenuItemAction(top.get());
  }
  // This replaces any handler set earlier, so changes are reported through the latest binding.
  dm.OnItemChanged = [](TMenuItem* m) { SyncMenuItemAction(m); };
  // The bar and its menus follow the menu styler.
  QPointer<QMenuBar> guarded(bar);
  TMenuStyler* styler = &dm.AdvMenuOfficeStylerTDM;
  // The styler can outlast the bar; the guarded pointer turns null when the bar is destroyed and
  // the callback then does nothing.
  styler->OnChanged = [guarded, styler] {
    if (guarded) guarded->setStyleSheet(styler->StyleSheet());
  };
  bar->setStyleSheet(styler->StyleSheet());
}

}  // namespace vx
