// The result views over the real engine: a small index built by the indexing tool (and the
// Brown corpus index when VX_BROWN_INDEX names one), shown through the wizard's phases; what
// the trees, the export and the concordance request hold is compared with the engine's lists.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeView>
#include <algorithm>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>

#include "engine/braidlet_base.h"
#include "framework/communicate_with_korvane.h"
#include "index/vocabroll_indexer.h"
#include "platform/tarnbuf.h"
#include "platform/vx_defs.h"
#include "platform/vx_locale_compare.h"
#include "platform/vx_messages.h"
#include "platform/vx_statistics.h"
#include "platform/vx_strings.h"
#include "support/index_builder.h"
#include "support/main_window.h"
#include "support/qt_app.h"
#include "support/suite_home.h"
#include "support/test_support.h"
#include "ui/ToolPagesU.h"
#include "ui/braidlet_main.h"
#include "ui/braidlet_main_detail.h"
#include "ui/braidlet_wizard.h"
#include "ui/detail_tree_model.h"
#include "ui/main_word_model.h"
#include "ui/tool_data_module.h"
#include "ui/ui_settings.h"
#include "ui/ui_shell.h"

namespace vx {
namespace {

namespace fs = std::filesystem;
using V = std::vector<std::string>;

// The engine puts spaces between the words of a cluster and the tree shows hyphens, so "old sea"
// becomes "old-sea" before the two are compared.
std::string Hyphens(std::string s) {
  std::replace(s.begin(), s.end(), ' ', '-');
  return s;
}

// A main window opened on one index, with short ways to do what a user does: pick words, compute
// their braidlets, then read the rows. The tests read the engine's lists through the window's own
// holder, so both sides of a comparison come from the same computation.
class EngineViews {
 public:
  explicit EngineViews(const std::string& base) {
    vxtest::ListEveryGroupedWord();
    // Answers yes to any file without opening anything on the screen.
    views->TryToShow = [](const std::string&) { return true; };
    w.BuildAndShow(base + ".tokens");
  }
  T_WholeBraidletHolder& H() { return *win->fData->Holder(); }
  TDetailTreeModel* M() { return views->DetailModel; }
  // Looks the word up in the present row order and gives -1 when it is not listed. Sorting the
  // main list moves the rows, so a row number should not be kept across a header click.
  int MainRow(const std::string& w) {
    for (int r = 0; r < win->MainWordModel->rowCount(); ++r)
      if (win->fData->MainWord(r).word == w) return r;
    return -1;
  }
  // Replaces the earlier choice instead of adding to it. The words must be in the main list, as a
  // missing one would be handed on as row -1.
  void Pick(const std::vector<std::string>& words) {
    win->ElListBoxSelected->clear();
    for (const auto& w : words) views->AddMainRowToBox(MainRow(w));
  }
  void Braidlets(bool as_tree, int level) {
    win->AdvOfficeCheckBoxAsTree->setChecked(as_tree);
    win->ElSpinEditLevel->setValue(level);
    views->BraidletClick();
  }
  // The engine's clusters as "text|places", those with places only (flat form).
  V EngineClusters() {
    // A cluster "old sea" with 4 places gives "old-sea|4". Sorting makes the result independent of
    // the engine's order, so it can be compared directly with TreeRows.
    V out;
    const auto& L = *H().DetailedClusterList;
    for (int i = 0; i < L.Count(); ++i)
      if (L.Items(i)->data.data_list()->Count() > 0)
        out.push_back(Hyphens(L.Items(i)->data.cluster()) + "|" +
                      std::to_string(L.Items(i)->data.data_list()->Count()));
    std::sort(out.begin(), out.end());
    return out;
  }
  // The top rows as "text|places", in text order (the tree may be sorted either way).
  V TreeRows() {
    // Node 0 is the root and has no row of its own; its children are the top rows. Loops over the
    // rows therefore start at node 1.
    V out;
    for (int n : M()->ShownChildren(0))
      out.push_back(M()->CellText(n, 0).toStdString() + "|" + std::to_string(M()->PlacesOf(n)));
    std::sort(out.begin(), out.end());
    return out;
  }
  // Checks that rows above the level are open and rows at the level closed.
  void ExpectLevel(int level) {
    QTreeView* t = win->ElXTreeDetail;
    int checked = 0;
    // Rows without children have nothing to open and are passed over. The cap of 20000 checked
    // rows bounds the time on a large index. At level 2, rows of level 1 must be open and rows of
    // level 2 closed; deeper ones are not looked at.
    for (int n = 1; n < M()->NodeCount() && checked < 20000; ++n) {
      if (M()->ShownChildren(n).empty()) continue;
      const QModelIndex i = M()->IndexOfNode(n);
      if (!i.isValid()) continue;
      ++checked;
      if (M()->LevelOf(n) < level) EXPECT_TRUE(t->isExpanded(i)) << "level " << level << " node " << n;
      if (M()->LevelOf(n) == level) EXPECT_FALSE(t->isExpanded(i)) << "level " << level << " node " << n;
    }
  }

