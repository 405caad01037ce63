// The shell's set-up of a form's controls (the dead-key list applied to every edit control),
// the wizard's registration as the tool's active child window, the program's start-up making
// and freeing its forms, and a printed list read back from its PDF.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinter>
#include <QVBoxLayout>

#include "pdf_text.h"
#include "platform/tarnbuf.h"
#include "platform/vx_rich_edit.h"
#include "shell/dead_keys.h"
#include "support/qt_app.h"
#include "support/suite_home.h"
#include "support/test_support.h"
#include "ui/Aut_join.h"
#include "ui/BreakdownF.h"
#include "ui/braidlet_export_U.h"
#include "ui/braidlet_main.h"
#include "ui/braidlet_wizard.h"
#include "ui/form_controls_setup.h"
#include "ui/index_choicesU.h"
#include "ui/lemma_showerU.h"
#include "ui/mutual_info_choicesF.h"
#include "ui/print_strings.h"
#include "ui/tool_data_module.h"
#include "ui/ui_startup.h"

namespace vx {
namespace {

// Sends one key press per character straight to the widget, so no focus is needed. The key code is
// unknown; the character travels only in the event's text.
void Type(QWidget* w, const QString& text) {
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QCoreApplication::sendEvent(w, &press);
  }
}
// Sends a key that carries no text, such as Shift or Backspace.
void Press(QWidget* w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QKeyEvent press(QEvent::KeyPress, key, mods, QString());
  QCoreApplication::sendEvent(w, &press);
}

// The dead-key list is read once per run, so it is reset before and after each test; otherwise one
// test's list would reach the next. The home member is made before SetUp and destroyed after
// TearDown, so both resets happen while it is in place.
class ShellSetupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vxtest::QtApp();
    uishell::ResetFormControlsSetupForTests();
  }
  void TearDown() override { uishell::ResetFormControlsSetupForTests(); }
  vxtest::ScopedSuiteHome home;
};

// The setting and the file must both be in place before SetupFormControls, which loads the list.
// Each line of the file holds the dead key, the letter and the composed character, as in ^ and a
// giving â.
TEST_F(ShellSetupTest, CustomisedDeadKeysComposeInEveryEditControl) {
  TarnbufSetInt("deadkeys_customised", 0, 0, 1);
  vxtest::WriteText(CustomisedDeadKeysFilename(), "^a\xC3\xA2\n^e\xC3\xAA\n");
  QWidget form;
  auto* edit = new QLineEdit(&form);
  uishell::SetupFormControls(&form);
  ASSERT_TRUE(uishell::DeadKeyListLoaded());
  // Traced: ^a gives â, b stays, ^x has no entry and is typed as both characters, ^ and a space
  // give a plain ^, and the last ^ waits without being shown.
  Type(edit, "^ab^x^ ^");
  Press(edit, Qt::Key_Shift);  // a modifier alone keeps the dead key waiting
  // The expected literal is split because b is a hex digit and would otherwise be read as part of
  // the \xA2 escape.
  EXPECT_EQ(edit->text().toStdString(),
            "\xC3\xA2"
            "b^x^");
  // The ^ that was still waiting now joins with e to ê.
  Type(edit, "e");
  EXPECT_EQ(edit->text().toStdString(),
            "\xC3\xA2"
            "b^x^\xC3\xAA");
  // A key without text after a dead key types the dead key first.
  Type(edit, "^");
  // The waiting ^ is typed and Backspace then removes it, so the text is as before. If the ^ were
  // merely dropped, Backspace would delete the ê.
  Press(edit, Qt::Key_Backspace);
  EXPECT_EQ(edit->text().toStdString(),
            "\xC3\xA2"
            "b^x^\xC3\xAA");

  // Any edit control of the program, also one of a form made later without a set-up.
  QPlainTextEdit memo;
  Type(&memo, "^a");
  EXPECT_EQ(memo.toPlainText().toStdString(), "\xC3\xA2");

  // Read once per run: a changed file is not read again.
  vxtest::WriteText(CustomisedDeadKeysFilename(), "^ax\n");
  // The new file would turn ^a into x, so still getting â shows that the first list is kept.
  uishell::SetupFormControls(&form);
  edit->clear();
  Type(edit, "^a");
  EXPECT_EQ(edit->text().toStdString(), "\xC3\xA2");
}

