/*
 * Builds a status bar of text panels, two percentage panels and the Stop and Help buttons, and
 * reports mouse actions on them through callbacks. Callers name a panel by its function number,
 * while the callbacks receive its index from left to right; order_ links the two. Text and
 * percentages go to the widgets through labels_ and percents_. In the other direction an event
 * filter on the widgets finds the function through function_of_widget_, turns it into an index and
 * calls the matching callback.
 */
#include "ui/vx_statusbar.h"

#include <QLabel>
#include <QMouseEvent>
#include <QProgressBar>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>

namespace vx {

TVXStatusBar::TVXStatusBar(QWidget* parent) : QStatusBar(parent) {
  setSizeGripEnabled(true);
  // Registers the label under its function and appends that to order_, so the order of the calls
  // fixes the panel indexes: general is 0, long message 4, Stop 5 and Help 6. Only the long
  // message has a stretch factor and takes up spare width.
  auto makeLabel = [this](int function, int width, int stretch) {
    auto* l = new QLabel(this);
    l->setMinimumWidth(width);
    // Plain text keeps Qt from reading a message such as <p> as markup.
    l->setTextFormat(Qt::PlainText);
    l->setContentsMargins(4, 0, 4, 0);
    labels_[function] = l;
    order_.push_back(function);
    // Permanent widgets stay in view when QStatusBar shows a temporary message.
    addPermanentWidget(l, stretch);
  };
  // A percentage panel is a stack with a text page and a bar page, one of them visible. The text
  // page is added first, so it shows at the start.
  auto makePercent = [this](int function) {
    Percent p;
    p.stack = new QStackedWidget(this);
    p.text = new QLabel(p.stack);
    p.text->setAlignment(Qt::AlignCenter);
    p.bar = new QProgressBar(p.stack);
    p.bar->setRange(0, 100);
    p.bar->setTextVisible(true);
    p.bar->setMaximumHeight(16);
    p.stack->addWidget(p.text);
    p.stack->addWidget(p.bar);
    p.stack->setFixedWidth(100);
    percents_[function] = p;
    order_.push_back(function);
    addPermanentWidget(p.stack);
  };
  makeLabel(kPanelGeneral, 80, 0);
  makeLabel(kPanelShortMessage, 120, 0);
  makePercent(kPanelThisStep);
  makePercent(kPanelOverall);
  makeLabel(kPanelLongMessage, 160, 1);

  stop_ = new QToolButton(this);
  stop_->setText(tr("Stop"));
  stop_->setIcon(style()->standardIcon(QStyle::SP_BrowserStop));
  stop_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  stop_->setToolTip(tr("stop the work in progress"));
  stop_->setAutoRaise(true);
  order_.push_back(kPanelStop);
  addPermanentWidget(stop_);
  help_ = new QToolButton(this);
  help_->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
  help_->setToolTip(tr("help"));
  help_->setAutoRaise(true);
  order_.push_back(kPanelHelp);
  addPermanentWidget(help_);
  connect(stop_, &QToolButton::clicked, this, [this] { ClickPanel(PanelIndexOfFunction(kPanelStop)); });
  connect(help_, &QToolButton::clicked, this, [this] { ClickPanel(PanelIndexOfFunction(kPanelHelp)); });
  // Hidden until work starts, but Stop keeps its place in order_, so the index of Help does not
  // shift.
  stop_->setVisible(false);
  for (const auto& [function, label] : labels_) function_of_widget_[label] = function;
  // The stack and both of its pages are mapped, because a mouse event goes first to the innermost
  // widget under the pointer.
  for (const auto& [function, p] : percents_) {
    function_of_widget_[p.stack] = function;
    function_of_widget_[p.text] = function;
    function_of_widget_[p.bar] = function;
  }
  function_of_widget_[stop_] = kPanelStop;
  function_of_widget_[help_] = kPanelHelp;
  // Comes after the maps are filled, since the filter passes over widgets it cannot find there.
  // The keys are const pointers, while installing a filter needs a mutable object.
  for (const auto& [w, function] : function_of_widget_) const_cast<QObject*>(w)->installEventFilter(this);
}

// The panels outlive this part of the bar while the base deletes them: they must not reach
// the filter then.
TVXStatusBar::~TVXStatusBar() {
  for (const auto& [w, function] : function_of_widget_) const_cast<QObject*>(w)->removeEventFilter(this);
  function_of_widget_.clear();
}

bool TVXStatusBar::eventFilter(QObject* watched, QEvent* e) {
  const auto it = function_of_widget_.find(watched);
  if (it == function_of_widget_.end()) return QStatusBar::eventFilter(watched, e);
  const int index = PanelIndexOfFunction(it->second);
  // Qt delivers a press before the double click, so a left double click on a text panel calls
  // OnPanelClick first and then OnPanelDblClick.
  if (e->type() == QEvent::MouseButtonDblClick && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
    if (OnPanelDblClick) OnPanelDblClick(index);
  } else if (e->type() == QEvent::MouseButtonPress) {
    const auto* m = static_cast<QMouseEvent*>(e);
    if (m->button() == Qt::RightButton && OnPanelRightClick) OnPanelRightClick(index);
    // A click on a text or percentage panel (the buttons report their own clicks).
    if (m->button() == Qt::LeftButton && watched != stop_ && watched != help_) ClickPanel(index);
  }
  // The event is passed on, not consumed, so the buttons still receive their presses and can emit
  // clicked.
  return QStatusBar::eventFilter(watched, e);
}

// The inverse of PanelIndexOfFunction; both answer -1 for something unknown.
int TVXStatusBar::PanelIndexToPanelFunction(int index) const {
  return index < 0 || index >= PanelCount() ? -1 : order_[index];
}

int TVXStatusBar::PanelIndexOfFunction(int function) const {
  for (int i = 0; i < PanelCount(); ++i)
    if (order_[i] == function) return i;
  return -1;
}

void TVXStatusBar::PutAStatusbarMessage(int function, const QString& text) {
  if (auto it = labels_.find(function); it != labels_.end()) {
    it->second->setText(text);
    return;
  }
  // Text on a percentage panel brings its text page to the front. The bar keeps its value and the
  // recorded style stays the same, so PanelStyle need not match the page in view.
  if (auto it = percents_.find(function); it != percents_.end()) {
    it->second.text->setText(text);
    it->second.stack->setCurrentWidget(it->second.text);
  }
}

QString TVXStatusBar::PanelText(int function) const {
  if (auto it = labels_.find(function); it != labels_.end()) return it->second->text();
  // Gives the text page's content even while the bar is in front.
  if (auto it = percents_.find(function); it != percents_.end()) return it->second.text->text();
  return {};
}

void TVXStatusBar::PutAStatusbarProgressPercent(int function, int percent) {
  auto it = percents_.find(function);
  if (it == percents_.end()) return;
  // Out-of-range values are clamped: 150 shows as 100, -5 as 0.
  it->second.bar->setValue(std::clamp(percent, 0, 100));
  // A percentage of 0 does not replace a text in view, but a bar already in front stays there and
  // drops to 0.
  if (percent > 0 || it->second.stack->currentWidget() == it->second.bar)
    it->second.stack->setCurrentWidget(it->second.bar);
}

int TVXStatusBar::ProgressPosition(int function) const {
  auto it = percents_.find(function);
  return it == percents_.end() ? 0 : it->second.bar->value();
}

void TVXStatusBar::SetPanelStyle(int function, int style) {
  auto it = percents_.find(function);
  if (it == percents_.end()) return;
  it->second.style = style;
  // A bar shows once a percentage is put; until then the panel stays blank.
  if (style != kPanelStyleProgress || it->second.bar->value() == 0) {
    it->second.text->clear();
    it->second.stack->setCurrentWidget(it->second.text);
  } else {
    it->second.stack->setCurrentWidget(it->second.bar);
  }
}

int TVXStatusBar::PanelStyle(int function) const {
  auto it = percents_.find(function);
  return it == percents_.end() ? kPanelStyleText : it->second.style;
}

void TVXStatusBar::SetProcessStopButtonVisible(bool visible) { stop_->setVisible(visible); }
// isHidden reflects the button's own setting, whereas isVisible would also be false while the
// window around it is not shown.
bool TVXStatusBar::StopButtonVisible() const { return !stop_->isHidden(); }

// Finds the panel that contains control by walking up its parents, so a label or bar inside a
// stack leads to its panel. A null control, or one outside the bar, gives an empty hint.
QString TVXStatusBar::PanelHint(const QWidget* control) const {
  auto within = [control](const QWidget* panel) {
    for (const QWidget* w = control; w; w = w->parentWidget())
      if (w == panel) return true;
    return false;
  };
  // A text panel's hint is its full text, useful when the panel is too narrow to show it; an empty
  // panel falls back to its tooltip.
  for (const auto& [function, label] : labels_)
    if (within(label)) return label->text().isEmpty() ? label->toolTip() : label->text();
  for (const auto& [function, p] : percents_)
    if (within(p.stack)) {
      // With the bar in front at 42 the hint reads 42%.
      if (p.stack->currentWidget() == p.bar) return QString("%1%").arg(p.bar->value());
      return p.text->text();
    }
  if (within(stop_)) return stop_->toolTip();
  if (within(help_)) return help_->toolTip();
  return {};
}

// Shared by the event filter and both buttons; without a callback the click is dropped.
void TVXStatusBar::ClickPanel(int index) {
  if (OnPanelClick) OnPanelClick(index);
}

}  // namespace vx
