// The holder's batch save and zip (work_derived.h); the batch's state is in batch_procs.h.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>

#include "framework/batch_procs.h"
#include "framework/progress_link.h"
#include "framework/work_derived.h"
#include "platform/vx_file_utils.h"
#include "platform/vx_filetests.h"
#include "platform/vx_log.h"
#include "platform/vx_messages.h"
#include "platform/vx_stream.h"
#include "platform/vx_strings.h"
#include "platform/vx_zip_writer.h"

namespace vx {

namespace fs = std::filesystem;

std::string BatchSubfolderName(int k) { return "/" + std::to_string(k) + "gFg7guj/"; }

namespace {

std::string without_trailing_separator(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::string with_trailing_separator(const std::string& s) { return s.empty() || s.back() == '/' ? s : s + "/"; }

// Sub-folder k of the batch folder, without a trailing separator.
std::string batch_subfolder(int k) {
  return without_trailing_separator(without_trailing_separator(BatchProcs().BatchRootFolder) + BatchSubfolderName(k));
}

// "*" + ext, ignoring case.
bool matches_extension(const std::string& name, const std::string& ext) {
  if (ext.size() > name.size()) return false;
  return std::equal(ext.begin(), ext.end(), name.end() - std::ptrdiff_t(ext.size()), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
}

bool regular_file(const std::string& name) {
  std::error_code ec;
  return fs::is_regular_file(fs::symlink_status(name, ec));
}

// Deletes each file that exists; one that cannot be deleted raises the internal alert.
void delete_files(const std::vector<std::string>& names) {
  for (const auto& n : names) {
    MyYieldProcess();
    std::error_code ec;
    if (regular_file(n) && !fs::remove(n, ec)) Yikes("deleting " + n + " after zipping: " + ec.message());
  }
}

void remove_quietly(const std::string& name) {
  std::error_code ec;
  fs::remove(name, ec);
}

// The archive written under its temporary name takes the place of target, whose earlier
// version is kept as target + ".bak". False (the temporary archive removed, target as it was)
// when the backup or the renaming fails.
bool put_archive_in_place(const std::string& temp, const std::string& target, std::string& why) {
  if (!regular_file(temp)) return true;  // nothing was packed: no archive was made
  if (regular_file(target) && !CopyFileReplacing(target, target + ".bak")) {
    why = target + ": the earlier archive could not be kept as " + target + ".bak";
    remove_quietly(temp);
    return false;
  }
  std::error_code ec;
  fs::rename(temp, target, ec);
  if (ec) {
    why = target + ": the new archive could not be put in place: " + ec.message();
    remove_quietly(temp);
    return false;
  }
  return true;
}

// The files of the folder whose names match "*" + ext, in name order, leaving out the given
// names.
std::vector<std::string> files_matching(const std::string& folder, const std::string& ext,
                                        const std::set<std::string>& left_out) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& d : fs::directory_iterator(folder, ec)) {
    const std::string full = d.path().string();
    if (!left_out.count(full) && regular_file(full) && matches_extension(d.path().filename().string(), ext))
      names.push_back(full);
  }
  std::sort(names.begin(), names.end());
  return names;
}

void notify_section(std::int32_t upto, std::int32_t end_of_section, bool multiple, bool last) {
  if (BatchProcs().OnZippingASection) BatchProcs().OnZippingASection(upto, end_of_section, multiple, last);
}

// One packing of a batch into its archive or archives.
struct TBatchPacker {
  TVendraxilholder& h;
  std::string root;  // the batch folder, with a trailing separator
  std::string ext;   // the data files' extension
  std::int32_t number_of_files;
  std::string comment;

