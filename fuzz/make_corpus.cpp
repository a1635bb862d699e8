// Writes the fuzz target's seed corpus and its dictionary: the edge values of the
// library's inputs, each at every parameter place of every function.
//
//   talpiren_fuzz_corpus CORPUS_DIRECTORY DICTIONARY_FILE
//
// Each seed is one function called once per parameter place with that place set to one
// edge value and the others at an ordinary market example, then once with the edge value
// in every place; for BATCH_CALL, rows of such calls, and market examples with the call
// spoiled in each way its contract answers. The dictionary holds the eight-byte pattern of every edge value, for
// the fuzzer to splice into its mutations.
#include <cerrno>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "fuzz_functions.hpp"

namespace {

using talpiren::fuzz::function_count;
using talpiren::fuzz::functions;
using talpiren::fuzz::max_arity;

double from_bits(std::uint64_t bits) {
    double x = 0.0;
    std::memcpy(&x, &bits, sizeof x);
    return x;
}

struct Edge {
    double value;
    bool with_neighbours;  // a threshold: the doubles just below and above it count too
};

// The values at which the calculations change branch, lose a logarithm, divide by zero,
// change units or run out of range, and the bit patterns no ordinary input has.
std::vector<double> edge_values() {
    const double inf = std::numeric_limits<double>::infinity();
    const Edge edges[] = {
        // Special patterns: both zeros, the infinities, NaNs quiet and signalling, with
        // payloads and with the sign bit, the subnormals and the extremes.
        {0.0, true},
        {-0.0, false},
        {inf, false},
        {-inf, false},
        {std::numeric_limits<double>::quiet_NaN(), false},
        {from_bits(0xFFF8000000000000u), false},  // negative quiet NaN
        {from_bits(0x7FF8000000C0FFEEu), false},  // quiet NaN with a payload
        {from_bits(0x7FF0000000000001u), false},  // signalling NaN
        {from_bits(0xFFF4000000000123u), false},  // negative signalling NaN with payload
        {std::numeric_limits<double>::denorm_min(), false},
        {-std::numeric_limits<double>::denorm_min(), false},
        {from_bits(0x000FFFFFFFFFFFFFu), false},  // largest subnormal
        {DBL_MIN, false},
        {-DBL_MIN, false},
        {DBL_MAX, false},
        {-DBL_MAX, false},
        {DBL_EPSILON, false},
        {1e-300, false},
        {-1e-300, false},
        {1e300, false},
        {-1e300, false},
        // Integer ranges a conversion or a counter could overflow.
        {255.0, true},
        {256.0, true},
        {2147483648.0, true},
        {4294967296.0, true},
        {9007199254740992.0, true},  // 2^53: counting down by 1 stops changing the value
        {4503599627370495.5, false},  // the largest double with a fractional part
        {9223372036854775808.0, true},
        {18446744073709551616.0, true},
        // Bonds: yields in percent. −100 % is q = 0 (no logarithm), 0 % is q = 1 (the
        // annuity factor's 0/0), 1 % the fixed end of the false position, 100 % its
        // ceiling, 110 % its first moving trial.
        {-100.0, true},
        {-200.0, false},
        {-1.0, true},
        {1.0, true},
        {100.0, true},
        {110.0, true},
        {6.0, false},
        {1e-4, false},  // a yield whose ln q times 10,000 flows stays below 0.01
        {1.0050167084168058, true},  // ln q = 0.01, where the duration series switches
        // Lives in years: a year (the duration's short-bond branch), fractions of a year,
        // negative lives, the 10,000 flow-by-flow passes of the duration, and a life long
        // enough that its far flows are discounted to zero at 100 %.
        {0.25, false},
        {-0.25, false},
        {0.5, false},
        {2.25, false},
        {-2.25, false},
        {3.25, false},
        {5.0, false},
        {5.5, false},
        {10000.0, true},
        {10001.0, true},
        {10000.5, false},
        {1024.3, false},
        {1e6, false},
        {1e15, false},
        // Prices, coupons, redemption, tax rates: the price tolerance 0.00001, a par
        // price, a price far below value, the tax rate's range 0 to under 100.
        {0.00001, true},
        {15.0, false},
        {98.5, false},
        {30.0, false},
        {99.9, false},
        {120.0, false},
        // Options: a rate or volatility of 1 is 100 %, a time of 1 is one day; the
        // implied-volatility bisection runs between 0.000001 and 0.999999 and stops
        // within 0.0001 of the price.
        {0.000001, true},
        {0.999999, true},
        {0.0001, true},
        {0.05, false},
        {0.2, false},
        {20.0, false},
        {90.0, false},
        {365.0, true},
        {0.2316419, false},
    };
    std::vector<double> values;
    for (const Edge& e : edges) {
        values.push_back(e.value);
        if (e.with_neighbours) {
            values.push_back(std::nextafter(e.value, -inf));
            values.push_back(std::nextafter(e.value, inf));
        }
    }
    return values;
}

// An ordinary market example for each function, the background against which one
// parameter at a time takes an edge value: a bond at 98.5 with a 7 coupon and 3.25 years
// left, or priced at 6 %; an option at the money, 90 days, 5 %, 20 %, a dividend of 2 in
// 30 days, or priced at 4.
void baseline(const talpiren::fuzz::Function& function, double* args) {
    struct Example {
        const char* parameter;
        double value;
    };
    static const Example examples[] = {
        {"kurs", 98.5},   {"kupon", 7.0},   {"laufzeit", 3.25}, {"rueckzahlung", 100.0},
        {"rendite", 6.0}, {"steuersatz", 30.0}, {"spot", 100.0}, {"strike", 100.0},
        {"expiry", 90.0}, {"rate", 5.0},    {"volatility", 20.0}, {"option_price", 4.0},
        {"dividend", 2.0}, {"dividend_time", 30.0},
    };
    for (std::size_t i = 0; i < max_arity; ++i) {
        args[i] = 0.0;
    }
    for (std::size_t i = 0; i < function.arity && function.parameters != nullptr; ++i) {
        for (const Example& e : examples) {
            if (std::strcmp(e.parameter, function.parameters[i]) == 0) {
                args[i] = e.value;
            }
        }
    }
}

bool write_file(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s CORPUS_DIRECTORY DICTIONARY_FILE\n", argv[0]);
        return 2;
    }
    const std::string directory = argv[1];
    const std::vector<double> values = edge_values();

