// What the index choices dialog does apart from its controls: the index name and option it
// proposes, the checks and log lines of OK, and what OK does with an existing index of that
// name (delete it to start a new one, back it up and add to it, or add to it as it is). The
// index's files are reached through IIndexFileOperations, so that tests can watch them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "index/vocabroll_indexer_streams.h"

namespace vx {

// The few file operations the dialog needs.
class IIndexFileOperations {
 public:
  virtual ~IIndexFileOperations() = default;
  virtual bool FileExists(const std::string& name) const = 0;  // a regular file
  virtual bool FolderExists(const std::string& name) const = 0;
  // Removes the file; False with the reason in why when it cannot.
  virtual bool DeleteFile(const std::string& name, std::string& why) = 0;
  // Copies source to dest; dest is replaced only by a complete copy. False with the reason.
  virtual bool CopyFile(const std::string& source, const std::string& dest, std::string& why) = 0;
};
// The operations on the disk.
IIndexFileOperations& DiskIndexFileOperations();

// The files of the index that name (any of its files, or its base name) stands for: its
// ".tokens", ".stats", ".markup" and ".types" files, in that order (the ".types" file, whose
// presence says that the index exists, last).
std::vector<std::string> IndexFilesOf(const std::string& name);
// The name an index file is backed up under: the file's name + ".bak".
std::string IndexBackupName(const std::string& file);

// The option of the dialog (the item index of its radio group).
enum TIndexChoices : std::uint8_t { icDeleteAndStartNew = 0, icBackupAndAdd = 1, icAddWithoutBackup = 2 };

struct TIndexChoicesControls {
  std::string name;  // the file-name box
  int option = icDeleteAndStartNew;
};

class TIndexChoicesLogic {
 public:
  explicit TIndexChoicesLogic(IIndexFileOperations& files = DiskIndexFileOperations()) : files_(&files) {}
  void SetFileOperations(IIndexFileOperations& files) { files_ = &files; }

  // True when the name is not empty and the index's ".types" file exists. Every check of the
  // dialog (the option proposed, the warning, what OK may delete) asks this.
  bool IndexExists(const std::string& name) const;
  // Showing: the box gets the last used word-index file as its ".tokens" name (when there is
  // one; else it keeps its text), and the option "back up and add" when that index exists,
  // else "delete and start new". Taken anew at every showing.
  void Show(const std::string& last_used, TIndexChoicesControls& c) const;
  // The "choose an index" warning is due when an option that adds to an index is chosen and
  // no index of the name exists; never when a new index is to be made.
  bool MissingIndexWarningDue(const TIndexChoicesControls& c) const;
  // The three lines OK logs: the name, whether that file exists, whether the folder of the
  // name without its extension exists.
  std::vector<std::string> LogLines(const std::string& name) const;

  // OK: logs its lines (when the log is on), records a non-empty name as the last used
  // word-index file, then acts on the option:
  // - delete and start new: an index of the name that exists is deleted once the user agrees
  //   (nothing is deleted for an empty name or a missing index); the opening mode stays
  //   "create new";
  // - back up and add: the index's files that exist are copied to their backup names; the
  //   opening mode becomes "add to";
  // - add without backup: the opening mode becomes "add to"; no file is touched.
  // True when the dialog may close. False, with nothing deleted, when the user does not
  // agree to the deletion; False, with a message, when a file cannot be deleted or backed up.
  bool Ok(const TIndexChoicesControls& c);

  TIndexChoices index_choices = icDeleteAndStartNew;
  TIndexFileOpeningMode IndexFileOpeningMode = ifomCreateNew;

 private:
  bool DeleteIndex(const std::string& name);
  bool BackupIndex(const std::string& name);
  IIndexFileOperations* files_;
};

}  // namespace vx
