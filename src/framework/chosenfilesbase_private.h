// A chosen-texts set: the corpus texts a user has picked, the folders they lie in, notes about
// the choice and a few overall figures. It adds texts one by one or by walking folders (also
// inside zip archives), keeps out duplicates, sorts or shuffles the texts, checks that they
// still exist, tells how each is encoded and can rewrite UTF-8 and ANSI texts as UTF-16. The
// set travels between the suite's tools as a file (docs/formats.md, "Chosen-texts file").
//
// Everything runs on the GUI thread; the loops yield, and the checks stop at the next text
// once the stop level is not 0.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "framework/chosenfilesbase_types.h"
#include "platform/vx_defs.h"
#include "platform/vx_streamforms.h"

namespace vx {

class TStream;
class TPeruseDir;
struct TPeruseSearchRec;

// A fault of the chosen-texts set that its caller asked to hear of (the set's error event).
class EChosenTextsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One chosen text; it owns its record's jump list.
class TChosenFileHolder {
 public:
  // Copies e; a record without a jump list gets a new empty one.
  explicit TChosenFileHolder(const TChosenFile_BaseRec& e);
  // One file entry of the set's file: the 64 bytes (folder index restored from its stored
  // form), the name, the jump list. Throws EStreamError when the stream is short or damaged.
  void ReadFromStream(TStream& s, std::int32_t AVersion);
  void SaveToStream(TStream& s) const;
  TChosenFile_BaseRec data;
};

// The texts of a set, owned.
class TChosenFilesList {
 public:
  int Count() const { return int(items.size()); }
  TChosenFileHolder& operator[](int i) { return *items[std::size_t(i)]; }
  const TChosenFileHolder& operator[](int i) const { return *items[std::size_t(i)]; }
  void Clear() { items.clear(); }
  // Sorts every text's jump list ascending, yielding per text. The jumps are byte positions:
  // they are compared as unsigned 32-bit values, so positions from 2 GB on stay in order.
  void SortTheJumps();
  std::vector<std::unique_ptr<TChosenFileHolder>> items;
};

// A list of lines stored as one UTF-16 text (the folder and notes sections of the set's file):
// i32 n code units, then n UTF-16 code units, every line followed by CR LF.
class TChosenLinesList : public TMyStreamableStringlist {
 public:
  void SaveSection(TStream& s) const;
  // Replaces the lines with those of the section: UTF-16 units, or single-byte ANSI characters
  // when ansi is set (sections of files from before the set kept its texts in UTF-16). Every
  // line keeps its place (a line of blanks stays); only the break after the last is dropped.
  // Throws EStreamError when the count is impossible or the stream short.
  void ReadSection(TStream& s, bool ansi);
};
using TChosenFoldersList = TChosenLinesList;  // a text's folder index is a line number
using TChosenNotesList = TChosenLinesList;

class TExtraStats {
 public:
  TFileInfoExtraStatsRec data{};
};

// How a conversion to UTF-16 went.
struct TConversionResult {
  int converted = 0;
  std::vector<std::string> backups;  // where each converted text's original bytes stay
  // Each text that could not be converted, with the reason; its file is as it was.
  std::vector<std::pair<std::string, std::string>> failed;
};

class TSharedChosenFilesClass {
 public:
  using TNotifyEvent = std::function<void(TSharedChosenFilesClass&)>;

  TSharedChosenFilesClass(bool ARestrictTo3LetterExtensions, TNotifyEvent AOnError, TToolNumber ATool);
  virtual ~TSharedChosenFilesClass();
  TSharedChosenFilesClass(const TSharedChosenFilesClass&) = delete;
  TSharedChosenFilesClass& operator=(const TSharedChosenFilesClass&) = delete;

  // Empties the notes, the texts and the folders and zeroes the overall figures.
  void ClearThem();

  // ---- adding ----
  // Adds a text after the extension rule: an extension longer than 4 characters (dot
  // included) equal to ".VXpreparsed" is refused; with the restriction, one that does not occur
  // in ".html.vxencrypted" (case ignored) is refused; such an extension sets the encrypted flag
  // when it is ".VXencrypted" in any case. A record without folder index gets aPath's (added
  // when new). The total size grows by the text's size.
  bool AddedAFile(TChosenFile_BaseRec D, const std::string& aPath);
  // AddedAFile unless the set holds a text of that size, folder and name already.
  bool AddIfNotInAlready(const TChosenFile_BaseRec& D, const std::string& aPath);
  // Adds a file on disk by its full name; False for a missing, empty or irregular file.
  bool ToolAddAFile(const std::string& LongFilename);
  // Adds the files of a folder that fit the mask (";"-separated patterns), with its subfolders
  // and the texts inside its zip archives when asked; answers the number added. A folder that
  // the set walked before makes the set look for duplicates afterwards.
  int AddedFolderContents(const std::string& aPath, const std::string& AMask, bool WithSubDirs, bool WithinZips);

  // ---- duplicates: texts equal in size, date-time, zip entry, folder and name ----
  // Removes every later copy of a text, keeping the first in size order; the sort kinds are
  // restored afterwards.
  void CheckDuplicates();
  // The same, leaving the set sorted by size.
  void RemoveDuplicates();