    std::size_t seeds = 0;
    std::uint8_t buffer[talpiren::fuzz::max_calls_per_input * (1 + 8 * max_arity)];
    for (std::size_t f = 0; f < function_count; ++f) {
        if (functions[f].kind == talpiren::fuzz::Kind::batch) {
            continue;
        }
        const std::size_t arity = functions[f].arity;
        for (std::size_t v = 0; v < values.size(); ++v) {
            std::uint8_t* out = buffer;
            double args[max_arity];
            for (std::size_t place = 0; place < arity; ++place) {
                baseline(functions[f], args);
                args[place] = values[v];
                out = talpiren::fuzz::encode_call(out, f, args);
            }
            for (std::size_t place = 0; place < arity; ++place) {
                args[place] = values[v];
            }
            out = talpiren::fuzz::encode_call(out, f, args);
            char name[96];
            std::snprintf(name, sizeof name, "/%s-%03zu", functions[f].name, v);
            if (!write_file(directory + name, buffer, static_cast<std::size_t>(out - buffer))) {
                return 1;
            }
            ++seeds;
        }
    }

    // BATCH_CALL: for every calculation a batch of market examples whole and spoiled in
    // each way, and batches whose rows carry one edge value each at successive places.
    using talpiren::fuzz::BatchSpoil;
    const BatchSpoil spoils[] = {talpiren::fuzz::batch_whole,         talpiren::fuzz::batch_unknown_name,
                                 talpiren::fuzz::batch_wrong_columns, talpiren::fuzz::batch_null_args,
                                 talpiren::fuzz::batch_null_results,  talpiren::fuzz::batch_null_name,
                                 talpiren::fuzz::batch_too_many_rows, talpiren::fuzz::batch_overlap};
    for (std::size_t c = 0; c < talpiren::fuzz::calculation_count; ++c) {
        const std::size_t arity = functions[c].arity;
        double rows[talpiren::fuzz::max_args];
        for (std::size_t r = 0; r < talpiren::fuzz::max_batch_rows; ++r) {
            baseline(functions[c], rows + r * arity);
        }
        for (const BatchSpoil spoil : spoils) {
            const std::uint8_t* end = talpiren::fuzz::encode_batch(buffer, c, 3, spoil, rows);
            char name[96];
            std::snprintf(name, sizeof name, "/BATCH_CALL-%s-spoil%d", functions[c].name,
                          static_cast<int>(spoil));
            if (!write_file(directory + name, buffer, static_cast<std::size_t>(end - buffer))) {
                return 1;
            }
            ++seeds;
        }
        for (std::size_t v = 0; v < values.size(); ++v) {
            for (std::size_t r = 0; r < talpiren::fuzz::max_batch_rows; ++r) {
                baseline(functions[c], rows + r * arity);
                rows[r * arity + (v + r) % arity] = values[v];
            }
            const std::uint8_t* end = talpiren::fuzz::encode_batch(
                buffer, c, talpiren::fuzz::max_batch_rows, talpiren::fuzz::batch_whole, rows);
            char name[96];
            std::snprintf(name, sizeof name, "/BATCH_CALL-%s-%03zu", functions[c].name, v);
            if (!write_file(directory + name, buffer, static_cast<std::size_t>(end - buffer))) {
                return 1;
            }
            ++seeds;
        }
    }

    std::FILE* dict = std::fopen(argv[2], "w");
    if (dict == nullptr) {
        std::fprintf(stderr, "cannot write %s: %s\n", argv[2], std::strerror(errno));
        return 1;
    }
    std::fprintf(dict, "# Edge values of the library's inputs, as little-endian doubles.\n");
    for (std::size_t v = 0; v < values.size(); ++v) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &values[v], sizeof bits);
        std::fprintf(dict, "# %.17g\nedge_%03zu=\"", values[v], v);
        for (int byte = 0; byte < 8; ++byte) {
            std::fprintf(dict, "\\x%02X", static_cast<unsigned>((bits >> (8 * byte)) & 0xFFu));
        }
        std::fprintf(dict, "\"\n");
    }
    if (std::fclose(dict) != 0) {
        return 1;
    }
    std::printf("%zu seeds of %zu edge values for %zu functions\n", seeds, values.size(),
                function_count);
    return 0;
}
