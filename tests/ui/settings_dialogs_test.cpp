// The message dialogue and its list viewer.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <cstring>
#include <filesystem>
#include <random>
#include <set>

#include "framework/work_derived.h"
#include "platform/tarnbuf.h"
#include "platform/vx_lemmatiser.h"
#include "platform/vx_messages.h"
#include "platform/vx_strings.h"
#include "support/qt_app.h"
#include "support/suite_home.h"
#include "support/test_support.h"
#include "ui/Wmessage.h"

namespace vx {
namespace {

std::string ScreenshotFolder() {
  const std::string out = std::string(VX_BINARY_DIR) + "/screenshots";
  std::filesystem::create_directories(out);
  return out;
}

class DialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vxtest::QtApp();
    current_tool_var = kToolBraidlet;
    ShowMessageHook = [this](TMessageKind, const std::string&, const std::string& text) { messages.push_back(text); };
    ShowWMessageDialogueModally = [this](TWMessageDialogue& d) {
      ++shown;
      caption = d.windowTitle().toStdString();
      lines.clear();
      for (int i = 0; i < d.colourstrings().Count(); ++i) lines.push_back(d.colourstrings().Strings(i).toStdString());
    };
  }
  void TearDown() override {
    ShowMessageHook = nullptr;
    ShowWMessageDialogueModally = [](TWMessageDialogue& d) { d.exec(); };
    ClearAllLemmatiserLists();
    Global_stopLemmaMatchLoaded = {};
  }
  vxtest::ScopedSuiteHome home;
  vxtest::TempDir dir;
  std::vector<std::string> messages;
  int shown = 0;
  std::string caption;
  std::vector<std::string> lines;
};

// ---- message dialogue -----------------------------------------------------------------------

TEST_F(DialogsTest, SafeItemIndexNeverSelectsAMissingEntry) {
  QComboBox box;
  for (int k = 0; k < 7; ++k) box.addItem(QString::number(k));
  for (const auto& [index, selected] : std::vector<std::pair<int, int>>{{3, 3}, {7, 0}, {-2, 0}, {6, 6}}) {
    SetSafeItemIndex(&box, index);
    EXPECT_EQ(box.currentIndex(), selected) << index;
  }
  QComboBox empty;
  SetSafeItemIndex(&empty, 0);
  EXPECT_EQ(empty.currentIndex(), -1);
}

TEST_F(DialogsTest, ListViewerShowsFiftyLinesAndEtc) {
  std::string text;
  for (int k = 0; k < 120; ++k) text += "w" + std::to_string(k) + "\n";
  ASSERT_EQ(LoadedOneFromText(kToolBraidlet, text, "rel.txt", kRelationMatchList, nullptr, nullptr, 0, false), 1);
  EXPECT_EQ(ShowListInMessageDialogue(kToolBraidlet, kRelationMatchList), 120);
  EXPECT_EQ(shown, 1);
  ASSERT_EQ(lines.size(), 51u);
  EXPECT_EQ(lines[0], "w0");
  EXPECT_EQ(lines[49], "w49");
  EXPECT_EQ(lines[50], "etc.");
  EXPECT_NE(caption.find("120"), std::string::npos) << caption;
  EXPECT_EQ(WMessageDialogue->HelpContext(), 1330);
  EXPECT_EQ(WMessageDialogue->ListBoxCount(), 51);
  // The lemma list: a head word with its forms.
  ASSERT_EQ(LoadedOneFromText(kToolBraidlet, "go -> goes, went\nbe -> is\n", "lemmas.txt", kLemmaList, nullptr,
                              nullptr, 0, false),
            1);
  EXPECT_EQ(ShowListInMessageDialogue(kToolBraidlet, kLemmaList), 2);
  EXPECT_EQ(lines, (std::vector<std::string>{"go (goes,went)", "be (is)"}));
  EXPECT_EQ(WMessageDialogue->HelpContext(), 2780);
  // An empty list shows nothing.
  ClearOne(kToolBraidlet, kStopList);
  EXPECT_EQ(ShowListInMessageDialogue(kToolBraidlet, kStopList), 0);
  EXPECT_EQ(shown, 2);
}

