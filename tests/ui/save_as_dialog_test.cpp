/*
 * Runs the save-as dialog with no user present and checks what it hands on to the exporter. A test
 * calls SetupSaveAs with the table's size, sets controls directly and then calls the click
 * handler, because BtnOKClick both reports success and fills ExportSettings. Questions and
 * messages go through global hooks that the fixture points at its own vectors, and the tool in
 * current_tool_var changes which columns are offered. The parser test at the top needs no window.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <filesystem>

#include "platform/vx_messages.h"
#include "support/qt_app.h"
#include "support/test_support.h"
#include "ui/save_as_dialog.h"

namespace vx {
namespace {

// The hooks capture this, so they must be cleared in TearDown before the fixture is destroyed. A
// test sets answer before clicking OK to choose the reply to the overwrite question.
class SaveAsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vxtest::QtApp();
    current_tool_var = kToolBraidlet;
    AskQuestionHook = [this](TMessageKind, const std::string&, const std::string& text, TQuestionButtons, int) {
      questions.push_back(text);
      return answer;
    };
    ShowMessageHook = [this](TMessageKind, const std::string&, const std::string& text) { messages.push_back(text); };
  }
  void TearDown() override {
    AskQuestionHook = nullptr;
    ShowMessageHook = nullptr;
  }
  std::vector<std::string> questions, messages;
  int answer = mrYes;
};

TEST(NumberListParser, RangesAndOffsets) {
  EXPECT_EQ(HumanAbbreviatedNumberListStringAsIntegers("0,1-4", 0), (std::vector<std::int32_t>{0, 1, 2, 3, 4}));
  // The second argument is subtracted from each number, so 1 and 2-3 become 0, 1 and 2.
  EXPECT_EQ(HumanAbbreviatedNumberListStringAsIntegers("1,2-3", 1), (std::vector<std::int32_t>{0, 1, 2}));
  // Blanks are trimmed, "x" and the empty last piece are skipped, and 5-3 is read as 3 to 5. The
  // result keeps the order of the text and is not sorted, so 7 stays first.
  EXPECT_EQ(HumanAbbreviatedNumberListStringAsIntegers(" 7 , x, 5-3,", 0), (std::vector<std::int32_t>{7, 3, 4, 5}));
  EXPECT_TRUE(HumanAbbreviatedNumberListStringAsIntegers("", 0).empty());
}

TEST_F(SaveAsDialogTest, RangeTexts) {
  TSaveAsTxtDlgFeb2012 d;
  // Two columns and ten rows: columns are written counting from one, rows from zero with the
  // heading as row 0, hence 0,1-9.
  d.SetupSaveAs(160, "/tmp", {}, 2, 10, 20, kListBraidlet, 0);
  EXPECT_EQ(d.ColsText(), "1,2");
  EXPECT_EQ(d.RowsText(), "0,1-9");
  d.SetupSaveAs(160, "/tmp", {}, 5, 2, 20, kListBraidlet, 0);
  EXPECT_EQ(d.ColsText(), "1,2-5");
  EXPECT_EQ(d.RowsText(), "0,1");
  d.CheckBoxWithNumbers->setChecked(false);
  // setChecked does not emit clicked, so the handler is called by hand to rebuild the texts.
  d.ChkbxClick(d.CheckBoxWithNumbers);
  EXPECT_EQ(d.ColsText(), "1-5");  // this tool counts from the first column
  current_tool_var = kToolConcordance;
  d.ChkbxClick(d.CheckBoxWithNumbers);
  EXPECT_EQ(d.ColsText(), "2-5");
  current_tool_var = kToolBraidlet;
  d.CheckBoxHeadingsToo->setChecked(false);
  d.ChkbxClick(d.CheckBoxHeadingsToo);
  EXPECT_EQ(d.RowsText(), "1");
  // A selection of more than one row ticks both "selection only" boxes.
  d.SetupSaveAs(160, "/tmp", {1, 3, 2, 6}, 3, 10, 20, kListBraidlet, 2);
  EXPECT_TRUE(d.CheckboxHighlightedRows->isChecked());
  EXPECT_EQ(d.RowsText(), "0,1,2,3-6");  // two heading rows first
  EXPECT_EQ(d.ColsText(), "1,2-3");      // the numbers column first
  EXPECT_NE(d.TopXML.find("<?xml version=\"1.0\"?>\r\n<"), std::string::npos);
}

TEST_F(SaveAsDialogTest, OkReadsSettingsAndPlacesBareNamesInTheInitialFolder) {
  vxtest::TempDir dir;
  TSaveAsTxtDlgFeb2012 d;
  d.SetupSaveAs(160, dir.path().string(), {}, 3, 6, 20, kListBraidlet, 0);
  d.AdvFileNameEditSaveAs->setText("out");
  d.RadioNonTabSeparator->setChecked(true);
  d.EditColumnSeparator->setText(" ; ");
  ASSERT_TRUE(d.BtnOKClick());
  const auto& s = d.ExportSettings;
  EXPECT_EQ(s.filename, dir.file("out.txt"));
  EXPECT_EQ(s.format, sf_plain_text);
  EXPECT_EQ(s.column_separator, u';');
  // The row text already counts from zero, while the columns are shifted from one-based text to
  // zero-based indices, so three columns give 0, 1, 2.
  EXPECT_EQ(s.rows_to_save, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(s.columns_to_save, (std::vector<std::int32_t>{0, 1, 2}));
  EXPECT_FALSE(s.rows_to_end);  // this tool keeps the arrays filled
  EXPECT_EQ(s.last_row, 5);
  d.EditColumnSeparator->clear();
  ASSERT_TRUE(d.BtnOKClick());
  // An empty separator box falls back to a tab.
  EXPECT_EQ(d.ExportSettings.column_separator, u'\t');
}

TEST_F(SaveAsDialogTest, SpreadsheetAlwaysWithoutHeadingsAndEmptyNameStaysOpen) {
  vxtest::TempDir dir;
  TSaveAsTxtDlgFeb2012 d;
  d.SetupSaveAs(160, dir.path().string(), {}, 2, 4, 20, kListBraidlet, 0);
  d.SetFilterIndex(3);
  d.FormatChange();
  d.AdvFileNameEditSaveAs->setText("");
  EXPECT_FALSE(d.BtnOKClick());
  EXPECT_EQ(messages.size(), 1u);
  // The typed extension gives way to that of the chosen format, so book.txt is saved as book.xlsx.
  d.AdvFileNameEditSaveAs->setText(QString::fromStdString(dir.file("book.txt")));
  ASSERT_TRUE(d.BtnOKClick());
  EXPECT_EQ(d.ExportSettings.filename, dir.file("book.xlsx"));
  EXPECT_FALSE(d.ExportSettings.include_headings);
  EXPECT_EQ(d.RowsText(), "1-3");
}

TEST_F(SaveAsDialogTest, AsksAboutTheFileActuallyWrittenAndKeepsABackup) {
  vxtest::TempDir dir;
  // The contents differ in length, 3 bytes here and 10 for r.txt below, so a file's size is enough
  // to tell which one was backed up.
  vxtest::WriteText(dir.file("r.htm"), "old");
  TSaveAsTxtDlgFeb2012 d;
  d.WritesXmlAsHtm = true;
  d.SetupSaveAs(160, dir.path().string(), {}, 2, 4, 20, kListBraidlet, 0);
  d.SetFilterIndex(2);
  d.AdvFileNameEditSaveAs->setText(QString::fromStdString(dir.file("r.xml")));
  answer = mrNo;  // r.xml does not exist, but r.htm will be written: that is what is asked
  EXPECT_FALSE(d.BtnOKClick());
  ASSERT_EQ(questions.size(), 1u);
  EXPECT_NE(questions[0].find("r.htm"), std::string::npos);
  answer = mrYes;
  ASSERT_TRUE(d.BtnOKClick());
  EXPECT_EQ(d.FileToBeWritten(), dir.file("r.htm"));
  EXPECT_EQ(vxtest::ReadAll(dir.file("r.htm.bak")).size(), 3u);
  EXPECT_EQ(vxtest::ReadAll(dir.file("r.htm")).size(), 3u);  // still there until replaced
  // Another file of the same name but another extension keeps a backup of its own.
  vxtest::WriteText(dir.file("r.txt"), "older text");
  d.SetFilterIndex(1);
  d.AdvFileNameEditSaveAs->setText(QString::fromStdString(dir.file("r.txt")));
  ASSERT_TRUE(d.BtnOKClick());
  EXPECT_EQ(vxtest::ReadAll(dir.file("r.txt.bak")).size(), 10u);
  EXPECT_EQ(vxtest::ReadAll(dir.file("r.htm.bak")).size(), 3u);
}

TEST_F(SaveAsDialogTest, Screenshot) {
  TSaveAsTxtDlgFeb2012 d;
  d.SetupSaveAs(160, "/tmp", {}, 3, 25, 20, kListBraidlet, 0);
  d.AdvFileNameEditSaveAs->setText("/tmp/brown braidlets.txt");
  d.show();
  const std::string out = std::string(VX_BINARY_DIR) + "/screenshots";
  // Succeeds when the folder already exists; save would not create it.
  std::filesystem::create_directories(out);
  EXPECT_TRUE(d.grab().save(QString::fromStdString(out + "/save_as_dialog.png")));
}

}  // namespace
}  // namespace vx
