/*
 * Keeps the list of named HTML entities and turns text into escaped XML or coloured HTML. Entity
 * lines reach AddIfFormatOK one at a time, from the inherited file reader or from LoadUpDefaults,
 * and each line that parses becomes a record owned by the list. The escaping and colouring
 * functions do not consult that list: they follow fixed rules and overwrite the caller's output
 * string.
 */
#include "shell/html_utils.h"

#include <cstdio>

#include "platform/vx_strings.h"

namespace vx {

namespace {

std::u16string TrimW(const std::u16string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && s[a] <= 32) ++a;
  while (b > a && s[b - 1] <= 32) --b;
  return s.substr(a, b - a);
}

bool AsInteger(const std::u16string& v, std::int32_t& out) {
  if (v.empty()) return false;
  std::size_t i = 0;
  bool neg = false;
  if (v[0] == u'-' || v[0] == u'+') {
    neg = v[0] == u'-';
    i = 1;
  }
  if (i >= v.size()) return false;
  long long n = 0;
  for (; i < v.size(); ++i) {
    if (v[i] < u'0' || v[i] > u'9') return false;
    n = n * 10 + (v[i] - u'0');
    // Stopping here keeps n far from overflow however many digits follow. 2147483648 itself must
    // pass, because it is valid after a minus sign.
    if (n > 2147483648LL) return false;
  }
  if (neg) n = -n;
  if (n > 2147483647LL || n < -2147483648LL) return false;
  out = std::int32_t(n);
  return true;
}

}  // namespace

void TEntityRecList::AddIfFormatOK(const std::u16string& s) {
  std::size_t p = s.find(u'\t');
  // A TAB is preferred as the separator, and the first blank serves when there is none: "&gt; 62"
  // splits at position 4 into "&gt;" and "62".
  if (p == std::u16string::npos || p < 1 || s[0] != u'&') p = s.find(u' ');
  if (p == std::u16string::npos || p < 1 || s[0] != u'&') return;
  TEntity_rec e;
  e.human = s.substr(0, p);
  const std::u16string value = TrimW(s.substr(p + 1));
  std::int32_t n = 0;
  // A number is taken as the code, other text by its first UTF-16 unit: "x" gives 120, but "7"
  // gives 7 and not 55.
  if (AsInteger(value, n)) e.char_num = n;
  else if (!value.empty()) e.char_num = value[0];
  else e.char_num = 0;
  items_.push_back(std::make_unique<TEntityRecHolder>(e));
}

void TEntityRecList::LoadUpDefaults() {
  AddIfFormatOK(u"&gt; 62");
  AddIfFormatOK(u"&lt; 60");
  AddIfFormatOK(u"&ast; 42");
}

TEntityRecList& EntityList() {
  static TEntityRecList* list = [] {
    auto* l = new TEntityRecList;
    l->LoadUpDefaults();
    return l;
  }();
  return *list;
}

void EscapeForXml(const std::u16string& s, std::u16string& out) {
  out.clear();
  out.reserve(s.size());
  // Each input character is judged once, so the "&" of an inserted entity is not escaped again.
  for (char16_t c : s) {
    switch (c) {
      case u'>': out += u"&gt;"; break;
      case u'"': out += u"&quot;"; break;
      case u'&': out += u"&amp;"; break;
      case u'<': out += u"&lt;"; break;
      default:
        if (c == u'\\' || (c >= 0xA0 && c <= 0xFF)) {
          out += u"&#";
          // U+00E9 comes out as "&#233;".
          for (char ch : std::to_string(int(c))) out.push_back(char16_t(ch));
          out += u';';
        } else {
          out.push_back(c);
        }
    }
  }
}

std::string EscapeForXmlUtf8(const std::string& s) {
  std::u16string out;
  EscapeForXml(Utf8ToUtf16(s), out);
  return Utf16ToUtf8(out);
}

void ColourTagsAsHtml(const std::u16string& s, int colour, std::u16string& out) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%06X", unsigned(colour));
  const std::u16string hexw = Utf8ToUtf16(hex);
  out.clear();
  std::size_t pos = 0;
  for (;;) {
    const std::size_t lt = s.find(u'<', pos);
    if (lt == std::u16string::npos) break;
    const std::size_t gt = s.find(u'>', lt + 1);
    // A "<" that is never closed ends the loop, and the text from pos on is then copied unchanged.
    if (gt == std::u16string::npos) break;
    out.append(s, pos, lt - pos);
    out += u"<font color = \"#" + hexw + u"\">&lt;" + s.substr(lt + 1, gt - lt - 1) + u"&gt;</font>";
    pos = gt + 1;
  }
  out.append(s, pos, std::u16string::npos);
}

}  // namespace vx
