// BATCH_CALL: the statuses, one answer per row bit for bit as the single exports, the
// result cell left alone, warnings in row order, and several threads at once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "frame/function_table.hpp"
#include "support/rows.hpp"
#include "support/warning_recorder.hpp"
#include "talpiren.h"

namespace {

using talpiren::frame::function_table;
using talpiren::frame::FunctionRow;
using talpiren::testing::sample_rows;
using talpiren::testing::WarningRecorder;

// Compares the bytes and not the numbers: a NaN matches a NaN of the same bits, while +0 and −0
// differ. With == both would come out the other way round.
bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Walks the library's own function table, so a function added there is covered without a change
// here. The table supplies the name and arity for the batch call and the single export to compare
// with.
TEST(BatchCall, AnswersEveryRowBitForBitAsTheSingleExport) {
    WarningRecorder recorder;
    for (const FunctionRow& e : function_table) {
        SCOPED_TRACE(e.info.name);
        const auto arity = static_cast<std::size_t>(e.info.arity);
        const std::vector<double> args = sample_rows(arity, 200);
        // The arguments lie row after row in one flat array; the row count comes from its size,
        // not from the 200 asked for.
        const std::size_t rows = args.size() / arity;
        std::vector<double> results(rows, -1.0);
        // A failed status ends the whole test at once, since the results of a refused call would
        // say nothing about the rows.
        ASSERT_EQ(BATCH_CALL(e.info.name, rows, arity, args.data(), results.data()),
                  TALPIREN_BATCH_OK);
        for (std::size_t i = 0; i < rows; ++i) {
            // The export answers through a pointer, so the value is copied out before anything
            // else is called.
            const double expected = *e.call_export(&args[i * arity]);
            EXPECT_TRUE(same(results[i], expected))
                << "row " << i << ": " << results[i] << " vs " << expected;
        }
    }
}

TEST(BatchCall, KnowsEveryFunctionTheLibraryListsWithItsArity) {
    // What a host learns from TALPIREN_FUNCTION is what BATCH_CALL accepts.
    int index = 0;
    // The index goes up before each further lookup, so when the null pointer ends the loop it
    // equals the number of functions listed: with three, the lookups 0, 1 and 2 succeed and the
    // one at 3 ends the loop. The last check relies on this.
    for (const TALPIREN_FUNCTION_INFO* f = TALPIREN_FUNCTION(0); f != nullptr;
         f = TALPIREN_FUNCTION(++index)) {
        SCOPED_TRACE(f->name);
        const auto arity = static_cast<std::size_t>(f->arity);
        std::vector<double> row(arity, 1.5);
        constexpr double untouched = -9.75e300;  // no function answers this for these inputs
        double result = untouched;
        EXPECT_EQ(BATCH_CALL(f->name, 1, arity, row.data(), &result), TALPIREN_BATCH_OK);
        // The status alone would not show that an answer was written; a changed result does.
        EXPECT_NE(result, untouched);
        // The row holds only arity values, so the wrong count has to be refused before the
        // arguments are read.
        EXPECT_EQ(BATCH_CALL(f->name, 1, arity + 1, row.data(), &result),
                  TALPIREN_BATCH_WRONG_COUNT);
    }
    EXPECT_EQ(index, static_cast<int>(talpiren::frame::function_count));
}

// One call and the status it must answer. The null flags replace a pointer in the call only, and
// rows may be far larger than the arrays, since such a call has to be refused before any element
// is touched.
struct StatusCase {
    const char* name;
    std::size_t rows, columns;
    bool null_args, null_results;
    int expected;
    const char* why;
};

TEST(BatchCall, RejectsBadCallsWithAStatusAndWritesNothing) {
    // The huge row counts each aim at a different step of the size calculation. With a 64-bit
    // size_t, SIZE_MAX / 2 + 1 is 2⁶³, and times 2 columns it wraps to 0, which would pass for an
    // empty call. SIZE_MAX / 4 times 4 is 2⁶⁴ − 4 doubles, which fits until it is multiplied by 8
    // bytes. SIZE_MAX / 8 / 2 is 2⁶⁰ − 1 rows, or 2⁶⁴ − 16 bytes: no product wraps, only the end
    // address does.
    const StatusCase cases[] = {
        {"STUECKZINS", 2, 2, false, false, TALPIREN_BATCH_OK, "a good call, for contrast"},
        {nullptr, 2, 2, false, false, TALPIREN_BATCH_NULL_POINTER, "no name"},
        {"STUECKZINS", 2, 2, true, false, TALPIREN_BATCH_NULL_POINTER, "no arguments"},
        {"STUECKZINS", 2, 2, false, true, TALPIREN_BATCH_NULL_POINTER, "no results"},
        {"STUECKZINSEN", 2, 2, false, false, TALPIREN_BATCH_UNKNOWN_NAME, "a longer name"},
        {"STUECKZIN", 2, 2, false, false, TALPIREN_BATCH_UNKNOWN_NAME, "a prefix of a name"},
        {"stueckzins", 2, 2, false, false, TALPIREN_BATCH_UNKNOWN_NAME, "names are exact, upper case"},
        {"", 2, 2, false, false, TALPIREN_BATCH_UNKNOWN_NAME, "an empty name"},
        {"WEP", 2, 1, false, false, TALPIREN_BATCH_UNKNOWN_NAME, "not a calculation function"},
        {"BATCH_CALL", 2, 5, false, false, TALPIREN_BATCH_UNKNOWN_NAME, "not a calculation function"},
        {"STUECKZINS", 2, 4, false, false, TALPIREN_BATCH_WRONG_COUNT, "too many columns"},
        {"AIBD_RENDITE", 2, 2, false, false, TALPIREN_BATCH_WRONG_COUNT, "too few columns"},
        {"STUECKZINS", 2, 0, false, false, TALPIREN_BATCH_WRONG_COUNT, "no columns"},
        {"STUECKZINS", SIZE_MAX / 2 + 1, 2, false, false, TALPIREN_BATCH_WRONG_COUNT,
         "more doubles than memory can address"},
        {"AIBD_KURS", SIZE_MAX / 4, 4, false, false, TALPIREN_BATCH_WRONG_COUNT,
         "rows x columns fits in a size_t as a count of doubles, not of bytes"},
        {"STUECKZINS", SIZE_MAX / 2, 2, false, false, TALPIREN_BATCH_WRONG_COUNT,
         "the same for two columns"},
        {"CALLVALUE", SIZE_MAX / 8 / 7 + 1, 7, false, false, TALPIREN_BATCH_WRONG_COUNT,
         "the first row count whose bytes overflow a size_t"},
        {"STUECKZINS", SIZE_MAX / 8 / 2, 2, false, false, TALPIREN_BATCH_WRONG_COUNT,
         "bytes that fit in a size_t but run past the end of the address space from args"},
        {"STUECKZINS", 0, 2, true, true, TALPIREN_BATCH_OK, "no rows: nothing to read or write"},
        {"STUECKZINS", 0, 3, true, true, TALPIREN_BATCH_WRONG_COUNT, "no rows, but a wrong count"},
    };
    // The good call reads the first two pairs: a coupon of 6 with 2.25 years left accrues 6 · 0.75
    // = 4.5, and one with 3 whole years left accrues 0.
    const double args[] = {6.0, 2.25, 6.0, 3.0, 0.0, 0.0};
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.why);
        // Filled anew for each case with a number that neither good row answers, so that a stray
        // write shows.
        double results[2] = {-1.0, -1.0};
        EXPECT_EQ(BATCH_CALL(c.name, c.rows, c.columns, c.null_args ? nullptr : args,
                             c.null_results ? nullptr : results),
                  c.expected);
        // An accepted call with no rows also answers TALPIREN_BATCH_OK but must write nothing, so
        // the row count decides which check applies.
        if (c.expected == TALPIREN_BATCH_OK && c.rows == 2) {
            EXPECT_EQ(results[0], 4.5);
            EXPECT_EQ(results[1], 0.0);
        } else {
            EXPECT_EQ(results[0], -1.0);
            EXPECT_EQ(results[1], -1.0);
        }
    }
}

