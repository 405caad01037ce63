#include "platform/vx_rich_edit.h"

#include <algorithm>
#include <cstdio>

#include "platform/vx_stream.h"
#include "platform/vx_strings.h"

namespace vx {

void TRichEditDoc::Clear() { runs_.clear(); }

void TRichEditDoc::SetSelText(const std::u16string& text) {
  if (text.empty()) return;
  if (!runs_.empty() && runs_.back().attr == SelAttributes)
    runs_.back().text += text;
  else
    runs_.push_back({SelAttributes, text});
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
  for (std::size_t at = 0; (at = t.find(u"\r\n", at)) != std::u16string::npos; at += 2) ++n;
  if (t.size() < 2 || t.compare(t.size() - 2, 2, u"\r\n") != 0) ++n;
  return n;
}

std::string TRichEditDoc::RtfText() const {
  // One colour table entry per colour used, in order of first use.
  std::vector<std::int32_t> colours;
  for (const Run& r : runs_)
    if (std::find(colours.begin(), colours.end(), r.attr.colour) == colours.end())
      colours.push_back(r.attr.colour);
  std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\r\n{\\colortbl ;";
  char buf[64];
  for (std::int32_t c : colours) {
    std::snprintf(buf, sizeof buf, "\\red%d\\green%d\\blue%d;", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
    out += buf;
  }
  out += "}\r\n\\pard\\plain\\f0";
  for (const Run& r : runs_) {
    const auto ci = std::find(colours.begin(), colours.end(), r.attr.colour) - colours.begin() + 1;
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