  // Must stay the first member: the pointers and the reference below are initialised from it, in
  // the order of declaration.
  vxtest::TMainWindow w;
  TFormBraidlet* win = w.win.get();
  TBraidletResultViews* views = win->ResultViews;
  std::vector<std::string>& messages = w.messages;
};

// Builds a small index in a scratch folder for each test. The home is declared first, so it is in
// place before the other members and goes after them. A window made in a test body is gone before
// TearDown runs.
class EngineViewsTest : public ::testing::Test {
 protected:
  vxtest::ScopedSuiteHome home;
  vxtest::TempDir dir;
  std::string base = dir.file("sea");
  void SetUp() override {
    ASSERT_EQ(vxtest::BuildSeaIndex(dir.path()), base);
    // Messages are collected and questions answered with yes, so no dialog waits for a user. The
    // first hook holds a pointer to this fixture, which is why TearDown has to clear it.
    ShowMessageHook = [this](TMessageKind, const std::string&, const std::string& t) { said.push_back(t); };
    AskQuestionHook = [](TMessageKind, const std::string&, const std::string&, TQuestionButtons, int) { return mrYes; };
  }
  void TearDown() override {
    ShowMessageHook = nullptr;
    AskQuestionHook = nullptr;
  }
  std::vector<std::string> said;
};

TEST_F(EngineViewsTest, TreesShowWhatTheEngineReturns) {
  EngineViews e(base);
  ASSERT_GT(e.win->MainWordModel->rowCount(), 0);
  ASSERT_GE(e.MainRow("old"), 0);
  // "Freq" is the word's number of groups.
  const TMainWordEntry old = e.win->fData->MainWord(e.MainRow("old"));
  // The cell shows the number in the form of the user's locale, for example 1,234 for 1234 in US
  // English, so the expected text is made the same way.
  EXPECT_EQ(
      e.win->MainWordModel->data(e.win->MainWordModel->index(e.MainRow("old"), TMainWordModel::kFreq), Qt::DisplayRole)
          .toString(),
      QLocale().toString(old.groups));
  e.Pick({"old"});
  e.Braidlets(false, 1);
  V engine = e.EngineClusters();
  // Without this check two empty lists would compare equal and the test would prove nothing.
  ASSERT_FALSE(engine.empty());
  EXPECT_EQ(e.TreeRows(), engine);
  int total = 0;
  // In the flat form each place is counted under its own row, so the rows add up to the total.
  for (int n : e.M()->ShownChildren(0)) total += e.M()->PlacesOf(n);
  EXPECT_EQ(e.M()->TotalPlaces(), total);
  // Two words: every row holds both.
  e.Pick({"old", "sea"});
  e.Braidlets(false, 1);
  EXPECT_EQ(e.TreeRows(), e.EngineClusters());
  for (const auto& r : e.TreeRows()) {
    // A hyphen at both ends makes the search match whole words only: "cold-sea" becomes
    // "-cold-sea-", which does not contain "-old-".
    const std::string words = "-" + r.substr(0, r.find('|')) + "-";
    EXPECT_NE(words.find("-old-"), std::string::npos) << r;
    EXPECT_NE(words.find("-sea-"), std::string::npos) << r;
  }
  // As a tree at each level: the top rows are the clusters not kept under another.
  e.Pick({"old"});
  for (int level = 1; level <= 8; ++level) {
    e.Braidlets(true, level);
    const auto& L = *e.H().DetailedClusterList;
    std::size_t top = 0;
    // A cluster is a top row when it is not kept from the root and has places or children. One
    // with no places but two children counts; one with neither does not.
    for (int i = 0; i < L.Count(); ++i)
      if (!L.Items(i)->data.keep_from_root() &&
          L.Items(i)->data.data_list()->Count() + L.Items(i)->data.filhos().size() > 0)
        ++top;
    EXPECT_EQ(e.M()->ShownChildren(0).size(), top);
    e.ExpectLevel(level);
  }
  // Sorting by frequency puts the highest first at every level (as a tree: a row's own places
  // and its children's together); by text, locale order.
  e.views->DetailHeaderClick(TDetailTreeModel::kFreq);
  // Starts at the root, so the order of the top rows is checked as well. Nodes with fewer than two
  // children have no pair to compare.
  for (int n = 0; n < e.M()->NodeCount(); ++n) {
    const auto& kids = e.M()->ShownChildren(n);
    for (std::size_t k = 1; k < kids.size(); ++k)
      EXPECT_GE(e.M()->FrequencyKey(kids[k - 1]), e.M()->FrequencyKey(kids[k]));
  }
  e.views->DetailHeaderClick(TDetailTreeModel::kBraidlet);
  const auto& kids = e.M()->ShownChildren(0);
  for (std::size_t k = 1; k < kids.size(); ++k)
    EXPECT_LE(CompareWordsW(kLCID_EnglishUS, e.M()->CellText(kids[k - 1], 0).toStdU16String(),
                            e.M()->CellText(kids[k], 0).toStdU16String()),
              0);

  // Relation checks off: nothing hidden. On (CondProbB at 0.9, hide): the engine decides.
  TBraidletMutualChecks c{};
  // The checks are shared settings and not part of the window, so they are stored before the click
  // that applies them.
  SetBraidletMutualChecks(c);
  e.Braidlets(false, 1);
  e.views->FilterClick();
  for (int n = 1; n < e.M()->NodeCount(); ++n) EXPECT_FALSE(e.M()->HiddenNode(n));
  TRelationCheckParts part;
  part.enabled = true;
  part.threshold = 0.9f;
  SetRelationCheckEntry(&c, rsCondProbB, part);
  c.hide_on_failure = 1;
  c.list_all_passing = 1;
  SetBraidletMutualChecks(c);
  e.views->FilterClick();
  int hidden = 0, engine_hidden = 0;
  for (int n = 1; n < e.M()->NodeCount(); ++n) {
    std::string links;
    bool hide = false;
    // Asks the engine about the cluster behind the row: it fills in the links text and says
    // whether the row should be hidden. A row left visible must show that text in its third
    // column.
    e.H().CheckOneRelation(*e.H().DetailedClusterList->Items(e.M()->ClusterOf(n)), links, hide);
    engine_hidden += hide;
    hidden += e.M()->HiddenNode(n);
    if (!e.M()->HiddenNode(n)) EXPECT_EQ(e.M()->CellText(n, 2).toStdString(), Hyphens(links));
  }
  // When the engine would hide every row, the window hides none. With 11 nodes there are 10 rows:
  // 10 failures give 0 hidden rows, while 7 failures give 7.
  EXPECT_EQ(hidden, engine_hidden == e.M()->NodeCount() - 1 ? 0 : engine_hidden);
  // The text after << is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(e.messages.empty()) << e.messages.front();
}

TEST_F(EngineViewsTest, ExportLineByLine) {
  EngineViews e(base);
  ASSERT_GT(e.win->MainWordModel->rowCount(), 0);
  // The expected list below applies no relation checks, so the export must run without them too.
  SetBraidletMutualChecks(TBraidletMutualChecks{});
  const std::string out = dir.file("sea.braidlets.txt");
  // Stands in for the export dialog. The 2 is the least number of places and has to match the
  // limit in the loop that builds the expected list.
  e.views->ExecExportDialog = [&](std::string& n, int& m) {
    n = out;
    m = 2;
    return true;
  };
  e.views->ExportAllBraidlets();
  ASSERT_TRUE(fs::exists(out));
  // The same list from the engine, word by word.
  std::map<std::string, int> best;
  auto& h = e.H();
  for (int i = 0; i < h.MainWords->Count(); ++i) {
    // Each call builds the shared cluster list anew for one main word, so its entries have to be
    // read before the next call.
    h.BuildDetailedClusterlist({i}, false);
    for (int j = 0; j < h.DetailedClusterList->Count(); ++j) {
      const auto& r = h.DetailedClusterList->Items(j)->data;
      if (r.data_list()->Count() < 2) continue;
      int& b = best[r.cluster()];
      // The same cluster can come up under several of its words. With 3 places under one and 4
      // under another, the export is expected to give a single line with 4.
      b = std::max(b, r.data_list()->Count());
    }
  }
  const auto bytes = vxtest::ReadAll(out);
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes[0], 0xFF);
  EXPECT_EQ(bytes[1], 0xFE);
  std::u16string text;
  // The low byte comes first: 0x41 0x00 is the letter A. Reading starts after the two bytes of the
  // byte-order mark.
  for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) text.push_back(char16_t(bytes[i] | (bytes[i + 1] << 8)));
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.substr(text.size() - 2), u"\r\n");
  V lines;
  for (std::size_t s = 0, p; (p = text.find(u"\r\n", s)) != std::u16string::npos; s = p + 2)
    lines.push_back(Utf16ToUtf8(text.substr(s, p - s)));
  ASSERT_EQ(lines.size(), best.size() + 1);
  EXPECT_EQ(lines[0], "\\TOTAL\\\t" + std::to_string(h.IndexHandler->Stats()->Overall_stats.tokens_used.count));
  std::set<std::string> seen;
  for (std::size_t k = 1; k < lines.size(); ++k) {
    const auto tab = lines[k].find('\t');
    ASSERT_NE(tab, std::string::npos);
    const std::string t = lines[k].substr(0, tab);
    ASSERT_TRUE(best.count(t)) << t;
    EXPECT_EQ(lines[k].substr(tab + 1), std::to_string(best[t]));
    // The insert fails on a repeated text. As the number of lines matches and each text is in the
    // expected list, no cluster can be missing either.
    EXPECT_TRUE(seen.insert(t).second);
    if (k > 1) {
      const std::string prev = lines[k - 1].substr(0, lines[k - 1].find('\t'));
      EXPECT_LT(CompareWordsW(kLCID_EnglishUS, Utf8ToUtf16(prev), Utf8ToUtf16(t)), 0);
    }
  }
}

