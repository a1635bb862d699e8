// QuantLib's equivalents of the exports, on the same inputs, with everything a QuantLib
// user does per call: for a bond, build its schedule and the fixed-rate bond (one
// annual coupon, Actual/Actual (ISMA), no calendar, unadjusted dates, settled inside its
// first coupon period so that the broken period is the fraction of the life), then ask
// BondFunctions; AIBD is annual compounding, MOOS simple-then-compounded. For an option,
// normalize the units, discount with the annually compounded rate, form the forward of
// the underlying less the dividend's present value and σ√T, and call the Black formula,
// the Black calculator or the implied standard deviation (Newton's method, and Li's rational
// approximation refined by successive over-relaxation).
#include <benchmark/benchmark.h>

#include <ql/cashflows/duration.hpp>
#include <ql/compounding.hpp>
#include <ql/instruments/bonds/fixedratebond.hpp>
#include <ql/interestrate.hpp>
#include <ql/pricingengines/blackcalculator.hpp>
#include <ql/pricingengines/blackformula.hpp>
#include <ql/pricingengines/bond/bondfunctions.hpp>
#include <ql/time/calendars/nullcalendar.hpp>
#include <ql/time/daycounters/actualactual.hpp>
#include <ql/time/schedule.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "bench_common.hpp"

