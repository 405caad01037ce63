#include "platform/vx_rich_edit.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "platform/vx_locale_compare.h"
#include "platform/vx_stream.h"
#include "platform/vx_strings.h"

namespace vx {

void TRichEditDoc::Clear() { runs_.clear(); }

void TRichEditDoc::SetSelText(const std::u16string& text) {
  if (text.empty()) return;
  // Joining equal neighbours keeps the runs few; no run is ever empty and two adjacent runs always
  // differ in attributes.
  if (!runs_.empty() && runs_.back().attr == SelAttributes) runs_.back().text += text;
  else runs_.push_back({SelAttributes, text});
}

std::u16string TRichEditDoc::Text() const {
  std::u16string t;
  for (const Run& r : runs_) t += r.text;
  return t;
}

int TRichEditDoc::LineCount() const {
  const std::u16string t = Text();
  if (t.empty()) return 0;
  int n = 0;
  // "a\r\nb" has one break and an unfinished last line, so 2; "a\r\nb\r\n" has two breaks and
  // nothing after them, also 2. The joined text is searched because a break may lie across two
  // runs.
  for (std::size_t at = 0; (at = t.find(u"\r\n", at)) != std::u16string::npos; at += 2) ++n;
  if (t.size() < 2 || t.compare(t.size() - 2, 2, u"\r\n") != 0) ++n;
  return n;
}

std::string TRichEditDoc::RtfText() const {
  // One colour table entry per colour used, in order of first use.
  std::vector<std::int32_t> colours;
  for (const Run& r : runs_)
    if (std::find(colours.begin(), colours.end(), r.attr.colour) == colours.end()) colours.push_back(r.attr.colour);
  std::string out =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\r\n{\\colortbl ;";
  char buf[64];
  for (std::int32_t c : colours) {
    // Red is the lowest byte: 0x0000FF gives \red255\green0\blue0.
    std::snprintf(buf, sizeof buf, "\\red%d\\green%d\\blue%d;", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    out += buf;
  }
  out += "}\r\n\\pard\\plain\\f0";
  for (const Run& r : runs_) {
    const auto ci = std::find(colours.begin(), colours.end(), r.attr.colour) - colours.begin() + 1;
    // \fs counts half points, so size 10 becomes \fs20. The space at the end closes the control
    // word and is not text.
    std::snprintf(buf, sizeof buf, "\\fs%d\\cf%d ", std::max(1, r.attr.size) * 2, int(ci));
    out += buf;
    for (std::size_t i = 0; i < r.text.size(); ++i) {
      const char16_t c = r.text[i];
      if (c == u'\r') {
        if (i + 1 < r.text.size() && r.text[i + 1] == u'\n') ++i;
        out += "\\par\r\n";
      } else if (c == u'\n') {
        out += "\\par\r\n";
      } else if (c == u'\t') {
        out += "\\tab ";
      } else if (c == u'\\' || c == u'{' || c == u'}') {
        out += '\\';
        out += char(c);
      } else if (c < 32) {
        // other control characters have no place in the text
      } else if (c < 128) {
        out += char(c);
      } else {
        std::snprintf(buf, sizeof buf, "\\u%d?", int(std::int16_t(c)));
        out += buf;
      }
    }
  }
  out += "\r\n}\r\n";
  return out;
}

void TRichEditDoc::SaveToFile(const std::string& filename) const {
  const std::string bytes = PlainText ? Utf16ToUtf8(Text()) : RtfText();
  WriteFileAtomically(filename, bytes.data(), bytes.size());
}

}  // namespace vx

namespace vx {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The state of one RTF group.
struct TRtfGroup {
  // Copied to the stack at "{" and restored at "}", so a change inside a group, skip included,
  // ends with it.
  TRichTextAttributes attr;
  bool skip = false;  // a destination that gives no text
  int uc = 1;         // characters that stand in for a \u character
};

class TRtfReader {
 public:
  TRtfReader(std::string_view rtf, TRichEditDoc& doc) : rtf_(rtf), doc_(doc) {}

  void Run() {
    while (at_ < rtf_.size()) {
      const char c = rtf_[at_++];
      if (c == '{') {
        // No flush is needed: the new group starts with the same attributes, so the gathered text
        // may go on.
        stack_.push_back(cur_);
      } else if (c == '}') {
        // The gathered text must be appended before the outer attributes come back, or it would
        // take those.
        Flush();
        if (stack_.empty()) return;
        cur_ = stack_.back();
        stack_.pop_back();
        in_colour_table_ = in_colour_table_ && cur_.skip;
      } else if (c == '\\') {
        ControlSymbolOrWord();
      } else if (c == ';' && in_colour_table_) {
        // Each ";" closes an entry. The leading one of the table stores 0 as entry 0, which makes
        // \cf1 the first listed colour.
        colours_.push_back(red_ | (green_ << 8) | (blue_ << 16));
        red_ = green_ = blue_ = 0;
      } else if (c != '\r' && c != '\n') {
        Text(AnsiToUtf16(std::string_view(&c, 1), 1252));
      }
    }
    Flush();
  }

 private:
  void Text(const std::u16string& t) {
    if (skip_after_u_ > 0) {
      --skip_after_u_;
      return;
    }
    if (!cur_.skip) pending_ += t;
  }
  void Flush() {
    if (pending_.empty()) return;
    // The document's own SelAttributes are changed and keep the format of the last text read.
    doc_.SelAttributes = cur_.attr;
    doc_.SetSelText(pending_);
    pending_.clear();
  }
  void SetAttr(const TRichTextAttributes& a) {
    if (a == cur_.attr) return;
    Flush();
    cur_.attr = a;
  }

  void ControlSymbolOrWord() {
    if (at_ >= rtf_.size()) return;
    const char c = rtf_[at_];
    if (!std::isalpha(static_cast<unsigned char>(c))) {
      ++at_;
      if (c == '\\' || c == '{' || c == '}') Text(std::u16string(1, char16_t(c)));
      else if (c == '\'' && at_ + 2 <= rtf_.size()) {
        const int hi = HexDigit(rtf_[at_]), lo = HexDigit(rtf_[at_ + 1]);
        // Both digits are consumed even when they are not hexadecimal; the character is then
        // dropped. \'80 gives 8 * 16 + 0 = 128, the euro sign in code page 1252.
        at_ += 2;
        const char byte = char(hi * 16 + lo);
        if (hi >= 0 && lo >= 0) Text(AnsiToUtf16(std::string_view(&byte, 1), 1252));
      } else if (c == '*') cur_.skip = true;
      else if (c == '\r' || c == '\n') Text(u"\r\n");
      else if (c == '~') Text(u"\u00A0");
      return;
    }
    std::string word;
    while (at_ < rtf_.size() && std::isalpha(static_cast<unsigned char>(rtf_[at_]))) word += rtf_[at_++];
    bool has_param = false;
    long param = 0;
    // A "-" belongs to the number only when a digit follows it.
    const std::size_t digits = at_ + (at_ < rtf_.size() && rtf_[at_] == '-' ? 1 : 0);
    if (digits < rtf_.size() && std::isdigit(static_cast<unsigned char>(rtf_[digits]))) {
      // At most nine digits are taken, so that stol cannot overflow even a 32-bit long.
      std::size_t end = digits;
      while (end < rtf_.size() && std::isdigit(static_cast<unsigned char>(rtf_[end])) && end - digits < 9) ++end;
      param = std::stol(std::string(rtf_.substr(at_, end - at_)));
      has_param = true;
      at_ = end;
    }
    if (at_ < rtf_.size() && rtf_[at_] == ' ') ++at_;
    Word(word, has_param, param);
  }

  void Word(const std::string& w, bool has_param, long param) {
    if (w == "par" || w == "line") Text(u"\r\n");
    else if (w == "tab") Text(u"\t");
    else if (w == "u" && has_param) {
      Text(std::u16string(1, char16_t(param < 0 ? param + 65536 : param)));
      skip_after_u_ = cur_.uc;
    } else if (w == "uc" && has_param) cur_.uc = int(std::max(0L, param));
    else if (w == "fs" && has_param && param > 0) {
      TRichTextAttributes a = cur_.attr;
      a.size = int(param / 2);
      SetAttr(a);
    } else if (w == "cf" && has_param) {
      TRichTextAttributes a = cur_.attr;
      // A number outside the table gives colour 0. The table must come before the text that uses
      // it, as colours are looked up at once.
      a.colour = param >= 0 && std::size_t(param) < colours_.size() ? colours_[std::size_t(param)] : 0;
      SetAttr(a);
    } else if (w == "colortbl") {
      cur_.skip = in_colour_table_ = true;
    } else if (w == "red" || w == "green" || w == "blue") {
      (w == "red" ? red_ : w == "green" ? green_ : blue_) = std::int32_t(param & 0xFF);
    } else if (w == "fonttbl" || w == "stylesheet" || w == "info" || w == "pict" || w == "header" || w == "footer") {
      cur_.skip = true;
    }
  }

  std::string_view rtf_;
  TRichEditDoc& doc_;
  std::size_t at_ = 0;
  TRtfGroup cur_;
  std::vector<TRtfGroup> stack_;
  std::u16string pending_;
  int skip_after_u_ = 0;
  bool in_colour_table_ = false;
  std::vector<std::int32_t> colours_;
  std::int32_t red_ = 0, green_ = 0, blue_ = 0;
};

}  // namespace

bool ReadRtfInto(std::string_view rtf, TRichEditDoc& doc) {
  if (rtf.substr(0, 5) != "{\\rtf") return false;
  TRtfReader(rtf, doc).Run();
  return true;
}

}  // namespace vx
