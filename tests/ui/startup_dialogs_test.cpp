// The dialogs the program makes at start-up for the suite's tools: the auto-join dialog, the
// index choices dialog and the breakdown window, each over its logic class and shown once.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <filesystem>
#include <map>
#include <set>

#include "framework/vx_base_holder.h"
#include "framework/work_base.h"
#include "platform/tarnbuf.h"
#include "platform/vx_defs.h"
#include "platform/vx_messages.h"
#include "platform/vx_strings.h"
#include "support/qt_app.h"
#include "support/suite_home.h"
#include "support/test_support.h"
#include "ui/Aut_join.h"
#include "ui/BreakdownF.h"
#include "ui/index_choicesU.h"

namespace vx {
namespace {

// Saves a picture of the widget under the binary folder and returns its path. Events are processed
// after show() so that the window is laid out and painted before the grab. The widget is left
// shown, so a caller that needs it closed hides it afterwards. A failed save marks the test as
// failed but lets it go on.
std::string Screenshot(QWidget& w, const std::string& name) {
  const std::string out = std::string(VX_BINARY_DIR) + "/screenshots";
  std::filesystem::create_directories(out);
  w.show();
  QCoreApplication::processEvents();
  const std::string file = out + "/" + name;
  EXPECT_TRUE(w.grab().save(QString::fromStdString(file)));
  return file;
}

class StartupDialogsTest : public ::testing::Test {
 protected:
  // Puts collecting hooks in place of message boxes and questions, so that no test waits for a
  // user. Both lambdas hold the fixture by pointer, so answer is read at the moment of each
  // question and a test may change it between two calls.
  void SetUp() override {
    vxtest::QtApp();
    global_panic_state = 0;
    ShowMessageHook = [this](TMessageKind, const std::string&, const std::string& text) { messages.push_back(text); };
    AskQuestionHook = [this](TMessageKind, const std::string&, const std::string& text, TQuestionButtons, int) {
      questions.push_back(text);
      return answer;
    };
  }
  // The hooks point into this fixture and must be gone before it is destroyed, or a later message
  // would write to a dead object. The stop state is shared by the whole program, so it is cleared
  // here as well.
  void TearDown() override {
    ShowMessageHook = nullptr;
    AskQuestionHook = nullptr;
    global_panic_state = 0;
  }
  vxtest::ScopedSuiteHome home;
  vxtest::TempDir dir;
  std::vector<std::string> messages, questions;
  // The button that a question returns. Tests that expect a refusal set it to mrNo.
  int answer = mrYes;
};

// ---- auto-join ---------------------------------------------------------------------------

TEST(AutoJoinParser, PiecesBecomePrefixesSuffixesAndInfixes) {
  struct Case {
    const char* text;
    TAffixArray affixes;
  };
  // A star at the end makes a prefix, one at the start a suffix, one at both ends an infix. Blanks
  // around a piece go, and at most one star is taken from each end: "***" therefore leaves "*" as
  // an infix, while "**" leaves nothing and is dropped.
  const std::vector<Case> cases = {
      {" un* ; *ness ;*ab* ", {{u"un", af_prefix}, {u"ness", af_suffix}, {u"ab", af_infix}}},
      {"ing", {{u"ing", af_suffix}}},                                // no star: a suffix
      {";;re*; * ;*ly;", {{u"re", af_prefix}, {u"ly", af_suffix}}},  // empty pieces and a lone star
      {"**; *x*", {{u"x", af_infix}}},                               // "**" would be an empty infix
      {"a b*", {{u"a b", af_prefix}}},                               // blanks inside stay
      {"***", {{u"*", af_infix}}},
      {"", {}},
      {" * ; ; ** ;", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseAffixes(Utf8ToUtf16(c.text)), c.affixes) << c.text;
}

TEST_F(StartupDialogsTest, AutoJoinOkKeepsTheAffixesAndTheConfirmChoice) {
  // Set before the dialog is made, because the check box takes its state from this shared value.
  autosearch_confirm = true;
  TAutoJoinDlg d;
  EXPECT_EQ(d.windowTitle().toStdString(), "Auto-Join");
  EXPECT_TRUE(d.ConfirmCheckBox->isChecked());  // from the shared choice
  EXPECT_TRUE(d.ElEdit1->text().isEmpty());

  // Nothing but stars and ";": the dialog stays open, without a message.
  d.ElEdit1->setText("*;**");
  // The confirm choice is stored by OK even when no affix is found: the box is cleared here, and
  // the shared value is expected to be false although the dialog is still open.
  d.ConfirmCheckBox->setChecked(false);
  // open() returns at once, where exec() would block the test until someone closed the dialog.
  d.open();
  d.ButtonOK->click();
  EXPECT_TRUE(d.isVisible());
  EXPECT_TRUE(d.affixes().empty());
  EXPECT_FALSE(autosearch_confirm);
  EXPECT_TRUE(messages.empty());

  d.ElEdit1->setText("pre*;*post");
  d.ConfirmCheckBox->setChecked(true);
  d.ButtonOK->click();
  EXPECT_FALSE(d.isVisible());
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(d.affixes().size(), 2u);
  EXPECT_TRUE(autosearch_confirm);

  // A second OK replaces the affixes of the first.
  d.ElEdit1->setText("*mid*");
  d.open();
  d.ButtonOK->click();
  // One entry, not three: the list is built anew by each OK and not added to the "pre" and "post"
  // kept before.
  EXPECT_EQ(d.affixes(), (TAffixArray{{u"mid", af_infix}}));

  d.ElEdit1->setText("un*; *ness; *ab*");
  Screenshot(d, "auto_join.png");
  // The choice outlives the dialog, so the true stored by the last OK is not left for other tests.
  autosearch_confirm = false;
}

// ---- index choices -------------------------------------------------------------------------

// The index files as a set of names, with every operation noted and one that may fail.
class FakeIndexFiles : public IIndexFileOperations {
 public:
  bool FileExists(const std::string& name) const override { return files.count(name) > 0; }
  bool FolderExists(const std::string& name) const override { return folders.count(name) > 0; }
  // The attempt is noted before it can fail, so a refused delete still appears in ops while its
  // file stays in the set. The comma expression fills in the reason and returns false.
  bool DeleteFile(const std::string& name, std::string& why) override {
    ops.push_back("delete " + name);
    if (name == fail_on) return why = "denied", false;
    files.erase(name);
    return true;
  }
  // Failure is chosen by the source name, not the backup's name. The source need not be in the
  // set, so a copy of a file that isn't there would show up in ops instead of being hidden by an
  // error.
  bool CopyFile(const std::string& source, const std::string& dest, std::string& why) override {
    ops.push_back("copy " + source + " " + dest);
    if (source == fail_on) return why = "disk full", false;
    files.insert(dest);
    return true;
  }
  std::set<std::string> files, folders;
  std::vector<std::string> ops;
  // The one file name whose delete or copy fails. Left empty, it matches none of the names used
  // here.
  std::string fail_on;
};

// A whole index as the logic sees it; the .types file is the part that makes it count as existing.
// There is no .markup file, so the expected operations also show that an absent part is passed
// over without an error.
const std::set<std::string> kIndex = {"/c/corpus.types", "/c/corpus.tokens", "/c/corpus.stats"};

TEST_F(StartupDialogsTest, IndexChoicesProposeTheLastIndexAnewAtEachShowing) {
  FakeIndexFiles fake;
  TIndexChoicesLogic logic(fake);
  struct Case {
    const char* what;
    std::set<std::string> files;
    std::string last_used, box, name;
    int option;
  };
  // The proposed name always ends in .tokens here, even when the last used file was the .types
  // file. The option follows from whether an index of that name exists: backup and add if it does,
  // start new if it doesn't.
  const std::vector<Case> cases = {
      {"an index of the last used name", kIndex, "/c/corpus.types", "", "/c/corpus.tokens", icBackupAndAdd},
      {"its .tokens file alone is no index",
       {"/c/corpus.tokens"},
       "/c/corpus.tokens",
       "",
       "/c/corpus.tokens",
       icDeleteAndStartNew},
      {"no last used file: the box keeps its name", kIndex, "", "/c/corpus.tokens", "/c/corpus.tokens", icBackupAndAdd},
      {"nothing at all", {}, "", "", "", icDeleteAndStartNew},
  };
  for (const Case& c : cases) {
    fake.files = c.files;
    // The option starts at a value that no row expects, so a Show that left it alone would fail
    // every row.
    TIndexChoicesControls ctl{c.box, icAddWithoutBackup};
    logic.Show(c.last_used, ctl);
    EXPECT_EQ(ctl.name, c.name) << c.what;
    EXPECT_EQ(ctl.option, c.option) << c.what;
    EXPECT_FALSE(logic.MissingIndexWarningDue(ctl)) << c.what;  // never for what is proposed
  }
  // The warning: an option that adds to an index of a name that has none.
  fake.files = {};
  // The warning needs both an adding option and no index. An empty name counts as having no index,
  // and starting new needs none, so the third call gives false.
  EXPECT_TRUE(logic.MissingIndexWarningDue({"/c/corpus.tokens", icBackupAndAdd}));
  EXPECT_TRUE(logic.MissingIndexWarningDue({"", icAddWithoutBackup}));
  EXPECT_FALSE(logic.MissingIndexWarningDue({"/c/corpus.tokens", icDeleteAndStartNew}));
}

TEST_F(StartupDialogsTest, IndexChoicesOkDeletesOnlyAnExistingIndexTheUserAgreedTo) {
  const std::string tokens = "/c/corpus.tokens";
  struct Case {
    const char* what;
    std::set<std::string> files;
    std::string name;
    int option;
    int answer;
    std::string fail_on;
    bool closes;
    // The mode follows from the option alone: the refused and the failed rows expect it to be set
    // too, although the dialog stays open.
    TIndexFileOpeningMode mode;
    // The exact order matters. The .types file comes last, so when deleting .stats fails the run
    // stops with .types still there, and the name still counts as an index.
    std::vector<std::string> ops;
    // A question is asked only before deleting an index that exists; a message appears only when a
    // file operation fails. Neither backup nor plain adding asks anything.
    std::size_t asked, messages;
  };
  const std::vector<Case> cases = {
      {"delete, agreed",
       kIndex,
       tokens,
       icDeleteAndStartNew,
       mrYes,
       "",
       true,
       ifomCreateNew,
       {"delete /c/corpus.tokens", "delete /c/corpus.stats", "delete /c/corpus.types"},
       1,
       0},
      {"delete, refused", kIndex, tokens, icDeleteAndStartNew, mrNo, "", false, ifomCreateNew, {}, 1, 0},
      {"delete, no index of the name", {tokens}, tokens, icDeleteAndStartNew, mrYes, "", true, ifomCreateNew, {}, 0, 0},
      {"delete, empty name", kIndex, "", icDeleteAndStartNew, mrYes, "", true, ifomCreateNew, {}, 0, 0},
      {"delete fails",
       kIndex,
       tokens,
       icDeleteAndStartNew,
       mrYes,
       "/c/corpus.stats",
       false,
       ifomCreateNew,
       {"delete /c/corpus.tokens", "delete /c/corpus.stats"},
       1,
       1},
      {"backup",
       kIndex,
       tokens,
       icBackupAndAdd,
       mrYes,
       "",
       true,
       ifomAddTo,
       {"copy /c/corpus.tokens /c/corpus.tokens.bak", "copy /c/corpus.stats /c/corpus.stats.bak",
        "copy /c/corpus.types /c/corpus.types.bak"},
       0,
       0},
      {"backup of no index", {}, tokens, icBackupAndAdd, mrYes, "", true, ifomAddTo, {}, 0, 0},
      {"backup fails",
       kIndex,
       tokens,
       icBackupAndAdd,
       mrYes,
       "/c/corpus.stats",
       false,
       ifomAddTo,
       {"copy /c/corpus.tokens /c/corpus.tokens.bak", "copy /c/corpus.stats /c/corpus.stats.bak"},
       0,
       1},
      {"add without backup", kIndex, tokens, icAddWithoutBackup, mrYes, "", true, ifomAddTo, {}, 0, 0},
  };
  for (const Case& c : cases) {
    // Files, logic and collected texts start afresh for each row, so the counts below belong to
    // that row alone.
    FakeIndexFiles fake;
    fake.files = c.files;
    fake.fail_on = c.fail_on;
    TIndexChoicesLogic logic(fake);
    questions.clear();
    messages.clear();
    answer = c.answer;
    // A marker that no row uses as its name, to tell a stored name from one left untouched.
    SetLastUsedFile(kListWordIndex, "/before.tokens");
    EXPECT_EQ(logic.Ok({c.name, c.option}), c.closes) << c.what;
    EXPECT_EQ(logic.index_choices, c.option) << c.what;
    EXPECT_EQ(logic.IndexFileOpeningMode, c.mode) << c.what;
    EXPECT_EQ(fake.ops, c.ops) << c.what;
    EXPECT_EQ(questions.size(), c.asked) << c.what;
    EXPECT_EQ(messages.size(), c.messages) << c.what;
    // A name that isn't empty is remembered even when the user refuses or an operation fails. An
    // empty one leaves the earlier entry in place.
    EXPECT_EQ(GetLastUsedFile(kListWordIndex), c.name.empty() ? "/before.tokens" : c.name) << c.what;
  }
}

TEST_F(StartupDialogsTest, IndexChoicesLogTheNameAndWhatExists) {
  FakeIndexFiles fake;
  fake.files = {"/c/corpus.tokens"};
  fake.folders = {"/c/corpus"};
  TIndexChoicesLogic logic(fake);
  // The folder looked for is the index name without its extension: "/c/corpus.tokens" leads to
  // "/c/corpus".
  EXPECT_EQ(logic.LogLines("/c/corpus.tokens"),
            (std::vector<std::string>{"Index file = /c/corpus.tokens", "/c/corpus.tokens exists already",
                                      "The folder /c/corpus exists already"}));
  // An empty name is put into the same sentences as it is, which is why the second line begins
  // with a blank and the third has two in a row.
  EXPECT_EQ(logic.LogLines(""),
            (std::vector<std::string>{"Index file = ", " doesn't exist yet", "The folder  doesn't exist"}));
}

TEST_F(StartupDialogsTest, IndexChoicesBackUpAndDeleteOnTheDisk) {
  const std::string base = dir.file("corpus");
  // Each file holds its own extension as text, so the content of a backup shows which file it was
  // copied from.
  for (const char* ext : {".types", ".tokens", ".stats", ".markup"}) vxtest::WriteText(base + ext, ext);
  // This backup must be overwritten: a copy that refuses an existing target would fail here.
  vxtest::WriteText(base + ".types.bak", "an older backup");
  // Not one of the four index parts, so starting new must leave it alone.
  vxtest::WriteText(base + ".base_pairs", "pairs");
  TIndexChoicesLogic logic;  // the disk
  ASSERT_TRUE(logic.Ok({base + ".tokens", icBackupAndAdd}));
  for (const char* ext : {".types", ".tokens", ".stats", ".markup"}) {
    const auto b = vxtest::ReadAll(base + ext + std::string(".bak"));
    EXPECT_EQ(std::string(b.begin(), b.end()), ext);
  }
  answer = mrYes;
  ASSERT_TRUE(logic.Ok({base + ".tokens", icDeleteAndStartNew}));
  for (const char* ext : {".types", ".tokens", ".stats", ".markup"})
    EXPECT_FALSE(std::filesystem::exists(base + ext)) << ext;
  // Deleting takes the index files only; the backups made by the step before remain.
  EXPECT_TRUE(std::filesystem::exists(base + ".types.bak"));
  EXPECT_TRUE(std::filesystem::exists(base + ".base_pairs"));
  EXPECT_EQ(logic.IndexFileOpeningMode, ifomCreateNew);
}

TEST_F(StartupDialogsTest, IndexChoicesDialogShowsTheLastIndex) {
  const std::string base = dir.file("corpus");
  // The .types file alone is enough for the index to count as existing, hence the backup option
  // expected below.
  vxtest::WriteText(base + ".types", "t");
  SetLastUsedFile(kListWordIndex, base + ".types");
  TFormIndexChoices d;
  EXPECT_EQ(d.windowTitle().toStdString(), "Index Choices");
  // Taking the picture is also the first showing, and the showing is what fills in the name and
  // the option. The checks on them have to come after it.
  Screenshot(d, "index_choices.png");
  EXPECT_EQ(d.ElFileNameEditIndexname->text().toStdString(), base + ".tokens");
  EXPECT_TRUE(d.OptionItems[icBackupAndAdd]->isChecked());
  EXPECT_TRUE(messages.empty());

  // Adding to an index of a name that has none warns; the dialog stays usable.
  d.ElFileNameEditIndexname->setText(QString::fromStdString(dir.file("other.tokens")));
  // click() sends the clicked signal as a user's press does, which setChecked() would not.
  d.OptionItems[icAddWithoutBackup]->click();
  EXPECT_EQ(messages, (std::vector<std::string>{ResStr("_VXIndexFilenameNeeded")}));
  d.ButtonOK->click();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(d.logic.IndexFileOpeningMode, ifomAddTo);

  // Shown again, it proposes the index last used (now the other name) anew.
  d.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(d.ElFileNameEditIndexname->text().toStdString(), dir.file("other.tokens"));
  // OK stored other.tokens as the last used file, and there is no other.types beside it. Start new
  // is therefore proposed, although the dialog was closed with adding chosen.
  EXPECT_TRUE(d.OptionItems[icDeleteAndStartNew]->isChecked());
  d.hide();
}

// ---- breakdown -----------------------------------------------------------------------------

struct FakeSummary {
  // beta is large enough to show the thousands separators, and gamma has neither hits nor a count.
  std::map<std::u16string, std::int64_t> counts = {{u"alpha", 3}, {u"beta", 1234567}, {u"gamma", 0}};
  // b.txt stands twice and after a.txt, so a breakdown sorted by falling count must turn the two
  // round.
  std::map<std::u16string, std::vector<std::u16string>> hits = {{u"alpha", {u"a.txt", u"b.txt", u"b.txt"}},
                                                                {u"beta", {u"c.txt"}}};
  std::vector<std::u16string> words;
  // Start at -2 because -1 is what the logic passes for "no column"; a value never passed can so
  // be told from it.
  int breakdown_column = -2, cumulative_column = -2;
  int calls = 0;
  std::function<void()> during;
  // The returned function works on this object through a pointer, so the fake has to outlive the
  // logic or window that holds it.
  TSummaryStatsFunct Funct() {
    return [this](TVXBaseLemmaMatchCapableList*, int, bool cumulative, const std::vector<std::u16string>& w, int bcol,
                  int ccol, bool, TSummaryArrays& out) {
      ++calls;
      words = w;
      breakdown_column = bcol;
      cumulative_column = ccol;
      // Adds one entry per word to each of the three arrays, which keeps them parallel: the same
      // position means the same word in all of them.
      for (const auto& word : w) {
        out.counts.push_back(counts[word]);
        // The fraction shows the rounding to a whole number: 1234.4 appears as "(1,234)". Words
        // other than alpha give "(0)".
        out.cumulative.push_back(cumulative && word == u"alpha" ? 1234.4 : 0.0);
        std::vector<TBreakdownRec> recs;
        for (const auto& t : hits[word]) recs.push_back({t, 0, 1});
        out.breakdowns.push_back(recs);
      }
      if (during) during();
    };
  }
};

TEST_F(StartupDialogsTest, BreakdownResultLines) {
  TVXBaseHolder holder;
  TVXBaseLemmaMatchCapableList list(&holder, nullptr, 0, 5, 1);
  const std::string of = ResStr("_VXBreakdownOfResults") + ": Filename column data";
  struct Case {
    const char* what;
    const char* memo;
    bool breakdown_on;
    int breakdown_column;
    bool cumulative_on;
    TVendraxilList kind;
    std::vector<std::string> lines;
  };
  // Hits a.txt, b.txt, b.txt become "b.txt: 2" and "a.txt: 1". "out of 3" is added only when
  // several words are counted, and a word without hits still gets its heading and both star lines.
  // The "2 files" line comes only with list kind 10 and column 13.
  const std::vector<Case> cases = {
      {"plain counts, blank lines passed over", "alpha\n\n   \r\nbeta\n", false, 2, false, 5, {"3", "1,234,567"}},
      {"cumulative", "alpha\nbeta", false, -1, true, 5, {"3 (1,234)", "1,234,567 (0)"}},
      {"breakdown of one word",
       "alpha",
       true,
       2,
       false,
       5,
       {"alpha: 3", of, "*******", "b.txt: 2", "a.txt: 1", "*******"}},
      {"breakdown of two words",
       "alpha\ngamma",
       true,
       2,
       false,
       5,
       {"alpha: 3", of, "*******", "b.txt: 2 out of 3", "a.txt: 1 out of 3", "*******", "gamma: 0", of, "*******",
        "*******"}},
      {"breakdown checked, no column chosen", "alpha", true, -1, false, 5, {"3"}},
      {"concordance lines by file",
       "alpha",
       true,
       13,
       false,
       10,
       {"alpha: 3", of, "2 files", "*******", "b.txt: 2", "a.txt: 1", "*******"}},
  };
  for (const Case& c : cases) {
    FakeSummary fake;
    TBreakdownLogic logic;
    logic.OnSummaryStats = fake.Funct();
    logic.DataList = &list;
    list.SetListKind(c.kind);
    TBreakdownControls ctl;
    ctl.searches = Utf8ToUtf16(c.memo);
    ctl.search_title = u"Word";
    ctl.breakdown_on = c.breakdown_on;
    ctl.breakdown_column = c.breakdown_column;
    ctl.breakdown_title = u"Filename";
    ctl.cumulative_on = c.cumulative_on;
    ctl.cumulative_column = 3;
    const TBreakdownResult r = logic.Count(ctl);
    EXPECT_TRUE(r.counted) << c.what;
    EXPECT_FALSE(r.stopped) << c.what;
    EXPECT_EQ(r.lines, c.lines) << c.what;
    // A chosen column reaches the summary function only while its box is checked. The first row
    // has column 2 chosen with the box off, so -1 is passed.
    EXPECT_EQ(fake.breakdown_column, c.breakdown_on && c.breakdown_column >= 0 ? c.breakdown_column : -1) << c.what;
    EXPECT_EQ(fake.cumulative_column, c.cumulative_on ? 3 : -1) << c.what;
    EXPECT_EQ(r.caption, "Breakdown: search within Word column data") << c.what;
  }
}

TEST_F(StartupDialogsTest, BreakdownStoppedCountSaysSo) {
  TVXBaseHolder holder;
  TVXBaseLemmaMatchCapableList list(&holder, nullptr, 0, 5, 1);
  FakeSummary fake;
  TBreakdownLogic logic;
  logic.OnSummaryStats = fake.Funct();
  logic.DataList = &list;
  // The stop is pressed while the second result line is being made.
  int progress_after_summary = 0;
  // Progress calls before the summary are passed over. The first one after it belongs to "3", the
  // second sets the stop, so one line is finished and the closing message reports 1.
  logic.OnProgress = [&](int) {
    if (fake.calls > 0 && ++progress_after_summary == 2) global_panic_state = 2;
  };
  global_panic_state = 2;  // a stop left over from before: Count starts afresh
  TBreakdownResult r = logic.Count({u"alpha\nbeta\ngamma"});
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.lines, (std::vector<std::string>{"3", Format(ResStr("_VXBreakdownStopped"), {1})}));

  // A stop while the search lines are read: the words after it are not taken.
  int read = 0;
  // calls is still 1 from the first count until the summary runs again, so only the reading phase
  // is seen here. The stop at the second word leaves alpha as the only word handed over, and no
  // result line is made.
  logic.OnProgress = [&](int) {
    if (fake.calls == 1 && ++read == 2) global_panic_state = 2;
  };
  r = logic.Count({u"alpha\nbeta\ngamma"});
  EXPECT_EQ(fake.words, (std::vector<std::u16string>{u"alpha"}));
  EXPECT_TRUE(r.stopped);
  EXPECT_EQ(r.lines, (std::vector<std::string>{Format(ResStr("_VXBreakdownStopped"), {0})}));

  // Without a summary function nothing is counted.
  logic.OnSummaryStats = nullptr;
  EXPECT_FALSE(logic.Count({u"alpha"}).counted);
  global_panic_state = 0;
}

TEST_F(StartupDialogsTest, BreakdownWindowCountsAndSavesAsUtf16) {
  TVXBaseHolder holder;
  TVXBaseLemmaMatchCapableList list(&holder, nullptr, 0, 5, 1);
  list.fGridHeadings.clear();
  auto head = [](const char16_t* title, std::uint8_t kind, bool shown) {
    TGridHead h;
    h.title = title;
    h.data_kind = kind;
    h.shown = shown;
    return h;
  };
  // Of the number columns only Freq. is offered for cumulative counts: the N column and the column
  // that isn't shown are left out.
  list.fGridHeadings = {head(u"N", 1, true), head(u"Word", 0, true), head(u"Filename", 0, true),
                        head(u"Freq.", 1, true), head(u"Hidden", 1, false)};
  FakeSummary fake;
  TFormBreakdown w;
  w.ButtonCountClick();  // nothing handed over yet: nothing happens
  EXPECT_EQ(fake.calls, 0);
  w.SetTheHeaders(fake.Funct(), 1, &list);
  EXPECT_EQ(w.ComboBoxSearch->count(), 3);
  EXPECT_EQ(w.ComboBoxBreakdown->count(), 3);
  ASSERT_EQ(w.ComboBoxCumulative->count(), 1);
  EXPECT_EQ(w.ComboBoxCumulative->itemText(0).toStdString(), "Freq.");
  // An item carries its column number as data, since positions differ: Freq. is item 0 but column
  // 3.
  EXPECT_EQ(w.ComboBoxCumulative->itemData(0).toInt(), 3);
  EXPECT_EQ(w.ComboBoxSearch->currentText().toStdString(), "Word");
  EXPECT_EQ(w.GroupBox1->title().toStdString(), "Word");
  w.SetBreakDownToFiles();  // 3 items: the choice stays, breakdown is on
  EXPECT_TRUE(w.CheckBoxBreakdown->isChecked());
  EXPECT_EQ(w.ComboBoxBreakdown->currentIndex(), 0);
  w.CheckBoxBreakdown->setChecked(false);
  // The argument is the position in the box, not the column: item 1 is Filename, column 2. The
  // choice then goes back to Word, which the caption checked further down depends on.
  w.ComboBoxSearchSelect(1);
  EXPECT_EQ(w.logic.DataColumn, 2);
  w.ComboBoxSearchSelect(0);

  w.FeedTheMemoIfEmpty({"alpha", "beta"});
  w.FeedTheMemoIfEmpty({"gamma"});  // not empty any more: kept
  EXPECT_EQ(w.ElMemoSearches->toPlainText().toStdString(), "alpha\nbeta");
  EXPECT_FALSE(w.AdvGlowButtonSaveREsults->isEnabled());
  w.ButtonCount->click();
  EXPECT_EQ(w.ResultLines(), (std::vector<std::string>{"3", "1,234,567"}));
  EXPECT_TRUE(w.AdvGlowButtonSaveREsults->isEnabled());
  EXPECT_EQ(w.windowTitle().toStdString(), "Breakdown: search within Word column data");

  const std::string file = dir.file("results.txt");
  ASSERT_TRUE(w.SaveResults(file));
  // UTF-16 with the low byte first: the mark FF FE, then two bytes per character, so '3' is 33 00.
  // Every line ends in CR LF, the last one too.
  const std::vector<std::uint8_t> want = {0xFF, 0xFE, '3', 0, '\r', 0, '\n', 0, '1', 0, ',',  0, '2',  0, '3', 0,
                                          '4',  0,    ',', 0, '5',  0, '6',  0, '7', 0, '\r', 0, '\n', 0};
  EXPECT_EQ(vxtest::ReadAll(file), want);
  EXPECT_FALSE(w.SaveResults(dir.file("no/such/folder/r.txt")));
  // Counts the whole test, so the failed save gives the only message and the steps before it gave
  // none.
  EXPECT_EQ(messages.size(), 1u);

  vxtest::WriteText(dir.file("searches.txt"), "beta\ngamma\n");
  ASSERT_TRUE(w.LoadSearches(dir.file("searches.txt")));
  // Loading replaces the memo's text, unlike FeedTheMemoIfEmpty, and keeps the final line break.
  EXPECT_EQ(w.ElMemoSearches->toPlainText().toStdString(), "beta\ngamma\n");

  w.ElPopupButtonStopClick();
  EXPECT_EQ(global_panic_state, 2);
  global_panic_state = 0;
  // Fills the window with a breakdown for the picture; the lines themselves are checked in the
  // tests of the logic.
  w.CheckBoxBreakdown->setChecked(true);
  w.ComboBoxBreakdown->setCurrentIndex(1);
  w.ButtonCountClick();
  w.resize(620, 420);
  Screenshot(w, "breakdown.png");
  w.hide();
}

}  // namespace
}  // namespace vx