namespace talpiren::bench {

// Turns the shared bond and option inputs into QuantLib's terms, asks QuantLib for the quantity
// that bears an export's name, and times that or hands it out as a callable. Two tables of names
// and function pointers drive both uses: registration walks them to create the benchmarks, and the
// lookup by name and set wraps an entry in a call by index. Dates and model prices are prepared
// outside the timed loops and kept in static vectors, because benchmarks and callables hold
// pointers into them. The allocation count declared here is read before and after a loop, and the
// difference is divided by the iterations.
std::uint64_t allocations();

namespace {

namespace ql = QuantLib;

// Built on first use and then shared, so constructing the day counter does not add to the cost of
// the timed calls after that.
const ql::DayCounter& isma() {
    static const ql::ActualActual day_counter(ql::ActualActual::ISMA);
    return day_counter;
}

// The dates of a bond, which a user holds anyway; building the schedule and the bond
// from them is timed.
struct BondDates {
    ql::Date issue, maturity, settlement;
};

// With 5 periods and 73 of 365 days accrued, settlement falls 73 days after issue and maturity 5
// years after it, leaving 4 + 292/365 = 4.8 years, the laufzeit of the input. The drawn issue days
// stop at 28, so adding years lands on the same day of the month.
BondDates dates_of(const BondInput& b) {
    BondDates d;
    d.issue = ql::Date(b.issue_day, static_cast<ql::Month>(b.issue_month), b.issue_year);
    d.maturity = d.issue + ql::Period(b.periods, ql::Years);
    d.settlement = d.issue + b.days_accrued;
    return d;
}

// The face amount of 100 puts prices, accrued interest and redemption on the scale of the inputs,
// while the coupon has to be a fraction: a kupon of 6.5 becomes 0.065. Maturity is a whole number
// of years after issue, so the forward schedule has no stub period.
ql::FixedRateBond build_bond(const BondInput& b, const BondDates& d) {
    const ql::Schedule schedule(d.issue, d.maturity, ql::Period(ql::Annual), ql::NullCalendar(),
                                ql::Unadjusted, ql::Unadjusted, ql::DateGeneration::Forward, false);
    return ql::FixedRateBond(0, 100.0, schedule, std::vector<ql::Rate>{b.kupon / 100.0}, isma(),
                             ql::Unadjusted, b.rueckzahlung, d.issue);
}

// The two conventions differ in the broken first period. For half a year at 6 % the simple factor
// is 1.03, the compounded one 1.06^0.5 = 1.02956; over a full year both give 1.06.
ql::Compounding compounding(bool aibd) { return aibd ? ql::Compounded : ql::SimpleThenCompounded; }

using BondQuery = double (*)(const ql::FixedRateBond&, const BondInput&, const BondDates&);

// QuantLib's yield search (its default, a safeguarded Newton method, to 1e-10 in the
// yield), in percent.
double ql_yield(const ql::FixedRateBond& bond, double clean, bool aibd, const BondDates& d) {
    // The price handed in is clean, without accrued interest. A failed search throws through this
    // function; the benchmark loop counts the exception and the side-by-side call turns it into
    // NaN.
    return 100.0 * ql::BondFunctions::yield(bond, clean, isma(), compounding(aibd), ql::Annual,
                                            d.settlement);
}

// Leaves the current yield cy as it is and grosses up the rest of the yield by the tax rate. With
// r = 6, kupon 5, kurs 100 and steuersatz 50, cy is 5 and the result (6 - 5) / 0.5 + 5 = 7. The
// rate must stay below 100 and kurs must not be zero; the drawn rates end at 60.
double pre_tax(double r, const BondInput& b, double kurs) {
    const double cy = b.kupon / kurs * 100.0;
    return (r - cy) / (1.0 - b.steuersatz / 100.0) + cy;
}

struct BondEquivalent {
    const char* name;
    BondQuery query;
};

// The names do more than label: the lookup compares them whole, and registration reads from them
// whether an entry searches for a yield (RENDITE or VOR_STEUERN) and which bracketed set it gets
// (the AIBD prefix or not). The lambdas capture nothing, so they convert to plain function
// pointers.
const BondEquivalent bond_equivalents[] = {
    {"AIBD_RENDITE", [](const ql::FixedRateBond& bond, const BondInput& b, const BondDates& d) {
         return ql_yield(bond, b.kurs_aibd, true, d);
     }},
    {"AIBD_KURS", [](const ql::FixedRateBond& bond, const BondInput& b, const BondDates& d) {
         return ql::BondFunctions::cleanPrice(
             bond, ql::InterestRate(b.rendite / 100.0, isma(), ql::Compounded, ql::Annual), d.settlement);
     }},
    {"AIBD_VOR_STEUERN", [](const ql::FixedRateBond& bond, const BondInput& b, const BondDates& d) {
         return pre_tax(ql_yield(bond, b.kurs_aibd, true, d), b, b.kurs_aibd);
     }},
    {"MOOS_RENDITE", [](const ql::FixedRateBond& bond, const BondInput& b, const BondDates& d) {
         return ql_yield(bond, b.kurs_moos, false, d);
     }},
    {"MOOS_KURS", [](const ql::FixedRateBond& bond, const BondInput& b, const BondDates& d) {
         return ql::BondFunctions::cleanPrice(
             bond, ql::InterestRate(b.rendite / 100.0, isma(), ql::SimpleThenCompounded, ql::Annual),
             d.settlement);
     }},
    {"MOOS_VOR_STEUERN", [](const ql::FixedRateBond& bond, const BondInput& b, const BondDates& d) {
         return pre_tax(ql_yield(bond, b.kurs_moos, false, d), b, b.kurs_moos);
     }},
    {"DURATION", [](const ql::FixedRateBond& bond, const BondInput& b, const BondDates& d) {
         return ql::BondFunctions::duration(
             bond, ql::InterestRate(b.rendite / 100.0, isma(), ql::Compounded, ql::Annual),
             ql::Duration::Macaulay, d.settlement);
     }},
    {"MOD_DURATION", [](const ql::FixedRateBond& bond, const BondInput& b, const BondDates& d) {
         // Under annual compounding this is the Macaulay duration divided by 1 + yield: 4.2 years
         // at 5 % become 4.0.
         return ql::BondFunctions::duration(
             bond, ql::InterestRate(b.rendite / 100.0, isma(), ql::Compounded, ql::Annual),
             ql::Duration::Modified, d.settlement);
     }},
    {"STUECKZINS", [](const ql::FixedRateBond& bond, const BondInput&, const BondDates& d) {
         return ql::BondFunctions::accruedAmount(bond, d.settlement);
     }},
};

struct BondCase {
    BondInput input;
    BondDates dates;
};

// Keeps the order of the inputs, so index i means the same bond here as in the set it was made
// from.
std::vector<BondCase> bond_cases(const std::vector<BondInput>& inputs) {
    std::vector<BondCase> out;
    for (const auto& b : inputs) {
        out.push_back({b, dates_of(b)});
    }
    return out;
}

// With the bond built on every call (as a user with a new instrument must), or once
// beforehand (the bond kept, only the query timed). A search QuantLib gives up on throws;
// those calls are counted as failures.
void bond_benchmark(benchmark::State& state, const std::vector<BondCase>* cases, BondQuery query,
                    bool build_each_time, std::size_t* position) {
    // The cases and the position are used when the benchmark runs, after registration has
    // returned, so both must outlive it. The position must lie below the size of the set, which
    // must not be empty.
    const std::size_t n = cases->size();
    std::vector<ql::FixedRateBond> built;
    if (!build_each_time) {
        for (const auto& c : *cases) {
            // Filled in the order of the cases, since the loop uses one index for the kept bond
            // and its input.
            built.push_back(build_bond(c.input, c.dates));
        }
    }
    std::size_t& i = *position;
    std::int64_t failures = 0;
    // Read after the kept bonds are built, so that their allocations are not charged to the
    // queries.
    const std::uint64_t before = allocations();
    for (auto _ : state) {
        const BondCase& c = (*cases)[i];
        try {
            if (build_each_time) {
                const ql::FixedRateBond bond = build_bond(c.input, c.dates);
                benchmark::DoNotOptimize(query(bond, c.input, c.dates));
            } else {
                benchmark::DoNotOptimize(query(built[i], c.input, c.dates));
            }
        } catch (const std::exception&) {
            ++failures;
        }
        // Stands outside the try block, so an input that throws is passed over like any other
        // instead of being tried again. The index refers to the caller's slot and carries over to
        // the next run.
        if (++i == n) {
            i = 0;
        }
    }
    state.counters["inputs"] = static_cast<double>(n);
    state.counters["allocs_per_call"] = static_cast<double>(allocations() - before) /
                                        static_cast<double>(state.iterations());
    state.counters["failures"] = static_cast<double>(failures);
}

// The option in QuantLib's terms.
struct BlackInputs {
    double strike, forward, std_dev, discount, spot_ex_dividend, years;
};

// Times of 1 or more are days, rates and volatilities above 1 are percent, so exactly 1 is a day
// but a rate of 100 %. For spot 100, expiry 730, rate 5, volatility 20 and a dividend of 2.1 at
// day 365: years = 2, discount = 1/1.1025, the dividend is worth 2, the forward is 98 * 1.1025 =
// 108.045 and std_dev is 0.2 * √2 = 0.2828.
BlackInputs black_inputs(const OptionInput& o) {
    BlackInputs b;
    b.years = o.expiry >= 1.0 ? o.expiry / 365.0 : o.expiry;
    const double rate = o.rate > 1.0 ? o.rate / 100.0 : o.rate;
    const double volatility = o.volatility > 1.0 ? o.volatility / 100.0 : o.volatility;
    const double dividend_years = o.dividend_time >= 1.0 ? o.dividend_time / 365.0 : o.dividend_time;
    b.discount = std::pow(1.0 + rate, -b.years);
    // A dividend counts when both its amount and its time are nonzero, the same condition as
    // pays_dividend.
    const double pv_dividend =
        o.dividend != 0.0 && dividend_years != 0.0 ? o.dividend * std::pow(1.0 + rate, -dividend_years) : 0.0;
    b.spot_ex_dividend = o.spot - pv_dividend;
    b.forward = b.spot_ex_dividend / b.discount;
    b.std_dev = volatility * std::sqrt(b.years);
    b.strike = o.strike;
    return b;
}

ql::BlackCalculator calculator(ql::Option::Type type, const BlackInputs& b) {
    return ql::BlackCalculator(type, b.strike, b.forward, b.std_dev, b.discount);
}

// The inputs with the prices of QuantLib's own model at the drawn volatility, so that its
// search, like the library's, has a volatility to find (the library's polynomial puts
// some prices outside what the exact model can reach, where QuantLib throws).
struct QuantLibOption : OptionInput {
    double ql_call_price, ql_put_price;
};

struct OptionEquivalent {
    const char* name;
    double (*call)(const QuantLibOption&);
};

const OptionEquivalent option_equivalents[] = {
    {"CALLVALUE", [](const QuantLibOption& o) {
         const BlackInputs b = black_inputs(o);
         return ql::blackFormula(ql::Option::Call, b.strike, b.forward, b.std_dev, b.discount);
     }},
    {"PUTVALUE", [](const QuantLibOption& o) {
         const BlackInputs b = black_inputs(o);
         return ql::blackFormula(ql::Option::Put, b.strike, b.forward, b.std_dev, b.discount);
     }},
    {"CALLDELTA", [](const QuantLibOption& o) {
         const BlackInputs b = black_inputs(o);
         // The spot passed must be the one the forward was built from, that is, less the
         // dividend's present value. That value does not move with the spot, so the derivative is
         // also the one by the full spot.
         return calculator(ql::Option::Call, b).delta(b.spot_ex_dividend);
     }},
    {"PUTDELTA", [](const QuantLibOption& o) {
         const BlackInputs b = black_inputs(o);
         return calculator(ql::Option::Put, b).delta(b.spot_ex_dividend);
     }},
    {"GAMMA", [](const QuantLibOption& o) {
         const BlackInputs b = black_inputs(o);
         // Call and put share gamma and vega by put-call parity, so the call's calculator serves
         // for both.
         return calculator(ql::Option::Call, b).gamma(b.spot_ex_dividend);
     }},
    {"VEGA", [](const QuantLibOption& o) {
         const BlackInputs b = black_inputs(o);
         // QuantLib's vega is per 1.00 of volatility; the factor makes it per percentage point, so
         // 38 becomes 0.38.
         return calculator(ql::Option::Call, b).vega(b.years) * 0.01;
     }},
    {"CALLTHETA", [](const QuantLibOption& o) {
         const BlackInputs b = black_inputs(o);
         // This theta is per year, not per day.
         return calculator(ql::Option::Call, b).theta(b.spot_ex_dividend, b.years);
     }},
    {"PUTTHETA", [](const QuantLibOption& o) {
         const BlackInputs b = black_inputs(o);
         return calculator(ql::Option::Put, b).theta(b.spot_ex_dividend, b.years);
     }},
    {"IMPLVOLACALL", [](const QuantLibOption& o) {
         const BlackInputs b = black_inputs(o);
         // The search returns σ√T, so dividing by √T and scaling gives percent: 0.2828 over two
         // years comes back as 20.
         return 100.0 * ql::blackFormulaImpliedStdDev(ql::Option::Call, b.strike, b.forward,
                                                      o.ql_call_price, b.discount) / std::sqrt(b.years);
     }},
    {"IMPLVOLAPUT", [](const QuantLibOption& o) {
         const BlackInputs b = black_inputs(o);
         return 100.0 * ql::blackFormulaImpliedStdDev(ql::Option::Put, b.strike, b.forward,
                                                      o.ql_put_price, b.discount) / std::sqrt(b.years);
     }},
    // QuantLib's faster search: Li's rational start refined by successive over-relaxation
    // (its defaults: to 1e-6 in the standard deviation, at most 100 iterations).
    {"IMPLVOLACALL/LiRS", [](const QuantLibOption& o) {
         const BlackInputs b = black_inputs(o);
         return 100.0 * ql::blackFormulaImpliedStdDevLiRS(ql::Option::Call, b.strike, b.forward,
                                                          o.ql_call_price, b.discount) / std::sqrt(b.years);
     }},
    {"IMPLVOLAPUT/LiRS", [](const QuantLibOption& o) {
         const BlackInputs b = black_inputs(o);
         return 100.0 * ql::blackFormulaImpliedStdDevLiRS(ql::Option::Put, b.strike, b.forward,
                                                          o.ql_put_price, b.discount) / std::sqrt(b.years);
     }},
};

std::vector<QuantLibOption> quantlib_options(const std::vector<OptionInput>& inputs) {
    std::vector<QuantLibOption> out;
    for (const auto& o : inputs) {
        QuantLibOption q;
        // Assigns the base part alone; the two model prices are filled in below from the same
        // normalized inputs the searches will use.
        static_cast<OptionInput&>(q) = o;
        const BlackInputs b = black_inputs(o);
        q.ql_call_price = ql::blackFormula(ql::Option::Call, b.strike, b.forward, b.std_dev, b.discount);
        q.ql_put_price = ql::blackFormula(ql::Option::Put, b.strike, b.forward, b.std_dev, b.discount);
        out.push_back(q);
    }
    return out;
}

void option_benchmark(benchmark::State& state, const std::vector<QuantLibOption>* inputs,
                      double (*call)(const QuantLibOption&), std::size_t* position) {
    const std::size_t n = inputs->size();
    std::size_t& i = *position;
    std::int64_t failures = 0;
    const std::uint64_t before = allocations();
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(call((*inputs)[i]));
        } catch (const std::exception&) {
            ++failures;
        }
        if (++i == n) {
            i = 0;
        }
    }
    state.counters["inputs"] = static_cast<double>(n);
    state.counters["allocs_per_call"] = static_cast<double>(allocations() - before) /
                                        static_cast<double>(state.iterations());
    state.counters["failures"] = static_cast<double>(failures);
}

}  // namespace

