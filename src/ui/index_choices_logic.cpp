/*
 * Carries out what the index choices dialog decides, working on an index as a group of files that
 * share one base name. TDiskIndexFileOperations does the disk work and turns failures into a false
 * result with a reason. Show fills the controls first, and Ok later acts on what they hold. The
 * presence of the ".types" file decides whether an index exists, so proposal, warning and deletion
 * agree with one another.
 */
#include "ui/index_choices_logic.h"

#include <filesystem>
#include <system_error>

#include "platform/tarnbuf.h"
#include "platform/vx_defs.h"
#include "platform/vx_file_utils.h"
#include "platform/vx_log.h"
#include "platform/vx_messages.h"
#include "platform/vx_strings.h"

namespace vx {

namespace fs = std::filesystem;

namespace {

constexpr int kIndexChoicesHelp = 2800;

class TDiskIndexFileOperations : public IIndexFileOperations {
 public:
  bool FileExists(const std::string& name) const override {
    std::error_code ec;
    return !name.empty() && fs::is_regular_file(name, ec);
  }
  bool FolderExists(const std::string& name) const override {
    std::error_code ec;
    return !name.empty() && fs::is_directory(name, ec);
  }
  bool DeleteFile(const std::string& name, std::string& why) override {
    std::error_code ec;
    // remove gives false without an error code when there was no such file, so that case needs a
    // reason of its own.
    if (fs::remove(name, ec) && !ec) return true;
    why = ec ? ec.message() : "not found";
    return false;
  }
  bool CopyFile(const std::string& source, const std::string& dest, std::string& why) override {
    // The bytes go to a reserved temporary name and the rename puts them in place, so a copy that
    // breaks off halfway leaves an earlier backup untouched.
    std::string tmp;
    try {
      tmp = ReserveTemporaryName(dest);
    } catch (const std::exception& e) {
      why = e.what();
      return false;
    }
    std::error_code ec;
    if (fs::copy_file(source, tmp, fs::copy_options::overwrite_existing, ec) && !ec) {
      fs::rename(tmp, dest, ec);
      if (!ec) return true;
    }
    // The reason is taken before the clean-up, because the remove below overwrites ec.
    why = ec.message();
    fs::remove(tmp, ec);
    return false;
  }
};

}  // namespace

IIndexFileOperations& DiskIndexFileOperations() {
  static TDiskIndexFileOperations ops;
  return ops;
}

std::vector<std::string> IndexFilesOf(const std::string& name) {
  std::vector<std::string> files;
  // ".types" comes last so that a deletion stopped midway, say at ".stats", leaves the index still
  // counted as existing, and the next OK asks about it again.
  for (const char* ext : {".tokens", ".stats", ".markup", ".types"}) files.push_back(ChangeFileExtension(name, ext));
  return files;
}

std::string IndexBackupName(const std::string& file) { return file + ".bak"; }

bool TIndexChoicesLogic::IndexExists(const std::string& name) const {
  return !name.empty() && files_->FileExists(ChangeFileExtension(name, ".types"));
}

void TIndexChoicesLogic::Show(const std::string& last_used, TIndexChoicesControls& c) const {
  // A last used "corpus.types" is proposed as "corpus.tokens"; with no last used file the typed
  // name stays and is the one tested below.
  if (!last_used.empty()) c.name = ChangeFileExtension(last_used, ".tokens");
  c.option = IndexExists(c.name) ? icBackupAndAdd : icDeleteAndStartNew;
}

bool TIndexChoicesLogic::MissingIndexWarningDue(const TIndexChoicesControls& c) const {
  return c.option != icDeleteAndStartNew && !IndexExists(c.name);
}

std::vector<std::string> TIndexChoicesLogic::LogLines(const std::string& name) const {
  // For "lists/corpus.tokens" the folder asked about is "lists/corpus".
  const std::string folder = fs::path(name).replace_extension().string();
  return {Format("Index file = %s", {name}),
          name + (files_->FileExists(name) ? " exists already" : " doesn't exist yet"),
          "The folder " + folder + (files_->FolderExists(folder) ? " exists already" : " doesn't exist")};
}

bool TIndexChoicesLogic::DeleteIndex(const std::string& name) {
  if (!IndexExists(name)) return true;  // nothing of that name to delete
  if (!OKToDoX(Format(ResStr("_VXDeleteIndexQ"), {ChangeFileExtension(name, "")}), kIndexChoicesHelp)) return false;
  for (const std::string& f : IndexFilesOf(name)) {
    std::string why;
    if (files_->FileExists(f) && !files_->DeleteFile(f, why)) {
      ShowSuiteMessage(TMessageKind::Warning, ResStr("_VXError"), Format(ResStr("_VXIndexNotDeleted"), {f, why}));
      return false;
    }
  }
  return true;
}

bool TIndexChoicesLogic::BackupIndex(const std::string& name) {
  for (const std::string& f : IndexFilesOf(name)) {
    std::string why;
    if (files_->FileExists(f) && !files_->CopyFile(f, IndexBackupName(f), why)) {
      ShowSuiteMessage(TMessageKind::Warning, ResStr("_VXError"),
                       Format(ResStr("_VXIndexNotBackedUp"), {f, IndexBackupName(f), why}));
      return false;
    }
  }
  return true;
}

bool TIndexChoicesLogic::Ok(const TIndexChoicesControls& c) {
  if (global_keeping_log)
    for (const std::string& line : LogLines(c.name)) AddToLogFile(line, true);
  if (!c.name.empty()) SetLastUsedFile(kListWordIndex, c.name);
  index_choices = TIndexChoices(c.option);
  // The object keeps its mode between calls, so an "add to" left by an earlier OK must be reset
  // before the option is looked at.
  IndexFileOpeningMode = ifomCreateNew;
  switch (c.option) {
    case icDeleteAndStartNew: return DeleteIndex(c.name);
    case icBackupAndAdd: IndexFileOpeningMode = ifomAddTo; return BackupIndex(c.name);
    case icAddWithoutBackup: IndexFileOpeningMode = ifomAddTo; return true;
    default: return true;
  }
}

}  // namespace vx
