/*
 * Reads the arguments of command-line programs and checks their numeric values. TToolArgs steps
 * through the arguments and passes an option with its value to a Parse function, which returns the
 * number or throws EToolUsageError. A program that catches the error can hand it to
 * ReportUsageError and use the answer as its exit code.
 */
#include "shell/tool_options.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vx {

namespace {

[[noreturn]] void refuse(std::string_view option, std::string_view text, const std::string& what) {
  throw EToolUsageError(std::string(option) + ": \"" + std::string(text) + "\" is not " + what);
}

template <typename T>
bool whole(std::string_view text, T& v) {
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);  // "+5" as 5
  if (digits.empty() || digits.front() == '+') return false;
  // std::from_chars stops at the first character it cannot use, so end must reach the end of the
  // text: "5x" is refused. A value too large for T sets ec.
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  return ec == std::errc() && end == digits.data() + digits.size();
}

}  // namespace

std::int64_t ParseWholeOption(std::string_view option, std::string_view text, std::int64_t lo, std::int64_t hi) {
  std::int64_t v = 0;
  if (!whole(text, v) || v < lo || v > hi)
    refuse(option, text, "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
  return v;
}

std::uint64_t ParseUnsignedOption(std::string_view option, std::string_view text, std::uint64_t hi) {
  std::uint64_t v = 0;
  if (text.empty() || text.front() == '-' || !whole(text, v) || v > hi)
    refuse(option, text, "a whole number from 0 to " + std::to_string(hi));
  return v;
}

double ParseRealOption(std::string_view option, std::string_view text, double lo, double hi) {
  const std::string s(text);
  char* end = nullptr;
  const double v = s.empty() ? NAN : std::strtod(s.c_str(), &end);
  // std::strtod accepts "inf" and "nan", and a NaN would pass both range comparisons, hence the
  // test for a finite value.
  if (s.empty() || end != s.c_str() + s.size() || !std::isfinite(v) || v < lo || v > hi) {
    char range[96];
    std::snprintf(range, sizeof range, "a number from %g to %g", lo, hi);
    refuse(option, text, range);
  }
  return v;
}

const std::string& TToolArgs::Value() {
  const std::string& option = Arg();
  if (at_ + 1 >= args_.size()) throw EToolUsageError(option + " needs a value");
  // Moving on to the value makes the following Next skip it.
  return args_[++at_];
}

std::vector<std::string> TToolArgs::Rest() const {
  // Before the first Next the index is the largest std::size_t, and then all arguments are
  // returned.
  const std::size_t from = at_ == std::size_t(-1) ? 0 : at_ + 1;
  return from < args_.size() ? std::vector<std::string>(args_.begin() + std::ptrdiff_t(from), args_.end())
                             : std::vector<std::string>();
}

int ReportUsageError(std::string_view program, const EToolUsageError& e, std::string_view usage) {
  std::fprintf(stderr, "%.*s: %s\n%.*s", int(program.size()), program.data(), e.what(), int(usage.size()),
               usage.data());
  if (!usage.empty() && usage.back() != '\n') std::fputc('\n', stderr);
  return 2;
}

}  // namespace vx
