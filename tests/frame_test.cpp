// The C boundary: one result cell, warnings in order, the handler seam, unloading.
#include <gtest/gtest.h>

#include <cmath>

#include "talpiren.h"
#include "support/warning_recorder.hpp"

namespace {

using talpiren::testing::WarningRecorder;

// Pointer equality shows that the calls share a cell, so a result has to be copied out before the
// next call if it is still needed.
TEST(ResultCell, EveryCallAnswersThroughTheSameCell) {
    double* first = STUECKZINS(6.0, 2.25);
    EXPECT_EQ(*first, 4.5);
    double* second = AIBD_KURS(6.0, 6.0, 5.0, 100.0);
    EXPECT_EQ(first, second);
    EXPECT_NE(*first, 4.5) << "the second call overwrites the first result";
    // The calls below pass a price or yield of zero, which raises warnings, so the recorder has to
    // be in place before them.
    WarningRecorder recorder;
    EXPECT_EQ(AIBD_VOR_STEUERN(0.0, 6.0, 5.0, 100.0, 30.0), first);
    EXPECT_EQ(DURATION(6.0, 0.0, 5.0, 100.0), first);
    EXPECT_EQ(MOD_DURATION(6.0, 1e300, 1e300, 100.0), first);
}

TEST(ResultCell, ARejectedCallWritesZero) {
    WarningRecorder recorder;
    *STUECKZINS(6.0, 2.25) = 123.0;  // a host may scribble on the cell; the next call overwrites it
    // The 123 planted beforehand shows that the zero is written by the rejected call and is not
    // left over from earlier.
    EXPECT_EQ(*AIBD_VOR_STEUERN(0.0, 6.0, 5.0, 100.0, 30.0), 0.0);
    *STUECKZINS(6.0, 2.25) = 123.0;
    EXPECT_EQ(*DURATION(6.0, 0.0, 5.0, 100.0), 0.0);
}

struct WarningCase {
    double kurs, steuersatz;
    // Texts in the order they must appear; an empty list means that the call must stay silent.
    std::vector<std::string> expected;
    const char* why;
};

TEST(Warnings, AreShownInOrderWithTheirTextsAndCaption) {
    using namespace talpiren::testing;
    const WarningCase cases[] = {
        {98.5, 30.0, {}, "a tax rate in range and a price: nothing to warn about"},
        {98.5, 99.9, {}, "99.9 lies in range"},
        {98.5, 100.0, {steuersatz_text}, "100 lies outside 0 to under 100"},
        {98.5, -5.0, {steuersatz_text}, "a negative tax rate"},
        {98.5, std::nan(""), {steuersatz_text}, "a tax rate that is not a number fails the range test"},
        {0.0, 30.0, {kurs_null_text}, "a price of zero"},
        {std::nan(""), 30.0, {kurs_null_text}, "a price that is not a number counts as zero"},
        {0.0, 120.0, {steuersatz_text, kurs_null_text}, "tax rate first, then the price"},
    };
    WarningRecorder recorder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        for (auto* f : {AIBD_VOR_STEUERN, MOOS_VOR_STEUERN}) {
            f(c.kurs, 7.0, 3.25, 100.0, c.steuersatz);
            // One recorder serves all cases, so the counts match only because taking the warnings
            // also empties it.
            const auto shown = recorder.take();
            // A wrong count ends the test here, before the loop could index past the end of the
            // expected texts.
            ASSERT_EQ(shown.size(), c.expected.size());
            for (size_t i = 0; i < shown.size(); ++i) {
                EXPECT_EQ(shown[i].text, c.expected[i]);
                EXPECT_EQ(shown[i].caption, "Achtung");
            }
        }
    }
    // A yield of zero and a negative one each give one warning, with the same text.
    DURATION(6.0, 0.0, 5.0, 100.0);
    MOD_DURATION(6.0, -1.0, 5.0, 100.0);
    const auto shown = recorder.take();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, rendite_null_text);
    EXPECT_EQ(shown[1].text, rendite_null_text);
}

TEST(Warnings, AWarningAloneDoesNotEndTheCall) {
    WarningRecorder recorder;
    // Dereferencing copies the value at once, since the later call overwrites the cell.
    const double plain = *AIBD_RENDITE(98.5, 7.0, 3.25, 100.0);
    // The running yield, about 7.107, stays outside the gross-up; only the remainder is multiplied
    // by 1/(1 − 1.2) = −5.
    const double running = 7.0 / 98.5 * 100.0;
    // A tax rate of 120 is warned about and then used: the gross-up factor is 1/(1 − 1.2).
    EXPECT_DOUBLE_EQ(*AIBD_VOR_STEUERN(98.5, 7.0, 3.25, 100.0, 120.0),
                     (plain - running) / (1.0 - 1.2) + running);
    EXPECT_EQ(recorder.take().size(), 1u);
}

TEST(Warnings, SetHandlerReturnsThePreviousOneAndNullRestoresTheDefault) {
    auto first = [](const char*, const char*) {};
    auto second = [](const char*, const char*) {};
    talpiren_warning_handler a = first, b = second;
    // The handler found here is kept so that the last call can put it back for the tests that
    // follow.
    const talpiren_warning_handler original = SET_WARNING_HANDLER(a);
    EXPECT_EQ(SET_WARNING_HANDLER(b), a);
    EXPECT_EQ(SET_WARNING_HANDLER(nullptr), b);
    EXPECT_EQ(SET_WARNING_HANDLER(original), nullptr) << "null stands for the built-in presentation";
}

TEST(Unloading, WepAnswersSuccessAndLeavesTheCellAlone) {
    // The pointer is kept instead of a copy, so the final check reads the cell itself after WEP
    // has run.
    const double* cell = STUECKZINS(6.0, 2.25);
    EXPECT_EQ(WEP(0), 1);
    EXPECT_EQ(*cell, 4.5);
}

}  // namespace
