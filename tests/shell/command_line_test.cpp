/*
 * Runs the command line parser, the tests that recognise suite files, and the choice of tool
 * against real files written to a temporary folder. Small helpers make files with a signature
 * block and zips with a given comment, and the fixture points the suite home at that folder and
 * collects messages instead of showing them. The parser and the log keep their state in process
 * globals, so logging is switched off around each test and before each parsed case. Later tests
 * build on earlier ones: signatures and zip comments first, then the checks that combine them with
 * a tool number and report to the user.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <zip.h>

#include "platform/vx_filetests.h"
#include "platform/vx_log.h"
#include "platform/vx_messages.h"
#include "platform/vx_paths.h"
#include "platform/vx_stream.h"
#include "shell/multi_tool_base.h"
#include "support/test_support.h"

using namespace vx;

namespace {

// A file that begins with a signature block of the list kind (or of an old suite version).
void write_suite_file(const std::string& name, TVendraxilList kind, bool old_version = false) {
  TCheckSignature b = MakeSignatureBlock(kind);
  // Only the signature is replaced, so an old file differs from a current one in nothing else.
  if (old_version) b.SetSignature(kOldSuiteSignature);
  std::vector<std::uint8_t> bytes(b.bytes.begin(), b.bytes.end());
  // Sixteen zero bytes follow the block, so the file is longer than its header alone.
  bytes.resize(bytes.size() + 16, 0);
  vxtest::WriteAll(name, bytes);
}

// It returns void because the ASSERT macros need that. A failure in here ends only this helper,
// and the calling test carries on.
void write_zip(const std::string& name, const std::string& comment, const std::vector<std::string>& entries) {
  int err = 0;
  // Truncating lets a test write a new archive under the same name without keeping the old
  // entries.
  zip_t* z = zip_open(name.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(z, nullptr);
  for (const auto& e : entries) {
    // libzip reads the buffer only when the archive is closed, so the data must live until then. A
    // string literal does, and the final 0 tells libzip not to free it.
    zip_source_t* src = zip_source_buffer(z, "x", 1, 0);
    ASSERT_GE(zip_file_add(z, e.c_str(), src, ZIP_FL_OVERWRITE), 0);
  }
  if (!comment.empty()) zip_set_archive_comment(z, comment.c_str(), zip_uint16_t(comment.size()));
  // Nothing is written to disk before the close, so its result decides whether the file exists.
  ASSERT_EQ(zip_close(z), 0);
}

// Isolates the log state and the temporary folder of each test; captures messages.
class ShellFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VX_SUITE_HOME", dir_.path().c_str(), 1);
    global_keeping_log = false;
    SetLogFilename("");
    ShowMessageHook = [this](TMessageKind, const std::string&, const std::string& text) { messages_.push_back(text); };
  }
  void TearDown() override {
    // The hook holds a pointer to this fixture, so it must be cleared before the fixture is
    // destroyed.
    ShowMessageHook = nullptr;
    global_keeping_log = false;
    SetLogFilename("");
    unsetenv("VX_SUITE_HOME");
  }
  vxtest::TempDir dir_;
  std::vector<std::string> messages_;
};

TVXParamsFound parse(std::vector<std::string> args) {
  // The first element is the program's own path, which the parser does not treat as a parameter.
  args.insert(args.begin(), "/opt/vx/vxbraidlet");
  SetCommandLine(args);
  TVXParamsFound f;
  ParseCommandLine(f);
  return f;
}

}  // namespace

TEST_F(ShellFiles, CommandLineCases) {
  std::string datafile = dir_.file("corpus one.tokens");
  write_suite_file(datafile, kListWordIndex);
  std::string logfile = dir_.file("my log.txt");
  // The expected results are the words left over, the switch bits, the last tool named and the log
  // file in force.
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string formatted;
    std::uint16_t bits;
    TToolNumber tool;
    std::string log;  // log file in force ("" = logging stays off)
  } cases[] = {
      {"nothing", {}, "", 0, kToolNone, ""},
      {"words joined by blanks", {"my", "file name.base_pairs"}, "my file name.base_pairs", 0, kToolNone, ""},
      {"empty parameters skipped", {"", "a", "", "b"}, "a b", 0, kToolNone, ""},
      {"/log last", {"x.base_pairs", "/log"}, "x.base_pairs", kParmLog, kToolNone, DefaultLogFilename()},
      {"/log with a file", {"/log", logfile, "r.base_pairs"}, "r.base_pairs", kParmLog, kToolNone, logfile},
      {"/log before a data file", {"/log", datafile}, datafile, kParmLog, kToolNone, DefaultLogFilename()},
      {"/LOG is a word", {"/LOG"}, "/LOG", 0, kToolNone, ""},
      {"lower case and doubled are words", {"-c", "//", "\\\\", "-x"}, "-c // \\\\ -x", 0, kToolNone, ""},
      {"switches", {"-C", "/K", "\\W", "-I", "/G"}, "", kParmC | kParmK | kParmW | kParmI | kParmG, kToolNone, ""},
      {"F", {"-F"}, "", kParmF, kToolNone, ""},
      {"Y", {"-Y"}, "", kParmF | kParmY, kToolNone, ""},
      {"F after Y clears Y", {"-Y", "/F"}, "", kParmF, kToolNone, ""},
      {"tool short name", {"vxconcordance", "a.txt"}, "vxconcordance a.txt", kParmToolName, kToolConcordance, ""},
      {"a later tool name replaces an earlier",
       {"vxshell", "vxconcordance"},
       "vxshell vxconcordance",
       kParmToolName,
       kToolConcordance,
       ""},
  };
  for (const auto& c : cases) {
    // A case with /log turns logging on globally, so both settings are put back or the next case
    // would start with logging already on.
    global_keeping_log = false;
    SetLogFilename("");
    TVXParamsFound f = parse(c.args);
    // Switches and a log file name are taken out of the words. A suite data file after /log is not
    // taken as the log: it stays among the words and the default log is used.
    EXPECT_EQ(f.formatted_params, c.formatted) << c.what;
    // -Y sets both the F and Y bits, and a later /F clears Y again, so the order of the switches
    // matters.
    EXPECT_EQ(f.parms_found, c.bits) << c.what;
    EXPECT_EQ(f.tool_wanted, c.tool) << c.what;
    EXPECT_EQ(f.logfilename, c.log) << c.what;
    EXPECT_EQ(global_keeping_log, !c.log.empty()) << c.what;
  }
}

TEST_F(ShellFiles, LogOptionStartsASectionAndNeverWritesIntoTheDataFile) {
  std::string datafile = dir_.file("idx.tokens");
  write_suite_file(datafile, kListWordIndex);
  // The bytes are kept so that the test can prove that neither parsing nor logging touched the
  // data file.
  auto before = vxtest::ReadAll(datafile);
  TVXParamsFound f = parse({"/log", datafile});
  AddToLogFile("a line");
  EXPECT_EQ(vxtest::ReadAll(datafile), before);
  // The default log was made even though it did not exist, with a section line and the line.
  auto log = vxtest::ReadAll(f.logfilename);
  std::string text(log.begin(), log.end());
  EXPECT_NE(text.find("===="), std::string::npos);
  EXPECT_NE(text.find("a line"), std::string::npos);
  // The default log lies in the private temporary folder, which the fixture has placed under the
  // test's own directory.
  EXPECT_EQ(f.logfilename, PrivateTempFolder() + "/VXlog.txt");
}

TEST_F(ShellFiles, SecondParseContinuesAfterTakenParameters) {
  SetCommandLine({"prog", "/log", dir_.file("l.txt"), "a"});
  TVXParamsFound f;
  ParseCommandLine(f);
  EXPECT_EQ(f.formatted_params, "a");
  // Parsing resumes after the parameters already taken, so a second call finds nothing and
  // overwrites the earlier results in the same record.
  ParseCommandLine(f);
  EXPECT_EQ(f.formatted_params, "");
  EXPECT_EQ(f.parms_found, 0);
  // This goes back to the first parameter, so the next parse takes /log and its file again and
  // finds "a" once more.
  ResetCommandLineParsing();
  ParseCommandLine(f);
  EXPECT_EQ(f.formatted_params, "a");
}

TEST_F(ShellFiles, StoredFileFromParameter) {
  std::string index = dir_.file("my corpus.base_pairs");
  write_suite_file(index, kListWordIndex);
  std::string blanks = dir_.file("padded.tokens");
  write_suite_file(blanks + "  ", kListWordIndex);  // exists only with its trailing blanks
  std::string plainzip = dir_.file("texts.zip");
  write_zip(plainzip, "", {"a.txt"});
  std::string batch = dir_.file("batch.zip");
  write_zip(batch, BatchZipComment(kListStats), {"a.stats", "b.stats", "c.txt"});

  TVXStored_File_rec r;
  // A leftover value is planted to show that a failed lookup clears the whole record instead of
  // leaving old fields behind.
  r.list_type = 9;
  StoredFileFromParameter("ab", r);
  EXPECT_TRUE(r.IsZero());
  StoredFileFromParameter(dir_.file("missing.tokens"), r);
  EXPECT_TRUE(r.IsZero());
  StoredFileFromParameter(index, r);
  EXPECT_EQ(r.filename, index);
  // The header says word index, but the .base_pairs extension turns the kind into braidlet.
  EXPECT_EQ(r.list_type, kListBraidlet);
  StoredFileFromParameter(blanks + "  ", r);
  // The record gets the name without its trailing blanks, although the file on disk carries them.
  EXPECT_EQ(r.filename, blanks);
  EXPECT_EQ(r.list_type, kListWordIndex);
  StoredFileFromParameter(plainzip, r);
  // Without the batch comment a zip has no list kind.
  EXPECT_EQ(r.list_type, kListNothing);
  StoredFileFromParameter(batch, r);
  EXPECT_EQ(r.list_type, kListStats);
  // Only the two .stats entries count; c.txt is not of the batch's kind.
  EXPECT_EQ(r.batch_count, 2);
  // Even the lookups that failed showed no message; this function leaves reporting to the log.
  EXPECT_TRUE(messages_.empty());
}

TEST_F(ShellFiles, StoredFileFromParameterLogsWhenLogging) {
  std::string log = dir_.file("log.txt");
  SetLogFilename(log);
  global_keeping_log = true;
  TVXStored_File_rec r;
  // The missing file accounts for the "cannot find" line, and the second lookup for the lines
  // about type and tool, so the texts checked below come from both calls.
  StoredFileFromParameter(dir_.file("gone.tokens"), r);
  std::string index = dir_.file("i.tokens");
  write_suite_file(index, kListWordIndex);
  StoredFileFromParameter(index, r);
  auto b = vxtest::ReadAll(log);
  std::string text(b.begin(), b.end());
  for (const char* s : {"parameter: \"", "cannot find: ", "file found: ", "\ttype = VX32 word index",
                        "\ttool = Word List", "\tcurrent tool = Braidlet", "file to open: "})
    EXPECT_NE(text.find(s), std::string::npos) << s;
}

TEST_F(ShellFiles, FileTestsBySignature) {
  std::string cur = dir_.file("a.stats"), old = dir_.file("old.tokens"), junk = dir_.file("junk.base_pairs"),
              tiny = dir_.file("tiny.tokens");
  write_suite_file(cur, kListStats);
  write_suite_file(old, kListWordIndex, true);
  vxtest::WriteText(junk, std::string(100, 'j'));
  vxtest::WriteText(tiny, "VX32");

  TVXStored_File_rec r{cur};
  EXPECT_TRUE(IsAVendraxil32BitFile(r));
  // The test also fills in the kind it read, so the record is changed by asking.
  EXPECT_EQ(r.list_type, kListStats);
  // Tool 0 is a real tool here, the one that owns word index and stats files; it does not mean
  // that no tool was given.
  EXPECT_TRUE(IsAVendraxil32BitFileForTool(r, 0));
  EXPECT_FALSE(IsAVendraxil32BitFileForTool(r, kToolBraidlet));
  EXPECT_FALSE(WasAVendraxil32BitFile(r));

  TVXStored_File_rec o{old};
  EXPECT_FALSE(IsAVendraxil32BitFile(o));
  // The current and the old signature exclude each other: a file passes one of the two tests, not
  // both.
  EXPECT_TRUE(WasAVendraxil32BitFile(o));

  TVXStored_File_rec t{tiny};
  EXPECT_FALSE(IsAVendraxil32BitFile(t));
  TVXStored_File_rec none{dir_.file("nothing.tokens")};
  // A missing file is answered with false like any other file that does not fit.
  EXPECT_FALSE(IsAVendraxil32BitFile(none));
  EXPECT_FALSE(IsAZipFile(none.filename));

  // Not a suite file: the extension names the tool.
  TVXStored_File_rec j{junk};
  // The junk has no signature, so .base_pairs decides, and the record gets the matching kind as
  // well.
  EXPECT_EQ(WhichToolsVendraxil32BitFile(j), kToolBraidlet);
  EXPECT_EQ(j.list_type, kListBraidlet);
  TVXStored_File_rec c{cur};
  EXPECT_EQ(WhichToolsVendraxil32BitFile(c), 0);
}

TEST_F(ShellFiles, BatchZipNeedsCommentAndMatchingKind) {
  std::string z = dir_.file("b.zip");
  write_zip(z, BatchZipComment(kListStats), {"x.STATS", "y.stats", "dir/z.stats", "w.tokens"});
  TVXStored_File_rec r{z};
  EXPECT_TRUE(IsABatchZipFileForListType(r));
  EXPECT_EQ(r.list_type, kListStats);
  // x.STATS, y.stats and dir/z.stats make three: case is ignored and entries in subfolders count,
  // while w.tokens is of another kind.
  EXPECT_EQ(r.batch_count, 3);
  // A kind already set in the record acts as a condition. The archive holds stats, so the answer
  // is false and the count stays 0.
  TVXStored_File_rec other{z, 0, kListWordIndex};
  EXPECT_FALSE(IsABatchZipFileForListType(other));
  EXPECT_EQ(other.batch_count, 0);

  write_zip(z, "Some other comment", {"x.stats"});
  TVXStored_File_rec p{z};
  // It is still a zip; the comment alone makes the difference to a batch.
  EXPECT_TRUE(IsAZipFile(z));
  EXPECT_FALSE(IsABatchZipFileForListType(p));
  // A batch zip with no file of its kind is a batch zip but holds nothing for a tool.
  write_zip(z, BatchZipComment(kListStats), {"readme.txt"});
  TVXStored_File_rec e{z};
  EXPECT_TRUE(IsABatchZipFileForListType(e));
  EXPECT_EQ(e.batch_count, 0);
  // Being a batch is not enough for a tool: with a count of 0 there is nothing to open.
  EXPECT_FALSE(IsFileForTool(e, 0));
  // A file that only looks like an archive is not read as one.
  vxtest::WriteText(z, "PK\x03\x04 broken");
  TVXStored_File_rec broken{z};
  // The zip test is satisfied by the opening bytes, while the batch test has to read the archive
  // and so fails on this one.
  EXPECT_TRUE(IsAZipFile(z));
  EXPECT_FALSE(IsABatchZipFileForListType(broken));
}

TEST_F(ShellFiles, CheckFileForToolShowsOneMessageAndZeroes) {
  std::string stats = dir_.file("s.stats"), old = dir_.file("o.base_pairs"), junk = dir_.file("j.base_pairs"),
              text = dir_.file("t.TXT"), sorted = dir_.file("t.en_SRT"), index = dir_.file("i.tokens");
  write_suite_file(stats, kListStats);
  write_suite_file(old, kListWordIndex, true);
  write_suite_file(index, kListWordIndex);
  vxtest::WriteText(junk, std::string(80, 'j'));
  vxtest::WriteText(text, "hello");
  vxtest::WriteText(sorted, "hello");
  // Tool 5 takes plain text by extension, in .TXT as well as .en_SRT, without a signature.
  struct Case {
    std::string file;
    TToolNumber tool;
    bool ok;
    TVendraxilList kind;  // when ok
    std::string message;  // part of the message when not ok
  } cases[] = {
      {index, 0, true, kListWordIndex, ""},          {stats, 0, true, kListStats, ""},
      {old, 0, false, 0, "earlier version"},         {junk, 0, false, 0, "not a file of the suite"},
      {stats, kToolBraidlet, false, 0, "Word List"}, {text, 5, true, kListPlainText, ""},
      {sorted, 5, true, kListPlainText, ""},
  };
  for (const auto& c : cases) {
    // Messages pile up in the fixture, so they are cleared for each case to make the count below
    // belong to this file alone.
    messages_.clear();
    TVXStored_File_rec r{c.file};
    EXPECT_EQ(CheckFileForTool(r, c.tool), c.ok) << c.file;
    if (c.ok) {
      EXPECT_EQ(r.list_type, c.kind) << c.file;
      EXPECT_TRUE(messages_.empty());
    } else {
      // Refusal wipes the record, file name included, so the checks below compare with the name
      // kept in the case.
      EXPECT_TRUE(r.IsZero()) << c.file;
      // This stops the test if the list is empty, since the next lines read its first element.
      ASSERT_EQ(messages_.size(), 1u) << c.file;
      // For a stats file offered to Braidlet, the message names the tool the file belongs to.
      EXPECT_NE(messages_[0].find(c.message), std::string::npos) << messages_[0];
      EXPECT_NE(messages_[0].find(c.file), std::string::npos) << messages_[0];
    }
  }
}

TEST_F(ShellFiles, RecogniseFileForToolsTakesTheFirstAcceptingTool) {
  std::string pairs = dir_.file("corpus.base_pairs"), junk = dir_.file("junk.dat");
  write_suite_file(pairs, kListWordIndex);  // braidlet files carry the word index header
  vxtest::WriteText(junk, "nothing");
  TVXStored_File_rec r{pairs};
  EXPECT_TRUE(RecogniseFileForTools(r, MakeToolSet({0, kToolBraidlet})));
  EXPECT_EQ(r.filename, pairs);
  // The kind stays the one in the header, unlike in StoredFileFromParameter, where the same
  // extension gives the braidlet kind.
  EXPECT_EQ(r.list_type, kListWordIndex);
  EXPECT_TRUE(messages_.empty());

  TVXStored_File_rec j{junk};
  EXPECT_FALSE(RecogniseFileForTools(j, MakeToolSet({kToolBraidlet, 0})));
  EXPECT_TRUE(j.IsZero());
  // Two tools refused the file but the user sees one message, not one for each tool.
  EXPECT_EQ(messages_.size(), 1u);
  TVXStored_File_rec e{junk};
  EXPECT_FALSE(RecogniseFileForTools(e, TToolSet()));
  // With no tools to try the answer is false and silent; the single message is still the one from
  // the call before.
  EXPECT_EQ(messages_.size(), 1u);
}