TEST_F(EngineViewsTest, ConcordanceRequestPointsIntoTheTexts) {
  EngineViews e(base);
  ASSERT_GE(e.MainRow("boat"), 0);
  e.Pick({"boat"});
  e.Braidlets(false, 1);
  // More than two nodes means the root and at least two rows, which the two selections below rely
  // on.
  ASSERT_GT(e.M()->NodeCount(), 2);
  std::string posted;
  // Keeps the name of the request file instead of sending it to another tool, so the test can read
  // the file back.
  e.views->PostRequest = [&](const std::string& f) {
    posted = f;
    return true;
  };
  const int first = e.M()->ShownChildren(0)[0], second = e.M()->ShownChildren(0)[1];
  auto* sm = e.win->ElXTreeDetail->selectionModel();
  // Select without Clear adds to the selection, so the second call keeps the first row selected.
  sm->select(e.M()->IndexOfNode(first), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  sm->select(e.M()->IndexOfNode(second), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  e.views->ConcordanceClick();
  ASSERT_FALSE(posted.empty());
  TTellKorvaneList back(kToolBraidlet, kToolConcordance);
  ASSERT_TRUE(back.ReadFromFile(posted));
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(e.views->LastRequestTotal, e.M()->PlacesOf(first) + e.M()->PlacesOf(second));
  TVXStatsList* stats = e.H().IndexHandler->Stats();
  const int span = e.H().IndexHandler->Relation().span;
  for (int item = 0; item < 2; ++item) {
    const auto& d = back.Item(item)->data;
    EXPECT_EQ(d.word_details[1], "boat");
    for (const auto& w : d.context_words->items) EXPECT_NE(w, "boat");
    ASSERT_EQ(d.jumplist->Count(), d.fixed.instances_to_find);
    for (int j = 0; j < d.jumplist->Count(); ++j) {
      const TKorvaneJumpTo jump = d.jumplist->At(j);
      std::ifstream in(stats->FullFilenameOf(jump.file_number), std::ios::binary);
      ASSERT_TRUE(in) << jump.file_number;
      std::string text((std::istreambuf_iterator<char>(in)), {});
      // Has to hold before the text is indexed below, as substr throws when the start lies beyond
      // the end.
      ASSERT_LT(jump.byte_position, text.size());
      // A jump starts a word, at most a span of words before the braidlet's base word.
      EXPECT_TRUE(jump.byte_position == 0 || !std::isalpha(static_cast<unsigned char>(text[jump.byte_position - 1])));
      // Allows 12 bytes for each word of the span and for two more: a span of 5 gives 84 bytes.
      // Near the end of the text substr simply returns less.
      const std::string ahead = text.substr(jump.byte_position, std::size_t(span + 2) * 12);
      EXPECT_NE(ahead.find("boat"), std::string::npos) << ahead;
    }
  }
}

// Where each word (run of letters) of text starts.
std::vector<std::int64_t> WordStarts(const std::string& text) {
  // "the old sea" gives 0, 4 and 8. The cast is needed because isalpha is undefined for negative
  // values, which bytes above 127 can have as plain char.
  std::vector<std::int64_t> starts;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (std::isalpha(static_cast<unsigned char>(text[i])) &&
        (i == 0 || !std::isalpha(static_cast<unsigned char>(text[i - 1]))))
      starts.push_back(std::int64_t(i));
  return starts;
}

// A result built at span 3 is requested after the settings changed to span 6 and the window
// took them: every jump still starts 3 words before its place (at the first word of the corpus
// at most, and at the place itself when that would be in the text before), as the pairs of the
// result were counted.
TEST_F(EngineViewsTest, ConcordanceRequestStepsBackTheSpanOfTheResult) {
  TVocabroll_index_settings_rec s = GetVocabrollIndexSettings();
  // Set before the window exists, so the result is computed with this span.
  s.relation.span = 3;
  SetVocabrollIndexSettings(s);
  EngineViews e(base);
  ASSERT_GE(e.MainRow("boat"), 0);
  e.Pick({"boat"});
  e.Braidlets(false, 1);
  ASSERT_GT(e.M()->NodeCount(), 2);
  s = GetVocabrollIndexSettings();
  s.relation.span = 6;
  SetVocabrollIndexSettings(s);
  e.win->RefreshFromSettings(233);
  // Makes sure the new span has reached the engine; otherwise the test could pass without the
  // change it is about.
  ASSERT_EQ(e.H().IndexHandler->Relation().span, 6);
  // Takes the row with the most places, the first one on a tie. Node 0 is the root and so can
  // stand for "none yet".
  int node = 0;
  for (int n : e.M()->ShownChildren(0))
    if (node == 0 || e.M()->PlacesOf(n) > e.M()->PlacesOf(node)) node = n;
  std::string posted;
  e.views->PostRequest = [&](const std::string& f) {
    posted = f;
    return true;
  };
  e.win->ElXTreeDetail->selectionModel()->select(e.M()->IndexOfNode(node),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
  e.views->ConcordanceClick();
  ASSERT_FALSE(posted.empty());
  TTellKorvaneList back(kToolBraidlet, kToolConcordance);
  ASSERT_TRUE(back.ReadFromFile(posted));
  ASSERT_EQ(back.Count(), 1);
  std::vector<std::pair<std::int32_t, std::int64_t>> got, want;
  const TKorvaneJumpToList& jumps = *back.Item(0)->data.jumplist;
  for (int j = 0; j < jumps.Count(); ++j) got.emplace_back(jumps.At(j).file_number, jumps.At(j).byte_position);
  TVXStatsList* stats = e.H().IndexHandler->Stats();
  int full_steps = 0;
  for (int j = 0; j < e.M()->PlacesOf(node); ++j) {
    const TBraidletPlace p = e.M()->Results()->PlaceOf(e.M()->ClusterOf(node), j);
    std::ifstream in(stats->FullFilenameOf(p.text_number), std::ios::binary);
    const std::vector<std::int64_t> starts = WordStarts(std::string((std::istreambuf_iterator<char>(in)), {}));
    // The position of the place among the word starts of its text, which is also the number of
    // words before it. When it is not found this equals the size, and the next check stops the
    // test.
    const auto k = std::find(starts.begin(), starts.end(), p.byte_position) - starts.begin();
    ASSERT_LT(std::size_t(k), starts.size()) << "a place starts a word";
    full_steps += k >= 3;
    // With words at 0, 4, 8, 12 and 17, a place at 17 has k = 4 and its jump starts at 4. A place
    // at 8 has k = 2: in text 0 its jump starts at 0, in a later text at 8 itself.
    want.emplace_back(p.text_number, k >= 3               ? starts[std::size_t(k - 3)]
                                     : p.text_number == 0 ? starts[0]
                                                          : p.byte_position);
  }
  // The order of the jumps does not matter here, but repeated ones stay in both lists, so their
  // number is compared too.
  std::sort(got.begin(), got.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(got, want);
  // At least one place must have had three words before it, or the step back itself would not have
  // been tested.
  EXPECT_GT(full_steps, 0);
}

// Gives the path of the index without an extension, or an empty string when the variable is unset
// or empty or when either of the two needed files is missing. The test below is then skipped.
std::string BrownIndex() {
  const char* p = std::getenv("VX_BROWN_INDEX");
  if (!p || !*p) return {};
  std::string b = p;
  if (!fs::exists(b + ".tokens") || !fs::exists(b + ".types")) return {};
  return b;
}

TEST(EngineViewsBrown, MostGroupedWordFlatAndAsATree) {
  const std::string brown = BrownIndex();
  if (brown.empty()) GTEST_SKIP() << "VX_BROWN_INDEX names no built index";
  vxtest::ScopedSuiteHome home;
  vxtest::TempDir dir;
  const std::string base = dir.file("brown");
  // The window opens this copy in the scratch folder and not the index itself. The .stats and
  // .markup files may be absent and are copied only when they exist.
  for (const char* ext : {".tokens", ".types", ".stats", ".markup"})
    if (fs::exists(brown + ext)) fs::copy_file(brown + ext, base + ext);
  EngineViews e(base);
  ASSERT_GT(e.win->MainWordModel->rowCount(), 1000);
  // The most grouped word heads the tree sorted by frequency.
  e.views->MainHeaderClick(TMainWordModel::kFreq);
  const std::string top = e.win->fData->MainWord(0).word;
  std::cout << "most grouped word: " << top << " in " << e.win->fData->MainWord(0).groups << " groups" << std::endl;
  e.Pick({top});
  // The times are printed for information only; no check depends on them.
  QElapsedTimer t;
  t.start();
  e.Braidlets(false, 1);
  std::cout << "flat: " << e.M()->NodeCount() << " rows, " << t.elapsed() << " ms" << std::endl;
  const V engine = e.EngineClusters();
  std::cout << "braidlets: " << engine.size() << std::endl;
  EXPECT_EQ(e.TreeRows(), engine);
  // Nothing is compared after these clicks; they put sorting and drawing to work on a large
  // result, with processEvents letting the pending repaints run.
  e.views->DetailHeaderClick(TDetailTreeModel::kFreq);
  e.views->DetailHeaderClick(TDetailTreeModel::kBraidlet);
  e.win->ElXTreeDetail->scrollToBottom();
  QCoreApplication::processEvents();
  for (int level : {1, 2, 8}) {
    QElapsedTimer t;
    t.start();
    e.Braidlets(true, level);
    std::cout << "as a tree to level " << level << ": " << e.M()->NodeCount() << " rows, " << t.elapsed() << " ms"
              << std::endl;
    if (level == 2) {
      // The tree as the window shows it, for a look.
      e.win->resize(1000, 700);
      QCoreApplication::processEvents();
      const fs::path out = fs::path(VX_BINARY_DIR) / "screenshots";
      fs::create_directories(out);
      e.win->grab().save(QString::fromStdString((out / "result_brown_tree.png").string()));
    }
    e.ExpectLevel(level);
  }
  // Two words.
  std::string second;
  // Looks in the first cluster for another word that is also in the main list; when several fit,
  // the last one is taken. Without such a word the two-word part is left out.
  for (const auto& w : e.H().DetailedClusterList->Items(0)->data.data_list()->fClusters())
    if (w != top && e.MainRow(w) >= 0) second = w;
  if (!second.empty()) {
    e.Pick({top, second});
    e.Braidlets(false, 1);
    EXPECT_EQ(e.TreeRows(), e.EngineClusters());
  }
  // The relation filter on and off.
  TBraidletMutualChecks c{};
  TRelationCheckParts part;
  part.enabled = true;
  part.threshold = 0.5f;
  SetRelationCheckEntry(&c, rsCondProbB, part);
  c.hide_on_failure = 1;
  SetBraidletMutualChecks(c);
  e.views->FilterClick();
  // Whatever the filter has hidden, clearing it must bring every row back, which the loop below
  // checks.
  e.views->ClearFilterClick();
  for (int n = 1; n < e.M()->NodeCount(); ++n) EXPECT_FALSE(e.M()->HiddenNode(n));
  e.win->resize(1000, 700);
  QCoreApplication::processEvents();
  const fs::path out = fs::path(VX_BINARY_DIR) / "screenshots";
  fs::create_directories(out);
  e.win->grab().save(QString::fromStdString((out / "result_brown.png").string()));
}

}  // namespace
}  // namespace vx
