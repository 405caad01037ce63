/*
 * Turns values into text and back: a printf-like formatter, a lookup of message texts by name, UTF
 * conversions and small parsing and matching helpers. Format walks its pattern once; for a
 * placeholder with an argument left, format_one makes the bare piece and Format pads it to the
 * width. The message functions share one table built on first use, and lookups go through an index
 * of pointers into it.
 */
#include "platform/vx_strings.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <unordered_map>

#include <unicode/unistr.h>

namespace vx {

// Fifteen significant digits show 0.1 as 0.1, where seventeen would give 0.10000000000000001.
FormatArg::FormatArg(double v) : is_number(true), dvalue(v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.15g", v);
  text = buf;
}

namespace {

// Inserts "," between groups of three digits of the integer part of a fixed-point text.
std::string with_thousands(const std::string& fixed) {
  std::size_t start = (!fixed.empty() && (fixed[0] == '-' || fixed[0] == '+')) ? 1 : 0;
  std::size_t end = fixed.find('.');
  if (end == std::string::npos) end = fixed.size();
  std::string out = fixed.substr(0, start);
  std::size_t digits = end - start;
  for (std::size_t i = 0; i < digits; ++i) {
    out += fixed[start + i];
    std::size_t left = digits - i - 1;
    // A comma follows a digit when a multiple of three digits is still to come: in -1234567.50
    // that is after 1 (6 left) and after 4 (3 left), giving -1,234,567.50.
    if (left > 0 && left % 3 == 0) out += ',';
  }
  out += fixed.substr(end);
  return out;
}

// The sign doesn't count as a digit: -5 with precision 3 becomes -005. Longer numbers are not cut.
std::string zero_pad(std::string digits, int precision) {
  bool neg = !digits.empty() && digits[0] == '-';
  std::string body = neg ? digits.substr(1) : digits;
  if (precision > 0 && int(body.size()) < precision) body.insert(0, std::size_t(precision) - body.size(), '0');
  return neg ? "-" + body : body;
}

std::string format_one(char type, int precision, const FormatArg& a) {
  // Holds the longest fixed text: a double has up to 309 integer digits, and a sign, a point and
  // the 100 decimals allowed below bring that to 411 characters.
  char buf[512];
  switch (type) {
    case 'd':
      if (!a.is_number) return a.text;
      return zero_pad(a.is_integer ? std::to_string(a.ivalue) : std::to_string((long long)a.dvalue), precision);
    case 'u':
      if (!a.is_number) return a.text;
      return zero_pad(a.is_integer ? std::to_string(a.uvalue) : std::to_string((unsigned long long)a.dvalue),
                      precision);
    case 'x':
      if (!a.is_number) return a.text;
      // Negative numbers show in 64-bit two's complement: -1 gives sixteen F digits, whether it
      // came as an integer or a double.
      std::snprintf(buf, sizeof buf, "%llX", a.is_integer ? a.uvalue : (unsigned long long)(long long)a.dvalue);
      return zero_pad(buf, precision);
    case 'f':
    case 'n':
    case 'e':
      if (!a.is_number) return a.text;
      std::snprintf(buf, sizeof buf, type == 'e' ? "%.*E" : "%.*f", precision < 0 ? 2 : std::min(precision, 100),
                    a.dvalue);
      return type == 'n' ? with_thousands(buf) : std::string(buf);
    case 'g':
      if (!a.is_number) return a.text;
      std::snprintf(buf, sizeof buf, "%.*g", precision < 0 ? 15 : std::min(std::max(precision, 1), 100), a.dvalue);
      return buf;
    default:  // 's'
      if (precision >= 0 && a.text.size() > std::size_t(precision)) return a.text.substr(0, std::size_t(precision));
      return a.text;
  }
}

}  // namespace

std::string Format(std::string_view fmt, std::initializer_list<FormatArg> args) {
  std::string out;
  out.reserve(fmt.size() + 32);
  auto it = args.begin();
  for (std::size_t i = 0; i < fmt.size(); ++i) {
    char c = fmt[i];
    if (c != '%' || i + 1 >= fmt.size()) {
      out += c;
      continue;
    }
    if (fmt[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // %[-][width][.precision]type
    std::size_t j = i + 1;
    bool left = false;
    if (j < fmt.size() && fmt[j] == '-') {
      left = true;
      ++j;
    }
    // Precision -1 means none was given, which differs from 0: %.0f of 2.7 gives 3, %f gives 2.70.
    // Both numbers are capped at 1000, so a long run of digits can't overflow the int.
    int width = 0, precision = -1;
    while (j < fmt.size() && fmt[j] >= '0' && fmt[j] <= '9') width = std::min(width * 10 + (fmt[j++] - '0'), 1000);
    if (j < fmt.size() && fmt[j] == '.') {
      ++j;
      precision = 0;
      while (j < fmt.size() && fmt[j] >= '0' && fmt[j] <= '9')
        precision = std::min(precision * 10 + (fmt[j++] - '0'), 1000);
    }
    if (j >= fmt.size()) {
      out.append(fmt.substr(i));
      break;
    }
    char type = char(std::tolower(static_cast<unsigned char>(fmt[j])));
    if (type != 's' && type != 'd' && type != 'u' && type != 'n' && type != 'x' && type != 'f' && type != 'g' &&
        type != 'e') {
      // Only the % is copied and the scan goes on right after it, so an unknown placeholder such
      // as %5q comes out as written and takes no argument.
      out += c;
      continue;
    }
    // The loop's own increment then steps past the type letter.
    i = j;
    if (it == args.end()) continue;
    std::string piece = format_one(type, precision, *it++);
    if (int(piece.size()) < width) {
      std::string pad(std::size_t(width) - piece.size(), ' ');
      piece = left ? piece + pad : pad + piece;
    }
    out += piece;
  }
  return out;
}

namespace {
struct ResEntry {
  std::string_view name;
  std::string text;
};

const std::vector<ResEntry>& table() {
  static const std::vector<ResEntry> t = {
#define VXRES(name, text) {name, text},
#include "platform/vx_resource_strings.inc"
#undef VXRES
  };
  return t;
}

// The pointers stay good because the table is const and doesn't grow once built. emplace keeps the
// first of duplicate names, so ResStr answers the earliest text while ResStrEntries lists them
// all.
const std::unordered_map<std::string_view, const std::string*>& index() {
  static const auto m = [] {
    std::unordered_map<std::string_view, const std::string*> m;
    for (const auto& e : table()) m.emplace(e.name, &e.text);
    return m;
  }();
  return m;
}
}  // namespace

const std::string& ResStr(std::string_view name) {
  auto it = index().find(name);
  if (it != index().end()) return *it->second;
  // One per thread, so threads don't disturb each other; the next unknown name on the same thread
  // overwrites the text behind an earlier reference.
  static thread_local std::string missing;
  missing = std::string(name);
  return missing;
}

bool HasResStr(std::string_view name) { return index().count(name) != 0; }

std::vector<std::string_view> ResStrNames() {
  std::vector<std::string_view> v;
  for (const auto& e : table()) v.push_back(e.name);
  return v;
}

std::vector<std::pair<std::string_view, std::string_view>> ResStrEntries() {
  std::vector<std::pair<std::string_view, std::string_view>> v;
  for (const auto& e : table()) v.emplace_back(e.name, e.text);
  return v;
}

std::u16string Utf8ToUtf16(std::string_view s) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), int32_t(s.size())));
  return std::u16string(reinterpret_cast<const char16_t*>(u.getBuffer()), std::size_t(u.length()));
}

