// SET_THREAD_WARNING_HANDLER: a handler of the calling thread alone, with a context and,
// from BATCH_CALL, the index of the row that warned; the shared handler of
// SET_WARNING_HANDLER serves the threads without one, unchanged.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "support/warning_recorder.hpp"
#include "talpiren.h"
#include "talpiren.hpp"

namespace {

using talpiren::testing::kurs_null_text;
using talpiren::testing::steuersatz_text;
using talpiren::testing::WarningRecorder;

struct Shown {
    std::string text;
    std::string caption;
    std::size_t row;
};

// The context a handler receives: where to record, one list per thread.
struct Record {
    std::vector<Shown> shown;
};

void TALPIREN_CALL record(const char* text, const char* caption, std::size_t row, void* user) {
    static_cast<Record*>(user)->shown.push_back({text, caption, row});
}

// Installs record with its context on this thread for its lifetime, then puts back the
// thread's previous handler and context.
class ThreadRecorder {
public:
    ThreadRecorder() { SET_THREAD_WARNING_HANDLER(record, &record_, &previous_, &previous_user_); }
    ~ThreadRecorder() { SET_THREAD_WARNING_HANDLER(previous_, previous_user_, nullptr, nullptr); }
    ThreadRecorder(const ThreadRecorder&) = delete;
    ThreadRecorder& operator=(const ThreadRecorder&) = delete;
    std::vector<Shown>& shown() { return record_.shown; }

private:
    Record record_;
    talpiren_thread_warning_handler previous_ = nullptr;
    void* previous_user_ = nullptr;
};

std::vector<std::size_t> rows_of(const std::vector<Shown>& shown) {
    std::vector<std::size_t> rows;
    for (const Shown& s : shown) {
        rows.push_back(s.row);
    }
    return rows;
}

// MOOS_VOR_STEUERN rows: a tax rate of 120 % warns once, a price of 0 too.
const double quiet_row[] = {98.5, 7.0, 3.25, 100.0, 30.0};
const double tax_row[] = {98.5, 7.0, 3.25, 100.0, 120.0};
const double zero_price_row[] = {0.0, 7.0, 3.25, 100.0, 30.0};
const double twice_row[] = {0.0, 7.0, 3.25, 100.0, 120.0};  // the tax rate, then the price

std::vector<double> table(const std::vector<const double*>& rows) {
    std::vector<double> out;
    for (const double* row : rows) {
        out.insert(out.end(), row, row + 5);
    }
    return out;
}

TEST(ThreadWarningHandler, ReceivesTheContextAndTheBatchRowThatWarned) {
    WarningRecorder shared;
    ThreadRecorder own;
    const std::vector<double> args =
        table({quiet_row, tax_row, quiet_row, zero_price_row, tax_row});
    double results[5] = {};
    ASSERT_EQ(BATCH_CALL("MOOS_VOR_STEUERN", 5, 5, args.data(), results), TALPIREN_BATCH_OK);
    ASSERT_EQ(rows_of(own.shown()), (std::vector<std::size_t>{1, 3, 4}));
    EXPECT_EQ(own.shown()[0].text, steuersatz_text);
    EXPECT_EQ(own.shown()[1].text, kurs_null_text);
    EXPECT_EQ(own.shown()[0].caption, "Achtung");
    EXPECT_TRUE(shared.take().empty()) << "the thread's own handler takes every warning";

    // A single call, by its export or its reentrant function, is no row of a batch.
    own.shown().clear();
    MOOS_VOR_STEUERN(98.5, 7.0, 3.25, 100.0, 120.0);
    talpiren::moos_vor_steuern(98.5, 7.0, 3.25, 100.0, 120.0);
    EXPECT_EQ(rows_of(own.shown()), (std::vector<std::size_t>{TALPIREN_NO_ROW, TALPIREN_NO_ROW}));
}

TEST(ThreadWarningHandler, LeavesTheSharedHandlerAsItWas) {
    WarningRecorder shared;
    auto other = [](const char*, const char*) {};
    const talpiren_warning_handler replacement = other;
    talpiren_warning_handler before = nullptr;
    {
        ThreadRecorder own;
        // Setting the shared handler answers the shared one, whatever the thread has.
        before = SET_WARNING_HANDLER(replacement);
        EXPECT_EQ(SET_WARNING_HANDLER(before), replacement);
        AIBD_VOR_STEUERN(98.5, 7.0, 3.25, 100.0, 120.0);
        EXPECT_EQ(own.shown().size(), 1u);
        EXPECT_TRUE(shared.take().empty());
    }
    // Removed again: the shared handler serves this thread as before.
    AIBD_VOR_STEUERN(98.5, 7.0, 3.25, 100.0, 120.0);
    const auto shown = shared.take();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, steuersatz_text);
}

