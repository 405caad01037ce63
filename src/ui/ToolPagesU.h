// The model of a tool window's pages and the fitting of the shared main menu to what the
// current page shows. This program's main window has no grid pages: what lives here is the
// fitting for the braidlet result and the page bookkeeping around it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/tool_data_module.h"

namespace vx {

struct TMenuFittingRec {
  std::uint8_t for_list = 0;
  std::uint8_t for_page = 0;
  std::uint8_t for_grid = 0;
};

enum class TTool_window_type : std::uint8_t { tw_mainscreen, tw_grid, tw_Memo, tw_Richedit };

struct TOneToolWindowDataRec {
  std::uint8_t ListType = 25;
  std::uint8_t KindOfDisplay = 0;
  TTool_window_type datatype = TTool_window_type::tw_mainscreen;
  void* the_object = nullptr;
  void* VXList = nullptr;
  std::int32_t page_index = 0;
};

class TOneToolWindowList {
 public:
  using TClick = std::function<void(TMenuItem*)>;

  void Clear() {
    pages_.clear();
    CurrentToolWindowHolder = -1;
  }
  int Count() const { return static_cast<int>(pages_.size()); }
  void Add(const TOneToolWindowDataRec& r) { pages_.push_back(r); }
  int PageIndexOfHolder(int i) const;
  std::uint8_t ListTypeOfHolder(int i) const;
  // The result list behind page i (nullptr out of range).
  void* VXListOfHolder(int i) const;
  // Page n lets go of its result list (for 0 < n < Count; page 0 and other numbers are left).
  void ClearBaseList(int n);
  TTool_window_type SetCurrentGridToTab(int n);
  void* CurrentGrid() const { return nullptr; }  // no grid pages in this program
  // Every grid page takes the style (a page's object is its widget).
  void SetAllGridsToStyle(int AStyle);

  // Fits the data module's items to list kind LT and grid kind GK; every item's click goes to
  // AOnClick. A fitting equal to the last one changes nothing.
  void FitMenuToListType(TDataModuleVendraxil& dm, const TClick& AOnClick, int LT, int GK);

  // Progress of a word list being loaded: the line count, then each position.
  void SetNLines(int n, const std::string& mess);
  void ShowDLLProgress(int n);

  bool fHasData = false;
  std::uint8_t LemmaMatchStopOptions = 0;
  std::int32_t DLLN_Lines = 1;
  TMenuFittingRec last_menu_fit{};
  int CurrentToolWindowHolder = -1;
  int SkippedFittings = 0;  // fittings refused because they repeated the last one

 private:
  void FitMenu(TDataModuleVendraxil& dm, int LT, bool HasMediaTags, int GK, const TClick& AOnClick);
  std::vector<TOneToolWindowDataRec> pages_;
};

// Tags of the special items the last fitting showed (46 when the Ruler was shown).
extern TTagSet FittedSpecialTags;
// The program-wide page list (made by the start-up, see ui_startup).
TOneToolWindowList& ToolWindowList();

// Loads word list n (0 lemma, 1 match, 2 stop, 3 relationship stop list) of this tool from
// the file the shared settings name; records and reports whether it loaded.
bool LoadLemmaMatchStopList(int n);
// Forgets word list n.
void ClearLemmaMatchStopList(int n);
// The words of a loaded list, in file order (the head words of a lemma list).
std::vector<std::string> LoadedWordList(int n);

// The toolbar shows when the "Main Toolbar" item is checked and the window shows data; the
// status bar when the "Status bar" item is checked. Either may be null.
void FitToolbarAndStatusBar(TDataModuleVendraxil& dm, QWidget* toolbar, QWidget* statusbar);

// True when one of the item's direct children has a tag in the set.
bool AnyChildTagInSet(const TMenuItem* item, const TTagSet& set);

}  // namespace vx
