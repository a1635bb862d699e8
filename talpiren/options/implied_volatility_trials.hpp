// The bisection's path replayed against the two volatilities σ₋ and σ₊ (implied_volatility_
// replay.cpp): which trial ends it and which trials it decided below and above. The trials
// of the bisection are the same for every option (only the decisions differ), so those of
// its first levels are held in a table, in ascending order, and the path through them is
// found by counting the trials at or below σ₋ and below σ₊, without taking each step.
// Each step's outcome follows no pattern a processor could predict, so twenty steps one
// after the other cost more than the rest of the replay.
#pragma once

#include <cstdint>
#include <cstring>

#include "options/implied_volatility_search.hpp"

namespace talpiren::options::implied {

// The trials of the first trial_levels steps, node[1] … node[trial_nodes] in ascending
// order. In this numbering the trial of step j (j = 1 … trial_levels) on any path is a
// multiple of 2^(trial_levels − j) with an odd quotient: the first trial is
// node[2^(trial_levels − 1)], and the two trials a step may go to from node[c], c an odd
// multiple of 2^m, are node[c − 2^(m−1)] and node[c + 2^(m−1)]. Each is formed as the
// bisection forms it, (low + high) / 2 from the two ends the path to it leaves.
inline constexpr int trial_levels = 10;
inline constexpr int trial_nodes = (1 << trial_levels) - 1;
struct TrialTable {
    double node[trial_nodes + 1];
};
constexpr TrialTable make_trial_table() {
    TrialTable t{};
    for (int n = 1; n <= trial_nodes; ++n) {
        double low = lowest_volatility;
        double high = highest_volatility;
        for (int m = trial_levels - 1; m >= 0; --m) {
            // The trial of this step on the path to node n.
            const int c = ((n >> (m + 1)) << (m + 1)) | (1 << m);
            const double mid = (low + high) / 2.0;
            if (c == n) {
                t.node[n] = mid;
                break;
            }
            if (n > c) {
                low = mid;
            } else {
                high = mid;
            }
        }
    }
    return t;
}
inline constexpr TrialTable trial_table = make_trial_table();

// The path of the bisection when every trial at or below `below` is decided below, every
// trial at or above `above` above, and one between them ends the search (below ≤ above).
struct ReplayedPath {
    double last;                          // the last trial
    bool within;                          // it ended the search between the two
    double lowest_below, highest_below;   // the trials decided below; 2 and 0 where none
    double lowest_above, highest_above;   // and above; 2 and 0 where none
};

namespace trials {

// How many tabled trials lie at or below x (or_equal) or below x: a first guess from the
// trials' nearly even spacing, then corrected by looking at the neighbours.
inline int count_up_to(double x, bool or_equal) {
    const double position =
        (x - lowest_volatility) / (highest_volatility - lowest_volatility) * (trial_nodes + 1);
    int i = !(position >= 0.0) ? 0 : position >= trial_nodes ? trial_nodes : static_cast<int>(position);
    const auto counted = [x, or_equal](double trial) { return or_equal ? trial <= x : trial < x; };
    while (i < trial_nodes && counted(trial_table.node[i + 1])) {
        ++i;
    }
    while (i > 0 && !counted(trial_table.node[i])) {
        --i;
    }
    return i;
}

// The highest set bit of x (0 < x < 2^31), branch-free: the exponent of x as a double,
// which holds it exactly.
inline int highest_bit(unsigned x) {
    const double d = static_cast<double>(x);
    std::uint64_t bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    return static_cast<int>(bits >> 52) - 1023;
}

// The lowest set bit of x (x > 0).
inline int trailing_zeros(unsigned x) { return highest_bit(x & (0u - x)); }

}  // namespace trials

inline ReplayedPath replayed_path(double below, double above) {
    using trials::highest_bit;
    const double* node = trial_table.node;
    ReplayedPath r{0.0, false, 2.0, 0.0, 2.0, 0.0};
    // p tabled trials are decided below, trial_nodes − q above, those from p + 1 to q lie
    // between.
    const int p = trials::count_up_to(below, true);
    const int q = trials::count_up_to(above, false);
    if (q > p) {
        // The path ends at the first of them it meets: the one of the fewest steps, whose
        // number is divisible by the highest power of 2 among them (it has the bits of q
        // above the highest bit in which p and q differ, and that bit).
        const int d = highest_bit(static_cast<unsigned>(p ^ q));
        const int c = (q >> d) << d;
        const int m = trials::trailing_zeros(static_cast<unsigned>(c));
        r.last = node[c];
        r.within = true;
        // The trials before it: node[c − 2^m] and node[c + 2^m] are the last decided below
        // and above; the first decided below is the step at the highest bit of c (if that is
        // not c itself), the first decided above the step at the highest zero bit of c above m.
        if (c - (1 << m) >= 1) {
            r.highest_below = node[c - (1 << m)];
            r.lowest_below = node[1 << highest_bit(static_cast<unsigned>(c))];
        }
        if (c + (1 << m) <= trial_nodes) {
            r.lowest_above = node[c + (1 << m)];
            const unsigned zeros = ~static_cast<unsigned>(c) & static_cast<unsigned>(trial_nodes) &
                                   ~((2u << m) - 1u);
            const int b = highest_bit(zeros);
            r.highest_above = node[((c >> (b + 1)) << (b + 1)) | (1 << b)];
        }
        return r;
    }
    // No tabled trial lies between: the path passes between node[p] and node[p + 1], going
    // to the higher trial at step j exactly where bit trial_levels − j of p is set.
    double low = lowest_volatility;
    double high = highest_volatility;
    if (p >= 1) {
        low = node[p];
        r.highest_below = low;
        r.lowest_below = node[1 << highest_bit(static_cast<unsigned>(p))];
    }
    if (p < trial_nodes) {
        high = node[p + 1];
        r.lowest_above = high;
        const unsigned zeros = ~static_cast<unsigned>(p) & static_cast<unsigned>(trial_nodes);
        const int b = highest_bit(zeros);
        r.highest_above = node[((p >> (b + 1)) << (b + 1)) | (1 << b)];
    }
    // The remaining steps one by one.
    std::uint8_t counter = 1 + trial_levels;
    bool within = false;
    double mid = 0.0;
    do {
        counter = counter + 1;
        mid = (low + high) / 2.0;
        if (mid <= below) {
            r.lowest_below = r.lowest_below < mid ? r.lowest_below : mid;
            r.highest_below = mid;
            low = mid;
        } else if (mid >= above) {
            r.lowest_above = mid;
            r.highest_above = r.highest_above > mid ? r.highest_above : mid;
            high = mid;
        } else {
            within = true;
        }
    } while (!within && !(counter > last_step));
    r.last = mid;
    r.within = within;
    return r;
}

}  // namespace talpiren::options::implied
