// The reentrant C++ functions: every function of the library's list answers through its
// twin bit for bit as through its export, from many threads at once.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "frame/function_table.hpp"
#include "support/rows.hpp"
#include "support/warning_recorder.hpp"

namespace {

using talpiren::frame::function_table;
using talpiren::frame::FunctionRow;

// Compares bits, not values: a NaN matches a NaN of the same pattern, while +0 and -0 differ.
bool same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Seventeen significant digits identify a double exactly, so a failing row can be rebuilt from the
// message.
std::string describe(const FunctionRow& f, const double* row) {
    std::string out = f.info.name;
    for (int k = 0; k < f.info.arity; ++k) {
        char value[40];
        std::snprintf(value, sizeof value, "%s %s=%.17g", k == 0 ? "" : ",",
                      f.info.parameters[k], row[k]);
        out += value;
    }
    return out;
}

// The exports run first, on this thread alone, because they answer through shared storage; the
// threads then call only the twins and just read the prepared work.
TEST(Reentrant, AnswersBitForBitAsTheExportsFromManyThreads) {
    talpiren::testing::WarningRecorder recorder;
    struct Work {
        const FunctionRow* function;
        // Rows lie end to end: with an arity of 7, row 2 starts at index 14. The expected vector
        // holds one answer per row.
        std::vector<double> rows;
        std::vector<double> expected;
    };
    std::vector<Work> work;
    for (const FunctionRow& f : function_table) {
        const auto arity = static_cast<std::size_t>(f.info.arity);
        Work w{&f, talpiren::testing::sample_rows(arity, 60), {}};
        for (std::size_t i = 0; i < w.rows.size(); i += arity) {
            // The answer is copied at once, before the next export call can overwrite it.
            w.expected.push_back(*f.call_export(&w.rows[i]));
        }
        work.push_back(std::move(w));
    }
    // Each thread runs every twin on every row five times and keeps the first mismatch.
    auto run = [&work](std::string& first_mismatch, int& mismatches) {
        for (int round = 0; round < 5; ++round) {
            for (const Work& w : work) {
                const auto arity = static_cast<std::size_t>(w.function->info.arity);
                for (std::size_t i = 0; i < w.expected.size(); ++i) {
                    const double* row = &w.rows[i * arity];
                    const double got = w.function->call_twin(row);
                    // The counter rises only on a mismatch, and its old value is 0 just once, so
                    // the first message is kept while counting goes on.
                    if (!same(got, w.expected[i]) && mismatches++ == 0) {
                        first_mismatch = describe(*w.function, row) + ": " + std::to_string(got) +
                                         " against " + std::to_string(w.expected[i]);
                    }
                }
            }
        }
    };
    // One slot per thread, so no lock is needed; the vectors must not be resized while threads
    // hold references into them.
    std::vector<std::string> first(4);
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < first.size(); ++t) {
        // std::thread copies its arguments, so std::ref is what lets results reach these slots.
        threads.emplace_back(run, std::ref(first[t]), std::ref(mismatches[t]));
    }
    // Joining must come before the slots are read, and before the thread objects are destroyed.
    for (auto& t : threads) {
        t.join();
    }
    for (std::size_t t = 0; t < first.size(); ++t) {
        EXPECT_EQ(mismatches[t], 0) << "thread " << t << ", first: " << first[t];
    }
}

}  // namespace