  // ---- checks ----
  // Removes the texts that no longer exist (a zip entry: its archive must hold it); answers
  // the count left.
  int CheckFilesExist();
  // Finds each text's contents kind (texts that do not exist are passed over).
  void CheckForUnicode(bool thorough, bool& mixed_formats, bool& someUTF8);
  // Rewrites every text whose kind is exactly UTF-8 or exactly ANSI as UTF-16LE with a
  // byte-order mark, the same characters. The original stays beside it as a backup (the name
  // followed by ".bak", or ".1.bak", ".2.bak" ... when taken), the new text is written under a
  // temporary name and renamed over the original: a text that fails is left byte-identical.
  TConversionResult ConvertUTF8sToUnicode();

  // ---- order ----
  // Sorts by the first level's kind (ascending as asked) and the runs equal under it by the
  // second level's kind (ascending); the random kind shuffles instead.
  void DoASort(bool main_sort_ascending);
  void SetSortTo(const TChosenFileStage& Value) { CurrentSort = Value; }

  // ---- access ----
  void Delete(int index);  // ignored outside the list; the total size shrinks by the text's
  // Adds every text of Another (each with a new, empty jump list), looking its folder up here.
  void CopyFrom(const TSharedChosenFilesClass& Another);
  // The first text with this size, folder and name (compared exactly); -1 when none.
  int FileIndex(std::int64_t ASize, const std::string& aPath, const std::string& AShortname) const;
  int FolderIndex(const std::string& aPath) const;  // compared exactly; -1 when absent
  TChosenDirRec GetFolderInfo(const std::string& adir);
  // The text's record with its folder; outside the list an all-zero record, and the error event.
  // Sets starting_a_folder and finishing_a_folder.
  TChosenFileDetailsFullRec GetFullFileDetails(int index);
  std::string FolderName(int FileIndex) const;
  // Folder, "/" and name, made absolute.
  std::string FullFilename(int index) const;
  // For a zip entry: a copy of it in the temporary zip folder ("" otherwise or on failure).
  std::string TempFilewithZipOpened(int index) const;
  // The ends of divs equal parts of the total size in bytes, the last the total itself.
  std::vector<std::int64_t> ComputedByteDivisions(int divs) const;
  // A name for a file about the set: the one text's name without extension, or a short text
  // naming the folders.
  std::string SuggestedFilename() const;
  // Raises the stop level by one and yields.
  void StopCollecting();

  // ---- the set's file ----
  // Reading appends the texts; the folders read are merged into the set's (the texts' folder
  // indices follow). False for a foreign or damaged header (the set unchanged) or a damaged
  // later section (what was read is kept).
  bool ReadFromStream(TStream& s);
  // False when the stream refuses bytes.
  bool SaveToStream(TStream& s);

  // ---- small accessors ----
  int FilesCount() const { return fFiles.Count(); }
  int FoldersCount() const { return fFolders.Count(); }
  std::int64_t TotalBytes() const { return fExtraStats.data.total_size; }
  void SetTotalBytes(std::int64_t v) { fExtraStats.data.total_size = v; }
  std::int32_t ExtraValue8() const { return fExtraStats.data.value8; }
  void SetExtraValue8(std::int32_t v) { fExtraStats.data.value8 = v; }
  TFileContentsSet FileKind(int i) const { return i >= 0 && i < FilesCount() ? fFiles[i].data.kind : 0; }
  void SetFileKind(int i, TFileContentsSet k) {
    if (i >= 0 && i < FilesCount()) fFiles[i].data.kind = k;
  }
  const TChosenFilesList& Files() const { return fFiles; }
  TChosenFilesList& Files() { return fFiles; }
  const TChosenFoldersList& Folders() const { return fFolders; }
  TChosenNotesList& Notes() { return fNotes; }
  const TChosenNotesList& Notes() const { return fNotes; }

  // ---- fields, in order ----
  std::int32_t version = 1;
  TCheckSignature fCheck;

 protected:
  TChosenFilesList fFiles;
  TChosenNotesList fNotes;
  TChosenFoldersList fFolders;
  TExtraStats fExtraStats;

 public:
  TPeruseDir* peruse = nullptr;  // alive only during AddedFolderContents
  TNotifyEvent fErrorEvent;
  std::function<void()> fOnZipRead;
  std::function<void(const std::string& folder)> fOnFolder;
  std::function<void(int percent)> fOnFilesPercent;
  bool RestrictTo3LetterExtensions;
  bool fthorough_check = false;
  bool check_duplicates_needed = false;
  std::int32_t tempfolderPos = -1;
  TToolNumber fTool;
  std::array<bool, 3> SortsAscending{true, true, true};
  std::array<bool, 3> SortsWanted{true, true, false};
  TChosenFileStage CurrentSort{chosen_caminho, chosen_nome_arquivo, chosen_nome_arquivo};
  bool Has_Sorted = false;
  bool Sorting = false;
  bool starting_a_folder = false;
  bool finishing_a_folder = false;
  // The seed of the random order; a fresh one from the system each time when not set.
  std::optional<std::uint64_t> RandomSeed;

 private:
  void enter_folder(TPeruseDir& walker, const std::string& folder);
  void file_found(const TPeruseSearchRec& rec, bool name_has_folder);
  void report_percent(int percent, int& last) const;
  void remove_duplicates_by_size();
  void read_files_section(TStream& s);
  void merge_read_folders(const TChosenFoldersList& read, int first_new);
};

// The file name of a full name ("/a/b.txt" -> "b.txt"), its folder without the trailing
// delimiter ("/a"; "" for a bare name), and its extension from the last dot (".txt").
std::string ChosenNameOf(const std::string& full);
std::string ChosenFolderOf(const std::string& full);
std::string ExtractFileExt(const std::string& name);
// The folder and the name joined by one "/".
std::string JoinFolderAndName(const std::string& folder, const std::string& name);

}  // namespace vx
