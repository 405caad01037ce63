// The message dialogue and its list viewer, and the relationship choices dialog over the shared
// index settings.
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
#include "platform/vx_statistics.h"
#include "platform/vx_strings.h"
#include "support/qt_app.h"
#include "support/suite_home.h"
#include "support/test_support.h"
#include "ui/Wmessage.h"
#include "ui/braidlet_settings_dialog.h"
#include "ui/mutual_info_choicesF.h"

namespace vx {
namespace {

// The folder is made on each call because saving an image does not create missing folders, and a
// call that finds it present does no harm.
std::string ScreenshotFolder() {
  const std::string out = std::string(VX_BINARY_DIR) + "/screenshots";
  std::filesystem::create_directories(out);
  return out;
}

// Replaces the two ways the dialogs reach the user. The modal hook copies the caption and lines
// and returns at once, where exec would wait for someone to close the window; lines holds just the
// last dialogue shown, while shown counts them across the test.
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
    // This hook gets a working default back instead of null. The lemmatiser lists and loaded flags
    // are globals too, so they are emptied here to keep one test's lists out of the next.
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
  // Pairs of requested and expected index. With seven entries 6 is the last valid one, so 7 and -2
  // both fall back to 0.
  for (const auto& [index, selected] : std::vector<std::pair<int, int>>{{3, 3}, {7, 0}, {-2, 0}, {6, 6}}) {
    SetSafeItemIndex(&box, index);
    EXPECT_EQ(box.currentIndex(), selected) << index;
  }
  // With no entries even 0 is out of range, and the box stays at -1.
  QComboBox empty;
  SetSafeItemIndex(&empty, 0);
  EXPECT_EQ(empty.currentIndex(), -1);
}

TEST_F(DialogsTest, ListViewerShowsFiftyLinesAndEtc) {
  std::string text;
  for (int k = 0; k < 120; ++k) text += "w" + std::to_string(k) + "\n";
  ASSERT_EQ(LoadedOneFromText(kToolBraidlet, text, "rel.txt", kRelationMatchList, nullptr, nullptr, 0, false), 1);
  // The return value counts the whole list, 120, although the viewer gets the first 50 lines and a
  // closing "etc.", 51 in all.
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
  ASSERT_EQ(LoadedOneFromText(kToolBraidlet, "go -> goes, went\nbe -> is\n", "lemmas.txt", kLemmaList, nullptr, nullptr,
                              0, false),
            1);
  // Counts head words, not forms: two lines give 2. The blank after the comma in "goes, went" is
  // dropped when the forms are shown.
  EXPECT_EQ(ShowListInMessageDialogue(kToolBraidlet, kLemmaList), 2);
  EXPECT_EQ(lines, (std::vector<std::string>{"go (goes,went)", "be (is)"}));
  EXPECT_EQ(WMessageDialogue->HelpContext(), 2780);
  // An empty list shows nothing.
  ClearOne(kToolBraidlet, kStopList);
  EXPECT_EQ(ShowListInMessageDialogue(kToolBraidlet, kStopList), 0);
  // Still 2 from the two lists above, so the viewer was not opened for the empty list.
  EXPECT_EQ(shown, 2);
}

// Draws line 0 of list into a white image 200 x 20 and answers the image.
QImage Drawn(const TColourWideStringList& list, int image_index, const QFont& font) {
  QImage img(200, 20, QImage::Format_RGB32);
  // The image starts gray, not white, so a white pixel afterwards proves that DrawItem painted
  // there.
  img.fill(Qt::gray);
  QPainter p(&img);
  p.setFont(font);
  list.DrawItem(p, 0, image_index, QRect(0, 0, 200, 20));
  return img;
}
// The leftmost and rightmost columns with a pixel far from white, or -1.
std::pair<int, int> InkColumns(const QImage& img, int from = 0, int to = 200) {
  // Qt::gray is lighter than the limit of 128, so unpainted background does not count as ink.
  // Columns run from from up to but not including to, and the first hit sets lo while the last one
  // sets hi.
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
  // Positions are measured with the font that draws, so the test does not depend on which font is
  // installed: text begins at w1, the width of "XX", and a line number at w2, the width of a
  // space.
  const int w1 = fm.horizontalAdvance("XX"), w2 = fm.horizontalAdvance(" ");
  TColourWideStringList list;
  TMyCanvasColourRec plain;
  list.AddObject("HH", std::make_unique<TColoursHolder>(plain));
  // Image list set, picture 95: neither picture nor number, black text on white from w1.
  list.imagelist = &ImageListMain();
  QImage img = Drawn(list, 95, font);
  auto [lo, hi] = InkColumns(img);
  // One pixel of slack allows for smoothing at the edge of the letter.
  EXPECT_GE(lo, w1 - 1);
  EXPECT_LT(lo, w1 + fm.horizontalAdvance("H"));
  EXPECT_EQ(img.pixel(199, 10), qRgb(255, 255, 255));  // the row is filled white
  // No image list, with numbers: "1" at the width of a space.
  list.imagelist = nullptr;
  list.with_numbers = true;
  img = Drawn(list, 95, font);
  // The search stops at w1, otherwise the text itself would be taken for part of the number.
  const auto number = InkColumns(img, 0, w1);
  EXPECT_GE(number.first, w2 - 1);
  EXPECT_LT(number.second, w1);
  // Colours: the background covers the text's cells only.
  list.Clear();
  TMyCanvasColourRec red_on_green;
  red_on_green.values[0] = 0x0000FF;  // red, as a Windows colour (blue in the high byte)
  red_on_green.values[2] = 0x00FF00;
  // The pixels below show the roles of the two values: values[0] colours the letters and values[2]
  // the cells behind them.
  list.AddObject("HH", std::make_unique<TColoursHolder>(red_on_green));
  list.with_numbers = false;
  img = Drawn(list, -1, font);
  EXPECT_EQ(img.pixel(w1 + 1, 1), qRgb(0, 255, 0));
  EXPECT_EQ(img.pixel(w1 - 2, 1), qRgb(255, 255, 255));
  EXPECT_EQ(img.pixel(199, 1), qRgb(255, 255, 255));
  bool red = false;
  // Smoothing blends the letters with the green behind them, so one clearly red pixel is enough.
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
  // Tabs advance to the next multiple of 4: "a" gets three blanks, "bc" starts at 4 and gets two,
  // and "d" lands at 8.
  EXPECT_EQ(ExpandTabbedWideString("a\tbc\td", 4), "a   bc  d");
}

TEST_F(DialogsTest, MessageDialogueScreenshot) {
  // Has to come first, since the next line dereferences the global pointer.
  EnsureWMessageDialogue();
  TWMessageDialogue& d = *WMessageDialogue;
  d.SetParams(1330, true, false, "3 relation words found (Braidlet)");
  d.AddToListbox("keep", -1, -1);
  d.AddToListbox("alpha\tomega", 0x0000C0, -1);
  d.AddToListbox("highlighted", -1, 0x80FFFF);
  d.show();
  EXPECT_TRUE(d.grab().save(QString::fromStdString(ScreenshotFolder() + "/message_dialogue.png")));
  // The dialogue is shared through a global and outlives this test, so it is not left on screen.
  d.hide();
}

// ---- relationship choices -------------------------------------------------------------------

// A record whose every byte is random, with the fields the dialog shows within what its
// controls hold.
TVocabroll_index_settings_rec RandomRecord(std::uint32_t seed) {
  // A fixed seed gives the same bytes on each run. Filling the whole record first, padding
  // included, means that a stray write to a field the dialog does not show will alter a byte; the
  // shown fields are then overwritten with values the controls can hold.
  std::mt19937 rng(seed);
  TVocabroll_index_settings_rec rec;
  auto* b = reinterpret_cast<std::uint8_t*>(&rec);
  for (std::size_t k = 0; k < sizeof rec; ++k) b[k] = std::uint8_t(rng());
  TRelation_settings32& r = rec.relation;
  r.stop_at = std::uint8_t(rng() % 7);
  r.omit_same_type = std::uint8_t(rng() % 2);
  r.omit_numbers = std::uint8_t(rng() % 2);
  r.pairs_both_ways = std::uint8_t(rng() % 2);
  r.recompute_tokens = std::uint8_t(rng() % 2);
  r.both_sides = std::uint8_t(rng() % 2);
  // Kept at 0 because another mode can need a loaded stop list, and OK would then refuse, as the
  // failure test shows for mode 2.
  r.stoplist_mode = 0;
  r.any_rule = std::uint8_t(rng() % 2);
  r.span = 1 + int(rng() % 8);
  r.min_joint_freq = 1 + int(rng() % 50);
  // From 0.0 to 99.9 in steps of a tenth.
  r.max_base_freq_percent = float(rng() % 1000) / 10.0f;
  // Statistic 0 gets tenths from 0.0 to 1.0. The others get eighths from -124.875 to 2375, which a
  // float holds exactly and which need no more than three decimals, so a trip through the spin box
  // does not change them.
  for (int s = 0; s < 11; ++s)
    r.thresholds[s] = s == 0 ? float(rng() % 11) / 10.0f : float(int(rng() % 20000) - 999) / 8.0f;
  r.min_texts = 1 + int(rng() % 10000);
  r.min_word2_freq = 1 + int(rng() % 50);
  return rec;
}

// Copies the raw record, so comparisons also cover padding and fields that have no name in these
// tests.
std::vector<std::uint8_t> Bytes(const TVocabroll_index_settings_rec& r) {
  const auto* b = reinterpret_cast<const std::uint8_t*>(&r);
  return {b, b + sizeof r};
}

// The offsets OK writes: the relation fields the dialog shows.
std::set<std::size_t> OffsetsOkWrites() {
  // The ranges are tied to the record's layout and must move with it. Their sizes fit eight
  // one-byte fields, then 56 bytes for span, joint frequency, percentage and eleven thresholds,
  // then 8 bytes for the minimum texts and second-word frequency. Only the first loop includes its
  // upper bound.
  std::set<std::size_t> s;
  for (std::size_t o = 3033; o <= 3040; ++o) s.insert(o);
  for (std::size_t o = 3048; o < 3104; ++o) s.insert(o);
  for (std::size_t o = 3128; o < 3136; ++o) s.insert(o);
  return s;
}

// Works in two passes over the same random record. OK with nothing touched must give back
// identical bytes; then the controls are moved away from their stored values, and bytes outside
// the permitted offsets must still be the old ones.
TEST_F(DialogsTest, ChoicesByteRoundTripTouchesOnlyTheRelationFields) {
  const TVocabroll_index_settings_rec rec = RandomRecord(1604);
  SetVocabrollIndexSettings(rec);
  {
    TFormMIChoices f;
    f.show();
    f.ButtonOKClick();
    EXPECT_EQ(f.result(), QDialog::Accepted);
  }
  EXPECT_EQ(Bytes(GetVocabrollIndexSettings()), Bytes(rec)) << "OK without a change writes the same bytes";
  EXPECT_TRUE(messages.empty());

  TFormMIChoices f;
  f.show();
  // Always differs from the stored span and stays within 1 to 8: 3 becomes 4, and 8 wraps to 1.
  f.AdvSpinEditSpan->setValue(rec.relation.span % 8 + 1);
  // This box means the opposite of both_sides, so ticking it when both_sides is set turns the
  // field to 0. The boxes below compare with 0 for the same purpose, to flip the stored value.
  f.ElCheckBoxToRightOnly->setChecked(rec.relation.both_sides != 0);
  f.CheckBoxMergeLR->setChecked(rec.relation.omit_same_type == 0);
  f.CheckBoxOmitNumbers->setChecked(rec.relation.omit_numbers == 0);
  f.ElCheckBoxShowPairsTwice->setChecked(rec.relation.pairs_both_ways == 0);
  f.ElCheckBoxRecomputeTokens->setChecked(rec.relation.recompute_tokens == 0);
  f.ComboBoxIndexStopAt->setCurrentIndex((rec.relation.stop_at + 1) % 7);
  // The index of the button is the value of any_rule, so this picks the one not stored.
  f.RequirementItems[rec.relation.any_rule ? 0 : 1]->setChecked(true);
  f.AdvSpinEditMinTexts->setValue(rec.relation.min_texts % 10000 + 1);
  f.AdvSpinEditMinJointFreq->setValue(rec.relation.min_joint_freq + 1);
  f.AdvSpinEditMinWord2Freq->setValue(rec.relation.min_word2_freq + 1);
  f.AdvSpinEditMaxPercent->setValue(12.5);
  // The new values 12.5, 3.25 and 0.5 are exact in binary, which lets the checks below compare
  // floats with plain equality.
  f.ThresholdSpinEdit(1)->setValue(3.25);
  f.ThresholdSpinEdit(0)->setValue(0.5);
  f.ButtonOKClick();
  EXPECT_EQ(f.result(), QDialog::Accepted);
  const TVocabroll_index_settings_rec got = GetVocabrollIndexSettings();
  const std::vector<std::uint8_t> before = Bytes(rec), after = Bytes(got);
  const std::set<std::size_t> allowed = OffsetsOkWrites();
  // ASSERT stops at the first wrong byte, so one shifted field does not produce a long run of
  // failures.
  for (std::size_t o = 0; o < before.size(); ++o)
    if (!allowed.count(o)) ASSERT_EQ(after[o], before[o]) << "offset " << o;
  EXPECT_EQ(got.relation.span, rec.relation.span % 8 + 1);
  EXPECT_EQ(got.relation.both_sides, rec.relation.both_sides ? 0 : 1);
  EXPECT_EQ(got.relation.omit_same_type, rec.relation.omit_same_type ? 0 : 1);
  EXPECT_EQ(got.relation.omit_numbers, rec.relation.omit_numbers ? 0 : 1);
  EXPECT_EQ(got.relation.pairs_both_ways, rec.relation.pairs_both_ways ? 0 : 1);
  EXPECT_EQ(got.relation.recompute_tokens, rec.relation.recompute_tokens ? 0 : 1);
  EXPECT_EQ(got.relation.stop_at, (rec.relation.stop_at + 1) % 7);
  EXPECT_EQ(got.relation.any_rule, rec.relation.any_rule ? 0 : 1);
  EXPECT_EQ(got.relation.min_texts, rec.relation.min_texts % 10000 + 1);
  EXPECT_EQ(got.relation.min_joint_freq, rec.relation.min_joint_freq + 1);
  EXPECT_EQ(got.relation.min_word2_freq, rec.relation.min_word2_freq + 1);
  EXPECT_EQ(got.relation.max_base_freq_percent, 12.5f);
  EXPECT_EQ(got.relation.thresholds[1], 3.25f);
  EXPECT_EQ(got.relation.thresholds[0], 0.5f);
  // These thresholds lie inside the permitted offsets, so the byte loop skips them and they need a
  // check of their own.
  for (int s = 2; s < 11; ++s) EXPECT_EQ(got.relation.thresholds[s], rec.relation.thresholds[s]) << s;
  // OK passes the chosen stop kind on to the concordance settings as well as to the index
  // settings.
  EXPECT_EQ(GetConcSaveRecCollocatesStopAt(), (rec.relation.stop_at + 1) % 7);
}

TEST_F(DialogsTest, ChoicesFailuresKeepTheDialogOpenAndWriteNothing) {
  const TVocabroll_index_settings_rec rec = RandomRecord(7);
  SetVocabrollIndexSettings(rec);
  const std::string missing = dir.file("missing.txt");
  // An empty name and a name with no file behind it must fail in the same way.
  for (const std::string& file : {std::string(), missing}) {
    TFormMIChoices f;
    f.show();
    f.ElRadioButtonPLainTextFile->setChecked(true);
    f.ElFileNameEditPlainTextFile->setText(QString::fromStdString(file));
    // A valid change made alongside the bad file name: if OK stored some fields before it failed,
    // the byte comparison below would notice the new span.
    f.AdvSpinEditSpan->setValue(rec.relation.span % 8 + 1);
    messages.clear();
    f.ButtonOKClick();
    EXPECT_TRUE(f.isVisible()) << file;
    EXPECT_NE(f.result(), QDialog::Accepted);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Cannot find"), std::string::npos) << messages[0];
    EXPECT_EQ(Bytes(GetVocabrollIndexSettings()), Bytes(rec));
  }
  // A stop list asked for and none loaded.
  TFormMIChoices f;
  f.show();
  // The button's index is the mode that gets stored, so this asks for mode 2.
  f.StopListItems[2]->setChecked(true);
  messages.clear();
  f.ButtonOKClick();
  EXPECT_TRUE(f.isVisible());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], ResStr("_VXNoStopList"));
  EXPECT_EQ(Bytes(GetVocabrollIndexSettings()), Bytes(rec));
  // With the stop list loaded the same choice is taken.
  Global_stopLemmaMatchLoaded[2] = true;
  // The same dialog is clicked again with its choice still in place, which shows that a refused OK
  // leaves it usable.
  f.ButtonOKClick();
  EXPECT_EQ(f.result(), QDialog::Accepted);
  EXPECT_EQ(GetVocabrollIndexSettings().relation.stoplist_mode, 2);
}