// The file exists but the deadkeys_customised setting is not made, so the list is not loaded and ^
// is typed like any other character.
TEST_F(ShellSetupTest, NoDeadKeysUnlessCustomised) {
  vxtest::WriteText(CustomisedDeadKeysFilename(), "^a\xC3\xA2\n");
  QWidget form;
  auto* edit = new QLineEdit(&form);
  uishell::SetupFormControls(&form);
  EXPECT_FALSE(uishell::DeadKeyListLoaded());
  Type(edit, "^a");
  EXPECT_EQ(edit->text().toStdString(), "^a");
}

TEST_F(ShellSetupTest, FileNameEditsGetTheDialogOptionAndLabelsStayTransparent) {
  TarnbufSetInt("open_save_dialog_option", 0, 0, 1);
  QWidget form;
  auto* panel = new QWidget(&form);
  auto* label = new QLabel("index", panel);
  // Switched on explicitly so that the set-up has something to switch off. The label sits inside a
  // panel, so the set-up must reach deeper than the form's direct children.
  label->setAutoFillBackground(true);
  auto* name = new QLineEdit(panel);
  // The mark is what tells the two edits apart: with the stored option at 1, the marked one gets 1
  // and the unmarked one stays at 0.
  uishell::MarkAsFileNameEdit(name);
  auto* other = new QLineEdit(&form);
  uishell::SetupFormControls(&form);
  EXPECT_FALSE(label->autoFillBackground());
  EXPECT_EQ(uishell::InitialDisplayOption(name), 1);
  EXPECT_EQ(uishell::InitialDisplayOption(other), 0);
  QFileDialog dlg;
  uishell::ApplyInitialDisplayOption(name, dlg);
  EXPECT_EQ(dlg.viewMode(), QFileDialog::Detail);
}

// Runs the event loop until the condition holds or five seconds have passed. The condition is
// evaluated once more at the end, so the result is its state on return.
template <class F>
bool Pump(F done) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return done();
}

TEST_F(ShellSetupTest, WizardRegistersAsTheActiveChildWindow) {
  // Clears the registration first, so that a value left from before cannot pass for the wizard's.
  SetActiveChildToolWindow(kToolBraidlet, 0);
  auto wizard = std::make_unique<TFormBraidletWizard>();
  EXPECT_EQ(GetActiveChildToolWindow(kToolBraidlet), 0u);  // made, not yet active
  // Activation arrives through the event loop, so the registration is waited for, not checked
  // straight after these calls.
  wizard->show();
  wizard->activateWindow();
  ASSERT_TRUE(Pump([&] { return GetActiveChildToolWindow(kToolBraidlet) != 0; }));
  EXPECT_EQ(GetActiveChildToolWindow(kToolBraidlet), WizardWindowId());
  EXPECT_EQ(WindowIdProcess(WizardWindowId()), ::getpid());
  // Destroying the wizard must withdraw its registration, or the tool would point to a window that
  // is gone.
  wizard.reset();
  EXPECT_EQ(GetActiveChildToolWindow(kToolBraidlet), 0u);
}

TEST_F(ShellSetupTest, StartUpMakesEveryFormOnceAndExitFreesThem) {
  TProgramForms forms = CreateForms();
  ASSERT_TRUE(forms.data_module && forms.main_window);
  EXPECT_EQ(FormBraidlet, forms.main_window.get());
  // Pairs each global form variable with the form held in the struct, so one loop can check that
  // both name the same object and that it is a hidden window of its own under the main window.
  const std::vector<std::pair<QWidget*, QWidget*>> made = {
      {FormBraidletWizard, forms.wizard.get()},    {FormMIChoices, forms.mi_choices.get()},
      {FormLemmaShower, forms.lemma_shower.get()}, {FormExport, forms.export_dialog.get()},
      {AutoJoinDlg, forms.auto_join.get()},        {FormIndexChoices, forms.index_choices.get()},
      {FormBreakdown, forms.breakdown.get()}};
  // A QPointer becomes null when its widget is deleted, so these can be tested after FreeForms,
  // where plain pointers would dangle.
  std::vector<QPointer<QWidget>> alive;
  for (const auto& [variable, form] : made) {
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(variable, form) << form->objectName().toStdString();
    EXPECT_EQ(form->parentWidget(), forms.main_window.get()) << form->objectName().toStdString();
    EXPECT_TRUE(form->isWindow()) << form->objectName().toStdString();
    EXPECT_FALSE(form->isVisible()) << form->objectName().toStdString();
    alive.emplace_back(form);
  }
  EXPECT_EQ(forms.main_window->Wizard, forms.wizard.get());
  QPointer<QWidget> main = forms.main_window.get();

  FreeForms(forms);
  for (const auto& f : alive) EXPECT_TRUE(f.isNull());
  EXPECT_TRUE(main.isNull());
  EXPECT_EQ(forms.data_module, nullptr);
  // The global variables are plain pointers that do not clear themselves, so freeing the forms has
  // to set them to null. The casts give the list a single element type.
  for (QWidget* variable :
       {static_cast<QWidget*>(FormBraidletWizard), static_cast<QWidget*>(FormMIChoices),
        static_cast<QWidget*>(FormLemmaShower), static_cast<QWidget*>(FormExport), static_cast<QWidget*>(AutoJoinDlg),
        static_cast<QWidget*>(FormIndexChoices), static_cast<QWidget*>(FormBreakdown)})
    EXPECT_EQ(variable, nullptr);
}

}  // namespace
}  // namespace vx