// Draws line 0 of list into a white image 200 x 20 and answers the image.
QImage Drawn(const TColourWideStringList& list, int image_index, const QFont& font) {
  QImage img(200, 20, QImage::Format_RGB32);
  img.fill(Qt::gray);
  QPainter p(&img);
  p.setFont(font);
  list.DrawItem(p, 0, image_index, QRect(0, 0, 200, 20));
  return img;
}
// The leftmost and rightmost columns with a pixel far from white, or -1.
std::pair<int, int> InkColumns(const QImage& img, int from = 0, int to = 200) {
  int lo = -1, hi = -1;
  for (int x = from; x < to; ++x)
    for (int y = 0; y < img.height(); ++y)
      if (qGray(img.pixel(x, y)) < 128) {
        if (lo < 0) lo = x;
        hi = x;
      }
  return {lo, hi};
}

TEST_F(DialogsTest, LinesDrawnInTheirColoursAfterNumberOrNothing) {
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(12);
  const QFontMetrics fm(font);
  const int w1 = fm.horizontalAdvance("XX"), w2 = fm.horizontalAdvance(" ");
  TColourWideStringList list;
  TMyCanvasColourRec plain;
  list.AddObject("HH", std::make_unique<TColoursHolder>(plain));
  // Image list set, picture 95: neither picture nor number, black text on white from w1.
  list.imagelist = &ImageListMain();
  QImage img = Drawn(list, 95, font);
  auto [lo, hi] = InkColumns(img);
  EXPECT_GE(lo, w1 - 1);
  EXPECT_LT(lo, w1 + fm.horizontalAdvance("H"));
  EXPECT_EQ(img.pixel(199, 10), qRgb(255, 255, 255));  // the row is filled white
  // No image list, with numbers: "1" at the width of a space.
  list.imagelist = nullptr;
  list.with_numbers = true;
  img = Drawn(list, 95, font);
  const auto number = InkColumns(img, 0, w1);
  EXPECT_GE(number.first, w2 - 1);
  EXPECT_LT(number.second, w1);
  // Colours: the background covers the text's cells only.
  list.Clear();
  TMyCanvasColourRec red_on_green;
  red_on_green.values[0] = 0x0000FF;  // red, as a Windows colour (blue in the high byte)
  red_on_green.values[2] = 0x00FF00;
  list.AddObject("HH", std::make_unique<TColoursHolder>(red_on_green));
  list.with_numbers = false;
  img = Drawn(list, -1, font);
  EXPECT_EQ(img.pixel(w1 + 1, 1), qRgb(0, 255, 0));
  EXPECT_EQ(img.pixel(w1 - 2, 1), qRgb(255, 255, 255));
  EXPECT_EQ(img.pixel(199, 1), qRgb(255, 255, 255));
  bool red = false;
  for (int x = w1; x < w1 + fm.horizontalAdvance("HH"); ++x)
    for (int y = 0; y < 20; ++y) red |= qRed(img.pixel(x, y)) > 200 && qGreen(img.pixel(x, y)) < 80;
  EXPECT_TRUE(red);
  // A line without a holder, or an index outside the list, draws nothing.
  list.AddObject("no holder", nullptr);
  QImage untouched(200, 20, QImage::Format_RGB32);
  untouched.fill(Qt::gray);
  {
    QPainter p(&untouched);
    list.DrawItem(p, 1, -1, QRect(0, 0, 200, 20));
    list.DrawItem(p, 2, -1, QRect(0, 0, 200, 20));
    list.DrawItem(p, -1, -1, QRect(0, 0, 200, 20));
  }
  EXPECT_EQ(untouched.pixel(100, 10), QColor(Qt::gray).rgb());
  EXPECT_EQ(ExpandTabbedWideString("a\tbc\td", 4), "a   bc  d");
}

TEST_F(DialogsTest, MessageDialogueScreenshot) {
  EnsureWMessageDialogue();
  TWMessageDialogue& d = *WMessageDialogue;
  d.SetParams(1330, true, false, "3 relation words found (Braidlet)");
  d.AddToListbox("keep", -1, -1);
  d.AddToListbox("alpha\tomega", 0x0000C0, -1);
  d.AddToListbox("highlighted", -1, 0x80FFFF);
  d.show();
  EXPECT_TRUE(d.grab().save(QString::fromStdString(ScreenshotFolder() + "/message_dialogue.png")));
  d.hide();
}

}  // namespace
}  // namespace vx
