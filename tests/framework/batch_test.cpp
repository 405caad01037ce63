#include <gtest/gtest.h>

#include <sys/stat.h>
#include <zip.h>

#include <filesystem>
#include <map>
#include <set>
#include <vector>

#include "framework/batch_procs.h"
#include "framework/work_derived.h"
#include "platform/vx_filetests.h"
#include "platform/vx_messages.h"
#include "platform/vx_stream.h"
#include "platform/vx_strings.h"
#include "support/test_support.h"
#include "support/zip_maker.h"

using namespace vx;
namespace fs = std::filesystem;

namespace {

// Entry names and comment of an archive, read with libzip.
struct ZipContents {
  std::set<std::string> names;
  std::string comment;
};
ZipContents ReadZip(const std::string& f) {
  ZipContents c;
  int err = 0;
  zip_t* z = zip_open(f.c_str(), ZIP_RDONLY, &err);
  EXPECT_NE(z, nullptr) << f;
  if (!z) return c;
  for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) c.names.insert(zip_get_name(z, zip_uint64_t(i), 0));
  int len = 0;
  const char* cm = zip_get_archive_comment(z, &len, 0);
  if (cm) c.comment.assign(cm, std::size_t(len));
  zip_discard(z);
  return c;
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& d : fs::directory_iterator(folder, ec)) names.push_back(d.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct BatchFixture : ::testing::Test {
  vxtest::TempDir dir;
  std::string root = dir.file("batch");
  std::unique_ptr<TVendraxilholder> h;
  int answer = mrYes;
  int questions = 0;
  std::vector<std::vector<int>> sections;
  std::vector<std::string> alerts;

  void SetUp() override {
    BatchProcs() = TBatchProceduresRec{};
    BatchProcs().BatchRootFolder = root;
    BatchProcs().BatchRootCopyTo = dir.file("copy");
    BatchProcs().OnZippingASection = [this](std::int32_t a, std::int32_t b, bool m, bool l) {
      sections.push_back({a, b, m, l});
    };
    h = std::make_unique<TVendraxilholder>(nullptr, nullptr, nullptr, DefaultTextSettings(), false, false, nullptr,
                                           nullptr);
    h->MainFile.list_type = kListStats;
    AskQuestionHook = [this](TMessageKind, const std::string&, const std::string&, TQuestionButtons, int) {
      ++questions;
      return answer;
    };
    ShowMessageHook = [this](TMessageKind, const std::string&, const std::string& text) { alerts.push_back(text); };
  }
  void TearDown() override {
    AskQuestionHook = nullptr;
    ShowMessageHook = nullptr;
    BatchProcs() = TBatchProceduresRec{};
  }
  // Saves the results of texts n (the text's name "t<n>.txt" unless given) of a batch.
  void Save(std::initializer_list<int> ns, int out_of, const std::string& name = "") {
    for (int n : ns)
      ASSERT_TRUE(h->BatchSaveToTempDir("/texts/" + (name.empty() ? "t" + std::to_string(n) : name) + ".txt", n, out_of,
                                        2451545.0))
          << n;
  }
};

}  // namespace

TEST(BatchProcs, ArchiveShortNames) {
  struct Case {
    const char* templ;
    const char* fill;
    const char* name;
  } cases[] = {
      {"results_%s", ".my.txt", "results_mytxt.zip"},
      {"a%s%s", ".x", "axx.zip"},    // every "%s"
      {"100%", ".txt", "100%.zip"},  // no format: the sign stays
      {"%d and %s", ".t", "%d and t.zip"},
      {"plain", ".txt", "plain.zip"},  // no "%s": the fill is not used
      {"plain.ZIP", "", "plain.ZIP"},
      {"r%s", "%s", "r%s.zip"},            // the fill is not looked into again
      {"", ".st.ats", "batch_stats.zip"},  // the suite's own name
      {"../up%s", "/x", ".._up_x.zip"},    // a short name names no folder
  };
  for (const auto& c : cases) {
    BatchProcs().ZipShortFilenameBase = "earlier";
    SetBatchZipShortFilename(c.templ, c.fill);
    EXPECT_EQ(BatchProcs().ZipShortFilename, c.name) << c.templ;
    EXPECT_EQ(BatchProcs().ZipShortFilenameBase, c.name) << c.templ;
  }
  // The slots do nothing from start-up on.
  TBatchProceduresRec fresh;
  fresh.OnBatchFileNameAndMaxN("a", "b", 1);
  fresh.OnProgressing(3);
  fresh.OnZippingASection(1, 2, true, false);
  EXPECT_EQ(BatchSubfolderName(3), "/3gFg7guj/");
}

TEST(BatchProcs, CountingTheFilesOfAnArchive) {
  vxtest::TempDir dir;
  EXPECT_EQ(CountFilesInZipArchive(dir.file("none.zip")), 0);
  vxtest::WriteZip(dir.file("a.zip"), {{"x.txt", "x"}, {"y.txt", "y"}, {"d/z.txt", "z"}, {"sub/", ""}});
  EXPECT_EQ(CountFilesInZipArchive(dir.file("a.zip")), 3);
  vxtest::WriteText(dir.file("not.zip"), "PK\x03\x04 but no archive");
  EXPECT_THROW(CountFilesInZipArchive(dir.file("not.zip")), EStreamError);
}

