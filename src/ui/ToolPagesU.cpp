/*
 * Keeps track of the tool's pages and fits menus, bars and progress display to them. A page has
 * two numbers: its position in the list, called the holder, and its page_index, the tab it belongs
 * to; SetCurrentGridToTab goes from the second to the first. Loading a word list passes SetNLines
 * and ShowDLLProgress as callbacks, the first setting the line total by which the second divides.
 * FitMenu shows items by their tags and remembers its last arguments to skip a repeated fitting.
 */
#include "ui/ToolPagesU.h"

#include "index/lemmatiser_links.h"
#include "platform/vx_lemmatiser.h"

#include <QApplication>
#include <array>
#include <fstream>

#include "framework/work_derived.h"
#include "platform/tarnbuf.h"
#include "platform/vx_log.h"
#include "shell/menu_tags.h"
#include "shell/vendra_minimal_progress.h"

#include "platform/vx_defs.h"
#include "platform/vx_strings.h"
#include "ui/TMS_consts.h"
#include "ui/ui_help.h"
#include "ui/ui_settings.h"

#include <QWidget>

namespace vx {

// Emptied at each fitting that is carried out; it then holds the ruler's tag if that item was left
// visible.
TTagSet FittedSpecialTags;

TOneToolWindowList& ToolWindowList() {
  // A local static is built at first use, so code running during start-up can call this whatever
  // the order of initialisation.
  static TOneToolWindowList list;
  return list;
}

// The bounds are tested before the vector is touched. A holder of -1, as SetCurrentGridToTab
// leaves it when no tab matches, therefore gives -2 here.
int TOneToolWindowList::PageIndexOfHolder(int i) const { return i < 0 || i >= Count() ? -2 : pages_[i].page_index; }

std::uint8_t TOneToolWindowList::ListTypeOfHolder(int i) const {
  return i < 0 || i >= Count() ? std::uint8_t{25} : pages_[i].ListType;
}

void* TOneToolWindowList::VXListOfHolder(int i) const { return i < 0 || i >= Count() ? nullptr : pages_[i].VXList; }

void TOneToolWindowList::ClearBaseList(int n) {
  // Page 0 is left alone. Only the pointer is dropped; the list it pointed to is not freed here.
  if (n > 0 && n < Count()) pages_[n].VXList = nullptr;
}

TTool_window_type TOneToolWindowList::SetCurrentGridToTab(int n) {
  // Reset first, so that a tab without a page leaves no holder of an earlier tab behind. The
  // caller then gets the main screen type.
  CurrentToolWindowHolder = -1;
  for (int i = 0; i < Count(); ++i)
    if (pages_[i].page_index == n) {
      CurrentToolWindowHolder = i;
      return pages_[i].datatype;
    }
  return TTool_window_type::tw_mainscreen;
}

void TOneToolWindowList::SetAllGridsToStyle(int AStyle) {
  for (const auto& p : pages_)
    if (p.datatype == TTool_window_type::tw_grid && p.the_object)
      ApplyTMSStyleToForm(static_cast<QWidget*>(p.the_object), AStyle);
}

void TOneToolWindowList::SetNLines(int n, const std::string& mess) {
  // At least 1, because ShowDLLProgress divides by it; an empty file would otherwise mean a
  // division by zero.
  DLLN_Lines = std::max(n, 1);
  Progress().ClearBarsOnly();
  Progress().ProgressLongMessage(Format(ResStr("_VXLoadingX"), {mess}));
  MyYieldProcess();
}

void TOneToolWindowList::ShowDLLProgress(int n) {
  MyYieldProcess();
  if (global_panic_state == 0) Progress().ThisPercent(static_cast<int>(static_cast<long long>(n) * 100 / DLLN_Lines));
  else  // a raised stop level turns the next progress step into a cancel
    CancelOne(current_tool_var, LemmaMatchStopOptions);
}

std::vector<std::string> LoadedWordList(int n) {
  std::vector<std::string> words;
  auto add = [&](const void* word, int, bool wide, bool, int, int) {
    // Only entries flagged as wide are read as UTF-16 and added; the others are passed over.
    if (wide) words.push_back(Utf16ToUtf8(static_cast<const char16_t*>(word)));
  };
  // The lemma list is read by index, the other three through a traversal that calls add for each
  // entry. An unknown number gives an empty vector.
  switch (n) {
    case kLemmaList:
      for (int i = 0; i < LemmaPairEntriesAltogether(current_tool_var); ++i)
        words.push_back(Utf16ToUtf8(LemmaHeadWords(current_tool_var, i)));
      break;
    case kMatchList: TraverseMatchesDoing(current_tool_var, add); break;
    case kStopList: TraverseStopsDoing(current_tool_var, add); break;
    case kRelationMatchList: TraverseRelationMatchesDoing(current_tool_var, add); break;
    default: break;
  }
  return words;
}

void ClearLemmaMatchStopList(int n) {
  if (n < 0 || n >= kLemmatiserListCount) return;
  ClearWordListOnRequest(current_tool_var, n);
}

bool LoadLemmaMatchStopList(int n) {
  if (n < 0 || n >= kLemmatiserListCount) return false;
  TOneToolWindowList& pages = ToolWindowList();
  // Override cursors form a stack, so this call needs its counterpart at the end. A new early
  // return in between would leave the wait cursor on.
  if (qApp) QApplication::setOverrideCursor(Qt::WaitCursor);
  const std::string name = GetLemmaMatchStopFilename(current_tool_var, n);
  const bool loaded = LoadWordListNamedInSettings(
      n, [&](int lines, const std::u16string& file) { pages.SetNLines(lines, Utf16ToUtf8(file)); },
      [&](int done) { pages.ShowDLLProgress(done); });
  // Puts the bar back to 0 percent, or, if a stop was raised meanwhile, passes it on as a cancel.
  pages.ShowDLLProgress(0);
  const std::string msg = ResStr(loaded ? "_VXListIsLoaded" : "_VXListIsntLoaded");
  Progress().ProgressLongMessage(msg);
  if (global_keeping_log) AddToLogFile(msg + ": " + name);
  if (qApp) QApplication::restoreOverrideCursor();
  return loaded;
}

void FitToolbarAndStatusBar(TDataModuleVendraxil& dm, QWidget* toolbar, QWidget* statusbar) {
  if (toolbar) {
    const TMenuItem* m = dm.FindByName("Toolbar2");
    // The toolbar needs both a ticked menu item and data, the status bar only its tick. If the
    // menu item is not found, the bar is hidden.
    toolbar->setVisible(m && m->Checked && ToolWindowList().fHasData);
    SetHelpContext(toolbar, 1300);
  }
  if (statusbar) {
    SetHelpContext(statusbar, 4380);
    const TMenuItem* m = dm.FindByName("Statusbar1");
    statusbar->setVisible(m && m->Checked);
  }
}

bool AnyChildTagInSet(const TMenuItem* item, const TTagSet& set) {
  // Looks at direct children only; a wanted tag deeper in the tree does not count.
  for (const auto& c : item->Items)
    if (c->Tag >= 0 && c->Tag <= kMaxMenuTag && set.test(static_cast<std::size_t>(c->Tag))) return true;
  return false;
}

void TOneToolWindowList::FitMenuToListType(TDataModuleVendraxil& dm, const TClick& AOnClick, int LT, int GK) {
  // Passes false for media tags, so the related texts item stays hidden when the menu is fitted
  // this way.
  FitMenu(dm, LT, false, GK, AOnClick);
}

void TOneToolWindowList::FitMenu(TDataModuleVendraxil& dm, int LT, bool HasMediaTags, int GK, const TClick& AOnClick) {
  // Only the list type and grid kind are compared. A change of tool, media tags or check states
  // alone does not lead to a new fitting while these two stay the same.
  if (last_menu_fit.for_list == LT && last_menu_fit.for_grid == GK) {
    ++SkippedFittings;  // the suite's internal alert: a repeated fitting is a caller's slip
    return;
  }
  last_menu_fit.for_list = static_cast<std::uint8_t>(LT);
  last_menu_fit.for_grid = static_cast<std::uint8_t>(GK);
  FittedSpecialTags.reset();
  const auto states = uiset::GetAllMenuCheckStates();
  const TTagSet wanted = MenuTagsForListType(LT, GK);
  const int tool = current_tool_var;

  for (TMenuItem* item : dm.main_menu_list) {
    const int tag = item->Tag;
    const bool command = tag >= 0 && tag <= kMaxMenuTag;
    // An item with a command tag is shown if its tag is wanted. One with a negative tag is shown
    // if a direct child is wanted, and a tag above the maximum hides it.
    if (command) item->Visible = wanted.test(static_cast<std::size_t>(tag));
    else item->Visible = tag < 0 && AnyChildTagInSet(item, wanted);
    item->OnClick = AOnClick;
    if (item->Visible) {
      // These cases can only hide an item that the tag set allowed, never bring one back. For tool
      // 0, Clusters is hidden with list type 2 but stays with 23.
      switch (tag) {
        case menu::Clusters:
        case menu::Relationships: item->Visible = tool != 0 || LT == 23; break;
        case menu::Ruler: FittedSpecialTags.set(menu::Ruler); break;
        case menu::ToolSettings:
          item->Caption = Format(ResStr("_VXXToolMainControllerSettings"), {Tool_Name(tool)});
          item->HotkeysStripped = true;
          break;
        case menu::ShowRelatedTexts: item->Visible = HasMediaTags && tool == 1; break;
        case menu::MovingWindow: item->Visible = Global_Reserved_For_Next_version; break;
        case menu::ExportData: item->Visible = tool != 0 || LT == 2 || LT == 23; break;
        default: break;  // 79 keeps its caption in this tool
      }
    }
    if (tag == menu::ActiveColumn) item->Visible = false;  // no active-column object is ever passed here
    // The command test guards the bitset lookup against tags outside its range. A tag beyond the
    // stored slots is shown unticked.
    if (item->Visible && command && CheckableMenuItems.test(static_cast<std::size_t>(tag))) {
      item->AutoCheck = true;
      item->Checked = tag < uiset::kMenuTagSlots && states[tag] != 0;
    }
    // Reported once all fields are set, and for hidden items too, since they may have been visible
    // before.
    dm.Changed(item);
  }
}

}  // namespace vx
