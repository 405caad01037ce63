// The shared main menu as data, and the rule that says which commands a list kind shows.
#include <cstdlib>
#include <cstring>

#include "platform/vx_defs.h"
#include "platform/vx_log.h"
#include "ui/tool_data_module.h"

namespace vx {

// Each pass of the loop takes one number or one range written a-b and adds its bits, so
// overlapping entries merge. The text holds just numbers, ranges, commas and spaces. For "10-15,
// 17" the first pass sets bits 10 to 15 and the second sets 17; an empty text gives an empty set.
TTagSet TagSetFromText(const char* text) {
  TTagSet s;
  const char* p = text;
  while (*p) {
    while (*p == ' ' || *p == ',') ++p;
    if (!*p) break;
    char* end = nullptr;
    long a = std::strtol(p, &end, 10);
    // A lone number counts as a range of one: for "17" both ends are 17 and the loop below runs
    // once.
    long b = a;
    p = end;
    if (*p == '-') {
      b = std::strtol(p + 1, &end, 10);
      p = end;
    }
    // A range whose end lies below its start adds nothing. Numbers outside 0 to 231 are dropped
    // here, because bitset::set throws for a position it does not have.
    for (long t = a; t <= b; ++t)
      if (t >= 0 && t <= kMaxMenuTag) s.set(static_cast<std::size_t>(t));
  }
  return s;
}

// Filled by a function call at start-up, so initialisers of globals in other source files cannot
// rely on it being ready. Every auto_check entry of the menu table is in this set, but the reverse
// does not hold: 7, 156, 157, 209 and 176-178 are here with auto_check false.
TTagSet CheckableMenuItems = TagSetFromText(
    "7, 46, 55, 77, 80, 81, 87, 100, 101, 105-108, 112, 114, 117-121, 131, 138, 156, 157, 165, "
    "176-178, 181, 185, 209, 219-221, 223");
// Bit k stands for list kind k. MenuTagsForListType reads the set on each call, so a change at run
// time alters the command sets handed out afterwards, not those already taken.
std::bitset<64> LemmatisableListTypes = [] {
  std::bitset<64> b;
  for (int k : {1, 2, 11, 15, 16, 18, 24, 31}) b.set(k);
  return b;
}();
// Adds command 146 for tool 0. It is read while a set is being computed, so it has to be set
// before the set is asked for.
bool Global_Reserved_For_Next_version = false;
bool no_check_exit = false;
// Membership does not prove that a menu item exists: 35, 36 and 59 have no entry in the menu
// table, and 0 is also the tag of the separator lines.
TTagSet CustomisableMenuTags = TagSetFromText(
    "0-8, 10-15, 17-26, 28-55, 59-66, 69, 70, 72, 77-87, 89-91, 95-101, 103-108, 110-112, "
    "114-121, 126, 127, 130, 131, 141-145, 150, 164, 166, 167, 170, 175-184, 186, 194, 196-201");

// The table is built on the first call and the same one is returned by reference from then on.
// Nesting comes from depth and order alone: a depth 2 line belongs to the nearest depth 1 line
// above it, so the five lines after "Save &As" form its submenu and "Export batch data" ends it.
// Moving or inserting a line can therefore change the parent of the lines that follow.
const std::vector<TMenuDef>& MainMenuDefinition() {
  // Submenu headings, top menus and "Fast Exit" have negative tags, which cannot be bit numbers in
  // a TTagSet, so test the range before looking one up. Tags are not unique either: separators
  // share 0, top menus share -999, -1 and -64 each occur twice. Lines with the same non-zero
  // radio_group belong together; in group 7 "default" starts checked, in group 1 "type-in" does.
  static const std::vector<TMenuDef> defs = {
      // ---- File
      {0, -999, "&File"},
      {1, 8, "New...", "Ctrl+N"},
      {1, 3, "Open...", "Ctrl+O"},
      {1, 146, "Open Moving Window"},
      {1, 78, "Merge with ..."},
      {1, 26, "Close", "Ctrl+W"},
      {1, 1, "Save", "Ctrl+F2"},
      {1, -79, "Save &As"},
      {2, 2, "Plain Text"},
      {2, 24, "XML Text"},
      {2, 28, "Excel spreadsheet"},
      {2, 184, "Rich Text (RTF)"},
      {2, 79, "o"},
      {1, 113, "Export batch data"},
      {1, 175, "Export data..."},
      {1, 0, "-"},
      {1, 4, "&Print...", "Ctrl+P"},
      {1, 84, "Page Setup"},
      {1, 5, "Print Preview", "F3"},
      {1, 0, "-"},
      {1, 6, "Find Files..."},
      {1, 89, "Compare 2 vocabrolls"},
      {1, 90, "Compare with a .txt file..."},
      {1, 95, "Play media file...", "Ctrl+M"},
      {1, 0, "-"},
      {1, 91, "Exit", "Alt+X", "Exit1"},
      {1, -1, "Fast Exit", "", "FastExit1"},
      {1, 56, "Cause a Crash"},
      // ---- Edit
      {0, -999, "&Edit"},
      {1, 82, "&Undo", "Ctrl+U", "Undo1"},
      {1, 83, "&Redo", "", "ReDo1"},
      {1, 0, "-"},
      {1, 22, "Copy", "Ctrl+C"},
      {1, -12, "Deleting"},
      {2, 12, "Delete", "", "", false, false, 0, "press Del"},
      {2, 13, "Delete to end"},
      {2, 85, "Delete If ..."},
      {2, 21, "Reduce to N ..."},
      {2, 198, "Reverse-delete"},
      {2, 14, "Restore deleted"},
      {2, 15, "Restore to end"},
      {1, 73, "Insert tags"},
      {1, -19, "Joining"},
      {2, 19, "Join rows", "F4"},
      {2, 104, "Auto-Join"},
      {2, 20, "Unjoin", "Ctrl+F4"},
      {2, 47, "Unjoin all"},
      {2, 48, "Join Clusters"},
      {1, -18, "Marking"},
      {2, 18, "Mark", "Alt+F5"},
      {2, 167, "Unmark", "Shift+Alt+F5"},
      {2, 208, "clear all marking"},
      {1, 10, "Resort", "F6"},
      {1, -10, "Other sorts"},
      {2, 96, "Alphabetical"},
      {2, 99, "Case sensitive"},
      {2, 126, "Prefix"},
      {2, 127, "Suffix"},
      {2, 97, "Reverse word", "Ctrl+F6"},
      {2, 98, "Word length", "Ctrl+Shift+F6"},
      {2, 202, "Check word list"},
      {1, 11, "Zap", "Ctrl+Z"},
      {1, 0, "-"},
      {1, 23, "Edit data"},
      {1, -170, "Searching"},
      {2, 170, "Find", "Ctrl+F"},
      {2, 16, "Search text", "Ctrl+F3"},
      {2, 17, "Search + Replace"},
      {1, 86, "Remove duplicates"},
      {1, 0, "-"},
      {1, 164, "Change language"},
      // ---- View
      {0, -999, "&View"},
      {1, 38, "Filenames"},
      {1, 40, "Source text", "F7"},
      {1, 70, "Load Prominex"},
      {1, 0, "-"},
      {1, 29, "Layout", "Ctrl+L"},
      {1, -329, "Grow/Shrink entries"},
      {2, 30, "Grow", "F8"},
      {2, 31, "Shrink", "Ctrl+F8"},
      {2, 199, "Grow current row", "Ctrl+Shift+F8"},
      {2, 200, "Shrink current row", "Ctrl+Alt+F8"},
      {1, 32, "Auto row height", "Ctrl+Shift+F8"},
      {1, 195, "Freeze top rows..."},
      {1, 33, "Refresh", "F5"},
      {1, -344, "Concordance view"},
      {2, 112, "Tags only", "", "", true},
      {2, 101, "Sentence only", "", "", true},
      {1, -64, "Tag display"},
      {2, 219, "tags hidden", "", "", true, false, 8},
      {2, 220, "tags as prefix", "", "", true, false, 8},
      {2, 221, "tags as suffix", "", "", true, false, 8},
      {2, 223, "words hidden", "", "", true, false, 8},
      {1, -64, "Tag display"},
      {2, 77, "Tag List (colours)", "", "", true},
      {2, 165, "words coloured", "", "", true},
      {2, 138, "tags coloured", "", "", true},
      {2, 100, "hide Tag file tags", "", "", true},
      {2, 117, "hide Undefined ones", "", "", true},
      {2, 118, "hide Sentence tag", "", "", true},
      {2, 119, "hide Paragraph tag", "", "", true},
      {2, 120, "hide Heading tag", "", "", true},
      {2, 121, "hide Section tag", "", "", true},
      {1, -16, "Search-word"},
      {2, 181, "Hidden", "", "", true},
      {2, 87, "Padding", "", "", true},
      {2, 182, "Move left"},
      {2, 183, "Move right"},
      {2, 197, "To centre"},
      {2, 154, "Copy to Set column"},
      {1, 150, "Highlight selected collocate"},
      {1, 114, "Column Totals", "", "", true},
      {1, 166, "Default column widths"},
      {1, 92, "Dice coefficients"},
      {1, -88, "Number display"},
      {2, 108, "default", "", "", true, true, 7},
      {2, 105, "percent", "", "", true, false, 7},
      {2, 106, "per thousand", "", "", true, false, 7},
      {2, 107, "per million", "", "", true, false, 7},
      {1, 196, "Row percentages"},
      {1, 75, "Show related txts"},
      {1, 186, "Play"},
      {1, 0, "-"},
      {1, 46, "Ruler", "", "", true},
      {1, 55, "Uniform plot", "", "", true},
      {1, 80, "Status bar", "", "Statusbar1", true},
      {1, 131, "Find Unusual Toolbar", "", "", true},
      {1, 81, "Main Toolbar", "", "Toolbar2", true},
      // ---- Compute
      {0, -999, "&Compute"},
      {1, 50, "Concordance"},
      {1, 49, "Prominex"},
      {1, 51, "Vocabroll"},
      {1, 0, "-"},
      {1, 52, "New column"},
      {1, 130, "Align"},
      {1, -45, "Associates"},
      {2, 43, "follow-up"},
      {2, 45, "recompute"},
      {1, 37, "Breakdown"},
      {1, 42, "Clusters"},
      {1, 194, "Colour categories..."},
      {1, 160, "Braidlets"},
      {1, 93, "Dispersion"},
      {1, 211, "PXDB text centrality"},
      {1, 155, "Follow collocate"},
      {1, -25, "Lemmas"},
      {2, 25, "Lemma matches"},
      {2, 193, "Save lemma-file"},
      {2, 201, "Check consistency"},
      {1, 41, "Links"},
      {1, 163, "List of file-names"},
      {1, -7, "Matches"},
      {2, 158, "set up match method", "", "setupmatching1"},
      {2, 7, "mark any matches", "", "computeMatches1", false, false, 9},
      {2, 209, "clear all matches", "", "", false, false, 9},
      {2, 156, "delete all matched", "", "", false, false, 9},
      {2, 157, "delete all UNmatched", "", "", false, false, 9},
      {1, 151, "Moving window"},
      {1, -38, "Modify Source Texts"},
      {2, 141, "Set"},
      {2, 142, "Search-phrase"},
      {2, 143, "Undo modifications"},
      {1, 53, "Relationships", "", "", false, false, 0, "eg. Mutual Information"},
      {1, 210, "Relative entropy"},
      {1, 44, "Patterns"},
      {1, 39, "Plot"},
      {1, 34, "Collocates", "F10"},
      {1, 58, "Timeline"},
      {1, 162, "Tokens"},
      {1, 179, "Word Cloud"},
      // ---- Settings
      {0, -999, "&Settings"},
      {1, 69, "Choose texts", "F11"},
      {1, 66, "Specific to this Tool"},
      {1, -177, "Set Column(s)"},
      {2, 54, "clear"},
      {2, 180, "edit", "Ctrl+Alt+E"},
      {2, 207, "active column"},
      {1, -1, "Selecting Rows"},
      {2, 185, "Ctrl required", "", "", true, true},
      {1, -218, "Typing Mode"},
      {2, 176, "type-in", "", "typeinchoice1", false, true, 1},
      {2, 177, "set categories", "", "SetCategoriesChoice1", false, false, 1},
      {2, 178, "editing data", "", "editingdataChoice1", false, false, 1},
      {1, 0, "-"},
      {1, 60, "Colours"},
      {1, 61, "Font"},
      {1, 72, "Index"},
      {1, 62, "Language"},
      {1, 63, "Folders"},
      {1, 65, "Stop-, Lemma- && Matchlists"},
      {1, 64, "Tags"},
      {1, 0, "-"},
      {1, 71, "Customise"},
      // ---- Windows
      {0, -999, "&Windows"},
      {1, 110, "Tile Vertically"},
      {1, 111, "Tile Horizontally"},
      // ---- Help
      {0, -999, "&Help"},
      {1, 144, "Vendraxil Help", "F1"},
      {1, 103, "Context Help"},
      {1, 0, "-"},
      {1, 145, "About and Memory", "F9"},
  };
  return defs;
}

// ---- which commands a list kind shows ------------------------------------------------------

TTagSet BaseMenuTagsOfTool() {
  // The same list as kRow25, so a change to one usually concerns the other. Tag 161 has no entry
  // in the menu table.
  TTagSet s = TagSetFromText("3, 8, 60-66, 69, 71, 80, 91, 144, 145, 161, 207");
  if (current_tool_var == 0) {
    s.set(72);
    if (Global_Reserved_For_Next_version) s.set(146);
  }
  // Command 56 is present only while logging is on, whichever tool is running.
  if (global_keeping_log) s.set(56);
  return s;
}

namespace {

// Serves every kind that RowOfKind does not name, negative numbers included, and is the starting
// point for kinds 13, 14, 19, 20, 33 and 34. An edit here reaches all of those.
const char* const kDefaultRow =
    "0-6, 8, 10-15, 17, 21, 22, 24, 26, 28, 29, 33, 37, 54, 60-66, 69, 71, 78-83, 85, 91, 103, "
    "110, 111, 144, 145, 161, 164, 166, 170, 176-178, 180, 184, 186, 194, 198, 207";
// Shared by kinds 0, 3 and 6 to 9, and the starting point for 4, 23 and 28.
const char* const kRow0 =
    "0-8, 10-15, 17, 21-26, 28, 29, 33, 37, 40, 42, 49, 50, 52-54, 60-66, 69, 71, 72, 78-83, 85, "
    "90, 91, 93, 103-108, 110, 111, 114, 144, 145, 156-158, 161, 162, 164, 166, 170, 175-180, "
    "184, 186, 193, 198, 201, 207, 209, 210, 219-221, 223";
// Shared by kinds 1, 16, 18 and 24, and the starting point for 2, 11 and 15. The joining commands
// are left out, because the lemma rule in MenuTagsForListType adds them.
const char* const kRow1 =
    "0-8, 10-15, 17, 21-26, 28, 29, 33, 37-42, 50, 52, 54, 60-66, 69, 71, 72, 78-83, 85, 90, 91, "
    "96-99, 103, 105-108, 110, 111, 114, 126, 127, 144, 145, 156-158, 161, 164, 166, 170, "
    "176-180, 184, 186, 193, 194, 198, 207, 209, 219-221, 223";
const char* const kRow5 =
    "0-8, 10-15, 17, 21, 22, 24-26, 28, 29, 33, 34, 37, 38, 44, 52-54, 60-66, 69, 71, 78-83, 85, "
    "91, 96-99, 103, 105, 108, 110, 111, 114, 126, 127, 144, 145, 150, 155-158, 161, 164, 166, "
    "170, 176-180, 184, 186, 193, 198, 207, 209, 210, 219-221, 223";
const char* const kRow10 =
    "0-6, 8, 10-15, 17, 21, 22, 24, 26, 28-31, 33, 34, 37, 39, 40, 42, 44, 54, 58, 60-66, 69, 71, "
    "73, 75, 77-83, 85-87, 91, 95, 100, 101, 103, 105, 108, 110-112, 114, 117-121, 138, 141-145, "
    "154, 161, 163-166, 170, 176-178, 180-184, 186, 194, 197-200, 207";
const char* const kRow12 =
    "0-6, 8, 10-15, 17, 21, 22, 24, 26, 28, 29, 33, 37, 39, 46, 54, 55, 58, 60-66, 69, 71, 78-83, "
    "85, 91, 103, 105-108, 110, 111, 114, 144, 145, 161, 164, 166, 170, 176-178, 180, 184, 186, "
    "195, 198, 207";
const char* const kRow17 =
    "0-6, 8, 17, 21-24, 26, 28, 29, 33, 37, 40, 54, 58, 60-66, 69, 71, 78-83, 85, 91, 103, 110, "
    "111, 144, 145, 161, 164, 166, 170, 176-178, 180, 184, 186, 198, 207";
// Unlike the other rows this one lacks 8, 66 and 69. It is also the only row holding one of the
// joining commands, 20, which is why its kinds are exempt when those commands are taken out.
const char* const kRow21 =
    "0-3, 17, 20-23, 26, 29, 32, 33, 60-65, 70, 71, 73, 78-80, 82, 83, 85, 91, 103, 110, 111, "
    "130, 144, 145, 161, 164, 166, 170, 176-178, 184, 186, 198, 207";
const char* const kRow25 = "3, 8, 60-66, 69, 71, 80, 91, 144, 145, 161, 207";
const char* const kRow30 =
    "0, 2, 3, 8, 22, 24, 26, 28, 38, 51, 60-66, 69, 71, 80, 81, 91, 103, 144, 145, 160, 161, 207";

// Adds first and removes second, so a tag named in both texts ends up absent. The set is passed by
// value and the result is a new one.
TTagSet Plus(TTagSet s, const char* add, const char* remove = "") {
  s |= TagSetFromText(add);
  s &= ~TagSetFromText(remove);
  return s;
}

// The set of a list kind for this program's tool with logging off, before the lemma rule.
TTagSet RowOfKind(int k) {
  // Most kinds are written as a shared row plus their differences. Kind 4, for instance, takes
  // kRow0, gains 194 to 196 and loses 104, so the row's 103-108 becomes 103 and 105-108.
  switch (k) {
    case 0:
    case 3:
    case 6:
    case 7:
    case 8:
    case 9: return TagSetFromText(kRow0);
    case 1:
    case 16:
    case 18:
    case 24: return TagSetFromText(kRow1);
    case 2: return Plus(TagSetFromText(kRow1), "45, 175, 211", "164");
    case 4: return Plus(TagSetFromText(kRow0), "194, 195, 196", "104");
    case 5: return TagSetFromText(kRow5);
    case 10: return TagSetFromText(kRow10);
    case 11: return Plus(TagSetFromText(kRow1), "46, 195");
    case 12: return TagSetFromText(kRow12);
    case 13: return Plus(TagSetFromText(kDefaultRow), "42, 58, 179");
    case 14: return Plus(TagSetFromText(kDefaultRow), "44, 58, 150, 179", "194");
    case 15: return Plus(TagSetFromText(kRow1), "43");
    case 17: return TagSetFromText(kRow17);
    case 19: return Plus(TagSetFromText(kDefaultRow), "105-108, 162, 195", "194");
    case 20: return Plus(TagSetFromText(kDefaultRow), "58", "194");
    case 21: return TagSetFromText(kRow21);
    case 22: return Plus(TagSetFromText(kRow21), "", "2, 130");
    case 29: return Plus(TagSetFromText(kRow21), "", "130");
    case 23:
    case 28: return Plus(TagSetFromText(kRow0), "38, 151, 194", "164, 201");
    case 25: return TagSetFromText(kRow25);
    case 26: return Plus(TagSetFromText(kRow25), "26");
    case 27: return Plus(TagSetFromText(kRow25), "2, 4, 22, 26, 40, 57");
    case 30: return TagSetFromText(kRow30);
    case 31:
    case 32:
    // These kinds start with no commands at all, not even the base ones. Kind 31 still gains the
    // joining commands later, because its bit is set in LemmatisableListTypes.
    case 41: return {};
    case 33: return Plus(TagSetFromText(kDefaultRow), "44, 50, 96, 98, 99, 126, 127, 179");
    case 34: return Plus(TagSetFromText(kDefaultRow), "44, 50, 179");
    default: return TagSetFromText(kDefaultRow);
  }
}

// These are exactly the kinds that RowOfKind builds from kRow0. A kind moved onto or off that row
// needs a decision here too.
bool IsGridAdjustedKind(int k) {
  switch (k) {
    case 0:
    case 3:
    case 6:
    case 7:
    case 8:
    case 9:
    case 4:
    case 23:
    case 28: return true;
    default: return false;
  }
}

}  // namespace

// Works in order: the row of the kind, then tool and logging, then the grid, then the lemma rule,
// which has the last word on the joining commands. Kind 0 with grid kind 7 gets kRow0 plus 89 and
// 194; kind 1 gets kRow1 plus 18, 19, 20, 47, 167 and 208.
TTagSet MenuTagsForListType(int ListKind, int GridKind) {
  TTagSet s = RowOfKind(ListKind);
  // The rows above already hold the tool's base tags; what differs by tool or logging:
  const bool none = ListKind == 31 || ListKind == 32 || ListKind == 41;
  // Without this test the kinds meant to be empty would gain 56 while logging and 72 in tool 0.
  if (!none) {
    if (global_keeping_log) s.set(56);
    if (current_tool_var == 0) {
      s.set(72);
      if (Global_Reserved_For_Next_version) s.set(146);
    }
    // Leaves tool 5 with 3, 60-65, 71, 80, 91, 144, 145, 161 and 207 for this kind, plus 56 while
    // logging. Kinds 26 and 27 build on the same row but keep 8, 66 and 69.
    if (current_tool_var == 5 && ListKind == 25) s &= ~TagSetFromText("8, 66, 69");
  }
  if (IsGridAdjustedKind(ListKind)) {
    if (GridKind == 7) s |= TagSetFromText("89, 194");
    if (GridKind == 6) s |= TagSetFromText("89, 96-99, 112, 126, 127, 194, 202");
  }
  // The range tests must come before the lookup: bitset::test throws for a position of 64 or more,
  // and a negative kind would turn into a huge one. Kinds above 47 do not count as lemma kinds.
  const bool lemma_kind = ListKind >= 0 && ListKind <= 47 && ListKind < 64 &&
                          LemmatisableListTypes.test(static_cast<std::size_t>(ListKind));
  if (lemma_kind) {
    s |= TagSetFromText("18, 19, 20, 47, 167, 208");
    if (ListKind == 0 || (ListKind >= 6 && ListKind <= 9)) s.set(48);
  } else if (ListKind != 21 && ListKind != 22 && ListKind != 29) {
    s &= ~TagSetFromText("18, 19, 20, 47, 48, 167, 208");
  }
  return s;
}

// Folds related kinds into 0, 1 or 10 and returns any other number unchanged, so applying it twice
// gives the same result. The groups differ from those of RowOfKind: 19 maps to 0 though it uses
// the default row, while 3 and 16 stay themselves.
int MapListKindForCaption(int ListKind) {
  switch (ListKind) {
    case 0:
    case 6:
    case 7:
    case 8:
    case 9:
    case 19: return 0;
    case 1:
    case 11:
    case 18:
    case 24: return 1;
    case 5:
    case 10:
    case 12:
    case 13:
    case 14: return 10;
    default: return ListKind;
  }
}

}  // namespace vx