TEST_F(BatchFixture, FilesGoIntoSubfoldersFrom512Texts) {
  std::vector<int> progress;
  BatchProcs().OnProgressing = [&](std::int32_t n) { progress.push_back(n); };
  for (int n = 0; n < 511; ++n) ASSERT_TRUE(h->BatchSaveToTempDir("/t/t" + std::to_string(n) + ".txt", n, 511, 0));
  EXPECT_EQ(FilesIn(root).size(), 511u);
  EXPECT_TRUE(BatchProcs().BatchTempFileNames.empty());
  EXPECT_EQ(BatchProcs().ExtraFoldersUsed, 0);
  EXPECT_FALSE(BatchProcs().UseExtraFolders);
  EXPECT_EQ(progress.size(), 511u);

  fs::remove_all(root);
  for (int n = 0; n < 512; ++n) ASSERT_TRUE(h->BatchSaveToTempDir("/t/t" + std::to_string(n) + ".txt", n, 512, 0));
  EXPECT_EQ(FilesIn(root), std::vector<std::string>{"0gFg7guj"});
  EXPECT_EQ(FilesIn(root + "/0gFg7guj").size(), 512u);
  EXPECT_EQ(BatchProcs().BatchTempFileNames.size(), 512u);
  EXPECT_EQ(BatchProcs().BatchTempFileNames[7], root + "/0gFg7guj/t7.stats");
  EXPECT_EQ(BatchProcs().ExtraFoldersUsed, 1);
  EXPECT_EQ(h->OneBatchFname, root + "/0gFg7guj/t511.stats");
}

