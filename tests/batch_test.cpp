// BATCH_CALL: the statuses, one answer per row bit for bit as the single exports, the
// result cell left alone, warnings in row order, and several threads at once.
#include <gtest/gtest.h>

#include <cmath>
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

// The same bits, where two NaNs count as the same answer: which of two NaN operands an
// operation passes on (and with it the sign bit) is the compiler's choice of operand
// order, which may differ between the single call and the rows computed together.
bool same(double a, double b) {
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(BatchCall, AnswersEveryRowBitForBitAsTheSingleExport) {
    WarningRecorder recorder;
    for (const FunctionRow& e : function_table) {
        SCOPED_TRACE(e.info.name);
        const auto arity = static_cast<std::size_t>(e.info.arity);
        const std::vector<double> args = sample_rows(arity, 200);
        const std::size_t rows = args.size() / arity;
        std::vector<double> results(rows, -1.0);
        ASSERT_EQ(BATCH_CALL(e.info.name, rows, arity, args.data(), results.data()),
                  TALPIREN_BATCH_OK);
        for (std::size_t i = 0; i < rows; ++i) {
            const double expected = *e.call_export(&args[i * arity]);
            EXPECT_TRUE(same(results[i], expected))
                << "row " << i << ": " << results[i] << " vs " << expected;
        }
    }
}

TEST(BatchCall, KnowsEveryFunctionTheLibraryListsWithItsArity) {
    // What a host learns from TALPIREN_FUNCTION is what BATCH_CALL accepts.
    int index = 0;
    for (const TALPIREN_FUNCTION_INFO* f = TALPIREN_FUNCTION(0); f != nullptr;
         f = TALPIREN_FUNCTION(++index)) {
        SCOPED_TRACE(f->name);
        const auto arity = static_cast<std::size_t>(f->arity);
        std::vector<double> row(arity, 1.5);
        constexpr double untouched = -9.75e300;  // no function answers this for these inputs
        double result = untouched;
        EXPECT_EQ(BATCH_CALL(f->name, 1, arity, row.data(), &result), TALPIREN_BATCH_OK);
        EXPECT_NE(result, untouched);
        EXPECT_EQ(BATCH_CALL(f->name, 1, arity + 1, row.data(), &result),
                  TALPIREN_BATCH_WRONG_COUNT);
    }
    EXPECT_EQ(index, 19);
}

struct StatusCase {
    const char* name;
    std::size_t rows, columns;
    bool null_args, null_results;
    int expected;
    const char* why;
};

TEST(BatchCall, RejectsBadCallsWithAStatusAndWritesNothing) {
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
        {"STUECKZINS", 0, 2, true, true, TALPIREN_BATCH_OK, "no rows: nothing to read or write"},
        {"STUECKZINS", 0, 3, true, true, TALPIREN_BATCH_WRONG_COUNT, "no rows, but a wrong count"},
    };
    const double args[] = {6.0, 2.25, 6.0, 3.0, 0.0, 0.0};
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.why);
        double results[2] = {-1.0, -1.0};
        EXPECT_EQ(BATCH_CALL(c.name, c.rows, c.columns, c.null_args ? nullptr : args,
                             c.null_results ? nullptr : results),
                  c.expected);
        if (c.expected == TALPIREN_BATCH_OK && c.rows == 2) {
            EXPECT_EQ(results[0], 4.5);
            EXPECT_EQ(results[1], 0.0);
        } else {
            EXPECT_EQ(results[0], -1.0);
            EXPECT_EQ(results[1], -1.0);
        }
    }
}

TEST(BatchCall, LeavesTheResultCellAlone) {
    double* cell = STUECKZINS(6.0, 2.25);
    ASSERT_EQ(*cell, 4.5);
    const double args[] = {6.0, 6.0, 5.0, 100.0, 7.0, 5.0, 5.5, 100.0};
    double results[2] = {};
    ASSERT_EQ(BATCH_CALL("AIBD_KURS", 2, 4, args, results), TALPIREN_BATCH_OK);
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
    ASSERT_EQ(BATCH_CALL("MOOS_VOR_STEUERN", 3, 5, args, results), TALPIREN_BATCH_OK);
    const auto shown = recorder.take();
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
    for (std::size_t i = 0; i < rows; ++i) {
        expected[i] = *AIBD_VOR_STEUERN(args[5 * i], args[5 * i + 1], args[5 * i + 2],
                                        args[5 * i + 3], args[5 * i + 4]);
    }
    double* cell = STUECKZINS(6.0, 2.25);
    std::vector<std::vector<double>> results(4, std::vector<double>(rows, -1.0));
    std::vector<int> statuses(4, -1);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < results.size(); ++t) {
        threads.emplace_back([&, t] {
            statuses[t] = BATCH_CALL("AIBD_VOR_STEUERN", rows, 5, args.data(), results[t].data());
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    EXPECT_EQ(*cell, 4.5);
    for (std::size_t t = 0; t < results.size(); ++t) {
        SCOPED_TRACE("thread " + std::to_string(t));
        EXPECT_EQ(statuses[t], TALPIREN_BATCH_OK);
        std::size_t mismatches = 0;
        for (std::size_t i = 0; i < rows; ++i) {
            mismatches += same(results[t][i], expected[i]) ? 0 : 1;
        }
        EXPECT_EQ(mismatches, 0u);
    }
}

}  // namespace