std::string Utf16ToUtf8(std::u16string_view s) {
  icu::UnicodeString u(reinterpret_cast<const UChar*>(s.data()), int32_t(s.size()));
  std::string out;
  u.toUTF8String(out);
  return out;
}

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// The cast to unsigned matters where char is signed: UTF-8 bytes from 128 up would be negative
// there, count as blanks and be trimmed.
std::string TrimBlanks(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

std::u16string TrimBlanksW(std::u16string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && s[b] <= u' ') ++b;
  while (e > b && s[e - 1] <= u' ') --e;
  return std::u16string(s.substr(b, e - b));
}

bool TryStrToInt(std::u16string_view s, std::int32_t& v) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == u' ') ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) negative = s[i++] == u'-';
  if (i == s.size()) return false;
  std::int64_t n = 0;
  for (; i < s.size(); ++i) {
    if (s[i] < u'0' || s[i] > u'9') return false;
    n = n * 10 + (s[i] - u'0');
    // One above the maximum is let through because -2147483648 needs it; the check after the sign
    // is applied refuses 2147483648 itself. Testing after each digit also keeps n far from
    // overflowing.
    if (n > std::int64_t(INT32_MAX) + 1) return false;
  }
  if (negative) n = -n;
  if (n < INT32_MIN || n > INT32_MAX) return false;
  v = std::int32_t(n);
  return true;
}

bool TryStrToInt(std::string_view s, std::int32_t& v) {
  std::u16string w(s.begin(), s.end());  // only ASCII can make a number
  return TryStrToInt(std::u16string_view(w), v);
}

bool WildcardMatch(std::u16string_view p, std::u16string_view w) {
  // Iterative matching with one back-track point, the last "*" seen.
  std::size_t pi = 0, wi = 0, star = std::u16string_view::npos, mark = 0;
  while (wi < w.size()) {
    if (pi < p.size() && (p[pi] == u'?' || p[pi] == w[wi])) {
      ++pi;
      ++wi;
    } else if (pi < p.size() && p[pi] == u'*') {
      star = pi++;
      mark = wi;
    } else if (star != std::u16string_view::npos) {
      // The last star takes one more character and matching restarts after it. With *ab and aab,
      // the star first takes nothing, b fails on the second a, then the star takes the first a and
      // ab matches.
      pi = star + 1;
      wi = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == u'*') ++pi;
  return pi == p.size();
}

void AddToListWithSeparatorIfNeeded(std::string& list, std::string_view item, std::string_view separator) {
  if (!list.empty()) list += separator;
  list += item;
}

std::string StringInNCharacterChunks(std::string_view text, std::string_view continuation, char32_t break_char, int n) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), std::int32_t(text.size())));
  const std::int32_t length = u.countChar32();
  if (n < 1 || length <= n) return std::string(text);
  std::vector<UChar32> cps;
  cps.reserve(std::size_t(length));
  for (std::int32_t i = 0; i < u.length(); i = u.moveIndex32(i, 1)) cps.push_back(u.char32At(i));
  std::string out;
  std::size_t at = 0;
  while (at < cps.size()) {
    std::size_t end = std::min(cps.size(), at + std::size_t(n));
    if (end < cps.size()) {
      // Searching back from the limit finds the latest break: "ab cd ef" with n 4 and a blank as
      // break_char gives "ab ", "cd " and "ef". With no break found, end stays at the limit, so
      // each round takes at least one character.
      for (std::size_t k = end; k > at; --k)
        if (char32_t(cps[k - 1]) == break_char) {
          end = k;
          break;
        }
    }
    if (at > 0) {
      out += "\r\n";
      out += continuation;
    }
    icu::UnicodeString piece;
    for (std::size_t k = at; k < end; ++k) piece.append(cps[k]);
    piece.toUTF8String(out);
    at = end;
  }
  return out;
}

}  // namespace vx