TEST_F(BatchFixture, SaveNamesModesAndDates) {
  Save({1023}, 2000);
  EXPECT_TRUE(DriveAndFileExist(root + "/1gFg7guj/t1023.stats"));
  EXPECT_EQ(BatchProcs().ExtraFoldersUsed, 2);

  BatchProcs().mode = 2;  // a mode without sub-folders
  Save({999}, 1000);
  EXPECT_TRUE(DriveAndFileExist(root + "/t999.stats"));

  // The same text name twice, and the source's date kept.
  BatchProcs().Preserve_FileDates = true;
  Save({0, 1}, 2, "same");
  EXPECT_TRUE(DriveAndFileExist(root + "/same.stats"));
  EXPECT_TRUE(DriveAndFileExist(root + "/same (2).stats"));
  struct stat st {};
  ASSERT_EQ(::stat((root + "/same.stats").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtime, 946728000);  // 2000-01-01 12:00 UTC

  BatchProcs().BatchRootFolder = dir.file("file_not_folder");
  vxtest::WriteText(BatchProcs().BatchRootFolder, "x");
  const auto recorded = BatchProcs().BatchTempFileNames.size();
  EXPECT_FALSE(h->BatchSaveToTempDir("/t/x.txt", 600, 2000, 0));
  EXPECT_EQ(BatchProcs().BatchTempFileNames.size(), recorded);
  BatchProcs().BatchRootFolder.clear();
  EXPECT_FALSE(h->BatchSaveToTempDir("/t/x.txt", 0, 1, 0));
}

TEST_F(BatchFixture, OneArchiveFromTheBatchFolder) {
  Save({0, 1, 2}, 3);
  vxtest::WriteText(root + "/notes.txt", "not a result");
  ASSERT_TRUE(h->BatchZipFromTempDir(".stats", "results_%s", 3));
  const std::string zip = root + "/results_stats.zip";
  ZipContents c = ReadZip(zip);
  EXPECT_EQ(c.names, (std::set<std::string>{"t0.stats", "t1.stats", "t2.stats"}));
  EXPECT_EQ(c.comment, "Vendra Batch file .stats");
  EXPECT_EQ(h->ZipsAdded(), 3);
  EXPECT_EQ(h->last_batch_zip_Fullname, zip);
  EXPECT_EQ(questions, 0);
  EXPECT_EQ(sections, (std::vector<std::vector<int>>{{1, 3, 0, 1}}));
  // The originals stay unless the batch says to delete them.
  EXPECT_TRUE(DriveAndFileExist(root + "/t0.stats"));
  TVXStored_File_rec rec{zip, 0, 0};
  EXPECT_TRUE(IsABatchZipFileForListType(rec));
  EXPECT_EQ(rec.batch_count, 3);

  // Again, replacing it: the earlier archive is kept as ".bak".
  BatchProcs().Delete_Results_After_Zipping = true;
  fs::remove(root + "/t2.stats");
  ASSERT_TRUE(h->BatchZipFromTempDir(".stats", "results_%s", 2));
  EXPECT_EQ(questions, 1);
  EXPECT_EQ(ReadZip(zip).names, (std::set<std::string>{"t0.stats", "t1.stats"}));
  EXPECT_EQ(ReadZip(zip + ".bak").names.size(), 3u);
  EXPECT_FALSE(DriveAndFileExist(root + "/t0.stats"));
  EXPECT_TRUE(DriveAndFileExist(root + "/notes.txt"));
}

TEST_F(BatchFixture, RefusedOrFailedReplacementKeepsTheOldArchive) {
  Save({0, 1}, 2);
  const std::string zip = root + "/r.zip";
  vxtest::WriteZip(zip, {{"old.stats", "x"}});
  const auto old_bytes = vxtest::ReadAll(zip);
  BatchProcs().Delete_Results_After_Zipping = true;

  answer = mrNo;
  EXPECT_FALSE(h->BatchZipFromTempDir(".stats", "r", 2));
  EXPECT_NE(h->LastBatchError.find(zip), std::string::npos);
  EXPECT_FALSE(fs::exists(zip + ".bak"));

  // The backup cannot be written (a folder holds its name).
  answer = mrYes;
  fs::create_directory(zip + ".bak");
  EXPECT_FALSE(h->BatchZipFromTempDir(".stats", "r", 2));
  fs::remove(zip + ".bak");

  // The archive cannot be written: a file vanishes before it is packed.
  BatchProcs().OnAddingToZip = [this](const std::string& name) { fs::remove(root + "/" + name); };
  EXPECT_FALSE(h->BatchZipFromTempDir(".stats", "r", 2));
  BatchProcs().OnAddingToZip = nullptr;

  EXPECT_EQ(vxtest::ReadAll(zip), old_bytes);
  EXPECT_EQ(FilesIn(root), (std::vector<std::string>{"r.zip"}));  // no partial archive left
}

TEST_F(BatchFixture, SectionsIntoOneArchiveOrOneEach) {
  // Two texts of the same name in different sub-folders, and the section boundary counted
  // from the number of files given (no 65 thousand files are written).
  Save({0, 1, 512, 513}, 1024);
  Save({2}, 1024, "same");
  Save({514}, 1024, "same");
  ASSERT_EQ(BatchProcs().ExtraFoldersUsed, 2);
  ASSERT_TRUE(h->BatchZipFromTempDir(".stats", "s", 65435));
  EXPECT_EQ(ReadZip(root + "/s.zip").names, (std::set<std::string>{"t0.stats", "t1.stats", "t512.stats", "t513.stats",
                                                                   "same.stats", "same (2).stats"}));
  EXPECT_EQ(h->ZipsAdded(), 6);
  EXPECT_EQ(sections, (std::vector<std::vector<int>>{{1, 2, 1, 0}, {2, 2, 1, 1}}));
  EXPECT_FALSE(fs::exists(dir.file("copy")));  // the copies went, then their folder
  EXPECT_EQ(FilesIn(root + "/0gFg7guj").size(), 3u);

  BatchProcs().Delete_Results_After_Zipping = true;
  ASSERT_TRUE(h->BatchZipFromTempDir(".stats", "s", 65436));
  EXPECT_EQ(ReadZip(root + "/s.zip0").names, (std::set<std::string>{"t0.stats", "t1.stats", "same.stats"}));
  EXPECT_EQ(ReadZip(root + "/s.zip1").names, (std::set<std::string>{"t512.stats", "t513.stats", "same.stats"}));
  EXPECT_EQ(BatchProcs().ZipShortFilename, "s.zip1");
  EXPECT_EQ(h->last_batch_zip_Fullname, root + "/s.zip1");
  // The originals were deleted once packed, and the emptied sub-folders with them.
  EXPECT_EQ(FilesIn(root), (std::vector<std::string>{"s.zip", "s.zip0", "s.zip1"}));

  // A numbered archive that exists is asked about and backed up like the single one. (The
  // names of the batch before are still listed: each file is packed once.)
  Save({0, 512}, 1024);
  BatchProcs().BatchTempFileNames.push_back(root + "/0gFg7guj/t0.stats");
  questions = 0;
  ASSERT_TRUE(h->BatchZipFromTempDir(".stats", "s", 70000));
  EXPECT_EQ(questions, 2);
  EXPECT_EQ(ReadZip(root + "/s.zip0").names, (std::set<std::string>{"t0.stats"}));
  EXPECT_EQ(ReadZip(root + "/s.zip0.bak").names.size(), 3u);
  // The files of the batch before that are gone could not be copied: each raised the alert.
  EXPECT_EQ(alerts.size(), 4u);
}

TEST_F(BatchFixture, WarningAboutSections) {
  int warned = 0;
  AskQuestionHook = [&](TMessageKind, const std::string& caption, const std::string& text, TQuestionButtons, int help) {
    ++warned;
    EXPECT_EQ(caption, ResStr("_VXZipping"));
    EXPECT_NE(text.find("70,000"), std::string::npos) << text;
    EXPECT_EQ(help, 1780);
    return mrOk;
  };
  TVendraxilholder::WarnTooManyFilesInZipfile(70000);
  Global_run_without_error_messages = true;
  TVendraxilholder::WarnTooManyFilesInZipfile(70000);
  Global_run_without_error_messages = false;
  EXPECT_EQ(warned, 1);
}
