// The printed chosen-texts list on Qt's printer: a PDF file, and a picture of its first page.
#include <gtest/gtest.h>

#include <QImage>
#include <QPrinter>
#include <filesystem>

#include "support/qt_app.h"
#include "support/test_support.h"
#include "ui/chosen_texts_printing.h"

using namespace vx;

namespace {

// Fills the set with n varied records. From i = 0 the word counts run -1, 2001, 2002, -1, 2004, so
// every third one is -1, and the encodings alternate. The first 30 files share a long folder name
// and the later ones a short one, so a set of more than 30 covers both.
void FillSet(TVXFileDetails& set, int n) {
  for (int i = 0; i < n; ++i) {
    TChosenFile_BaseRec r;
    r.folder_index = -1;
    r.name = "a text with a rather long name, number " + std::to_string(i) + ".txt";
    r.size = 12345 * (i + 1);
    r.words = i % 3 == 0 ? -1 : 2000 + i;
    r.kind = i % 2 ? fc_UTF8 : fc_UTF16;
    r.wanted = std::uint8_t(i % 3);
    r.textual_date = 2451544.5 + i;  // from 2000-01-01
    set.AddedAFile(r, i < 30 ? "/home/linguist/corpora/newspapers/1990s/selection" : "/tmp/c");
  }
}

// Counts the page objects in the raw bytes of the file. The line break in the search text keeps
// out the "/Type /Pages" node, which would otherwise add to the count.
int PdfPages(const std::string& file) {
  const auto b = vxtest::ReadAll(file);
  const std::string s(b.begin(), b.end());
  int count = 0;
  for (std::size_t at = 0; (at = s.find("/Type /Page\n", at)) != std::string::npos; ++at) ++count;
  return count;
}

}  // namespace

TEST(ChosenTextsPrint, PrintsToPdfPageByPage) {
  vxtest::QtApp();
  vxtest::TempDir dir;
  auto pages = [&](int n) {
    TVXFileDetails set(false, kToolBraidlet, nullptr);
    FillSet(set, n);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const std::string pdf = dir.file("list" + std::to_string(n) + ".pdf");
    printer.setOutputFileName(QString::fromStdString(pdf));
    EXPECT_TRUE(PrintChosenTextsOn(printer, set, QFont("DejaVu Sans", 9), kToolBraidlet));
    return PdfPages(pdf);
  };
  // The exact number of pages for 200 files depends on font and layout, so only a lower bound is
  // checked.
  EXPECT_EQ(pages(5), 1);
  EXPECT_GE(pages(200), 3);
}

TEST(ChosenTextsPrint, FirstPageAsThePrinterGetsIt) {
  vxtest::QtApp();
  TVXFileDetails set(false, kToolBraidlet, nullptr);
  FillSet(set, 40);
  // A new QImage holds undefined pixels; the margin check below needs a white ground.
  QImage page(850, 1100, QImage::Format_RGB32);
  page.fill(Qt::white);
  int new_pages = 0;
  TQtChosenListCanvas canvas(&page, [&] { ++new_pages; });
  ASSERT_TRUE(set.Print(canvas, TPrintFont{"DejaVu Sans", 8}, kToolBraidlet));
  // Nothing is drawn in the right-hand margin (the last tenth of the page).
  for (int y = 0; y < page.height(); ++y)
    for (int x = page.width() - page.width() / 10; x < page.width(); ++x)
      ASSERT_EQ(page.pixel(x, y), QColor(Qt::white).rgb()) << x << "," << y;
  // The picture stays in the build tree to be looked at; the test only checks that it could be
  // saved.
  const std::string out = std::string(VX_BINARY_DIR) + "/screenshots";
  std::filesystem::create_directories(out);
  EXPECT_TRUE(page.save(QString::fromStdString(out + "/chosen_texts_print.png")));
}
