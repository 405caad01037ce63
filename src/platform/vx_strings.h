// Text helpers shared by every subsystem: Delphi-style formatting, resource strings, UTF
// conversions.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vx {

// One argument of Format: text or number. Numbers keep their value (integers exactly) and a
// text form for %s.
struct FormatArg {
  std::string text;
  bool is_number = false;
  bool is_integer = false;
  long long ivalue = 0;           // integers
  unsigned long long uvalue = 0;  // integers, as unsigned (for %u and %x)
  double dvalue = 0;              // every number
  FormatArg(std::string_view s) : text(s) {}
  FormatArg(const std::string& s) : text(s) {}
  FormatArg(const char* s) : text(s ? s : "") {}
  FormatArg(int v) : FormatArg(static_cast<long long>(v)) {}
  FormatArg(long v) : FormatArg(static_cast<long long>(v)) {}
  FormatArg(long long v)
      : text(std::to_string(v)),
        is_number(true),
        is_integer(true),
        ivalue(v),
        uvalue(static_cast<unsigned long long>(v)),
        dvalue(double(v)) {}
  FormatArg(unsigned v) : FormatArg(static_cast<unsigned long long>(v)) {}
  FormatArg(unsigned long v) : FormatArg(static_cast<unsigned long long>(v)) {}
  FormatArg(unsigned long long v)
      : text(std::to_string(v)),
        is_number(true),
        is_integer(true),
        ivalue(static_cast<long long>(v)),
        uvalue(v),
        dvalue(double(v)) {}
  FormatArg(double v);
};

// The suite's format routine: %s text, %d integer, %u unsigned, %x hexadecimal (upper case),
// %f fixed, %n fixed with thousands separators, %e scientific, %g general, %% a percent sign.
// Each may carry "-" (left-justify), a width and a precision: for d, u and x the least number
// of digits (zero-padded), for f, n and e the decimals (default 2), for s the most characters.
// An argument of the wrong kind is shown as it is; missing arguments leave the placeholder out.
std::string Format(std::string_view fmt, std::initializer_list<FormatArg> args);

// The suite's message texts, looked up by their names ("_VXError"). An unknown name answers
// the name itself, so a missing text shows, never crashes.
const std::string& ResStr(std::string_view name);
// True when the table holds the name (tests check that every name used is there).
bool HasResStr(std::string_view name);
// All names of the table, in table order.
std::vector<std::string_view> ResStrNames();
// Every entry of the table (name, text), in table order; a name may appear more than once.
std::vector<std::pair<std::string_view, std::string_view>> ResStrEntries();

// UTF-8 <-> UTF-16 (invalid sequences become U+FFFD).
std::u16string Utf8ToUtf16(std::string_view s);
std::string Utf16ToUtf8(std::u16string_view s);

std::string TrimBlanks(std::string_view s);
// The text without the control characters and blanks (code 32 and below) at either end.
std::u16string TrimBlanksW(std::u16string_view s);

// A whole decimal integer: optional leading blanks, an optional sign, digits and nothing after
// them, within the 32-bit signed range. False (v unchanged) for anything else.
bool TryStrToInt(std::string_view s, std::int32_t& v);
bool TryStrToInt(std::u16string_view s, std::int32_t& v);
// The text with the ASCII letters A..Z lower-cased (other bytes as they are).
std::string LowerAscii(std::string_view s);

// True when the word matches the pattern, in which "?" stands for any one character and "*"
// for any run of characters (none included); every other character matches only itself.
bool WildcardMatch(std::u16string_view pattern, std::u16string_view word);

// Appends item to list, with separator between them when list is not empty.
void AddToListWithSeparatorIfNeeded(std::string& list, std::string_view item, std::string_view separator);

// Cuts a text into lines of at most n characters (code points): each line ends just after the
// last break_char within its n characters, or after n characters when there is none. The lines
// are joined by CR LF followed by continuation (so that the lines after the first begin with
// it). A text of at most n characters, or n below 1, comes back as it is.
std::string StringInNCharacterChunks(std::string_view text, std::string_view continuation, char32_t break_char, int n);

}  // namespace vx