// A placement of the results relative to the arguments; a negative offset puts them in front.
struct OverlapCase {
    std::ptrdiff_t results_at;  // where results starts, in doubles from args
    int expected;
    const char* why;
};

// Three rows of AIBD_KURS (twelve doubles of arguments) in the middle of a larger buffer,
// with results placed around and inside them.
TEST(BatchCall, RefusesResultsThatShareMemoryWithTheArguments) {
    // The arguments take offsets 0 to 11 and three results take r to r + 2, so they share memory
    // exactly for r from −2 to 11. The cases try both ends of that range and the nearest offsets
    // outside it, −3 and 12.
    const OverlapCase cases[] = {
        {9, TALPIREN_BATCH_OVERLAP, "results inside the arguments: the third row's"},
        {0, TALPIREN_BATCH_OVERLAP, "in place"},
        {11, TALPIREN_BATCH_OVERLAP, "the first answer over the last argument"},
        {-2, TALPIREN_BATCH_OVERLAP, "the last answer over the first argument"},
        {12, TALPIREN_BATCH_OK, "right after the arguments"},
        {-3, TALPIREN_BATCH_OK, "right before the arguments"},
    };
    const double rows[] = {6.0, 6.0, 5.0, 100.0, 7.0, 5.0, 5.5, 100.0, 3.0, 0.0, 10.25, 100.0};
    for (const OverlapCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.why << ": results at args + " << c.results_at);
        double buffer[40];
        for (double& x : buffer) {
            x = -7.5;
        }
        // Sixteen doubles of room in front and twelve behind keep every placement inside the
        // buffer: the results reach from element 13 at the lowest to element 30 at the highest.
        double* const args = buffer + 16;
        std::memcpy(args, rows, sizeof rows);
        // Taken after the arguments are in place, so that a refused call can be checked against
        // the whole buffer, surroundings included.
        double before[40];
        std::memcpy(before, buffer, sizeof buffer);
        double* const results = args + c.results_at;
        ASSERT_EQ(BATCH_CALL("AIBD_KURS", 3, 4, args, results), c.expected);
        if (c.expected == TALPIREN_BATCH_OK) {
            for (int r = 0; r < 3; ++r) {
                // The expected price is formed from the constant rows and not from the buffer, so
                // a call that spoiled its arguments could not spoil the expectation with them.
                EXPECT_TRUE(same(results[r], *AIBD_KURS(rows[4 * r], rows[4 * r + 1],
                                                        rows[4 * r + 2], rows[4 * r + 3])))
                    << "row " << r;
            }
            EXPECT_EQ(std::memcmp(args, rows, sizeof rows), 0) << "the arguments are read only";
        } else {
            EXPECT_EQ(std::memcmp(buffer, before, sizeof buffer), 0) << "nothing written";
        }
    }
}

