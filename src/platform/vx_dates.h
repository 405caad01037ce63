// The suite's two date forms and their conversions.
//
//   date-time:   days since 1899-12-30 00:00 as a double, the fraction the time of day, in
//                local time (a file's time as found on disk is given in this form);
//   Julian date: the date-time plus kJulianDateConst (so 1899-12-30 00:00 is 2415018.5), the
//                form the suite's records store textual dates in. 0 means "no date".
#pragma once

#include <string>
#include <string_view>

namespace vx {

inline constexpr double kJulianDateConst = 2415018.5;

// The date-time of a calendar date and time of day (no range check beyond the calendar's).
double EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, double second = 0);
// The calendar date of a date-time.
void DecodeDate(double datetime, int& year, int& month, int& day);

// The last write time of a file as a date-time; 0 when it cannot be read.
double FileDateTime(const std::string& filename);
// The current local time as a date-time.
double NowDateTime();
// The current local time as text in the strftime form given ("%Y-%m-%d %H:%M:%S"); at most 63
// characters.
std::string LocalTimeText(const char* format);
// The time of day as the logs and the messages show it: "hh:mm:ss".
inline std::string TimeToStr() { return LocalTimeText("%H:%M:%S"); }
// A time in seconds since 1970-01-01 UTC as a local date-time.
double DateTimeFromUnixTime(long long seconds);

double DateTimeToJulianAddingConst(double datetime);
// The Julian date shown as text: plot basis 1 the year and month ("2024-03"), 2 the year only,
// any other the full date ("2024-03-05"); with_time adds " hh:mm". A Julian date of 0 gives "".
std::string JulianToStringRemovingConst(double julian, int plot_basis, bool with_time);
// Negative, 0 or positive as a is before, at or after b.
int CompareJulianDates(double a, double b);

// Reads a date the user wrote: "yyyy-mm-dd", "yyyy/mm/dd" or "dd.mm.yyyy", each optionally
// followed by a blank and "hh:mm" or "hh:mm:ss". True with the Julian date when the text is one
// of these and names a real date.
bool UserStrDateAndTimeParsed(std::string_view text, double& julian);

}  // namespace vx