  // Adds the files to the archive under its temporary name (started afresh when fresh), and
  // their number to the holder's count.
  bool pack(const std::string& temp, bool fresh, const std::vector<std::string>& files) {
    try {
      TZipArchiver z(temp, fresh);
      z.OnAddingToZip = BatchProcs().OnAddingToZip;
      z.OnZipProgress = BatchProcs().OnZipProgress;
      const std::int64_t c0 = z.FileCount();
      z.SetComment(comment);
      for (const auto& f : files) z.AddFile(f, fs::path(f).filename().string());
      const std::int64_t c1 = z.FileCount();
      z.Close();
      h.fzips_added += std::int32_t(c1 - c0);
      return true;
    } catch (const EStreamError& e) {
      h.LastBatchError = e.what();
      remove_quietly(temp);
      return false;
    }
  }

  // The archive made under its temporary name takes target's place (when any was made).
  bool placed(const std::string& temp, const std::string& target) {
    const bool made = regular_file(temp);
    if (!put_archive_in_place(temp, target, h.LastBatchError)) return false;
    if (made) h.last_batch_zip_Fullname = target;
    return true;
  }

  // Straight from the batch folder into one archive.
  bool single(const std::string& target) {
    notify_section(h.fzips_added + 1, number_of_files, false, true);
    MyYieldProcess();
    const std::string temp = ReserveTemporaryName(target);
    const std::vector<std::string> files = files_matching(root, ext, {temp, target, target + ".bak"});
    if (!pack(temp, true, files) || !placed(temp, target)) return false;
    if (BatchProcs().Delete_Results_After_Zipping) delete_files(files);
    return true;
  }

  // Sub-folder by sub-folder, each one's files copied into BatchRootCopyTo to be packed: into
  // one archive, or into one numbered archive each.
  bool sections(const std::vector<std::string>& targets, bool numbered) {
    TBatchProceduresRec& b = BatchProcs();
    if (b.BatchRootCopyTo.empty()) {
      h.LastBatchError = root + ": no folder is named to copy the sections' files to";
      return false;
    }
    std::error_code ec;
    fs::create_directories(b.BatchRootCopyTo, ec);
    const std::string single_temp = numbered ? std::string() : ReserveTemporaryName(targets[0]);
    std::vector<std::string> packed;  // originals in the one archive, deleted once it is in place
    for (int k = 0; k < b.ExtraFoldersUsed; ++k) {
      MyYieldProcess();
      if (numbered) b.ZipShortFilename = b.ZipShortFilenameBase + std::to_string(k);
      const std::vector<std::string> copied =
          CopyFilesContaining(b.BatchTempFileNames, BatchSubfolderName(k), b.BatchRootCopyTo);
      std::vector<std::string> copies;  // each once, though a name be listed twice
      for (const auto& c : copied) {
        const std::string copy = with_trailing_separator(b.BatchRootCopyTo) + fs::path(c).filename().string();
        if (matches_extension(copy, ext) && std::find(copies.begin(), copies.end(), copy) == copies.end())
          copies.push_back(copy);
      }
      notify_section(k + 1, b.ExtraFoldersUsed, true, k == b.ExtraFoldersUsed - 1);
      MyYieldProcess();
      const std::string temp = numbered ? ReserveTemporaryName(targets[std::size_t(k)]) : single_temp;
      const bool ok = pack(temp, numbered || k == 0, copies);
      delete_files(copies);
      if (!ok || (numbered && !placed(temp, targets[std::size_t(k)]))) {
        if (!numbered) remove_quietly(single_temp);
        return false;
      }
      if (numbered && b.Delete_Results_After_Zipping) delete_files(copied);
      if (!numbered) packed.insert(packed.end(), copied.begin(), copied.end());
    }
    if (!numbered) {
      if (!placed(single_temp, targets[0])) return false;
      if (b.Delete_Results_After_Zipping) delete_files(packed);
    }
    for (int k = 0; k < b.ExtraFoldersUsed; ++k) RemovedEmptyFolder(batch_subfolder(k));
    return true;
  }
};

}  // namespace

std::vector<std::string> CopyFilesContaining(const std::vector<std::string>& Files, const std::string& SubText,
                                             const std::string& DestFolder) {
  std::vector<std::string> copied;
  for (const auto& f : Files) {
    MyYieldProcess();
    if (f.find(SubText) == std::string::npos) continue;
    if (CopyFileReplacing(f, with_trailing_separator(DestFolder) + fs::path(f).filename().string()))
      copied.push_back(f);
    else Yikes("copying " + f + " to " + DestFolder);
  }
  return copied;
}

void TVendraxilholder::WarnTooManyFilesInZipfile(int n) {
  if (Global_run_without_error_messages) return;
  WarnAboutAndRecommend(
      ResStr("_VXZipping"),
      Format(ResStr("_VXNTotalFilesToProcess"), {double(n)}) + ": " + ResStr("_VXZipFileWillBeInSections"), 1780);
}

bool TVendraxilholder::BatchSaveToTempDir(const std::string& OriginalSourceFilename, int n, int out_of,
                                          double aFileDate) {
  TBatchProceduresRec& b = BatchProcs();
  if (b.BatchRootFolder.empty()) return false;  // never the root of the file system
  b.UseExtraFolders = out_of >= kBatchFilesPerSubfolder && b.mode <= 1;
  const int k = n / kBatchFilesPerSubfolder;
  const std::string folder = b.UseExtraFolders ? batch_subfolder(k) : without_trailing_separator(b.BatchRootFolder);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec || !DriveAndFolderExist(folder)) return false;
  const std::string bare = fs::path(OriginalSourceFilename).filename().string();
  std::string name =
      with_trailing_separator(folder) + ChangeFileExtension(bare, DefaultExtFromListType(MainFile.list_type));
  ForcedToBeNewFile(name);
  if (!SaveToFile(name, 0, 0, 0)) return false;
  if (b.Preserve_FileDates) (void)SetFileDateJulian(name, aFileDate);
  if (b.UseExtraFolders) {
    b.ExtraFoldersUsed = std::max(b.ExtraFoldersUsed, k + 1);
    b.BatchTempFileNames.push_back(name);
  }
  OneBatchFname = name;
  if (b.OnProgressing) b.OnProgressing(n);
  return true;
}

