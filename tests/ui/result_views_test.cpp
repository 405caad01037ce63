/*
 * Drives the braidlet window's result views over fake index and result data and checks what a user
 * would get: rows, status texts, clipboard, saved files, posted requests and printed pages. The
 * fixture opens the window, plants its callbacks and shows the main words; a test then puts words
 * in the box with Pick, builds with Braidlets and reads the detail tree back through Rows. Tests
 * change the shared fake data in place, even between clicks, and read from it what was built.
 * Callbacks and timers answer the dialogs, messages and requests to open a file.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <csignal>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "fake_document.h"
#include "fake_results.h"
#include "framework/communicate_with_korvane.h"
#include "platform/tarnbuf.h"
#include "platform/vx_messages.h"
#include "platform/vx_paths.h"
#include "platform/vx_strings.h"
#include "shell/vendra_minimal.h"
#include "support/main_window.h"
#include "support/qt_app.h"
#include "support/suite_home.h"
#include "support/test_support.h"
#include "support/xlsx_reader.h"
#include "ui/ToolPagesU.h"
#include "ui/braidlet_main.h"
#include "ui/braidlet_main_detail.h"
#include "ui/braidlet_wizard.h"
#include "ui/detail_tree_model.h"
#include "ui/lemma_showerU.h"
#include "ui/main_word_model.h"
#include "ui/print_strings.h"
#include "ui/save_as_dialog.h"
#include "ui/tool_data_module.h"
#include "ui/ui_settings.h"
#include "ui/ui_shell.h"

namespace vx {
namespace {

using V = std::vector<std::string>;

TBraidletPlace P(int text, int byte, int place) { return {text, byte, place}; }

// Reads little-endian UTF-16 behind a two-byte mark and cuts it at CR LF. Only text closed by CR
// LF is returned: "a\r\nb" gives just "a", so a writer must end its last line too for that line to
// show here.
std::vector<std::string> Utf16Lines(const std::string& file) {
  const auto b = vxtest::ReadAll(file);
  std::u16string t;
  for (std::size_t i = 2; i + 1 < b.size(); i += 2) t.push_back(char16_t(b[i] | (b[i + 1] << 8)));
  std::vector<std::string> out;
  std::size_t s = 0;
  for (std::size_t e; (e = t.find(u"\r\n", s)) != std::u16string::npos; s = e + 2)
    out.push_back(Utf16ToUtf8(t.substr(s, e - s)));
  return out;
}

// The declaration order matters: the home comes first and so is destroyed last, the fake data
// comes before the window whose callbacks use it, and the window comes before the references bound
// to its members.
class ResultViewsTest : public ::testing::Test {
 protected:
  vxtest::ScopedSuiteHome home;
  // The window is opened first because the views belong to it. The callbacks follow, and the main
  // words are shown last, so that this step already runs with them.
  void SetUp() override {
    vxtest::WriteText(dir.file("corpus.tokens"), "ok");
    // delta: a flat list with a child; gamma: one cluster
    data.by_word["delta"] = {{"delta fast food", {P(0, 100, 50), P(0, 300, 70), P(1, 20, 3)}, false, {2}},
                             {"delta car", {P(1, 40, 9), P(1, 80, 12)}, false, {}},
                             {"delta fast food red", {P(0, 310, 71), P(1, 25, 4)}, true, {}},
                             {"delta nothing", {}, false, {}},
                             {"delta parent only", {}, false, {1}}};
    // The last list in a cluster holds its children as positions in the same word's list: "delta
    // fast food" has child 2, "delta fast food red", and "delta parent only" has child 1, "delta
    // car". Of delta's five clusters, three have places of their own: 3, 2 and 2.
    data.by_word["gamma"] = {{"gamma beta", {P(0, 5, 1)}, false, {}}};
    // Each entry leads from a place to its text and byte position: place 48 is text 0, byte 90.
    // The concordance test needs them to find where a jump starts, two places before a group: 50 -
    // 2 = 48.
    data.tokens = {{48, {0, 90}}, {68, {0, 290}}, {1, {0, 999}}, {7, {1, 30}},
                   {10, {1, 70}}, {0, {0, 0}},    {2, {1, 0}},   {69, {0, 295}}};
    w.Open(vxtest::FakeFactory(ix));
    views = win->ResultViews;
    views->ResultsFactory = [this](IBraidletDocument* doc) {
      return std::make_unique<vxtest::FakeResults>(data, doc, dir.path().string());
    };
    // Records the file instead of starting a program; the test chooses through opens whether that
    // counts as a success.
    views->TryToShow = [this](const std::string& f) {
      shown.push_back(f);
      return opens;
    };
    // These two hooks are global, unlike the callbacks on the views. They keep each text for the
    // test to read, and every question is answered with the current value of answer.
    ShowMessageHook = [this](TMessageKind, const std::string&, const std::string& t) { messages.push_back(t); };
    AskQuestionHook = [this](TMessageKind, const std::string&, const std::string& t, TQuestionButtons, int) {
      questions.push_back(t);
      return answer;
    };
    Show();
  }
  // The global hooks capture this fixture, so they are emptied before it goes; otherwise a later
  // message would call into a destroyed object.
  void TearDown() override {
    ShowMessageHook = nullptr;
    AskQuestionHook = nullptr;
    w.Close();
  }
  void Show() { ASSERT_TRUE(w.BuildAndShow(dir.file("corpus.tokens"), 10000)); }
  // Looks the row up afresh on each call, since sorting the main tree moves the words. A word that
  // is not there gives -1.
  int MainRowOf(const std::string& word) {
    for (int r = 0; r < win->MainWordModel->rowCount(); ++r)
      if (win->fData->MainWord(r).word == word) return r;
    return -1;
  }
  void Pick(const std::string& word) { views->AddMainRowToBox(MainRowOf(word)); }
  V Box() {
    V out;
    for (int i = 0; i < win->ElListBoxSelected->count(); ++i)
      out.push_back(win->ElListBoxSelected->item(i)->text().toStdString());
    return out;
  }
  TDetailTreeModel* M() { return views->DetailModel; }
  // The detail rows in display order as "level:braidlet|freq|details" (hidden ones marked).
  V Rows() {
    V out;
    // Hidden nodes are listed too, with a mark, so a test can tell a filtered row from one that
    // was not built at all.
    for (int n : M()->NodesInOrder()) {
      std::string s = std::to_string(M()->LevelOf(n)) + ":" + M()->CellText(n, 0).toStdString() + "|" +
                      M()->CellText(n, 1).toStdString() + "|" + M()->CellText(n, 2).toStdString();
      if (M()->HiddenNode(n)) s += " (hidden)";
      out.push_back(s);
    }
    return out;
  }
  // Takes the first node in node order. In the tree form a braidlet can stand both at the top and
  // under a parent, as "delta-car" does, and then just one of its nodes is returned.
  int NodeWith(const std::string& braidlet) {
    for (int n = 0; n < M()->NodeCount(); ++n)
      if (M()->CellText(n, 0).toStdString() == braidlet) return n;
    return -1;
  }
  // Replaces the selection with whole rows of the given nodes, where 0 is the root. The first node
  // becomes current with NoUpdate, because a plain change of the current row could replace the
  // rows just selected.
  void SelectNodes(const std::vector<int>& nodes) {
    auto* sm = win->ElXTreeDetail->selectionModel();
    sm->clearSelection();
    for (int n : nodes) sm->select(M()->IndexOfNode(n), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (!nodes.empty()) sm->setCurrentIndex(M()->IndexOfNode(nodes.front()), QItemSelectionModel::NoUpdate);
  }
  // Sets the form and the level before the build, which reads them. The level still has to be
  // passed for a flat build, where it has no effect on the rows.
  void Braidlets(bool as_tree, int level = 1) {
    win->AdvOfficeCheckBoxAsTree->setChecked(as_tree);
    win->ElSpinEditLevel->setValue(level);
    views->BraidletClick();
  }

  vxtest::TempDir dir;
  vxtest::FakeIndex ix;
  vxtest::FakeResultData data;
  vxtest::TMainWindow w{vxtest::TMainWindow::Later{}};
  // These references name the window's own pointers, not the objects behind them, so they can be
  // bound here although the objects are made later, in SetUp.
  std::unique_ptr<TDataModuleVendraxil>& dm = w.dm;
  std::unique_ptr<TFormBraidlet>& win = w.win;
  std::unique_ptr<TFormBraidletWizard>& wizard = w.wizard;
  TBraidletResultViews* views = nullptr;
  std::vector<std::string>& messages = w.messages;
  std::vector<std::string> questions, shown;
  int answer = mrYes;
  bool opens = true;  // whether a program opens the files shown
};

// Follows the box through its whole life: the hint line at the start, words added once each, a
// re-sort underneath them, deletion, an emptied main tree and a new result.
TEST_F(ResultViewsTest, BoxKeepsWordsNotRowsAndIsEmptiedWithTheMainTree) {
  EXPECT_EQ(Box(), V{ResStr("_VXToSeeBraidletDetailsDoubleClick")});
  EXPECT_EQ(
      win->MainWordModel->data(win->MainWordModel->index(MainRowOf("delta"), TMainWordModel::kFreq), Qt::DisplayRole)
          .toString(),
      "5");  // its number of groups
  Pick("delta");
  Pick("delta");  // twice: once
  Pick("gamma");
  EXPECT_EQ(Box(), (V{"delta", "gamma"}));
  // Re-sorting the main tree moves rows, not the words whose braidlets are built.
  views->MainHeaderClick(TMainWordModel::kWord);
  views->MainHeaderClick(TMainWordModel::kWord);  // already so: nothing
  EXPECT_EQ(win->fData->Sorting(), TMainWordSort::bl_alphabetical);
  Braidlets(false);
  ASSERT_EQ(data.builds.size(), 1u);
  // The build receives row numbers, looked up for the box's words at the time of the click. Had
  // the box kept the rows from before the re-sort, other words could have been built.
  EXPECT_EQ(data.builds[0], (std::vector<int>{MainRowOf("delta"), MainRowOf("gamma")}));
  views->MainHeaderClick(TMainWordModel::kFreq);
  EXPECT_EQ(win->fData->MainWord(0).word, "delta");
  // Deleting every line leaves the box empty, with no hint line.
  win->ElListBoxSelected->selectAll();
  views->DeleteSelectedBoxLines();
  EXPECT_TRUE(Box().empty());
  // Emptying the main tree empties the box; a new result replaces both.
  Pick("alpha");
  win->ClearTree(win->ElXTreeMain);
  EXPECT_TRUE(Box().empty());
  Pick("alpha");
  Show();
  EXPECT_EQ(Box(), V{ResStr("_VXToSeeBraidletDetailsDoubleClick")});
  // With the box empty and nothing selected, the user is asked for words.
  win->ElListBoxSelected->clear();
  win->ElXTreeMain->clearSelection();
  // The count is taken before the click to show that the request ends with a message and without a
  // build.
  const auto builds = data.builds.size();
  views->BraidletClick();
  EXPECT_EQ(data.builds.size(), builds);
  EXPECT_FALSE(messages.empty());
}

// Covers both the widget settings that allow the drag and the drop itself, once through a real
// event and otherwise through DropOnBox with the source widget given.
TEST_F(ResultViewsTest, DraggedMainWordsDropIntoTheBox) {
  auto* sm = win->ElXTreeMain->selectionModel();
  sm->select(win->MainWordModel->index(MainRowOf("gamma"), 0),
             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  sm->select(win->MainWordModel->index(MainRowOf("beta"), 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_TRUE(win->ElXTreeMain->dragEnabled());
  EXPECT_TRUE(win->ElListBoxSelected->viewport()->acceptDrops());
  // A drop that comes from elsewhere (or from no widget of ours) is refused.
  EXPECT_FALSE(views->DropOnBox(win->ElXTreeDetail));
  QMimeData mime;
  mime.setText("gamma");
  // An event made by hand has no source widget, so it looks like a drag from another program. The
  // text it carries is a real main word, which shows that the source decides and not the content.
  QDropEvent foreign(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(win->ElListBoxSelected->viewport(), &foreign);
  EXPECT_EQ(Box(), V{ResStr("_VXToSeeBraidletDetailsDoubleClick")});
  // From the main tree: its selected words, the hint line gone; dropping them again adds nothing.
  EXPECT_TRUE(views->DropOnBox(win->ElXTreeMain));
  // The words were selected gamma first, yet they arrive in the order of their rows, whatever that
  // order is under the current sorting.
  const V want = MainRowOf("beta") < MainRowOf("gamma") ? V{"beta", "gamma"} : V{"gamma", "beta"};
  EXPECT_EQ(Box(), want);
  EXPECT_TRUE(views->DropOnBox(win->ElXTreeMain));
  EXPECT_EQ(Box(), want);
}

// Sends key events straight to each tree. The event has key code 0 and just a text, so the search
// can go by the typed character alone.
TEST_F(ResultViewsTest, KeysTypedOnATreeFindRowsByTheirFirstColumn) {
  auto type = [&](QTreeView* t, const QString& k) {
    QKeyEvent e(QEvent::KeyPress, 0, Qt::NoModifier, k);
    QCoreApplication::sendEvent(t, &e);
  };
  auto current_word = [&] {
    return win->MainWordModel
        ->data(win->ElXTreeMain->currentIndex().siblingAtColumn(TMainWordModel::kWord), Qt::DisplayRole)
        .toString()
        .toStdString();
  };
  QTreeView* t = win->ElXTreeMain;
  QApplication::setKeyboardInputInterval(0);  // every key starts a new prefix
  type(t, "g");
  EXPECT_EQ(current_word(), "gamma");
  type(t, "B");  // case does not matter
  EXPECT_EQ(current_word(), "beta");
  // While the trees update, keys do nothing.
  win->SetTreesUpdating(true);
  type(t, "d");
  win->SetTreesUpdating(false);
  EXPECT_EQ(current_word(), "beta");
  type(t, "x");  // no row: stays
  EXPECT_EQ(current_word(), "beta");
  // The detail tree searches its braidlets; quick keys make one prefix, begun afresh on
  // another tree.
  Pick("delta");
  Braidlets(false);
  // With 100 seconds allowed between keys, the seven below join to "delta-c", which tells
  // "delta-car" from "delta-fast-food". The "x" typed on the main tree first would spoil the
  // prefix if both trees shared it.
  QApplication::setKeyboardInputInterval(100000);
  type(t, "x");
  for (const char* k : {"d", "e", "l", "t", "a", "-", "c"}) type(win->ElXTreeDetail, k);
  EXPECT_EQ(M()->NodeOf(win->ElXTreeDetail->currentIndex()), NodeWith("delta-car"));
  // The interval belongs to the whole application, so it is set back for the tests that follow.
  QApplication::setKeyboardInputInterval(400);
}

// Builds the same five clusters in both forms and checks which rows each form keeps, how levels
// open them, and that switching the form needs no new build.
TEST_F(ResultViewsTest, FlatAndTreeFormsWithLevels) {
  Pick("delta");
  Braidlets(false);
  // Flat, a cluster needs places of its own: "delta nothing" and "delta parent only" drop out, and
  // the total is 3 + 2 + 2 = 7.
  EXPECT_EQ(Rows(), (V{"0:delta||", "1:delta-fast-food| 3|", "1:delta-car| 2|", "1:delta-fast-food-red| 2|"}));
  EXPECT_EQ(M()->TotalPlaces(), 7);
  EXPECT_FALSE(data.build_as_tree.back());
  // Right after the fill nothing is selected.
  EXPECT_FALSE(win->ElXTreeDetail->selectionModel()->hasSelection());

  Braidlets(true, 1);
  EXPECT_TRUE(data.build_as_tree.back());
  // In the tree, "(+2) 3" means 2 places among the children and 3 of its own. "delta parent only"
  // now shows because of its child, while "delta nothing" has neither places nor children and
  // stays out.
  EXPECT_EQ(Rows(), (V{"0:delta||", "1:delta-fast-food|(+2) 3|", "2:delta-fast-food-red| 2|", "1:delta-car| 2|",
                       "1:delta-parent-only|(+2)|", "2:delta-car| 2|"}));
  QTreeView* t = win->ElXTreeDetail;
  EXPECT_TRUE(t->isExpanded(M()->IndexOfNode(0)));
  EXPECT_FALSE(t->isExpanded(M()->IndexOfNode(NodeWith("delta-fast-food"))));
  // Changing the number alone opens the branches; there is no further click on the build button.
  // Level 1 opened the root only, level 2 opens its children too.
  win->ElSpinEditLevel->setValue(2);
  EXPECT_EQ(win->flevel_value, 2);
  EXPECT_TRUE(t->isExpanded(M()->IndexOfNode(NodeWith("delta-fast-food"))));
  // A level deeper than the tree is allowed and simply opens everything.
  win->ElSpinEditLevel->setValue(8);
  EXPECT_TRUE(t->isExpanded(M()->IndexOfNode(NodeWith("delta-parent-only"))));
  // Unticking "as Tree" refills flat from the same list and disables the level.
  win->AdvOfficeCheckBoxAsTree->click();
  EXPECT_FALSE(win->ElSpinEditLevel->isEnabled());
  EXPECT_EQ(Rows().size(), 4u);
  // The two builds are those of the two Braidlets calls above; unticking the box used the list
  // already there.
  EXPECT_EQ(data.builds.size(), 2u);  // not rebuilt
  win->ElSpinEditLevel->setValue(3);  // no tree: nothing happens
  EXPECT_EQ(Rows().size(), 4u);
}

TEST_F(ResultViewsTest, TheStatusBarSaysWhatABuildFound) {
  Pick("delta");
  Braidlets(true, 2);
  // The text says 3 although the tree has five rows below the root, so the rows on screen are not
  // what it counts.
  EXPECT_EQ(win->AdvOfficeStatusBar1->PanelText(kPanelLongMessage).toStdString(),
            Format(ResStr("_VXNBraidletsOfX"), {"3", "delta"}));
  EXPECT_FALSE(win->AdvOfficeStatusBar1->StopButtonVisible());
  // Opening to another level says the same again once done.
  win->ElSpinEditLevel->setValue(1);
  EXPECT_EQ(win->AdvOfficeStatusBar1->PanelText(kPanelLongMessage).toStdString(),
            Format(ResStr("_VXNBraidletsOfX"), {"3", "delta"}));
  // Words that no braidlet holds together: said, and the tree stays empty.
  win->ElListBoxSelected->clear();
  Pick("alpha");
  Braidlets(false);
  // Not even the root is made when nothing was found, so code that starts from node 0 has to
  // expect an empty model.
  EXPECT_EQ(M()->NodeCount(), 0);
  EXPECT_EQ(win->AdvOfficeStatusBar1->PanelText(kPanelLongMessage).toStdString(),
            Format(ResStr("_VXNoBraidletHolds"), {"alpha"}));
}

// Uses groups whose own and combined counts rank differently, so that sorting by the wrong figure
// would change the order.
TEST_F(ResultViewsTest, TreeFormSortsGroupsByTheirOwnAndTheirChildrensPlaces) {
  auto places = [](int n) { return std::vector<TBraidletPlace>(std::size_t(n), P(0, 1, 1)); };
  data.by_word["beta"] = {{"beta a", places(5), false, {}},
                          {"beta b", places(1), false, {2}},
                          {"beta b c", places(8), true, {}},
                          {"beta d", {}, false, {4}},
                          {"beta d e", places(3), true, {}}};
  Pick("beta");
  Braidlets(true, 1);
  views->DetailHeaderClick(TDetailTreeModel::kFreq);
  V top;
  for (int n : M()->ShownChildren(0))
    top.push_back(M()->CellText(n, 0).toStdString() + " " + M()->CellText(n, 1).toStdString());
  // Own and children's places are added for the order: beta-b has 1 + 8 = 9, beta-a has 5 and
  // beta-d has 0 + 3 = 3. By own places alone, beta-a would lead.
  EXPECT_EQ(top, (V{"beta-b (+8) 1", "beta-a  5", "beta-d (+3)"}));
  // Flat, each row by its own places.
  Braidlets(false);
  views->DetailHeaderClick(TDetailTreeModel::kFreq);
  // In the flat form beta-b-c is a row of its own, and its 8 places put it ahead of beta-a with 5.
  EXPECT_EQ(Rows()[1], "1:beta-b-c| 8|");
}

// Seven-digit counts make the frequency text wider than the column's first width, and a small
// result afterwards must bring that width back.
TEST_F(ResultViewsTest, NumberColumnsAreWideEnoughForTheirNumbers) {
  data.by_word["beta"] = {{"beta big", std::vector<TBraidletPlace>(1234567, P(0, 1, 1)), false, {1}},
                          {"beta big child", std::vector<TBraidletPlace>(2345678, P(0, 1, 1)), true, {}}};
  Pick("beta");
  Braidlets(true, 1);
  QTreeView* t = win->ElXTreeDetail;
  // The width is measured on the text as shown, with the children's total in brackets and the
  // locale's digit grouping, because that is what has to fit.
  const QString widest = M()->FreqText(NodeWith("beta-big"));
  EXPECT_EQ(widest, "(+" + QLocale().toString(2345678) + ") " + QLocale().toString(1234567));
  EXPECT_GE(t->header()->sectionSize(TDetailTreeModel::kFreq), t->fontMetrics().horizontalAdvance(widest));
  // The text columns keep their widths and may be widened; a small result keeps the first width.
  EXPECT_EQ(t->header()->sectionSize(TDetailTreeModel::kBraidlet), 225);
  EXPECT_EQ(t->header()->sectionResizeMode(TDetailTreeModel::kBraidlet), QHeaderView::Interactive);
  win->ElListBoxSelected->clear();
  Pick("gamma");
  Braidlets(false);
  // The column falls back to 38 pixels or to what its heading needs, whichever is larger, since
  // the heading's width depends on the font.
  EXPECT_EQ(t->header()->sectionSize(TDetailTreeModel::kFreq),
            std::max(38, t->header()->sectionSizeHint(TDetailTreeModel::kFreq)));
  QTreeView* main = win->ElXTreeMain;
  EXPECT_GE(main->header()->sectionSize(TMainWordModel::kFreq), 60);
  EXPECT_EQ(main->header()->sectionSize(TMainWordModel::kWord), 98);
}

// Sorts the detail tree by each of its columns in turn and checks at the end that the main tree
// still has its own order.
TEST_F(ResultViewsTest, SortingKeepsItsOwnStatePerTree) {
  Pick("delta");
  Braidlets(false);
  views->DetailHeaderClick(TDetailTreeModel::kFreq);
  EXPECT_EQ(Rows()[1], "1:delta-fast-food| 3|");
  EXPECT_TRUE(M()->SortedByFrequency());
  views->DetailHeaderClick(TDetailTreeModel::kBraidlet);
  // The root stays on top in either order; only the rows below it are sorted.
  EXPECT_EQ(Rows(), (V{"0:delta||", "1:delta-car| 2|", "1:delta-fast-food| 3|", "1:delta-fast-food-red| 2|"}));
  views->DetailHeaderClick(TDetailTreeModel::kDetails);  // sorts by frequency too
  EXPECT_EQ(Rows()[1], "1:delta-fast-food| 3|");
  // The main tree's order did not change with the detail tree's.
  EXPECT_EQ(win->fData->Sorting(), TMainWordSort::bl_frequency);
}

// The filter judges rows singly, but a failing parent has to stay while a child passes, because
// hiding it would hide the child with it.
TEST_F(ResultViewsTest, RelationFilterHidesFailingRowsButKeepsAncestorsOfPassingOnes) {
  Pick("delta");
  Braidlets(true, 8);
  data.failing = {"delta fast food", "delta parent only"};
  views->FilterClick();
  EXPECT_EQ(data.checks_prepared, 1);
  // Passing rows get an "-ok" text in the details column. The two failing parents stay with that
  // column empty, which is how a row kept for its child's sake differs from one that passed.
  EXPECT_EQ(Rows(), (V{"0:delta||", "1:delta-fast-food|(+2) 3|",  // its passing child keeps it
                       "2:delta-fast-food-red| 2|delta-fast-food-red-ok", "1:delta-car| 2|delta-car-ok",
                       "1:delta-parent-only|(+2)|", "2:delta-car| 2|delta-car-ok"}));
  // Every row failing: nothing is hidden, and the message says none remain.
  data.failing = {"delta fast food", "delta parent only", "delta car", "delta fast food red"};
  views->FilterClick();
  for (const auto& r : Rows()) EXPECT_EQ(r.find("hidden"), std::string::npos) << r;
  // The 5 counts the rows below the root, with "delta-car" counted twice because it stands in two
  // places.
  EXPECT_EQ(win->AdvOfficeStatusBar1->PanelText(kPanelLongMessage).toStdString(),
            Format(ResStr("_VXNmanyOutOfNmanyRemainAfterFiltering"), {0, 5}));
  data.failing = {"delta car"};
  views->FilterClick();
  // Row 3 is the top-level "delta-car", after the root, its first child and that child's own
  // child.
  EXPECT_NE(Rows()[3].find("hidden"), std::string::npos);
  EXPECT_EQ(Rows()[0], "0:delta||");  // the root is never hidden nor linked
  views->ClearFilterClick();
  for (const auto& r : Rows()) EXPECT_EQ(r.find("hidden"), std::string::npos) << r;
}

// Copies from both trees through the same call; SelectedTree decides which one is read, so each
// part sets it first.
TEST_F(ResultViewsTest, CopyUsesTheSeparatorAndFollowsExpansion) {
  TBraidletSettings bs = GetBraidletSettings();
  bs.copy_separator = u';';
  SetBraidletSettings(bs);
  Pick("delta");
  Braidlets(true, 2);
  win->SelectedTree = win->ElXTreeDetail;
  views->CopyTreeSelection();
  EXPECT_EQ(QApplication::clipboard()->text(), "");  // nothing selected
  SelectNodes({NodeWith("delta-fast-food")});
  views->CopyTreeSelection();
  // The child comes along though only its parent was selected, because it is shown under it. It is
  // set one cell to the right by a leading separator, and the last separator stands before the
  // empty details cell.
  EXPECT_EQ(QApplication::clipboard()->text(), "delta-fast-food;(+2) 3;\r\n;delta-fast-food-red; 2;");
  win->ElSpinEditLevel->setValue(1);  // the parent's branch collapsed: only the parent
  views->CopyTreeSelection();
  EXPECT_EQ(QApplication::clipboard()->text(), "delta-fast-food;(+2) 3;");
  // The main tree copies its word and figure.
  win->SelectedTree = win->ElXTreeMain;
  win->ElXTreeMain->selectionModel()->select(win->MainWordModel->index(MainRowOf("gamma"), 0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  views->CopyTreeSelection();
  EXPECT_EQ(QApplication::clipboard()->text(), "gamma;4");
}

// Main words holding a TAB, CR or LF: the copy keeps its cells and rows as they are.
class ControlCharacterWordsTest : public ResultViewsTest {
 protected:
  // The words are replaced in the constructor because SetUp, which runs after it, already opens
  // the window and lists them.
  ControlCharacterWordsTest() { ix.words = {"ga\tm\nma", "be\rta"}; }
};

TEST_F(ControlCharacterWordsTest, CopyWritesControlCharactersAsTheExportsDo) {
  win->SelectedTree = win->ElXTreeMain;
  win->ElXTreeMain->selectAll();
  views->CopyTreeSelection();
  // These are the visible Unicode symbols for TAB, LF and CR. With the raw characters a word would
  // spill into the next cell or row when pasted.
  const QString tab(QChar(0x2409)), lf(QChar(0x240A)), cr(QChar(0x240D));
  QStringList rows = QApplication::clipboard()->text().split("\r\n");
  // Sorted so that the check does not depend on the order of the main tree.
  rows.sort();
  EXPECT_EQ(rows, (QStringList{"be" + cr + "ta\t3", "ga" + tab + "m" + lf + "ma\t2"}));
}

// Runs one dialog callback through text, XML and spreadsheet, changing only the file name and the
// numbering between the saves, and ends with targets that cannot be written.
TEST_F(ResultViewsTest, SaveAsWritesEveryRowAndColumnInEachForm) {
  Pick("delta");
  Braidlets(true, 1);
  data.failing = {"delta car"};
  views->FilterClick();
  win->SelectedTree = win->ElXTreeDetail;
  std::string name = dir.file("saved.txt");
  bool numbers = true;
  // Takes the place of showing the dialog: it fills in the fields and presses OK. It reads name
  // and numbers by reference, so later changes to them apply to the next save.
  views->ExecSaveAs = [&](TSaveAsTxtDlgFeb2012& d) {
    d.AdvFileNameEditSaveAs->setText(QString::fromStdString(name));
    d.CheckBoxWithNumbers->setChecked(numbers);
    d.ChkbxClick(d.CheckBoxWithNumbers);
    return d.BtnOKClick();
  };
  views->SaveTreeAs(2);
  EXPECT_EQ(views->LastSavedFile, name);
  // The tree is open to level 1 only, yet the deeper row is saved. Each level adds two blanks in
  // every column, and N counts hidden rows as well, so the numbers go from 3 to 5.
  EXPECT_EQ(Utf16Lines(name),
            (V{"N\tBraidlet\tFreq.\tDetails", "1\tdelta\t\t", "2\t  delta-fast-food\t  (+2) 3\t  delta-fast-food-ok",
               "3\t    delta-fast-food-red\t     2\t    delta-fast-food-red-ok",
               // row 4 and the parent's child (both delta-car) are hidden by the filter
               "5\t  delta-parent-only\t  (+2)\t  delta-parent-only-ok"}));
  EXPECT_EQ(questions.size(), 1u);  // saved OK, open it?
  // The XML choice writes the escaped lines under ".htm" and asks about that file.
  vxtest::WriteText(dir.file("saved.htm"), "old");
  questions.clear();
  numbers = false;
  name = dir.file("saved.xml");
  views->SaveTreeAs(24);
  EXPECT_EQ(views->LastSavedFile, dir.file("saved.htm"));
  ASSERT_GE(questions.size(), 1u);
  EXPECT_NE(questions[0].find("saved.htm"), std::string::npos);
  EXPECT_EQ(Utf16Lines(dir.file("saved.htm")).front(), "<pre>");
  // The spreadsheet: headings in row 1 above their own columns, the rows below, not padded;
  // a frequency behind a children's total stays text.
  name = dir.file("saved.xlsx");
  views->SaveTreeAs(28);
  const auto x = vxtest::ReadXlsx(dir.file("saved.xlsx"));
  ASSERT_TRUE(x.ok);
  const auto& c = x.sheets.at(0).cells;
  EXPECT_EQ(c.at("A1"), "Braidlet");
  EXPECT_EQ(c.at("C1"), "Details");
  EXPECT_EQ(c.at("A2"), "delta");
  EXPECT_EQ(c.at("B3"), "(+2) 3");
  EXPECT_EQ(c.at("A4"), "delta-fast-food-red");
  EXPECT_EQ(c.at("B4"), "2");
  EXPECT_EQ(x.sheets[0].numbers.count("B4"), 1u);
  // The heading moves the rows down by one and the hidden fourth row is closed up, so the tree's
  // fifth row is again in row 5. No gap is left for hidden rows.
  EXPECT_EQ(c.at("A5"), "delta-parent-only");
  EXPECT_EQ(c.count("A6"), 0u);
  // An unwritable target: a clear message, the earlier file untouched.
  messages.clear();
  name = dir.file("no/such/folder/saved.txt");
  views->SaveTreeAs(2);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("saved.txt"), std::string::npos);
  // A file name of over 300 characters is longer than Linux file systems commonly allow, so here
  // the folder exists and the name itself fails.
  name = dir.file(std::string(300, 'z') + ".txt");
  views->SaveTreeAs(2);
  EXPECT_EQ(messages.size(), 2u);
  // One heading line and four rows: the file of the first save, whole after both failures.
  EXPECT_EQ(Utf16Lines(dir.file("saved.txt")).size(), 5u);
}

// Checks that separate selected rows are saved as chosen, in tree order, first flat in two formats
// and then from a parent with an open branch.
TEST_F(ResultViewsTest, SelectionOnlySavesEverySelectedRow) {
  // Added at the end of the list on purpose, since the children of the earlier clusters are given
  // by position and would otherwise point elsewhere.
  data.by_word["delta"].push_back({"delta van", {P(1, 5, 5)}, false, {}});
  data.by_word["delta"].push_back({"delta bus", {P(1, 6, 6), P(1, 7, 7), P(1, 8, 8), P(1, 9, 9)}, false, {}});
  Pick("delta");
  Braidlets(false);
  win->SelectedTree = win->ElXTreeDetail;
  // Three rows apart from each other.
  SelectNodes({NodeWith("delta-fast-food"), NodeWith("delta-fast-food-red"), NodeWith("delta-bus")});
  std::string name = dir.file("picked.txt");
  QString rows_text;
  bool selection_only = false;
  views->ExecSaveAs = [&](TSaveAsTxtDlgFeb2012& d) {
    // Read before anything is set, to show that the dialog starts with this choice ticked when
    // rows are selected.
    selection_only = d.CheckboxHighlightedRows->isChecked();
    rows_text = d.RowsText();
    d.AdvFileNameEditSaveAs->setText(QString::fromStdString(name));
    return d.BtnOKClick();
  };
  views->SaveTreeAs(2);
  EXPECT_TRUE(selection_only);
  // The tree is sorted by frequency (the settings' choice): root, bus, fast food, car, red, van.
  EXPECT_EQ(rows_text.toStdString(), "0,2-3,5");
  EXPECT_EQ(Utf16Lines(name), (V{"Braidlet\tFreq.\tDetails", "  delta-bus\t   4\t  ", "  delta-fast-food\t   3\t  ",
                                 "  delta-fast-food-red\t   2\t  "}));
  // The same rows as a spreadsheet without headings: number cells, from row 1.
  name = dir.file("picked.xlsx");
  views->ExecSaveAs = [&](TSaveAsTxtDlgFeb2012& d) {
    d.AdvFileNameEditSaveAs->setText(QString::fromStdString(name));
    d.CheckBoxHeadingsToo->setChecked(false);
    d.ChkbxClick(d.CheckBoxHeadingsToo);
    return d.BtnOKClick();
  };
  views->SaveTreeAs(28);
  const auto x = vxtest::ReadXlsx(name);
  ASSERT_TRUE(x.ok);
  const auto& c = x.sheets.at(0).cells;
  EXPECT_EQ(c.at("A1"), "delta-bus");
  EXPECT_EQ(c.at("B1"), "4");
  EXPECT_EQ(c.at("A3"), "delta-fast-food-red");
  EXPECT_EQ(c.at("B3"), "2");
  // A cell's text looks the same whether it holds a number or a string, so the reader's list of
  // numeric cells is asked as well.
  for (const char* cell : {"B1", "B2", "B3"}) EXPECT_EQ(x.sheets[0].numbers.count(cell), 1u) << cell;
  EXPECT_EQ(c.count("A4"), 0u);
  // A selected parent takes the rows shown under it, as the copy does.
  Braidlets(true, 2);
  SelectNodes({NodeWith("delta-fast-food")});
  name = dir.file("parent.txt");
  views->ExecSaveAs = [&](TSaveAsTxtDlgFeb2012& d) {
    d.AdvFileNameEditSaveAs->setText(QString::fromStdString(name));
    return d.BtnOKClick();
  };
  views->SaveTreeAs(2);
  // No heading line is expected although this callback leaves that box alone: the choice made for
  // the spreadsheet carries over to the next dialog.
  EXPECT_EQ(Utf16Lines(name), (V{"  delta-fast-food\t  (+2) 3\t  ", "    delta-fast-food-red\t     2\t    "}));
}

// The clusters are chosen so that each rule of the export has a case: the minimum frequency, the
// filter, and one braidlet found under several main words in different letter case.
TEST_F(ResultViewsTest, ExportOfAllBraidlets) {
  data.by_word["alpha"] = {{"alpha x", {P(0, 1, 1), P(0, 2, 2), P(0, 3, 3)}, false, {}},
                           {"Delta Car", {P(0, 1, 1), P(0, 2, 2), P(0, 3, 3), P(0, 4, 4)}, false, {}},
                           {"alpha low", {P(0, 1, 1)}, false, {}}};
  data.by_word["beta"] = {
      {"delta car", {P(0, 1, 1), P(0, 2, 2), P(0, 3, 3), P(0, 4, 4), P(0, 5, 5), P(0, 6, 6)}, false, {}},
      {"beta hidden", {P(0, 1, 1), P(0, 2, 2), P(0, 3, 3)}, false, {}}};
  // "beta hidden" has 3 places and would reach the minimum, so only the filter can keep it out of
  // the file.
  data.failing = {"beta hidden"};
  Pick("delta");
  Braidlets(false);
  std::string name = dir.file("out.braidlets.txt");
  int runs = 0;
  views->ExecExportDialog = [&](std::string& n, int& m) {
    ++runs;
    // The first dialog suggests a name made from the token file; later ones suggest the name used
    // last.
    EXPECT_EQ(n, runs == 1 ? dir.file("corpus.braidlets.txt") : name);
    n = name;
    m = 3;
    return true;
  };
  views->ExportAllBraidlets();
  // Every main word, flat; the detail tree shows the box's braidlets again afterwards.
  EXPECT_EQ(Utf16Lines(name), (V{"\\TOTAL\\\t1000", "alpha x\t3", "delta car\t6", "delta fast food\t3"}));
  EXPECT_EQ(shown.back(), name);
  EXPECT_EQ(Rows(), (V{"0:delta||", "1:delta-fast-food| 3|", "1:delta-car| 2|", "1:delta-fast-food-red| 2|"}));
  EXPECT_NE(win->AdvOfficeStatusBar1->PanelText(kPanelLongMessage).indexOf("Exported 3 braidlets"), -1);
  // No program to open it: the user is told.
  opens = false;
  messages.clear();
  views->ExportAllBraidlets();
  ASSERT_FALSE(messages.empty());
  EXPECT_NE(messages.back().find("No program could open"), std::string::npos);
  opens = true;
  // Replacing the file asks first; no leaves it as it was.
  answer = mrNo;
  // The file is there from the runs before, so the export has something to replace and must ask.
  views->ExportAllBraidlets();
  EXPECT_EQ(questions.back().find(name) != std::string::npos, true);
  answer = mrYes;
}

// A result whose builds call a hook: the export's steps seen from inside.
struct HookedResults : vxtest::FakeResults {
  using FakeResults::FakeResults;
  // Points to a function kept by the test, so the test can set or empty it after this object was
  // made. Both a null pointer and an empty function mean that nothing is called.
  std::function<void()>* hook = nullptr;
  bool BuildDetailedClusterlist(const std::vector<int>& idx, bool t) override {
    // The real build runs first, so the hook sees its outcome and can click Stop before the export
    // moves on to the next word.
    const bool r = FakeResults::BuildDetailedClusterlist(idx, t);
    if (hook && *hook) (*hook)();
    return r;
  }
};

// Interrupts an export in its third word, once with Stop and once with Exit. Both must leave no
// file behind, and they differ in whether the detail tree is built again.
TEST_F(ResultViewsTest, ExportShowsItsProgressAndStopsOrExitsWhenAsked) {
  for (const char* w : {"alpha", "beta", "gamma"}) data.by_word[w] = {{std::string(w) + " x", {P(0, 1, 1)}, false, {}}};
  std::function<void()> hook;
  views->DocumentGoing();
  // Set before the first build of this test, because only results made through this factory carry
  // the hook.
  views->ResultsFactory = [&](IBraidletDocument* doc) {
    auto r = std::make_unique<HookedResults>(data, doc, dir.path().string());
    r->hook = &hook;
    return r;
  };
  Pick("delta");
  Braidlets(false);
  const std::string name = dir.file("all.braidlets.txt");
  views->ExecExportDialog = [&](std::string& n, int& m) {
    n = name;
    m = 1;
    return true;
  };
  int terminated = 0;
  win->TerminateApplication = [&] { ++terminated; };
  const int stop = win->AdvOfficeStatusBar1->PanelIndexOfFunction(kPanelStop);
  for (const char* how : {"stop", "exit"}) {
    SCOPED_TRACE(how);
    messages.clear();
    std::vector<int> overall;
    std::vector<QString> said;
    int builds = 0;
    bool stop_shown = true, busy = true;
    hook = [&] {
      // After a stop a fourth build restores the detail tree. It is counted, but it must not add
      // to what was recorded about the export or click again.
      if (++builds > 3) return;  // the detail tree built again afterwards
      overall.push_back(win->AdvOfficeStatusBar1->ProgressPosition(kPanelOverall));
      said.push_back(win->AdvOfficeStatusBar1->PanelText(kPanelLongMessage));
      stop_shown = stop_shown && win->AdvOfficeStatusBar1->StopButtonVisible();
      busy = busy && win->Busy();
      if (builds == 3) {
        if (std::string(how) == "stop") win->AdvOfficeStatusBar1->ClickPanel(stop);
        else win->DispatchMenuCommand(dm->FindByTag(91));
      }
    };
    views->ExportAllBraidlets();
    // The hook refers to variables of this loop round, so it is emptied before they go out of
    // scope.
    hook = nullptr;
    // Nothing more was exported once asked to stop; after a stop the tree is built again.
    EXPECT_EQ(builds, std::string(how) == "stop" ? 4 : 3);
    EXPECT_TRUE(stop_shown);
    EXPECT_TRUE(busy);
    EXPECT_TRUE(std::is_sorted(overall.begin(), overall.end())) << ::testing::PrintToString(overall);
    EXPECT_NE(said.back().indexOf("word 3 of 4"), -1) << said.back().toStdString();
    EXPECT_FALSE(std::filesystem::exists(name));  // no file that looks complete
    EXPECT_FALSE(win->AdvOfficeStatusBar1->StopButtonVisible());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(name), std::string::npos);
    // After a stop the box's braidlets show again; after Exit nothing more is built.
    EXPECT_EQ(M()->NodeCount(), std::string(how) == "stop" ? 4 : 0);
  }
  // Ending the application is left to the event loop, so the events are pumped until it happens.
  // It must come from the Exit round alone.
  EXPECT_TRUE(vxtest::PumpUntil([&] { return terminated == 1; }));
}

// Catches the request file instead of posting it and reads it back with the receiving side's own
// list type, so writing and reading are checked against each other.
TEST_F(ResultViewsTest, ConcordanceRequestReadBack) {
  Pick("delta");
  Braidlets(true, 8);
  std::vector<std::string> posted;
  views->PostRequest = [&](const std::string& f) {
    posted.push_back(f);
    return true;
  };
  // Right after the fill nothing is sent.
  views->ConcordanceClick();
  EXPECT_TRUE(posted.empty());
  // A parent and its child both selected: the child goes once.
  SelectNodes({NodeWith("delta-fast-food"), NodeWith("delta-fast-food-red")});
  views->ConcordanceClick();
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_TRUE(data.concordance_marked);
  EXPECT_EQ(views->LastRequestItems, 2);
  // 3 places for the parent and 2 for its child. Taking the child once more through its parent
  // would give 7.
  EXPECT_EQ(views->LastRequestTotal, 5);
  const std::string tmp = PrivateTempFolder();
  EXPECT_EQ(posted[0].rfind(tmp, 0), 0u) << posted[0];
  TTellKorvaneList back(kToolBraidlet, kToolConcordance);
  ASSERT_TRUE(back.ReadFromFile(posted[0]));
  ASSERT_EQ(back.Count(), 2);
  const auto& a = back.Item(0)->data;
  EXPECT_EQ(a.word_details[1], "delta");
  EXPECT_EQ(a.fixed.instances_to_find, 3);
  // The largest 32-bit signed number, so the number of texts sets no limit.
  EXPECT_EQ(a.fixed.n_texts_to_get, 2147483647);
  // The main word travels on its own in word_details, so the context holds just the other words of
  // the braidlet.
  EXPECT_EQ(a.context_words->items, (V{"fast", "food"}));
  // Jumps start one span earlier in the same text (places 48 and 68), never in another text
  // (place 1 lies in text 0 while the group is in text 1).
  std::vector<std::pair<int, unsigned>> jumps;
  for (int i = 0; i < a.jumplist->Count(); ++i)
    jumps.emplace_back(a.jumplist->At(i).file_number, a.jumplist->At(i).byte_position);
  std::sort(jumps.begin(), jumps.end());
  // Place 50 - 2 = 48 gives byte 90 and 70 - 2 = 68 gives byte 290. For the third, 3 - 2 = 1 lies
  // in the other text, so the group's own byte 20 is kept.
  EXPECT_EQ(jumps, (std::vector<std::pair<int, unsigned>>{{0, 90}, {0, 290}, {1, 20}}));
  EXPECT_EQ(back.Item(1)->data.context_words->items, (V{"fast", "food", "red"}));
  // A second request reuses the list, emptied first.
  SelectNodes({NodeWith("delta-parent-only")});
  views->ConcordanceClick();
  EXPECT_EQ(views->LastRequestItems, 1);  // the parent has no places; its child has 2
  EXPECT_EQ(views->LastRequestTotal, 2);
}

// Sends the command to a separate process rather than to a callback, which covers the real way
// between programs. The helper writes what it receives to a file that the test polls.
TEST_F(ResultViewsTest, ConcordanceCommandReachesTheController) {
  vxtest::TempDir cdir;
  const std::string record = cdir.file("controller.txt");
  pid_t controller = ::fork();
  if (controller == 0) {
    const std::string helper = vxtest::HelperPath("fake_controller");
    ::execl(helper.c_str(), helper.c_str(), record.c_str(), (char*)nullptr);
    ::_exit(127);
  }
  // Reads the whole record anew each time, since the other process keeps adding to it.
  auto lines = [&] {
    std::vector<std::string> out;
    std::ifstream in(record);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  };
  // The first line shows that the helper is running; a command sent earlier might find nobody to
  // receive it.
  ASSERT_TRUE(vxtest::PumpUntil([&] { return !lines().empty(); }));
  Pick("gamma");
  Braidlets(false);
  SelectNodes({NodeWith("gamma-beta")});
  views->ConcordanceClick();
  // The blanks on both sides keep the number from matching inside a longer one.
  const std::string word = " " + std::to_string(MakeCommandWord(cmd::ConcordanceRequest, kToolBraidlet)) + " ";
  EXPECT_TRUE(vxtest::PumpUntil([&] {
    for (const auto& l : lines())
      if (l.find(word) != std::string::npos) return true;
    return false;
  })) << ::testing::PrintToString(lines());
  ::kill(controller, SIGTERM);
  // Collects the ended helper so that it does not stay behind as a zombie process.
  int status = 0;
  ::waitpid(controller, &status, 0);
}

// Goes from the selected rows to the details window, sorts it and prints it. The root is no
// braidlet, so selecting it alone opens nothing.
TEST_F(ResultViewsTest, ShowDetailsListsTheChosenBraidlets) {
  Pick("delta");
  Braidlets(false);
  SelectNodes({0});
  views->ShowDetails();  // the root alone: nothing
  EXPECT_FALSE(views->LemmaShower()->isVisible());
  SelectNodes({NodeWith("delta-fast-food"), NodeWith("delta-car")});
  views->ShowDetails();
  TFormLemmaShower* f = views->LemmaShower();
  EXPECT_TRUE(f->isVisible());
  // With several braidlets chosen, the caption comes from the first one.
  EXPECT_EQ(f->windowTitle().toStdString(), "delta-fast-food");
  EXPECT_EQ(f->AllText().toStdString(),
            ResStr("_VXClusters") + std::string("\r\ndelta-fast-food (3)\r\ndelta-car (2)"));
  f->CanSortTheColumn(0, true);
  EXPECT_EQ(f->Model->Lines().front().text.toStdString(), "delta-car (2)");
  f->CanSortTheColumn(0, false);
  EXPECT_EQ(f->Model->Lines().front().text.toStdString(), "delta-fast-food (3)");

  // "Print" sends the grid's lines to the print preview under the caption; here the preview
  // prints straight to a PDF file.
  EXPECT_EQ(f->AdvPopupMenu1->actions().front(), f->Print1);
  QString doc_name;
  const std::string pdf = dir.file("shower.pdf");
  // Replaces the modal preview by a function that paints at once. The printer must be pointed at
  // the PDF file before paint is called, and the document name is read once painting has set it.
  SetPrintPreviewRunner([&](QPrinter& p, const std::function<void(QPrinter*)>& paint) {
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(QString::fromStdString(pdf));
    paint(&p);
    doc_name = p.docName();
  });
  f->Print1->trigger();
  // The runner is global and captures local variables, so it is taken out before the test ends.
  SetPrintPreviewRunner(nullptr);
  EXPECT_EQ(doc_name.toStdString(), "delta-fast-food");
  const auto b = vxtest::ReadAll(pdf);
  ASSERT_GT(b.size(), 4u);
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "%PDF");
}

// Works without the window fixture, so it sets up its own home and application object; the
// settings it changes then stay inside that home.
TEST(PrintStrings, LongListsRunOverPagesInTheSettingsFont) {
  vxtest::ScopedSuiteHome home;
  vxtest::QtApp();
  TTextsett_rec32 ts = GetTextSettings();
  ts.font.size = 5;  // below 8: prints at 8
  const std::u16string name = u"DejaVu Sans";
  std::copy(name.begin(), name.end(), ts.font.name);
  // The font name is a fixed array of UTF-16 units, and the copy above brings no terminator with
  // it.
  ts.font.name[name.size()] = 0;
  SetTextSettings(ts);
  const QFont font = PrintFontFromTextSettings();
  EXPECT_EQ(font.family().toStdString(), "DejaVu Sans");
  EXPECT_EQ(font.pointSize(), 8);
  vxtest::TempDir dir;
  auto pages = [&](int n) {
    QStringList lines;
    for (int i = 0; i < n; ++i) lines << QString("line %1\t%2").arg(i).arg(i * 7);
    QPrinter p(QPrinter::HighResolution);
    p.setOutputFormat(QPrinter::PdfFormat);
    const std::string f = dir.file("p" + std::to_string(n) + ".pdf");
    p.setOutputFileName(QString::fromStdString(f));
    EXPECT_TRUE(PrintLinesOn(p, "t", lines, true, false));
    const auto b = vxtest::ReadAll(f);
    const std::string s(b.begin(), b.end());
    int count = 0;
    // The line end in the search word keeps "/Type /Pages", the node above the pages, from being
    // counted as a page.
    for (std::size_t at = 0; (at = s.find("/Type /Page\n", at)) != std::string::npos; ++at) ++count;
    return count;
  };
  EXPECT_EQ(pages(3), 1);
  EXPECT_GT(pages(400), 3);

  // The preview as the user meets it.
  bool grabbed = false;
  // The preview call below blocks in its own event loop, so the timer has to be set first. It
  // fires inside that loop, when the dialog is the active modal widget.
  QTimer::singleShot(0, [&] {
    QWidget* d = QApplication::activeModalWidget();
    ASSERT_NE(d, nullptr);
    d->resize(700, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(d->windowTitle().toStdString(), "Show Details");
    const std::string out = std::string(VX_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(out);
    grabbed = d->grab().save(QString::fromStdString(out + "/print_preview.png"));
    // Closing the dialog is what lets the blocked call return.
    d->close();
  });
  PrintStringsWithPreview("Show Details", {"Clusters", "fast-food (3)", "fast-car (2)"}, true, false);
  EXPECT_TRUE(grabbed);
}

// The list of texts may give away folder names, so the file has to be in the private folder and
// unreadable for other users.
TEST_F(ResultViewsTest, TextFileNamesGoToAPrivateTemporaryFile) {
  views->ShowTextFileNames();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].rfind(PrivateTempFolder(), 0), 0u) << shown[0];
  EXPECT_EQ(std::filesystem::path(shown[0]).extension(), ".txt");
  const auto b = vxtest::ReadAll(shown[0]);
  EXPECT_EQ(std::string(b.begin(), b.end()), "/corpus/a.txt\n/corpus/b.txt\n");
  EXPECT_EQ(std::filesystem::status(shown[0]).permissions() & std::filesystem::perms::others_read,
            std::filesystem::perms::none);
}

// The tree last selected in becomes SelectedTree and its row is named in the status bar. The
// look-up itself goes by the tree it is given.
TEST_F(ResultViewsTest, TypeInFindsRowsInTheTreeLastUsed) {
  Pick("delta");
  Braidlets(true, 8);
  SelectNodes({NodeWith("delta-car")});
  EXPECT_EQ(win->SelectedTree, win->ElXTreeDetail);
  win->ElXTreeMain->selectionModel()->select(win->MainWordModel->index(MainRowOf("beta"), 0),
                                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  EXPECT_EQ(win->SelectedTree, win->ElXTreeMain);
  EXPECT_EQ(win->AdvOfficeStatusBar1->PanelText(kPanelLongMessage).toStdString(), "beta");
  // Finds the row although "red" stands at its end, whereas keys typed on the tree match from the
  // start of the text.
  views->TypeInLookup(win->ElXTreeDetail, "red");
  EXPECT_EQ(M()->NodeOf(win->ElXTreeDetail->currentIndex()), NodeWith("delta-fast-food-red"));
  views->TypeInLookup(win->ElXTreeMain, "beta");
  EXPECT_EQ(win->ElXTreeMain->currentIndex().row(), MainRowOf("beta"));
}

// Checks that a very large result still comes out right through filling, opening, sorting and
// scrolling. No time is measured here.
TEST_F(ResultViewsTest, ManyClustersFillExpandSortAndScroll) {
  // A word with 300,000 clusters, each of the first 1,000 with children.
  auto& big = data.by_word["alpha"];
  const int n = 300000;
  big.reserve(n);
  for (int i = 0; i < n; ++i) {
    vxtest::FakeCluster c;
    c.text = "alpha w" + std::to_string(i % 977) + " v" + std::to_string(i);
    c.places.assign(std::size_t(1 + i % 7), P(0, i, i));
    // Cluster 0 gets children 1000 and 1001, cluster 999 gets 2998 and 2999. The 2,000 children
    // thus have one parent each, and the next line keeps the same range from standing at the top
    // as well.
    if (i < 1000) c.children = {1000 + 2 * i, 1001 + 2 * i};
    if (i >= 1000 && i < 3000) c.keep_from_root = true;
    big.push_back(std::move(c));
  }
  Pick("alpha");
  Braidlets(true, 2);
  // The root, 298,000 clusters at the top and 2,000 below their parents: 300,001 nodes, each
  // cluster once.
  EXPECT_EQ(M()->NodeCount(), 1 + (n - 2000) + 2000);
  EXPECT_TRUE(win->ElXTreeDetail->isExpanded(M()->IndexOfNode(1)));
  views->DetailHeaderClick(TDetailTreeModel::kFreq);
  // The place counts run from 1 to 7 through i % 7, so any row that sorts first by frequency must
  // have 7.
  EXPECT_EQ(M()->PlacesOf(M()->ShownChildren(0).front()), 7);
  views->DetailHeaderClick(TDetailTreeModel::kBraidlet);
  win->ElXTreeDetail->scrollToBottom();
  QCoreApplication::processEvents();
  // Jumps from the bottom to a row in the middle, so the view has to lay out rows it has not just
  // shown.
  win->ElXTreeDetail->scrollTo(M()->IndexOfNode(M()->ShownChildren(0)[150000]));
  QCoreApplication::processEvents();
  EXPECT_EQ(M()->ShownChildren(0).size(), std::size_t(n - 2000));
}

// Saves pictures of the window and of the export dialog for a person to look at; the checks only
// say that they were written.
TEST_F(ResultViewsTest, Screenshots) {
  Pick("delta");
  Pick("gamma");
  // takeItem hands the item over to the caller, who has to delete it. Only delta is left in the
  // box for the build.
  delete win->ElListBoxSelected->takeItem(1);
  Braidlets(true, 8);
  data.failing = {"delta car"};
  views->FilterClick();
  win->resize(900, 520);
  SelectNodes({NodeWith("delta-fast-food")});
  QCoreApplication::processEvents();
  const std::string out = std::string(VX_BINARY_DIR) + "/screenshots";
  std::filesystem::create_directories(out);
  EXPECT_TRUE(win->grab().save(QString::fromStdString(out + "/result_views.png")));

  // The export dialog as the user meets it: the suggested file and the minimum frequency;
  // cancelling it writes nothing.
  bool grabbed = false;
  // ExecExportDialog is not set here, so the real dialog opens and blocks. The timer is set
  // beforehand and runs in its event loop; with the window as context it is dropped if the window
  // goes first.
  QTimer::singleShot(0, win.get(), [&] {
    auto* d = win->findChild<QDialog*>("FormExport");
    ASSERT_NE(d, nullptr);
    vxtest::PumpUntil([&] { return d->isVisible(); });
    auto* edit = d->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    EXPECT_NE(edit->text().toStdString().find(".braidlets.txt"), std::string::npos);
    grabbed = d->grab().save(QString::fromStdString(out + "/export_dialog.png"));
    // Ends the dialog as Cancel does, so the export below returns without a file and without a
    // message.
    d->reject();
  });
  views->ExportAllBraidlets();
  EXPECT_TRUE(grabbed);
  EXPECT_TRUE(messages.empty()) << ::testing::PrintToString(messages);
}

}  // namespace
}  // namespace vx
