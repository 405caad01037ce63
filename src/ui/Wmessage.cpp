/*
 * Shows coloured text lines in a dialogue and uses it to preview a tool's word lists. The texts
 * and colours live in colourstrings_, while the Qt model holds only a row count; the delegate
 * passes each paint request back to the dialogue, which draws from colourstrings_. The two must
 * therefore be kept in step, which SetParams and AddToListbox do. ShowListInMessageDialogue fills
 * the single shared dialogue afresh on each showing, so SetParams has to come before any lines are
 * added.
 */
#include "ui/Wmessage.h"

#include <QAbstractListModel>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/settings_records.h"
#include "platform/tarnbuf.h"
#include "platform/vx_lemmatiser.h"
#include "platform/vx_strings.h"
#include "ui/TMS_consts.h"
#include "ui/ui_help.h"

namespace vx {

// The list box's rows: their number only; each row is drawn by the dialogue.
class TWMessageDialogue::TRows : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;
  // A valid parent means a row is being asked for its children; a flat list has none.
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : count_; }
  QVariant data(const QModelIndex&, int) const override { return {}; }
  void SetCount(int n) {
    // The reset makes the view drop what it knew of the rows and ask for the count again. It also
    // clears the selection.
    beginResetModel();
    count_ = n;
    endResetModel();
  }

 private:
  int count_ = 0;
};

namespace {

// Sends the painting of a row to the dialogue, since the model has no text to offer. The dialogue
// is its parent, so the delegate does not outlive it.
class TOwnerDraw : public QStyledItemDelegate {
 public:
  explicit TOwnerDraw(TWMessageDialogue* d) : QStyledItemDelegate(d), d_(d) {}
  void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& index) const override {
    // Saving and restoring keeps the row's font and colours from leaking into whatever the view
    // paints next.
    p->save();
    p->setFont(o.font);
    d_->ListBoxEntriesDrawItem(*p, index.row(), o.rect);
    p->restore();
  }
  QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex&) const override {
    // The height is the same for every row, as the view's uniform item sizes setting requires.
    return {o.rect.width(), GlobalImageHeight()};
  }

 private:
  const TWMessageDialogue* d_;
};

// The caption formats and help contexts of the four lists.
struct TListKindView {
  const char* caption;
  int help_context;
};
// Indexed directly by the list kind, so the order of the entries must follow the kind numbers.
constexpr TListKindView kListKinds[kLemmatiserListCount] = {
    {"_VXNLemmasFound", 2780},
    {"_VXNMatchesFound", 1330},
    {"_VXNStopListWordsFound", 1460},
    {"_VXNRelationsFound", 1330},
};

}  // namespace

TWMessageDialogue* WMessageDialogue = nullptr;
// Held in a variable so that the modal call can be replaced; the default blocks until the dialogue
// is closed.
std::function<void(TWMessageDialogue&)> ShowWMessageDialogueModally = [](TWMessageDialogue& d) { d.exec(); };

TWMessageDialogue::TWMessageDialogue(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      colourstrings_(std::make_unique<TColourWideStringList>()) {
  setObjectName("WMessageDialogue");
  setWindowTitle(QStringLiteral("Vendraxil Tools"));
  setSizeGripEnabled(true);
  QFont f(QStringLiteral("Arial"));
  f.setPixelSize(11);
  setFont(f);
  resize(267, 358);
  ApplyTMSStyleToForm(this, Global_TMSStyle);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  ListBoxEntries = new QListView(this);
  ListBoxEntries->setObjectName("ListBoxEntries");
  ListBoxEntries->setUniformItemSizes(true);
  ListBoxEntries->setSelectionMode(QAbstractItemView::SingleSelection);
  rows_ = new TRows(this);
  ListBoxEntries->setModel(rows_);
  ListBoxEntries->setItemDelegate(new TOwnerDraw(this));
  layout->addWidget(ListBoxEntries, 1);

  AdvPanelBottom = new QWidget(this);
  AdvPanelBottom->setObjectName("AdvPanelBottom");
  AdvPanelBottom->setFixedHeight(86);
  auto* buttons = new QHBoxLayout(AdvPanelBottom);
  ButtonHelp = new QPushButton(style()->standardIcon(QStyle::SP_DialogHelpButton), tr("Help"), AdvPanelBottom);
  ButtonHelp->setObjectName("ButtonHelp");
  ButtonOK = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), tr("OK"), AdvPanelBottom);
  ButtonOK->setObjectName("ButtonOK");
  ButtonOK->setDefault(true);
  buttons->addStretch(1);
  buttons->addWidget(ButtonHelp);
  buttons->addWidget(ButtonOK);
  layout->addWidget(AdvPanelBottom);
  // OK is the default and the cancel button: Enter and Escape both close with OK.
  connect(ButtonOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(ButtonHelp, &QPushButton::clicked, this, [this] { HandleAHelpFileChoice(help_context_); });
}

