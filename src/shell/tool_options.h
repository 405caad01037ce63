// The options of the command-line programs (tools/, bench/): each numeric value is read whole,
// in decimal, and within the range the program gives, or the program ends with a usage message.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

// A command line the program cannot take; the message says what is wrong with it.
class EToolUsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The value of option as a whole number in [lo, hi]: optional sign, decimal digits, nothing
// else. EToolUsageError ("--span: \"abc\" is not a whole number from 1 to 101") otherwise.
std::int64_t ParseWholeOption(std::string_view option, std::string_view text, std::int64_t lo, std::int64_t hi);
// The same for [0, hi] up to 2^64 - 1 (seeds and byte counts); no sign.
std::uint64_t ParseUnsignedOption(std::string_view option, std::string_view text, std::uint64_t hi);
// A decimal number in [lo, hi] (finite).
double ParseRealOption(std::string_view option, std::string_view text, double lo, double hi);

// Walks the arguments after the program's name.
class TToolArgs {
 public:
  TToolArgs(int argc, char** argv) : args_(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0)) {}
  explicit TToolArgs(std::vector<std::string> args) : args_(std::move(args)) {}

  // Moves to the next argument; false after the last.
  bool Next() { return ++at_ < args_.size(); }
  const std::string& Arg() const { return args_[at_]; }
  bool Is(std::string_view option) const { return Arg() == option; }
  // The argument after the option as its value; EToolUsageError when there is none.
  const std::string& Value();
  template <typename T>
  T Whole(std::int64_t lo, std::int64_t hi) {
    const std::string& option = Arg();
    return T(ParseWholeOption(option, Value(), lo, hi));
  }
  std::uint64_t Unsigned(std::uint64_t hi) {
    const std::string& option = Arg();
    return ParseUnsignedOption(option, Value(), hi);
  }
  double Real(double lo, double hi) {
    const std::string& option = Arg();
    return ParseRealOption(option, Value(), lo, hi);
  }
  // The arguments not taken yet, from the one after the current.
  std::vector<std::string> Rest() const;

 private:
  std::vector<std::string> args_;
  std::size_t at_ = std::size_t(-1);
};

// Prints "program: message" and the usage text (each on standard error) and answers 2, the
// exit code of a command line the program cannot take.
int ReportUsageError(std::string_view program, const EToolUsageError& e, std::string_view usage);

}  // namespace vx