namespace vx {
namespace {

// Prints through the preview entry, the preview replaced by a print into the PDF file.
void PrintIntoPdf(const std::string& pdf, const QStringList& lines, bool RTFBlocked, bool RTFWanted) {
  // Format and file name are set before paint is called, since a printer's output cannot be
  // redirected once painting has begun.
  SetPrintPreviewRunner([&](QPrinter& p, const std::function<void(QPrinter*)>& paint) {
    p.setOutputFormat(QPrinter::PdfFormat);
    p.setOutputFileName(QString::fromStdString(pdf));
    paint(&p);
  });
  PrintStringsWithPreview("list", lines, RTFBlocked, RTFWanted);
  // The runner holds a reference to pdf, which ends with this call, so it must be removed before
  // returning.
  SetPrintPreviewRunner(nullptr);
}

// The size is compared first, so std::equal cannot read past the end of got. Only the beginning is
// compared because a page's text can go on after the list, for example with a page number.
bool StartsWith(const std::vector<std::string>& got, const std::vector<std::string>& want) {
  return got.size() >= want.size() && std::equal(want.begin(), want.end(), got.begin());
}

// The lines cover a hyphen, a non-ASCII letter and a tab; the tab is expected back from the PDF as
// a single space.
TEST_F(ShellSetupTest, PrintedListHasTheListsLines) {
  vxtest::TempDir dir;
  const std::vector<std::string> want = {"Clusters", "fast-food (3)", "caf\xC3\xA9 au lait (2)", "x\ty"};
  QStringList lines;
  for (const std::string& l : want) lines << QString::fromStdString(l);
  PrintIntoPdf(dir.file("list.pdf"), lines, true, false);
  const std::vector<std::string> got = vxtest::PdfTextLines(dir.file("list.pdf"));
  EXPECT_TRUE(StartsWith(got, {"Clusters", "fast-food (3)", "caf\xC3\xA9 au lait (2)", "x y"}))
      << ::testing::PrintToString(got);

  // A long list runs over pages and keeps every line in order (page numbers between them).
  lines.clear();
  for (int i = 0; i < 300; ++i) lines << QString("line %1").arg(i);
  PrintIntoPdf(dir.file("long.pdf"), lines, true, false);
  std::vector<std::string> numbered;
  // Keeping only texts that begin with "line " drops the page numbers. The count is asserted
  // before the loop because it indexes up to 299.
  for (const std::string& l : vxtest::PdfTextLines(dir.file("long.pdf")))
    if (l.rfind("line ", 0) == 0) numbered.push_back(l);
  ASSERT_EQ(numbered.size(), 300u);
  for (int i = 0; i < 300; ++i) EXPECT_EQ(numbered[std::size_t(i)], "line " + std::to_string(i));

  // RTF mode reads the lines as RTF; blocked, they print as they stand.
  TRichEditDoc doc;
  // Two runs with different attributes make the document's RTF carry real formatting. It is split
  // at the line ends because the print call takes a list of lines.
  doc.SelAttributes = {18, 0x0000FF};
  doc.SetSelText(u"Big red\r\n");
  doc.SelAttributes = {9, 0};
  doc.SetSelText(u"small black");
  const QStringList rtf = QString::fromStdString(doc.RtfText()).split("\r\n");
  PrintIntoPdf(dir.file("rtf.pdf"), rtf, false, true);
  EXPECT_TRUE(StartsWith(vxtest::PdfTextLines(dir.file("rtf.pdf")), {"Big red", "small black"}));
  // RTF is both wanted and blocked here, and blocking wins: the first printed line is the raw RTF
  // header.
  PrintIntoPdf(dir.file("blocked.pdf"), rtf, true, true);
  const auto blocked = vxtest::PdfTextLines(dir.file("blocked.pdf"));
  ASSERT_FALSE(blocked.empty());
  EXPECT_EQ(blocked[0].rfind("{\\rtf1", 0), 0u) << blocked[0];
}

}  // namespace
}  // namespace vx