IndexedCall quantlib_equivalent(const std::string& name, const std::string& set) {
    const Sets& s = sets();
    // Built on the first call and kept for the rest of the program, since the returned callables
    // hold pointers to these vectors.
    static const std::vector<BondCase> bonds = bond_cases(s.bonds);
    static const std::vector<BondCase> aibd_bracketed = bond_cases(s.aibd_bracketed);
    static const std::vector<BondCase> moos_bracketed = bond_cases(s.moos_bracketed);
    // The options of each class, for QuantLib, made once per set: "options/" or
    // "implied/" and the class's name.
    static std::map<std::string, std::vector<QuantLibOption>> option_sets;
    for (const auto& e : bond_equivalents) {
        if (name != e.name) {
            continue;
        }
        // A set name other than the two bracketed ones falls back to the full bond set, whereas an
        // unknown set for an option function gives an empty callable.
        const std::vector<BondCase>* cases = set == "aibd_bracketed" ? &aibd_bracketed
                                             : set == "moos_bracketed" ? &moos_bracketed
                                                                      : &bonds;
        const BondQuery query = e.query;
        return [cases, query](std::size_t i) {
            const BondCase& c = (*cases)[i];
            try {
                const ql::FixedRateBond bond = build_bond(c.input, c.dates);
                return query(bond, c.input, c.dates);
            } catch (const std::exception&) {
                return std::numeric_limits<double>::quiet_NaN();
            }
        };
    }
    for (const auto& e : option_equivalents) {
        if (name != e.name) {
            continue;
        }
        auto found = option_sets.find(set);
        if (found == option_sets.end()) {
            for (const auto& c : s.classes) {
                if (set == std::string("options/") + c.kind->name) {
                    found = option_sets.emplace(set, quantlib_options(c.options)).first;
                } else if (set == std::string("implied/") + c.kind->name) {
                    found = option_sets.emplace(set, quantlib_options(c.implied)).first;
                }
            }
        }
        if (found == option_sets.end()) {
            return {};
        }
        // Later insertions into a std::map leave its elements in place, so this pointer stays
        // valid when other sets are added.
        const std::vector<QuantLibOption>* inputs = &found->second;
        const auto call = e.call;
        return [inputs, call](std::size_t i) {
            try {
                return call((*inputs)[i]);
            } catch (const std::exception&) {
                return std::numeric_limits<double>::quiet_NaN();
            }
        };
    }
    return {};
}

