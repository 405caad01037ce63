// Shows the data module's menu tree in a Qt menu bar and keeps the two in step.
#pragma once

#include <QKeySequence>

#include "ui/tool_data_module.h"

class QMenuBar;

namespace vx {

QKeySequence KeySequenceOfShortCut(TShortCut sc);

// Builds the menu bar's menus and actions from the module's items and keeps every action in
// step with its item from then on (the module's OnItemChanged).
void BindMenuToMenuBar(TDataModuleVendraxil& dm, QMenuBar* bar);
// Pushes an item's caption, shortcut, check state, visibility and enabled state to its action.
void SyncMenuItemAction(TMenuItem* item);

}  // namespace vx