// Clears the shared pointer only when this is the shared dialogue. EnsureWMessageDialogue can then
// make a new one, and the delete at application end meets null instead of a dead object.
TWMessageDialogue::~TWMessageDialogue() {
  if (WMessageDialogue == this) WMessageDialogue = nullptr;
}

// Starts a new showing: the lines of the last one are dropped and the row count goes to 0 with
// them, so no row is left without a text behind it.
void TWMessageDialogue::SetParams(int AHelpContext, bool lb_visible, bool AWith_numbers,
                                  const QString& Caption_message) {
  help_context_ = AHelpContext;
  SetHelpContext(this, AHelpContext);
  setWindowTitle(Caption_message);
  colourstrings_->with_numbers = AWith_numbers;
  ListBoxEntries->setVisible(lb_visible);
  colourstrings_->Clear();
  rows_->SetCount(0);
}

// The text goes in before the row count grows, so a row that is painted has its text. Each call
// resets the model, which is why a caller adding many lines should switch off updates meanwhile.
void TWMessageDialogue::AddToListbox(const QString& s, int fore, int back) {
  TMyCanvasColourRec rec;
  rec.values[0] = fore;
  rec.values[2] = back;
  colourstrings_->AddObject(s, std::make_unique<TColoursHolder>(rec));
  rows_->SetCount(colourstrings_->Count());
}

int TWMessageDialogue::ListBoxCount() const { return rows_->rowCount(); }

void TWMessageDialogue::ListBoxEntriesDrawItem(QPainter& canvas, int Index, const QRect& Rect) const {
  colourstrings_->DrawItem(canvas, Index, 95, Rect);
}

void TWMessageDialogue::resizeEvent(QResizeEvent* e) {
  QDialog::resizeEvent(e);
  // Repaints all rows at the new width, as they are drawn by hand to the rectangle given.
  ListBoxEntries->viewport()->update();
}

void EnsureWMessageDialogue() {
  if (WMessageDialogue) return;
  WMessageDialogue = new TWMessageDialogue;
  WMessageDialogue->colourstrings().imagelist = &ImageListMain();
  // Let go with the application.
  qAddPostRoutine([] { delete WMessageDialogue; });
}

// An unknown kind answers 0 before the dialogue is made. An empty list returns after it is made
// but before anything in it changes.
int ShowListInMessageDialogue(TToolNumber ATool, int AKind) {
  if (AKind < 0 || AKind >= kLemmatiserListCount) return 0;
  // Lemma lists are counted by their own function. For the other kinds this is the one call here
  // that passes both tool and kind; GetAString below gets neither, so keep the count before the
  // loop.
  const int count = AKind == kLemmaList ? LemmaPairEntriesAltogether(ATool) : TraversedOne(ATool, 2147483647, AKind);
  EnsureWMessageDialogue();
  if (count <= 0) return count;
  TWMessageDialogue& d = *WMessageDialogue;
  const TTextsett_rec32 ts = GetTextSettings();
  QFont font = d.ListBoxEntries->font();
  const std::u16string family = FixedText16(ts.font.name, 101);
  // Without a font name in the settings the list box keeps the font it has.
  if (!family.empty()) font.setFamily(QString::fromStdU16String(family));
  d.ListBoxEntries->setFont(font);
  d.ListBoxEntries->setUpdatesEnabled(false);
  // With 120 entries, rows 0 to 49 are read and "etc." is added, making at most 51 lines, while
  // the caption still gives 120.
  const int n = std::min(count, 50);
  const TListKindView& kind = kListKinds[AKind];
  d.SetParams(kind.help_context, true, false,
              QString::fromStdString(Format(ResStr(kind.caption), {double(count), Tool_Name(ATool)})));
  for (int i = 0; i < n; ++i) {
    QString line;
    if (AKind == kLemmaList) {
      const std::u16string head = LemmaHeadWords(ATool, i);
      // A head word "go" with variants "went" and "gone" gives "go (went,gone)". An empty head
      // leaves the line empty, and it is skipped below.
      if (!head.empty()) line = QString::fromStdU16String(head + u" (" + LemmaVariantsOf(ATool, head, u",") + u")");
    } else {
      line = QString::fromStdU16String(GetAString(i, true, ts.lcid));
    }
    if (!line.isEmpty()) d.AddToListbox(line, -1, -1);
  }
  if (count > 50) d.AddToListbox(QStringLiteral("etc."), -1, -1);
  // Must come before the modal call, or the list would not be painted while the dialogue is open.
  d.ListBoxEntries->setUpdatesEnabled(true);
  ShowWMessageDialogueModally(d);
  return count;
}

// With three entries, index 7 or -1 selects entry 0; an empty box gets -1, which is Qt's "no
// selection".
void SetSafeItemIndex(QComboBox* ACombo, int AIndex) {
  if (!ACombo) return;
  if (AIndex >= 0 && AIndex < ACombo->count()) ACombo->setCurrentIndex(AIndex);
  else ACombo->setCurrentIndex(ACombo->count() > 0 ? 0 : -1);
}

}  // namespace vx
