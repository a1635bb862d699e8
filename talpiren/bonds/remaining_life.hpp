// A bond's remaining life (laufzeit) from its settlement and maturity dates, one coupon
// a year.
//
// Dates are spreadsheet serial day numbers: days since 30 December 1899, the count the
// spreadsheets use (1 March 1900 is 61, 31 December 9999 is 2958465). A fractional part,
// a time of day, is ignored. The calendar is the Gregorian one throughout; the
// spreadsheets' serials agree with it only from 1 March 1900 on (they count a 29
// February 1900 that never was), so an earlier date, like a later one than 9999-12-31,
// has no laufzeit and answers NaN.
//
// The coupons fall on the anniversaries of maturity. The next coupon is the first of them
// after settlement, and
//
//     laufzeit = (whole years from the next coupon to maturity)
//              + (days from settlement to the next coupon) / (days of the current period),
//
// the current period running from the anniversary before the next coupon to it, in
// actual days (Actual/Actual as ISMA counts it for one coupon a year). On a coupon date
// the next coupon is a year away and the answer is a whole number.
//
// End of month: a maturity on the last day of its month puts every coupon on the last
// day of that month (a 28 February 2027 maturity has a coupon on 29 February 2028; a 29
// February maturity, on 28 February in common years). Otherwise a day the month lacks
// becomes its last day. This is the rule of the spreadsheets' coupon functions, whose
// COUPNUM(s;m;1;1) − 1 + COUPDAYSNC(s;m;1;1)/COUPDAYS(s;m;1;1) gives the same bits.
//
// Settlement on maturity leaves nothing to run: 0. Settlement after maturity has no
// laufzeit: NaN.
#pragma once

namespace talpiren::bonds {

// The laufzeit in years of a bond settled on the serial day settlement and maturing on
// the serial day maturity; NaN for a date out of range, not finite, or a settlement
// after maturity.
double remaining_life(double settlement, double maturity);

}  // namespace talpiren::bonds