TEST_F(DialogsTest, ChoicesShowingAndTheirEdgeCases) {
  TVocabroll_index_settings_rec rec = RandomRecord(11);
  // Modes and kinds beyond what the controls offer must show as the first choice instead of
  // leaving nothing selected.
  rec.relation.stoplist_mode = 7;
  rec.relation.stop_at = 9;
  rec.relation.any_rule = 1;
  SetVocabrollIndexSettings(rec);
  TFormMIChoices f;
  f.selected_word = "keep";
  // The word and the selection flag are set before show. Having a selection takes precedence over
  // the iptAll set next, so the "selected" button is the one ticked.
  f.TellWhetherSelection(true);
  f.logic.process_selection = iptAll;
  f.show();
  EXPECT_TRUE(f.StopListItems[0]->isChecked());         // mode 7 shows "ignore stoplist"
  EXPECT_EQ(f.ComboBoxIndexStopAt->currentIndex(), 0);  // kind 9 the first entry
  EXPECT_EQ(f.ComboBoxIndexStopAt->count(), 7);
  EXPECT_TRUE(f.RequirementItems[1]->isChecked());
  EXPECT_TRUE(f.ElRadioButtonSelectedWords->isChecked());
  EXPECT_EQ(f.ElRadioButtonSelectedWords->text(), "selected (keep)");
  EXPECT_EQ(f.AdvPageControl1->currentIndex(), 0);
  // Set to minimum, then restore.
  f.AdvGlowButtonSetToMinClick();
  // Statistic 0 has its own minimum of -0.1; the other ten go down to -999.999.
  EXPECT_NEAR(f.ThresholdSpinEdit(0)->value(), -0.1, 1e-6);
  for (int s = 1; s < 11; ++s) EXPECT_NEAR(f.ThresholdSpinEdit(s)->value(), -999.999, 1e-3) << s;
  // An index past the last statistic gives the last spin box, not a null pointer.
  EXPECT_EQ(f.ThresholdSpinEdit(12), f.ThresholdSpinEdit(10));
  // The second click puts back the values from before the first, so the button works as a toggle.
  f.AdvGlowButtonSetToMinClick();
  for (int s = 0; s < 11; ++s) EXPECT_FLOAT_EQ(float(f.ThresholdSpinEdit(s)->value()), rec.relation.thresholds[s]) << s;
  // Specific characters: empty boxes give A and B; "ab" and "k" give A and K.
  f.ElRadioButtonSpecificCharacters->setChecked(true);
  f.ElEditStartChar->clear();
  f.ElEditEndChar->clear();
  f.ButtonOKClick();
  EXPECT_EQ(f.logic.process_selection, iptRange);
  EXPECT_EQ(f.logic.start_char, u'A');
  EXPECT_EQ(f.logic.end_char, u'B');
  // A new dialog, since the first has been accepted. It is given no selected word, and its button
  // therefore keeps the plain caption checked at the end.
  TFormMIChoices g;
  g.show();
  g.ElRadioButtonSpecificCharacters->setChecked(true);
  g.ElEditStartChar->setText("ab");
  g.ElEditEndChar->setText("k");
  g.ButtonOKClick();
  EXPECT_EQ(g.logic.start_char, u'A');
  EXPECT_EQ(g.logic.end_char, u'K');
  EXPECT_EQ(g.ElRadioButtonSelectedWords->text(), "Words selected");
}

