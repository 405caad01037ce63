// The command tags of the suite's shared main menu that code refers to by name. Every command
// item of the menu carries its tag (0 to 231; the whole menu, each item with its tag, is the
// table in ui/tool_data_module.cpp); the dispatchers, the menu fitting and the stored check
// states speak of commands by tag. Tags 161, 222 and 701 are carried by no item of the menu.
// Tags are menu numbers, not controller commands (shell/vendra_minimal.h): the two meet only
// where a menu command posts its own tag (110, 111).
#pragma once

namespace vx::menu {

enum TMenuTag : int {
  // File
  SaveAsPlainText = 2,
  Open = 3,
  NewFile = 8,
  SaveAsXml = 24,
  Close = 26,
  SaveAsExcel = 28,
  PageSetup = 84,
  ExportData = 175,
  LastFile = 161,  // the main window's "Last file" pop-up item
  Exit = 91,
  CauseACrash = 56,
  // Edit
  Delete = 12,
  Copy = 22,
  // View
  Filenames = 38,
  Ruler = 46,
  ShowRelatedTexts = 75,
  StatusBar = 80,
  MainToolbar = 81,
  // Compute
  MarkMatches = 7,
  Clusters = 42,
  Vocabroll = 51,  // in this tool: the export of all braidlets
  Relationships = 53,
  MovingWindow = 151,
  SetUpMatching = 158,
  Braidlets = 160,
  // Settings
  Colours = 60,
  Font = 61,
  Language = 62,
  Folders = 63,
  Tags = 64,
  StopLemmaMatchLists = 65,
  ToolSettings = 66,
  ChooseTexts = 69,
  Customise = 71,
  IndexSettings = 72,
  TypeIn = 176,         // typing mode: type-in
  SetCategories = 177,  // typing mode: set categories
  ActiveColumn = 207,
  // Windows and Help
  TileVertically = 110,
  TileHorizontally = 111,
  Help = 144,
  ContextHelp = 103,
  AboutAndMemory = 145,
  // View > Tag display: 219, 220, 221 and 223 set the holder's tag display to 0, 1, 2 and 3
  TagsHidden = 219,
  TagsAsPrefix = 220,
  TagsAsSuffix = 221,
  TagDisplayUnchanged = 222,
  WordsHidden = 223,
  NoMenuAction = 701,
};

}  // namespace vx::menu