TEST(ThreadWarningHandler, AnswersThePreviousHandlerAndContext) {
    Record first, second;
    talpiren_thread_warning_handler previous = record;
    void* previous_user = &first;
    SET_THREAD_WARNING_HANDLER(record, &first, &previous, &previous_user);
    EXPECT_EQ(previous, nullptr) << "a thread starts without a handler of its own";
    EXPECT_EQ(previous_user, nullptr);
    SET_THREAD_WARNING_HANDLER(record, &second, nullptr, nullptr);  // both answers optional
    SET_THREAD_WARNING_HANDLER(nullptr, &first, &previous, &previous_user);
    EXPECT_EQ(previous, record);
    EXPECT_EQ(previous_user, &second);
    SET_THREAD_WARNING_HANDLER(nullptr, nullptr, &previous, &previous_user);
    EXPECT_EQ(previous, nullptr);
    EXPECT_EQ(previous_user, nullptr) << "no context is kept without a handler";
}

// Each of several threads runs its own batch at the same time; the rows that warn differ
// from thread to thread. Each thread's handler sees exactly its own rows with its own
// context; the thread without a handler of its own goes to the shared one.
TEST(ThreadWarningHandler, EachThreadHasItsOwn) {
    WarningRecorder shared;
    constexpr std::size_t threads = 4;
    constexpr std::size_t rows = 400;
    std::vector<std::vector<std::size_t>> expected(threads);
    std::vector<std::vector<double>> args(threads);
    for (std::size_t t = 0; t < threads; ++t) {
        std::vector<const double*> pattern;
        for (std::size_t i = 0; i < rows; ++i) {
            const bool warns = (i + t) % (t + 2) == 0;
            pattern.push_back(warns ? tax_row : quiet_row);
            if (warns) {
                expected[t].push_back(i);
            }
        }
        args[t] = table(pattern);
    }
    std::vector<std::vector<Shown>> seen(threads);
    std::vector<int> statuses(threads, -1);
    std::vector<std::thread> running;
    for (std::size_t t = 0; t < threads; ++t) {
        running.emplace_back([&, t] {
            std::vector<double> results(rows);
            if (t == 0) {  // no handler of its own
                statuses[t] = BATCH_CALL("AIBD_VOR_STEUERN", rows, 5, args[t].data(),
                                         results.data());
                return;
            }
            ThreadRecorder own;
            statuses[t] =
                BATCH_CALL("AIBD_VOR_STEUERN", rows, 5, args[t].data(), results.data());
            seen[t] = own.shown();
        });
    }
    for (auto& th : running) {
        th.join();
    }
    for (std::size_t t = 0; t < threads; ++t) {
        SCOPED_TRACE("thread " + std::to_string(t));
        EXPECT_EQ(statuses[t], TALPIREN_BATCH_OK);
        if (t > 0) {
            EXPECT_EQ(rows_of(seen[t]), expected[t]);
        }
    }
    EXPECT_EQ(shared.take().size(), expected[0].size()) << "thread 0's warnings, and no other";
}

// A handler may run a batch of its own; the outer batch's row is still named correctly
// after it, within the same row and once the outer batch is over.
struct Nested {
    std::vector<std::size_t> rows;
    int depth = 0;
};

void TALPIREN_CALL nested_record(const char*, const char*, std::size_t row, void* user) {
    auto* nested = static_cast<Nested*>(user);
    nested->rows.push_back(row);
    if (nested->depth++ == 0) {
        const std::vector<double> inner = table({quiet_row, quiet_row, tax_row});
        double results[3];
        BATCH_CALL("AIBD_VOR_STEUERN", 3, 5, inner.data(), results);
    }
}

TEST(ThreadWarningHandler, KeepsTheOuterRowAcrossABatchInsideTheHandler) {
    Nested nested;
    SET_THREAD_WARNING_HANDLER(nested_record, &nested, nullptr, nullptr);
    const std::vector<double> outer = table({twice_row, quiet_row, tax_row});
    double results[3];
    EXPECT_EQ(BATCH_CALL("MOOS_VOR_STEUERN", 3, 5, outer.data(), results), TALPIREN_BATCH_OK);
    MOOS_VOR_STEUERN(98.5, 7.0, 3.25, 100.0, 120.0);
    SET_THREAD_WARNING_HANDLER(nullptr, nullptr, nullptr, nullptr);
    // Row 0's first warning runs the inner batch, which warns in its row 2; row 0 warns a
    // second time, then row 2; then the single call.
    EXPECT_EQ(nested.rows, (std::vector<std::size_t>{0, 2, 0, 2, TALPIREN_NO_ROW}));
}

}  // namespace