TEST_F(DialogsTest, ChoicesThresholdThatCannotBeReadKeepsTheLibrarysValue) {
  TVocabroll_index_settings_rec rec = RandomRecord(3);
  // Tests the logic without a window: the controls are a plain struct with the thresholds as text,
  // so input that a spin box would reject can be tried.
  TMIChoicesControls c;
  TMIChoicesLogic logic;
  logic.ShowRecord(rec, c);
  c.thresholds[4] = "twelve";
  // Blanks around the number are ignored and a comma is accepted as the decimal sign, giving 2.5.
  c.thresholds[5] = " 2,5 ";
  TVocabroll_index_settings_rec out = rec;
  // Unreadable text does not make OK fail. The value already in out stays, which is why out starts
  // as a copy of rec, and the user gets one message quoting the text.
  EXPECT_TRUE(logic.Ok(c, out));
  EXPECT_EQ(out.relation.thresholds[4], rec.relation.thresholds[4]);
  EXPECT_EQ(out.relation.thresholds[5], 2.5f);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("twelve"), std::string::npos);
}

TEST_F(DialogsTest, ChoicesLoadAndClearTheRelationMatchList) {
  const std::string file = dir.file("words.txt");
  vxtest::WriteAll(file, std::vector<std::uint8_t>{'k', 'e', 'e', 'p', '\n', 'o', 'm', 'e', 'g', 'a', '\n'});
  TFormMIChoices f;
  f.SetToolWhichCalled(kToolBraidlet);
  f.show();
  f.RelationItems[1]->setChecked(true);
  f.ElFileNameEditPlainTextFile->setText(QString::fromStdString(file));
  // One click loads the file, ticks the plain text button, opens the viewer and turns the button's
  // caption into "(2) Clear", the number being the entries loaded.
  f.ElPopupButtonTextFileLoadClick();
  EXPECT_TRUE(f.ElRadioButtonPLainTextFile->isChecked());
  EXPECT_EQ(ListEntries(kToolBraidlet, kRelationMatchList), 2);
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(lines, (std::vector<std::string>{"keep", "omega"}));
  EXPECT_EQ(f.ElPopupButtonTextFileLoad->text(), "(2) Clear");
  EXPECT_EQ(f.LabelN->text(), "2");
  EXPECT_EQ(GetLemmaMatchStopFilename(kToolBraidlet, kRelationMatchList), file);
  EXPECT_EQ(GetRelationMatchWanted(kToolBraidlet), 1);
  // The reload mark is 1 after loading and 2 after clearing.
  EXPECT_EQ(LemmaStopMatchFileReload[kRelationMatchList], 1);
  f.ElPopupButtonTextFileLoadClick();  // clears
  EXPECT_EQ(ListEntries(kToolBraidlet, kRelationMatchList), 0);
  EXPECT_EQ(f.ElPopupButtonTextFileLoad->text(), QString::fromStdString(ResStr("_VXLoadCaption")));
  EXPECT_EQ(LemmaStopMatchFileReload[kRelationMatchList], 2);
  // Edit opens the named file.
  std::string edited;
  // Stands in for opening an editor and records the name it is given.
  f.TryToEdit = [&](const std::string& name) { edited = name; };
  // Moves the choice away from the file first, so the last check proves that Edit itself selects
  // the file button again.
  f.ElRadioButtonAllWords->setChecked(true);
  f.ElPopupButtonEditClick();
  EXPECT_EQ(edited, file);
  EXPECT_TRUE(f.ElRadioButtonPLainTextFile->isChecked());
}