// A caller may still hold the pointer from an earlier single call. The batch runs a different
// function, so an answer passed through that cell would replace the 4.5.
TEST(BatchCall, LeavesTheResultCellAlone) {
    double* cell = STUECKZINS(6.0, 2.25);
    ASSERT_EQ(*cell, 4.5);
    const double args[] = {6.0, 6.0, 5.0, 100.0, 7.0, 5.0, 5.5, 100.0};
    double results[2] = {};
    ASSERT_EQ(BATCH_CALL("AIBD_KURS", 2, 4, args, results), TALPIREN_BATCH_OK);
    // Checked before the single AIBD_KURS call below, which is free to store its own answer.
    EXPECT_EQ(*cell, 4.5);
    EXPECT_EQ(results[1], *AIBD_KURS(7.0, 5.0, 5.5, 100.0));
}

TEST(BatchCall, ShowsTheWarningsOfEachRowInRowOrder) {
    using namespace talpiren::testing;
    WarningRecorder recorder;
    const double args[] = {
        98.5, 7.0, 3.25, 100.0, 30.0,   // nothing to warn about
        0.0, 7.0, 3.25, 100.0, 120.0,   // tax rate, then price: answered 0
        98.5, 7.0, 3.25, 100.0, -5.0,   // tax rate only, still computed
    };
    double results[3] = {-1.0, -1.0, -1.0};
    // The second row has two faults and the third one, so row order gives tax rate, price, tax
    // rate. Warnings grouped by kind would give tax rate, tax rate, price and fail.
    ASSERT_EQ(BATCH_CALL("MOOS_VOR_STEUERN", 3, 5, args, results), TALPIREN_BATCH_OK);
    const auto shown = recorder.take();
    // Stops the test on a wrong count, because the lines below index three entries.
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].text, steuersatz_text);
    EXPECT_EQ(shown[1].text, kurs_null_text);
    EXPECT_EQ(shown[2].text, steuersatz_text);
    EXPECT_EQ(shown[0].caption, "Achtung");
    EXPECT_EQ(results[1], 0.0);
    EXPECT_GT(results[2], 0.0);
}

TEST(BatchCall, RunsFromSeveralThreadsAtOnceOnDifferentArrays) {
    WarningRecorder recorder;
    // Shared arguments; the yield search makes the rows long enough to overlap in time.
    const std::vector<double> args = sample_rows(5, 2000);
    const std::size_t rows = args.size() / 5;
    std::vector<double> expected(rows);
    // The expected answers are formed one by one before any thread starts, so the single calls
    // never run beside the batches.
    for (std::size_t i = 0; i < rows; ++i) {
        expected[i] = *AIBD_VOR_STEUERN(args[5 * i], args[5 * i + 1], args[5 * i + 2],
                                        args[5 * i + 3], args[5 * i + 4]);
    }
    // Set after the loop above, so that from here to the check only the batch calls could disturb
    // it.
    double* cell = STUECKZINS(6.0, 2.25);
    // Both vectors get their full size before the threads start: each thread writes only its own
    // results and its own status, and nothing is reallocated under them.
    std::vector<std::vector<double>> results(4, std::vector<double>(rows, -1.0));
    std::vector<int> statuses(4, -1);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < results.size(); ++t) {
        // t is captured by value because the loop goes on changing it; the rest is captured by
        // reference and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            statuses[t] = BATCH_CALL("AIBD_VOR_STEUERN", rows, 5, args.data(), results[t].data());
        });
    }
    // The joins come before any check: they make the threads' writes visible here, and destroying
    // a thread that was not joined would end the program.
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(*cell, 4.5);
    for (std::size_t t = 0; t < results.size(); ++t) {
        SCOPED_TRACE("thread " + std::to_string(t));
        EXPECT_EQ(statuses[t], TALPIREN_BATCH_OK);
        std::size_t mismatches = 0;
        // Differences are counted, so a broken thread gives one failure with a number instead of
        // one for every row.
        for (std::size_t i = 0; i < rows; ++i) {
            mismatches += same(results[t][i], expected[i]) ? 0 : 1;
        }
        EXPECT_EQ(mismatches, 0u);
    }
}

}  // namespace
