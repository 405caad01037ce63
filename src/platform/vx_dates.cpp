/*
 * Converts between calendar dates, Unix times, date-times and Julian dates. Times from the system
 * pass through local_datetime, which splits them into local calendar fields and hands these to
 * EncodeDateTime; DecodeDate goes the other way. Both rest on a pair of integer day-count
 * functions, and the Julian form is a fixed offset added on top. Text is read by
 * UserStrDateAndTimeParsed and written by JulianToStringRemovingConst. No state is kept between
 * calls.
 */
#include "platform/vx_dates.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <sys/stat.h>

namespace vx {

namespace {

// Days from 1970-01-01 of a proleptic Gregorian date, and back.
long days_from_civil(long y, unsigned m, unsigned d) {
  // January and February count as months 10 and 11 of the year before, which puts the leap day
  // last: 29 February gets doy (153 * 11 + 2) / 5 + 29 - 1 = 365.
  y -= m <= 2;
  // Division truncates towards zero, so negative years are shifted first to round down; yoe then
  // stays within 0 to 399.
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + long(doe) - 719468;
}

void civil_from_days(long z, long& y, unsigned& m, unsigned& d) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  // The corrections take out the leap days before dividing. Day 1460 is the leap day that ends
  // year 3: (1460 - 1) / 365 = 3, where a plain division would give 4.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = long(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y += (m <= 2);
}

constexpr long kDaysTo1970 = 25569;  // 1899-12-30 .. 1970-01-01

// m must be 1 to 12, since it indexes the table; the parser checks it first.
int days_in_month(int y, int m) {
  static const int k[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) return 29;
  return k[m - 1];
}

double local_datetime(std::time_t t, long nanoseconds) {
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return 0;
  return EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                        tm.tm_sec + double(nanoseconds) / 1e9);
}

}  // namespace

std::string LocalTimeText(const char* format) {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  // strftime answers 0 when the text and its terminator do not fit, so an overlong format gives an
  // empty string.
  const std::size_t n = std::strftime(buf, sizeof buf, format, &tm);
  return std::string(buf, n);
}

// For 2024-03-05 12:00 the day count is 19787 + 25569 = 45356 and the time adds 0.5, giving
// 45356.5.
double EncodeDateTime(int year, int month, int day, int hour, int minute, double second) {
  double days = double(days_from_civil(year, unsigned(month), unsigned(day)) + kDaysTo1970);
  return days + (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

void DecodeDate(double datetime, int& year, int& month, int& day) {
  long y;
  unsigned m, d;
  // floor, not truncation, finds the day before the epoch as well: -0.25 is 18:00 on 1899-12-29,
  // and truncating would give the 30th.
  civil_from_days(long(std::floor(datetime)) - kDaysTo1970, y, m, d);
  year = int(y), month = int(m), day = int(d);
}

double FileDateTime(const std::string& filename) {
  struct stat st {};
  if (filename.empty() || ::stat(filename.c_str(), &st) != 0) return 0;
  return local_datetime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

double NowDateTime() {
  std::timespec ts{};
  std::timespec_get(&ts, TIME_UTC);
  return local_datetime(ts.tv_sec, ts.tv_nsec);
}

double DateTimeFromUnixTime(long long seconds) { return local_datetime(std::time_t(seconds), 0); }

double DateTimeToJulianAddingConst(double datetime) { return datetime + kJulianDateConst; }

std::string JulianToStringRemovingConst(double julian, int plot_basis, bool with_time) {
  if (julian == 0) return {};
  const double dt = julian - kJulianDateConst;
  int y, m, d;
  DecodeDate(dt, y, m, d);
  char buf[48];
  if (plot_basis == 2) std::snprintf(buf, sizeof buf, "%04d", y);
  else if (plot_basis == 1) std::snprintf(buf, sizeof buf, "%04d-%02d", y, m);
  else std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  std::string out = buf;
  if (with_time) {
    // Near 2460375 a double steps by about 4.7e-10 days, so 14:30 can come back as slightly under
    // 870 minutes. The 1e-6 lifts it over the edge; without it floor could show 14:29.
    const long minutes = long(std::floor((dt - std::floor(dt)) * 1440.0 + 1e-6));
    std::snprintf(buf, sizeof buf, " %02ld:%02ld", minutes / 60 % 24, minutes % 60);
    out += buf;
  }
  return out;
}

int CompareJulianDates(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

bool UserStrDateAndTimeParsed(std::string_view text, double& julian) {
  std::string s(text);
  int a = 0, b = 0, c = 0, hh = 0, mm = 0, ss = 0, used = 0;
  int y, m, d;
  char sep1 = 0, sep2 = 0;
  // "05.03.2024" also fills all five fields here, with dots as separators; the separator test
  // turns it away and the next pattern overwrites the numbers.
  if (std::sscanf(s.c_str(), "%4d%c%2d%c%2d%n", &a, &sep1, &b, &sep2, &c, &used) == 5 && sep1 == sep2 &&
      (sep1 == '-' || sep1 == '/')) {
    y = a, m = b, d = c;
  } else if (std::sscanf(s.c_str(), "%2d.%2d.%4d%n", &a, &b, &c, &used) == 3) {
    d = a, m = b, y = c;
  } else {
    return false;
  }
  std::string rest = s.substr(std::size_t(used));
  if (!rest.empty()) {
    int more = 0;
    const int got = std::sscanf(rest.c_str(), " %2d:%2d%n:%2d%n", &hh, &mm, &more, &ss, &more);
    // more holds the end of the last complete part and must reach the end of the text. For "
    // 14:30:" it stays at 6 of 7 characters, so the text is refused.
    if (got < 2 || std::size_t(more) != rest.size() || rest[0] != ' ') return false;
    if (hh > 23 || mm > 59 || ss > 59 || hh < 0 || mm < 0 || ss < 0) return false;
  }
  // The month is tested before days_in_month uses it. julian is written after every check has
  // passed, so a refused text leaves it unchanged.
  if (y < 1 || m < 1 || m > 12 || d < 1 || d > days_in_month(y, m)) return false;
  julian = DateTimeToJulianAddingConst(EncodeDateTime(y, m, d, hh, mm, ss));
  return true;
}

}  // namespace vx
