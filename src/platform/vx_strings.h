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

// One argument of Format: text or number, already turned into text by its constructor.
struct FormatArg {
  std::string text;
  bool is_number = false;
  FormatArg(std::string_view s) : text(s) {}
  FormatArg(const std::string& s) : text(s) {}
  FormatArg(const char* s) : text(s ? s : "") {}
  FormatArg(int v) : text(std::to_string(v)), is_number(true) {}
  FormatArg(unsigned v) : text(std::to_string(v)), is_number(true) {}
  FormatArg(long v) : text(std::to_string(v)), is_number(true) {}
  FormatArg(unsigned long v) : text(std::to_string(v)), is_number(true) {}
  FormatArg(long long v) : text(std::to_string(v)), is_number(true) {}
  FormatArg(unsigned long long v) : text(std::to_string(v)), is_number(true) {}
  FormatArg(double v);
};

// Replaces %s, %d, %u, %n, %x and %.Nf (and %% by %) with the arguments in order, as the
// suite's format routine does. Missing arguments leave the placeholder out.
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

}  // namespace vx
