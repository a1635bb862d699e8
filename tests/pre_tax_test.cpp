// The pre-tax equivalent yield.
#include <gtest/gtest.h>

#include <cmath>

#include "talpiren.h"
#include "support/warning_recorder.hpp"

namespace {

using talpiren::testing::WarningRecorder;

// The expected values come from one relation: the plain yield less the running yield, divided by 1
// - tax/100, plus the running yield again. At a rate of 50 the divisor is 0.5, so the excess
// doubles.
TEST(PreTaxYield, GrossesUpThePartAboveTheRunningYield) {
    WarningRecorder recorder;
    for (bool aibd : {true, false}) {
        auto pre_tax = aibd ? AIBD_VOR_STEUERN : MOOS_VOR_STEUERN;
        // Dereferencing here copies the number out, so later calls that write to the returned
        // address cannot change it.
        const double plain = aibd ? *AIBD_RENDITE(92.0, 5.0, 6.5, 100.0)
                                  : *MOOS_RENDITE(92.0, 5.0, 6.5, 100.0);
        const double running = 5.0 / 92.0 * 100.0;
        EXPECT_DOUBLE_EQ(*pre_tax(92.0, 5.0, 6.5, 100.0, 0.0), plain) << "no tax: the plain yield";
        EXPECT_DOUBLE_EQ(*pre_tax(92.0, 5.0, 6.5, 100.0, 50.0) - running, 2.0 * (plain - running))
            << "half taxed: twice the part above the running yield";
        // A rate just under 100 is still finite: the divisor is about 0.001, so the excess grows
        // about a thousandfold.
        EXPECT_DOUBLE_EQ(*pre_tax(92.0, 5.0, 6.5, 100.0, 99.9),
                         (plain - running) / (1.0 - 99.9 / 100.0) + running);
        // Running yield is 6 / 100 · 100 = 6. Any small error in the computed yield is divided by
        // 0.7, hence a tolerance and not equality.
        EXPECT_NEAR(*pre_tax(100.0, 6.0, 5.0, 100.0, 30.0), 6.0, 1e-5)
            << "at par the yield is all running yield: nothing to gross up";
    }
    EXPECT_TRUE(recorder.take().empty());
}

// The comparison is exact, so the expected expression must keep this order of operations; an
// algebraically equal rearrangement could differ in the last bit.
TEST(PreTaxYield, TheRoadOfOneCall) {
    WarningRecorder recorder;
    const double r = *AIBD_RENDITE(98.5, 7.0, 3.25, 100.0);
    const double cy = 7.0 / 98.5 * 100.0;
    EXPECT_EQ(*AIBD_VOR_STEUERN(98.5, 7.0, 3.25, 100.0, 30.0), (r - cy) / (1.0 - 30.0 / 100.0) + cy);
}

// The life comes last because it has a default: rows that leave it out get 3.25. A NaN in expected
// means that the answer must be NaN.
struct RejectCase {
    double kurs, steuersatz, expected;
    size_t warnings;
    const char* why;
    double laufzeit = 3.25;
};

TEST(PreTaxYield, RejectionsAndOutOfRangeTaxRates) {
    WarningRecorder recorder;
    const double nan = std::nan("");
    const RejectCase cases[] = {
        {0.0, 30.0, 0.0, 1, "a price of zero answers 0"},
        {nan, 30.0, 0.0, 1, "a price that is not a number counts as zero"},
        {0.0, 120.0, 0.0, 2, "two warnings, then 0"},
        {98.5, 100.0, nan, 1, "a tax rate of exactly 100: no finite equivalent yield"},
        {98.5, nan, nan, 1, "a tax rate that is not a number"},
        {100.0, 30.0, nan, 0, "maturing today: no yield, so no pre-tax yield", 0.0},
        {100.0, 120.0, nan, 1, "maturing today, after the tax rate's warning", 0.0},
        {98.5, 30.0, nan, 0, "minus zero is a life of 0", -0.0},
        {0.0, 30.0, 0.0, 1, "maturing today at a price of 0: rejected before any yield", 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.why << ": kurs " << c.kurs << ", kupon 7, laufzeit "
                                          << c.laufzeit << ", rueckzahlung 100, steuersatz "
                                          << c.steuersatz);
        for (auto* f : {AIBD_VOR_STEUERN, MOOS_VOR_STEUERN}) {
            const double answer = *f(c.kurs, 7.0, c.laufzeit, 100.0, c.steuersatz);
            // NaN is unequal to itself, so EXPECT_EQ could not check these rows.
            if (std::isnan(c.expected)) {
                EXPECT_TRUE(std::isnan(answer)) << answer;
            } else {
                EXPECT_EQ(answer, c.expected);
            }
            // Taken after every call, so that each count covers one function on one row.
            EXPECT_EQ(recorder.take().size(), c.warnings);
        }
    }
    // A negative price is not rejected (here a bond with every flow negated, whose yield
    // is its coupon rate, all of it running yield), and a negative tax rate is warned
    // about and used.
    EXPECT_NEAR(*MOOS_VOR_STEUERN(-100.0, -6.0, 3.0, -100.0, -10.0), 6.0, 1e-5);
    // The one warning is for the tax rate of -10. Its divisor is 1.1, but with an excess near 0
    // the answer stays at 6.
    EXPECT_EQ(recorder.take().size(), 1u);
}

}  // namespace
