#include "bonds/remaining_life.hpp"

#include <cmath>

#include "numeric/numeric.hpp"

namespace talpiren::bonds {
namespace {

struct Date {
    long long year;
    int month;  // 1 to 12
    int day;    // 1 to 31
};

// Days are counted internally from 1 March of year 0 of the proleptic Gregorian
// calendar, in years that run from March to February: the leap day then ends its year,
// and the day of the year from 1 March is (153·m + 2)/5 + d − 1 for the month m counted
// from March (0) to February (11), exact for every month (the months from March have
// 31, 30, 31, 30, 31 days, repeating). Every date handled here is after year 0, so
// every count is non-negative and integer division is plain truncation.
constexpr long long days_per_400_years = 146097;  // 400·365 + 97 leap days

constexpr long long days_before_year(long long march_year) {
    return 365 * march_year + march_year / 4 - march_year / 100 + march_year / 400;
}

constexpr long long day_count(long long year, int month, int day) {
    const long long march_year = month <= 2 ? year - 1 : year;
    const int march_month = month <= 2 ? month + 9 : month - 3;
    return days_before_year(march_year) + (153 * march_month + 2) / 5 + day - 1;
}

// The spreadsheets' serial 0 is 30 December 1899.
constexpr long long serial_zero = day_count(1899, 12, 30);

constexpr long long serial_of(const Date& d) { return day_count(d.year, d.month, d.day) - serial_zero; }

// The range that has serials: 1 March 1900 to 31 December 9999.
constexpr long long first_serial = serial_of({1900, 3, 1});
constexpr long long last_serial = serial_of({9999, 12, 31});
static_assert(first_serial == 61 && last_serial == 2958465,
              "1 March 1900 is serial 61 and 31 December 9999 serial 2958465");

constexpr Date date_of(long long serial) {
    const long long days = serial + serial_zero;
    const long long era = days / days_per_400_years;
    const long long in_era = days % days_per_400_years;
    // in_era / 365 overshoots the March year by at most one: an era has only 97 leap
    // days, fewer than a year's 365.
    long long march_year = in_era / 365;
    if (days_before_year(march_year) > in_era) {
        --march_year;
    }
    const long long day_of_year = in_era - days_before_year(march_year);
    const int march_month = static_cast<int>((5 * day_of_year + 2) / 153);
    const int day = static_cast<int>(day_of_year - (153 * march_month + 2) / 5 + 1);
    const int month = march_month < 10 ? march_month + 3 : march_month - 9;
    const long long year = era * 400 + march_year + (month <= 2 ? 1 : 0);
    return {year, month, day};
}
static_assert(date_of(61).month == 3 && date_of(61).day == 1 && date_of(61).year == 1900);
static_assert(date_of(2958465).year == 9999 && date_of(2958465).day == 31);

constexpr bool is_leap_year(long long year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

constexpr int days_in_month(long long year, int month) {
    constexpr int common[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap_year(year) ? 29 : common[month - 1];
}

// The coupon date in year: the maturity's month and day, the last day of the month for
// a maturity at the end of its month, and the month's last day for a day it lacks.
constexpr Date coupon_in(long long year, const Date& maturity, bool end_of_month) {
    const int last = days_in_month(year, maturity.month);
    const int day = end_of_month || maturity.day > last ? last : maturity.day;
    return {year, maturity.month, day};
}

}  // namespace

double remaining_life(double settlement, double maturity) {
    // A time of day does not move a date. Not finite or out of range: no date, NaN (the
    // comparisons fail for NaN).
    const double s = std::floor(settlement);
    const double m = std::floor(maturity);
    if (!(s >= static_cast<double>(first_serial) && s <= static_cast<double>(last_serial) &&
          m >= static_cast<double>(first_serial) && m <= static_cast<double>(last_serial))) {
        return numeric::not_a_number;
    }
    const long long settled = static_cast<long long>(s);
    const long long matures = static_cast<long long>(m);
    if (settled > matures) {
        return numeric::not_a_number;  // settled after maturity: no life left to measure
    }
    if (settled == matures) {
        return 0.0;
    }
    const Date maturity_date = date_of(matures);
    const bool end_of_month =
        maturity_date.day == days_in_month(maturity_date.year, maturity_date.month);
    // The next coupon: this year's anniversary if it is after settlement, else next
    // year's. It is never after maturity, since maturity itself is an anniversary after
    // settlement.
    long long year = date_of(settled).year;
    Date next = coupon_in(year, maturity_date, end_of_month);
    if (serial_of(next) <= settled) {
        ++year;
        next = coupon_in(year, maturity_date, end_of_month);
    }
    const Date previous = coupon_in(year - 1, maturity_date, end_of_month);
    const double whole_years = static_cast<double>(maturity_date.year - year);
    const double days_left = static_cast<double>(serial_of(next) - settled);
    const double period_days = static_cast<double>(serial_of(next) - serial_of(previous));
    return whole_years + days_left / period_days;
}

}  // namespace talpiren::bonds