// The braidlet settings window writes only what it shows; OK without a change writes the same
// bytes.
TEST_F(DialogsTest, BraidletSettingsRoundTrip) {
  std::mt19937 rng(66);
  TBraidletSettings s;
  TBraidletMutualChecks c;
  // Fills both records with random bytes, padding included. The inner condition compares pointers
  // to find out which record's size applies.
  for (auto* rec : {reinterpret_cast<std::uint8_t*>(&s), reinterpret_cast<std::uint8_t*>(&c)})
    for (std::size_t k = 0; k < (rec == reinterpret_cast<std::uint8_t*>(&s) ? sizeof s : sizeof c); ++k)
      rec[k] = std::uint8_t(rng());
  s.as_tree = 1;
  s.frequency_sort = 0;
  s.copy_separator = u';';
  c.search_word_filter = 0;
  c.hide_on_failure = 1;
  c.list_all_passing = 0;
  for (int k = 0; k < kRelationshipStatCount; ++k) {
    // The entry is read before it is changed, so only the parts assigned here differ when it is
    // written back.
    TRelationCheckParts e = GetRelationCheckEntry(&c, k);
    // Quarters are exact in a float: entry 0 gets 0.5, entry 1 gets -1.25, entry 2 gets -0.25.
    e.threshold = k == 0 ? 0.5f : float(k) - 2.25f;
    e.enabled = k % 3 == 0;
    // Odd entries are sufficient and even ones required, which is what the two rule texts checked
    // below rely on.
    e.rule = k % 2 ? rcrSufficient : rcrRequired;
    SetRelationCheckEntry(&c, k, e);
  }
  SetBraidletSettings(s);
  SetBraidletMutualChecks(c);
  // Takes either settings record, unlike Bytes above, which is written for the index settings
  // only.
  const auto bytes = [](const auto& r) {
    const auto* b = reinterpret_cast<const std::uint8_t*>(&r);
    return std::vector<std::uint8_t>(b, b + sizeof r);
  };
  {
    TFormBraidletSettings f;
    f.show();
    EXPECT_TRUE(f.CheckBoxAsTree->isChecked());
    EXPECT_EQ(f.ComboBoxCopySeparator->currentText(), "semicolon");
    EXPECT_EQ(f.StatisticRule[rsMI]->currentText(), "sufficient");
    EXPECT_EQ(f.StatisticRule[rsDice]->currentText(), "required");
    f.ButtonOKClick();
    EXPECT_EQ(f.result(), QDialog::Accepted);
  }
  EXPECT_EQ(bytes(GetBraidletSettings()), bytes(s));
  EXPECT_EQ(bytes(GetBraidletMutualChecks()), bytes(c));
  TFormBraidletSettings f;
  f.show();
  f.CheckBoxAsTree->setChecked(false);
  f.CheckBoxFrequencySort->setChecked(true);
  // The first entry is the tab, as the stored separator shows afterwards.
  f.ComboBoxCopySeparator->setCurrentIndex(0);
  f.CheckBoxSearchWordFilter->setChecked(true);
  f.CheckBoxHideOnFailure->setChecked(false);
  f.CheckBoxListAllPassing->setChecked(true);
  f.StatisticChecked[rsMI]->setChecked(true);
  f.StatisticThreshold[rsMI]->setValue(2.5);
  f.StatisticChecked[rsDice]->setChecked(false);
  f.StatisticRule[rsMI]->setCurrentIndex(0);
  f.ButtonOKClick();
  const TBraidletSettings s2 = GetBraidletSettings();
  const TBraidletMutualChecks c2 = GetBraidletMutualChecks();
  EXPECT_EQ(s2.as_tree, 0);
  EXPECT_EQ(s2.frequency_sort, 1);
  EXPECT_EQ(s2.copy_separator, u'\t');
  EXPECT_EQ(c2.search_word_filter, 1);
  EXPECT_EQ(c2.hide_on_failure, 0);
  EXPECT_EQ(c2.list_all_passing, 1);
  EXPECT_TRUE(GetRelationCheckEntry(&c2, rsMI).enabled);
  EXPECT_EQ(GetRelationCheckEntry(&c2, rsMI).threshold, 2.5f);
  EXPECT_EQ(GetRelationCheckEntry(&c2, rsMI).rule, rcrRequired);
  EXPECT_FALSE(GetRelationCheckEntry(&c2, rsDice).enabled);
  const std::vector<std::uint8_t> sb = bytes(s), sa = bytes(s2), cb = bytes(c), ca = bytes(c2);
  // The skipped offsets are the two flags at 0 and 1 and the two bytes of the copy separator at 8
  // and 9.
  for (std::size_t o = 0; o < sb.size(); ++o)
    if (o != 0 && o != 1 && o != 8 && o != 9) EXPECT_EQ(sa[o], sb[o]) << "settings offset " << o;
  for (std::size_t o = 0; o < cb.size(); ++o) {
    // Entries are 8 bytes each and start at offset 4. The excluded span runs from the start of
    // rsDice to the end of rsMI, so an entry lying between them would go unchecked too. Offsets 0
    // to 2 are the three flags changed above, while byte 3 must keep its value.
    const bool changed_entry = o >= 4 + 8 * rsDice && o < 4 + 8 * (rsMI + 1);
    if (o > 2 && !changed_entry) EXPECT_EQ(ca[o], cb[o]) << "checks offset " << o;
  }
}

TEST_F(DialogsTest, ChoicesScreenshots) {
  SetVocabrollIndexSettings(RandomRecord(5));
  TFormMIChoices f;
  f.show();
  const char* names[3] = {"relationship_choices_words.png", "relationship_choices_omissions.png",
                          "relationship_choices_min_max.png"};
  // The names follow the order of the tabs, so moving a tab means moving its name. Only the saving
  // is checked, not how the pages look.
  for (int page = 0; page < 3; ++page) {
    f.AdvPageControl1->setCurrentIndex(page);
    EXPECT_TRUE(f.grab().save(QString::fromStdString(ScreenshotFolder() + "/" + names[page])));
  }
}

}  // namespace
}  // namespace vx
