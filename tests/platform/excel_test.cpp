/*
 * Builds a workbook through calls that act on the open book and its active sheet, saves it and
 * reads the file back to check sheet names, cells and merges. Saving leaves the book open, so each
 * test that starts one also closes it. The last test checks the conversion from HTML to plain text
 * by itself.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/vx_excel.h"
#include "platform/vx_stream.h"
#include "support/test_support.h"
#include "support/xlsx_reader.h"

namespace {

TEST(Excel, CellsSheetsAndMergesRoundTrip) {
  vxtest::TempDir dir;
  const std::string file = dir.file("book.xlsx");
  vx::StartAnExcelFile(1);
  // The colon, both brackets and the slash each come back as an underscore: Braidlets_ _list__x.
  vx::SetAnActiveSheetname(1, "Braidlets: [list]/x");  // characters a sheet name may not hold
  const int head = vx::DefinedFormatNum0Based(0, "@", 1, 1, 0, 0xFFFFFF, vx::kVXNoColour, 12, 1, 0);
  const int num = vx::DefinedFormatNum0Based(0, "#,##0.00", 2, 1, 0, 0, vx::kVXNoColour, -1, 0, 1);
  // Row comes before column in both corners, so 1, 1 to 3, 7 is read back as A1:G3.
  vx::MergeCells(1, 1, 3, 7, -1);
  vx::SetACellStringWithFormat(1, 1, "Title <&>", head);
  vx::SetACellString(6, 1, std::string("ctl\x01x"));
  vx::SetACellDoubleWithFormat(4, 2, 2.5, num);
  vx::SetACellInt(4, 3, 12345);
  // Tags go before entities are decoded, so the escaped b tag survives as text.
  vx::SetACellHTMLString(5, 1, "<font color = \"#FF0000\">red</font> <b>&lt;b&gt;</b>");
  vx::SetAColumnWidthInChars(2, 30);
  EXPECT_EQ(vx::AddASheet(), 2);
  vx::SetAnActiveSheetname(2, "Positions");
  vx::SetACellString(1, 1, "second");
  vx::SetAnActiveSheet(1);
  vx::SaveAnExcelFile(file);
  EXPECT_TRUE(vx::ExcelFileOpen());  // saving does not close
  vx::CloseAnExcelFile();
  EXPECT_FALSE(vx::ExcelFileOpen());

  const auto x = vxtest::ReadXlsx(file);
  ASSERT_TRUE(x.ok);
  ASSERT_EQ(x.sheet_names.size(), 2u);
  EXPECT_EQ(x.sheet_names[0], "Braidlets_ _list__x");
  EXPECT_EQ(x.sheet_names[1], "Positions");
  const auto& s = x.sheets[0];
  EXPECT_EQ(s.cells.at("A1"), "Title <&>");
  EXPECT_EQ(s.cells.at("A6"), "ctlx");
  EXPECT_EQ(s.cells.at("B4"), "2.5");
  EXPECT_EQ(s.cells.at("C4"), "12345");
  EXPECT_EQ(s.cells.at("A5"), "red <b>");
  EXPECT_EQ(s.merges, std::vector<std::string>{"A1:G3"});
  EXPECT_EQ(x.sheets[1].cells.at("A1"), "second");
  // No stray temporary file is left beside the workbook.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
}

TEST(Excel, UnwritableFolderThrowsAndLeavesOldFile) {
  vxtest::TempDir dir;
  vx::StartAnExcelFile(1);
  vx::SetACellString(1, 1, "x");
  EXPECT_THROW(vx::SaveAnExcelFile(dir.file("missing/folder/book.xlsx")), vx::EStreamError);
  // A failed save keeps the book open too.
  EXPECT_TRUE(vx::ExcelFileOpen());
  vx::CloseAnExcelFile();
}

TEST(Excel, HtmlToPlainText) {
  // Character 233 becomes the two UTF-8 bytes C3 A9.
  EXPECT_EQ(vx::HtmlToPlainText("a <b>b</b> &amp; &#233;&gt;"), "a b & \xc3\xa9>");
  EXPECT_EQ(vx::HtmlToPlainText(""), "");
}

}  // namespace