bool has_implied_volatility(const OptionInput& o) {
    const BlackInputs b = black_inputs(o);
    try {
        // Both types must pass, as one set serves call and put searches. The volatilities found
        // are discarded; what decides is whether a search throws.
        for (const auto type : {ql::Option::Call, ql::Option::Put}) {
            const double price = ql::blackFormula(type, b.strike, b.forward, b.std_dev, b.discount);
            ql::blackFormulaImpliedStdDev(type, b.strike, b.forward, price, b.discount);
            ql::blackFormulaImpliedStdDevLiRS(type, b.strike, b.forward, price, b.discount);
        }
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

void register_quantlib_benchmarks() {
    const Sets& s = sets();
    static const std::vector<BondCase> bonds = bond_cases(s.bonds);
    static const std::vector<BondCase> aibd_bracketed = bond_cases(s.aibd_bracketed);
    static const std::vector<BondCase> moos_bracketed = bond_cases(s.moos_bracketed);
    for (const auto& e : bond_equivalents) {
        benchmark::RegisterBenchmark((std::string("quantlib/") + e.name).c_str(), bond_benchmark,
                                     &bonds, e.query, true, new_position());
        benchmark::RegisterBenchmark((std::string("quantlib_bond_kept/") + e.name).c_str(),
                                     bond_benchmark, &bonds, e.query, false, new_position());
    }
    for (const auto& e : bond_equivalents) {
        const std::string name = e.name;
        if (name.find("RENDITE") == std::string::npos && name.find("VOR_STEUERN") == std::string::npos) {
            continue;
        }
        const auto* set = name.rfind("AIBD", 0) == 0 ? &aibd_bracketed : &moos_bracketed;
        // The benchmark reads an element before it compares the index with the size, so an empty
        // set must not be registered.
        if (!set->empty()) {
            benchmark::RegisterBenchmark(("quantlib/" + name + "/bracketed").c_str(), bond_benchmark,
                                         set, e.query, true, new_position());
        }
    }
    static const std::vector<QuantLibOption> options = quantlib_options(s.options);
    static const std::vector<QuantLibOption> implied = quantlib_options(s.implied);
    for (const auto& e : option_equivalents) {
        // Matching the prefix also catches the LiRS entries, so both search methods run on the
        // options that have a volatility to find.
        const bool search = std::string(e.name).rfind("IMPLVOLA", 0) == 0;
        benchmark::RegisterBenchmark((std::string("quantlib/") + e.name).c_str(), option_benchmark,
                                     search ? &implied : &options, e.call, new_position());
    }
}

}  // namespace talpiren::bench