bool TVendraxilholder::BatchZipFromTempDir(const std::string& TheseDataFileExts,
                                           const std::string& SuggestedShortZipname, int NumberofFiles) {
  TBatchProceduresRec& b = BatchProcs();
  FwProgressHide();
  fzips_added = 0;
  LastBatchError.clear();
  if (b.OnBatchFileNameAndMaxN) b.OnBatchFileNameAndMaxN(SuggestedShortZipname, ResStr("_VXZipping"), NumberofFiles);
  SetBatchZipShortFilename(SuggestedShortZipname, TheseDataFileExts);
  if (b.BatchRootFolder.empty()) {
    LastBatchError = "no batch folder is named";
    return false;
  }
  const std::string root = with_trailing_separator(b.BatchRootFolder);
  const bool sections = b.UseExtraFolders && b.ExtraFoldersUsed != 0;
  const bool numbered = sections && NumberofFiles > kMostFilesInOneBatchZip;
  std::vector<std::string> targets;
  if (numbered)
    for (int k = 0; k < b.ExtraFoldersUsed; ++k) targets.push_back(root + b.ZipShortFilenameBase + std::to_string(k));
  else targets.push_back(root + b.ZipShortFilename);
  // Every archive this packing replaces, the user must agree to; else nothing is packed.
  for (const auto& t : targets)
    if (regular_file(t) && !OKtoReplaceWithNewVersion(t)) {
      LastBatchError = t + ": the earlier archive is kept";
      return false;
    }
  TBatchPacker packer{*this, root, TheseDataFileExts, NumberofFiles, BatchZipComment(MainFile.list_type)};
  bool ok = false;
  try {
    ok = sections ? packer.sections(targets, numbered) : packer.single(targets[0]);
  } catch (const EStreamError& e) {
    LastBatchError = e.what();
  }
  RemovedEmptyFolder(b.BatchRootCopyTo);
  if (!ok && global_keeping_log) AddToLogFile(LastBatchError);
  return ok;
}

}  // namespace vx
