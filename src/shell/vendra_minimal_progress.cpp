/*
 * Keeps one progress record and shows it either on the tool's status bar or through the
 * controller. The setters store a value in the record and then call Report, which picks the place
 * and yields to waiting events. ShowWhere or ClearAllAndShow starts a display and Hide ends it;
 * while hidden, values are still stored but only errors are shown. The free functions at the end
 * turn counts into percentages and pass on the changed ones.
 */
#include "shell/vendra_minimal_progress.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/tarnbuf.h"
#include "platform/vx_messages.h"
#include "platform/vx_strings.h"
#include "shell/vendra_minimal.h"

namespace vx {

namespace {

constexpr int kMessageChars = 200;
constexpr int kMessageBoxWarning = 0x30;

// The field has 201 places, so at most 200 UTF-16 units are kept. With 250 units and a high
// surrogate at index 199, the cut moves back to 199 units.
void store_message(char16_t* field, const std::string& text) {
  std::u16string w = Utf8ToUtf16(text);
  std::size_t n = std::min<std::size_t>(w.size(), kMessageChars);
  // Never leave half of a surrogate pair at the cut.
  if (n == kMessageChars && n > 0 && w[n - 1] >= 0xD800 && w[n - 1] <= 0xDBFF) --n;
  SetFixedText16(field, 201, std::u16string_view(w).substr(0, n), n);
}

std::string message_of(const char16_t* field) { return FixedTextUtf8(field, 201); }

}  // namespace

// Report posts nothing for 0, so a new action needs a case here to reach the controller.
std::uint16_t ProgressCommandOf(int action) {
  switch (action) {
    case paThisPercent: return cmd::ProgressThisPercent;
    case paOverallPercent: return cmd::ProgressOverallPercent;
    case paShortMessage: return cmd::ProgressShortMessage;
    case paLongMessage: return cmd::ProgressLongMessage;
    case paShowWhere: return cmd::ProgressShowWhere;
    case paRunningWords: return cmd::ProgressRunningWords;
    case paMemory: return cmd::ProgressMemory;
    case paClearAll: return cmd::ProgressClearAll;
    case paClearPercentages: return cmd::ProgressClearPercentages;
    case paShowTimeToGo: return cmd::ProgressTimeToGo;
    default: return 0;
  }
}

// The record starts at zero, so a first ThisPercent(0) counts as unchanged and reports nothing.
TProgressClass::TProgressClass() { std::memset(&fparams, 0, sizeof fparams); }

TProgressClass::~TProgressClass() = default;

// The text is read from the long message, so the caller must store it there first, as ShowError
// and FatalError do.
void TProgressClass::message_box(const std::string& caption) {
  std::string text = message_of(fparams.long_message);
  if (hooks.message_box) hooks.message_box(text, caption, kMessageBoxWarning);
  else ShowSuiteMessage(TMessageKind::Warning, caption, text);
}

// A bar takes the number as it is; as text, 42 becomes "42%" and anything below 1 blanks the
// panel.
void TProgressClass::draw_percent(int panel, int value, bool as_bar) {
  if (as_bar) ProgressStatusBar->PutAStatusbarProgressPercent(panel, value);
  else ProgressStatusBar->PutAStatusbarMessage(panel, value >= 1 ? std::to_string(value) + "%" : std::string());
}

void TProgressClass::Report(int action) {
  MyYieldProcess();
  // Errors are never swallowed by a hidden reporter.
  if (Hidden && action != paError && action != paFatalError) return;
  // When the tool is chosen but has no bar, or a bar without panels, the report goes the
  // controller's way instead.
  if (AtShellOrTool == sotTool && ProgressStatusBar && ProgressStatusBar->PanelCount() > 0) {
    switch (action) {
      case paThisPercent: draw_percent(spThisPercent, fparams.this_percent, fuse_statusbar_progress_THIS); break;
      case paOverallPercent:
        draw_percent(spOverallPercent, fparams.overall_percent, fuse_statusbar_progress_OVERALL);
        break;
      case paShortMessage:
        ProgressStatusBar->PutAStatusbarMessage(spShortMessage, message_of(fparams.short_message));
        break;
      case paLongMessage:
        ProgressStatusBar->PutAStatusbarMessage(spLongMessage, message_of(fparams.long_message));
        break;
      case paClearAll:
      case paClearPercentages:
        draw_percent(spThisPercent, 0, fuse_statusbar_progress_THIS);
        draw_percent(spOverallPercent, 0, fuse_statusbar_progress_OVERALL);
        ProgressStatusBar->PutAStatusbarMessage(spLongMessage, std::string());
        ProgressStatusBar->PutAStatusbarMessage(spShortMessage, std::string());
        break;
      case paError: message_box(ResStr("_VXError")); break;
      case paFatalError:
        message_box(ResStr("_VXHalting"));
        if (hooks.halt) hooks.halt();
        else std::exit(1);
        return;
      // The remaining actions, such as running words and memory, draw nothing on the status bar.
      default: break;
    }
  } else {
    if (action == paError) {
      message_box(ResStr("_VXError"));
    } else if (action == paFatalError) {
      message_box(ResStr("_VXHalting"));
      if (hooks.halt) hooks.halt();
      else std::exit(1);
      return;
    } else if (!Hidden) {
      // The record is handed over before the command is posted, so the new values are in place
      // when the controller reacts.
      SetProgressParams(fparams);
      if (std::uint16_t command = ProgressCommandOf(action)) PostToController(command);
    }
  }
  MyYieldProcess();
}

void TProgressClass::ClearAllAndShow(TPoint centre, TShellOrTool where) {
  AtShellOrTool = where;
  if (where == sotShell && hooks.set_foreground_window) hooks.set_foreground_window(GetProgressWnd());
  ShowWhere(where);
  // ShowWhere has already lifted Hidden, without which ClearAll's report would be dropped. The
  // styles come before ClearAll too, so its zeros are drawn in the right form.
  SetUseStatusbarProgressThis(where == sotTool);
  SetUseStatusbarProgressOverall(where == sotTool);
  ClearAll(centre);
}

void TProgressClass::ShowWhere(TShellOrTool where) {
  AtShellOrTool = where;
  Hidden = false;
  Report(paShowWhere);
}

void TProgressClass::ClearBarsOnly() {
  ThisPercent(0);
  OverallPercent(0);
}

// An unchanged value returns before Report, so it also skips the yield to waiting events. While
// hidden, a new value is stored and answers True though nothing is drawn.
bool TProgressClass::ThisPercent(int value) {
  if (value == fparams.this_percent) return false;
  fparams.this_percent = value;
  Report(paThisPercent);
  return true;
}

bool TProgressClass::OverallPercent(int value) {
  if (value == fparams.overall_percent) return false;
  fparams.overall_percent = value;
  Report(paOverallPercent);
  return true;
}

void TProgressClass::ProgressShortMessage(const std::string& text) {
  store_message(fparams.short_message, text);
  Report(paShortMessage);
}

void TProgressClass::ProgressLongMessage(const std::string& text) {
  store_message(fparams.long_message, text);
  Report(paLongMessage);
}

// With position 30 out of 120 the bar goes to 25; without a positive out_of it keeps its last
// value.
void TProgressClass::ProgressShortMessageOutOf(const std::string& text, std::int64_t position, std::int64_t out_of) {
  ProgressShortMessage(text);
  if (out_of > 0) ThisPercent(PercentOf(position, out_of));
}

void TProgressClass::RunningWords(std::int32_t value) {
  fparams.running_words = value;
  Report(paRunningWords);
}

void TProgressClass::Memory() { Report(paMemory); }

void TProgressClass::ShowTimeToGo() {
  Hidden = false;
  Report(paShowTimeToGo);
}

void TProgressClass::ShowError(const std::string& text) {
  store_message(fparams.long_message, text);
  Report(paError);
}

void TProgressClass::FatalError(const std::string& text) {
  store_message(fparams.long_message, text);
  Report(paFatalError);
}

// The bars are switched to text first, so the zeros of ClearBarsOnly show as blanks. Hidden is set
// after that, because Report would otherwise drop those zeros.
void TProgressClass::Hide() {
  SetUseStatusbarProgressThis(false);
  SetUseStatusbarProgressOverall(false);
  ClearBarsOnly();
  PostToController(cmd::ProgressHide);
  if (ProgressStatusBar) {
    // Blanked directly as well, since ClearBarsOnly redraws nothing for a percentage that is
    // already 0.
    ProgressStatusBar->PutAStatusbarMessage(spThisPercent, std::string());
    ProgressStatusBar->PutAStatusbarMessage(spOverallPercent, std::string());
    ProgressStatusBar->PutAStatusbarMessage(spLongMessage, std::string());
  }
  Hidden = true;
  if (hooks.bring_application_to_front) hooks.bring_application_to_front();
}

// The flag is kept even without a status bar, and draw_percent goes by it; flag and panel style
// must change together.
void TProgressClass::SetUseStatusbarProgressThis(bool b) {
  fuse_statusbar_progress_THIS = b;
  if (ProgressStatusBar)
    ProgressStatusBar->SetPanelStyle(spThisPercent, b ? kPanelStyleProgressBar : kPanelStyleTextEllipsis);
}

void TProgressClass::SetUseStatusbarProgressOverall(bool b) {
  fuse_statusbar_progress_OVERALL = b;
  if (ProgressStatusBar)
    ProgressStatusBar->SetPanelStyle(spOverallPercent, b ? kPanelStyleProgressBar : kPanelStyleTextEllipsis);
}

void TProgressClass::ClearAll(TPoint centre) {
  std::memset(&fparams, 0, sizeof fparams);
  fparams.centre_x = centre.x;
  fparams.centre_y = centre.y;
  Report(paClearAll);
}

TProgressClass& Progress() {
  static TProgressClass reporter;
  return reporter;
}

// Cut towards zero and not held to 100: 1 of 3 gives 33, and 5 of 4 gives 125.
int PercentOf(std::int64_t n, std::int64_t total) {
  if (total <= 0) return 0;
  // n*100 cannot overflow for any count a corpus reaches (below 2^56).
  std::int64_t p = (n * 100) / total;
  // A huge ratio is clamped rather than wrapped: 30,000,000 of 1 would be 3,000,000,000, more than
  // a 32-bit int holds.
  if (p > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (p < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return int(p);
}

// The caller keeps last between calls. Starting it at -1 forces the first call through, but
// OverallPercent still ignores a value equal to its record.
void ShowOverallPercentOf(std::int64_t n, std::int64_t total, int& last) {
  int p = PercentOf(n, total);
  if (p != last) {
    Progress().OverallPercent(p);
    last = p;
  }
}

void ShowThisPercentOf(std::int64_t n, std::int64_t total, int& last, bool forwards) {
  // Backwards, 25 of 100 shows 75; a total of 0 gives 0 in this direction too, not 100.
  int p = forwards ? PercentOf(n, total) : PercentOf(total - n, total);
  if (p != last) {
    Progress().ThisPercent(p);
    last = p;
  }
}

}  // namespace vx
