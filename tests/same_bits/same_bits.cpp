// The same bits everywhere: a seeded table of rows over every function of the library's
// list, answered by a build, and compared with another build's answers bit for bit.
//
//   talpiren_same_bits rows [COUNT [SEED]]    the table (20000 rows, seed 20261217)
//   talpiren_same_bits answer ROWS            one answer per row, each export called once
//   talpiren_same_bits answer ROWS batch K    the same rows through BATCH_CALL, each
//                                             function's rows after K rows of padding
//   talpiren_same_bits compare ROWS EXPECTED GOT LABEL
//                                             every row whose answers differ, with its
//                                             inputs; exit status 1 if any does
//
// A row is NAME,ARG,...: the export's name, then its arguments as exact hexadecimal
// floating point ([-]0x1.hhhp+e, [-]0x0.hhhp-1022 below the normal range, 0x0p+0, inf,
// nan), which C's strtod, Python's float.fromhex and a few lines of JavaScript read
// without any decimal rounding. An answer is the 16 hexadecimal digits of the double's
// bits, most significant first. Two answers agree when their bits are equal, or when both
// are NaN: where no value exists the library answers NaN, and a NaN's sign and payload
// carry no meaning (a spreadsheet shows every NaN as the same error).
//
// The table is drawn with integer and IEEE double arithmetic alone (no C library
// function but the square root, which IEEE rounds correctly), so every platform that runs this program draws the same rows; the rows of a
// function are drawn by its parameter names from the library's one list, so a function
// added to the list is in the table at once.
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "frame/function_list.h"
#include "support/bits.hpp"
#include "support/draw.hpp"
#include "talpiren.h"

namespace {

using talpiren::testing::Draw;

constexpr std::size_t default_rows = 20000;
constexpr std::uint64_t default_seed = 20261217;
constexpr int max_arity = 7;

// ---- The library's functions, from its one list ------------------------------------

struct Function {
    const char* name;
    int arity;
    const char* parameters[max_arity];
    double (*call)(const double* row);
};

#define TALPIREN_SAME_BITS_ROW(ordinal, NAME, twin, calculation, answer, ...)       \
    {#NAME, TALPIREN_COUNT(__VA_ARGS__),                                             \
     {TALPIREN_EACH(TALPIREN_PARAMETER_NAME, __VA_ARGS__)},                          \
     [](const double* row) { return *NAME(TALPIREN_EACH(TALPIREN_ROW_ELEMENT, __VA_ARGS__)); }},
const Function functions[] = {TALPIREN_FUNCTION_LIST(TALPIREN_SAME_BITS_ROW)};
#undef TALPIREN_SAME_BITS_ROW
constexpr std::size_t function_count = sizeof functions / sizeof functions[0];

const Function* find_function(const std::string& name) {
    for (const Function& f : functions) {
        if (name == f.name) return &f;
    }
    return nullptr;
}

// Warnings are counted, never shown: on Windows the built-in presentation is a message
// box that waits for a user.
void TALPIREN_CALL quiet(const char* /*text*/, const char* /*caption*/) {}

// ---- Exact text of doubles ---------------------------------------------------------

using talpiren::test::bits_of;
using talpiren::test::from_bits;

bool is_nan(double x) { return (bits_of(x) & 0x7fffffffffffffffu) > 0x7ff0000000000000u; }

// Hexadecimal floating point, written from the bits so that every platform writes the
// same text: the 52 fraction bits as 13 digits, trailing zeros dropped.
std::string hex_text(double x) {
    const std::uint64_t b = bits_of(x);
    const bool negative = (b >> 63) != 0;
    const int biased = static_cast<int>((b >> 52) & 0x7ff);
    std::uint64_t fraction = b & 0xfffffffffffffu;
    if (biased == 0x7ff) {
        return fraction != 0 ? "nan" : negative ? "-inf" : "inf";
    }
    std::string out = negative ? "-0x" : "0x";
    int exponent = biased - 1023;
    if (biased == 0) {
        out += "0";
        exponent = fraction == 0 ? 0 : -1022;
    } else {
        out += "1";
    }
    if (fraction != 0) {
        int digits = 13;
        while ((fraction & 0xf) == 0) {
            fraction >>= 4;
            --digits;
        }
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, ".%0*" PRIx64, digits, fraction);
        out += buffer;
    }
    out += exponent < 0 ? "p-" : "p+";
    out += std::to_string(exponent < 0 ? -exponent : exponent);
    return out;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads the text hex_text writes (at most 13 fraction digits, so the significand is a
// whole number below 2^53 and scaling it by a power of two is exact).
bool parse_hex(const std::string& text, double& value) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative) ++i;
    const std::string rest = text.substr(i);
    if (rest == "inf") {
        value = negative ? -from_bits(0x7ff0000000000000u) : from_bits(0x7ff0000000000000u);
        return true;
    }
    if (rest == "nan") {
        value = from_bits(0x7ff8000000000000u);
        return !negative;
    }
    if (rest.size() < 5 || rest[0] != '0' || (rest[1] != 'x' && rest[1] != 'X')) return false;
    std::size_t k = 2;
    const int lead = hex_digit(rest[k++]);
    if (lead != 0 && lead != 1) return false;
    std::uint64_t significand = static_cast<std::uint64_t>(lead);
    int digits = 0;
    if (rest[k] == '.') {
        ++k;
        for (; k < rest.size() && hex_digit(rest[k]) >= 0; ++k) {
            if (++digits > 13) return false;
            significand = significand * 16 + static_cast<std::uint64_t>(hex_digit(rest[k]));
        }
        if (digits == 0) return false;
    }
    if (k + 1 >= rest.size() || (rest[k] != 'p' && rest[k] != 'P')) return false;
    ++k;
    const bool exponent_negative = rest[k] == '-';
    if (rest[k] != '-' && rest[k] != '+') return false;
    ++k;
    if (k >= rest.size() || rest.size() - k > 4) return false;
    int exponent = 0;
    for (; k < rest.size(); ++k) {
        if (rest[k] < '0' || rest[k] > '9') return false;
        exponent = exponent * 10 + (rest[k] - '0');
    }
    exponent = (exponent_negative ? -exponent : exponent) - 4 * digits;
    // significand · 2^exponent by doublings or halvings: the result is a double (the text
    // is checked against it below), so every step on the way is one too and none rounds.
    double x = static_cast<double>(significand);
    for (; exponent > 0; --exponent) x *= 2.0;
    for (; exponent < 0; ++exponent) x *= 0.5;
    value = negative ? -x : x;
    return hex_text(value) == text;
}

// ---- The table of rows -------------------------------------------------------------

// One market situation per row, each function taking the arguments its parameters name.
// Bonds: coupons from 0 to 12 in eighths (one in seven a zero), redemption mostly at par,
// lives from a few days to 50 years (one in four on a coupon date), yields from -1 % to
// 30 %, prices from 60 % to 140 % of the redemption, tax rates from 0 to 60 %. Options:
// spot from 20 to 200, strike from half to twice the spot, expiry from a day to five
// years in days (whole numbers of 1 or more) or in years (below 1), rate 0.1 % to 10 %
// and volatility 5 % to 80 %, each as percent or as a fraction, a cash dividend of up to
// 3 % of the spot before expiry on three options in ten, a call's or a put's price. Dates
// (spreadsheet serial days): a settlement between 1990 and 2070 and a maturity the bond's
// life later, formed from the draws above without drawing again, so that adding them
// left every other argument of the table as it was.
struct Situation {
    double kurs, kupon, laufzeit, rueckzahlung, rendite, steuersatz, settlement, maturity;
    double spot, strike, expiry, rate, volatility, call_price, put_price, dividend, dividend_time;
};

double round_half_up(double x) { return static_cast<double>(static_cast<long long>(x + 0.5)); }

Situation draw_situation(Draw& draw) {
    Situation s{};
    s.kupon = draw.chance(1.0 / 7.0) ? 0.0 : 0.125 * draw.whole(1, 96);
    s.rueckzahlung = draw.chance(0.8) ? 100.0 : 100.0 + draw.whole(1, 10);
    const double u = draw.unit();
    const int whole_years = static_cast<int>(50.0 * u * u);
    if (draw.chance(0.25)) {
        s.laufzeit = 1 + whole_years % 50;
    } else {
        const int period = draw.chance(0.25) ? 366 : 365;
        s.laufzeit = whole_years + static_cast<double>(draw.whole(1, period - 1)) / period;
    }
    s.rendite = draw.between(-1.0, 30.0);
    s.kurs = s.rueckzahlung * draw.between(0.6, 1.4);
    s.steuersatz = draw.between(0.0, 60.0);

    s.spot = draw.between(20.0, 200.0);
    s.strike = s.spot * draw.between(0.5, 2.0);
    const double v = draw.unit();
    const double years = 1.0 / 365.0 + 5.0 * v * v;
    const bool in_days = draw.chance(0.5) || years >= 1.0;
    s.expiry = in_days ? round_half_up(years * 365.0) : years;
    if (s.expiry < 1.0 && in_days) s.expiry = 1.0;
    const double rate = draw.between(0.001, 0.10);
    s.rate = draw.chance(0.5) ? rate * 100.0 : rate;
    const double volatility = draw.between(0.05, 0.80);
    s.volatility = draw.chance(0.5) ? volatility * 100.0 : volatility;
    if (draw.chance(0.3)) {
        s.dividend = s.spot * draw.between(0.001, 0.03);
        const double t = (in_days ? s.expiry / 365.0 : s.expiry) * draw.between(0.05, 0.95);
        s.dividend_time = t * 365.0 >= 1.0 ? round_half_up(t * 365.0) : t;
    }
    // A price above the option's lowest value and within what volatilities of 5 % to 80 %
    // give: the intrinsic value against a strike discounted no more than the model does
    // ((1 + r)^-n for the whole years, 1/(1 + r·f) for the rest), plus a time value of up
    // to 0.4 · spot · σ · √T at the money, less away from it. (The square root is
    // correctly rounded in IEEE arithmetic, so it draws the same everywhere.)
    const double t = in_days ? s.expiry / 365.0 : s.expiry;
    const double r = s.rate > 1.0 ? s.rate / 100.0 : s.rate;
    double discount = 1.0;
    int whole = 0;
    for (; whole + 1 <= t; ++whole) discount /= 1.0 + r;
    discount /= 1.0 + r * (t - whole);
    const double low = s.spot < s.strike ? s.spot : s.strike;
    const double high = s.spot < s.strike ? s.strike : s.spot;
    const double m = low / high;
    const double time_value = 0.4 * s.spot * draw.between(0.05, 0.80) * std::sqrt(t) *
                              draw.between(0.05, 1.0) * m * m * m * m;
    s.call_price = (s.spot > s.strike * discount ? s.spot - s.strike * discount : 0.0) + time_value;
    s.put_price = (s.strike > s.spot ? s.strike - s.spot : 0.0) + time_value;
    const double days = round_half_up((s.kurs - 0.6 * s.rueckzahlung) * 365.0);
    s.settlement = 32874.0 + std::fmod(days, 29220.0);
    s.maturity = s.settlement + round_half_up(s.laufzeit * 365.25) + (s.kupon > 6.0 ? 0.5 : 0.0);
    return s;
}

double argument(const Situation& s, const std::string& function, const std::string& parameter) {
    if (parameter == "kurs") return s.kurs;
    if (parameter == "kupon") return s.kupon;
    if (parameter == "laufzeit") return s.laufzeit;
    if (parameter == "rueckzahlung") return s.rueckzahlung;
    if (parameter == "rendite") return s.rendite;
    if (parameter == "steuersatz") return s.steuersatz;
    if (parameter == "spot") return s.spot;
    if (parameter == "strike") return s.strike;
    if (parameter == "expiry") return s.expiry;
    if (parameter == "rate") return s.rate;
    if (parameter == "volatility") return s.volatility;
    if (parameter == "option_price") {
        return function.find("PUT") != std::string::npos ? s.put_price : s.call_price;
    }
    if (parameter == "dividend") return s.dividend;
    if (parameter == "dividend_time") return s.dividend_time;
    if (parameter == "settlement") return s.settlement;
    if (parameter == "maturity") return s.maturity;
    std::fprintf(stderr, "no draw for the parameter %s: add one\n", parameter.c_str());
    std::exit(2);
}

// Values where the calculations change branch or unit, run out of range or have no
// answer: one of them replaces one argument in one row of eight.
const double edge_values[] = {
    0.0,     -0.0,     1.0,     -1.0,    0.5,   1e-9,   1e-300, 4.9406564584124654e-324,
    1e300,   1.7976931348623157e308, 365.0, 366.0, 100.0, -100.0, 99.999999, 110.0,
    0.999999, 1.000001, 50.0, 1e6, -50.0, 3650.0, 1e-4, 2.0,
};
constexpr int edge_count = sizeof edge_values / sizeof edge_values[0];

void write_rows(std::size_t count, std::uint64_t seed) {
    Draw draw(seed);
    for (std::size_t r = 0; r < count; ++r) {
        const Function& f = functions[draw.whole(0, static_cast<int>(function_count) - 1)];
        const Situation s = draw_situation(draw);
        double args[max_arity];
        for (int k = 0; k < f.arity; ++k) args[k] = argument(s, f.name, f.parameters[k]);
        if (draw.chance(1.0 / 8.0)) {
            const int place = draw.whole(0, f.arity - 1);
            const int pick = draw.whole(0, edge_count + 2);
            // Besides the table: a NaN, an infinity, or the argument's own negative.
            args[place] = pick < edge_count       ? edge_values[pick]
                          : pick == edge_count     ? from_bits(0x7ff8000000000000u)
                          : pick == edge_count + 1 ? from_bits(0x7ff0000000000000u)
                                                   : -args[place];
        }
        std::string line = f.name;
        for (int k = 0; k < f.arity; ++k) line += "," + hex_text(args[k]);
        std::printf("%s\n", line.c_str());
    }
}

// ---- Reading rows and answers ------------------------------------------------------

struct Row {
    const Function* function;
    double args[max_arity];
    std::string text;
};

std::vector<std::string> read_lines(const char* path) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        std::fprintf(stderr, "cannot open %s\n", path);
        std::exit(2);
    }
    std::vector<std::string> lines;
    std::string line;
    for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else if (c != '\r') {
            line += static_cast<char>(c);
        }
    }
    if (!line.empty()) lines.push_back(line);
    std::fclose(f);
    return lines;
}

std::vector<Row> read_rows(const char* path) {
    std::vector<Row> rows;
    const std::vector<std::string> lines = read_lines(path);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (;;) {
            const std::size_t comma = lines[n].find(',', start);
            fields.push_back(lines[n].substr(start, comma - start));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        Row row{find_function(fields[0]), {}, lines[n]};
        bool ok = row.function != nullptr &&
                  fields.size() == static_cast<std::size_t>(row.function->arity) + 1;
        for (std::size_t k = 1; ok && k < fields.size(); ++k) {
            ok = parse_hex(fields[k], row.args[k - 1]);
        }
        if (!ok) {
            std::fprintf(stderr, "%s:%zu: not a row of this library: %s\n", path, n + 1,
                         lines[n].c_str());
            std::exit(2);
        }
        rows.push_back(row);
    }
    return rows;
}

void print_answers(const std::vector<double>& answers) {
    for (double a : answers) std::printf("%016" PRIx64 "\n", bits_of(a));
}

std::vector<double> answer_each(const std::vector<Row>& rows) {
    std::vector<double> answers;
    answers.reserve(rows.size());
    for (const Row& row : rows) answers.push_back(row.function->call(row.args));
    return answers;
}

// The rows of each function in one BATCH_CALL, after K copies of its first row: each
// row's place, and so the lane of a routine that answers several rows at a time, moves
// with K; K = 0, 1, 2, 3 puts every row in every lane of four.
std::vector<double> answer_batch(const std::vector<Row>& rows, std::size_t padding) {
    std::vector<double> answers(rows.size());
    for (const Function& f : functions) {
        std::vector<std::size_t> mine;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].function == &f) mine.push_back(i);
        }
        if (mine.empty()) continue;
        std::vector<double> args;
        for (std::size_t p = 0; p < padding; ++p) {
            args.insert(args.end(), rows[mine[0]].args, rows[mine[0]].args + f.arity);
        }
        for (std::size_t i : mine) {
            args.insert(args.end(), rows[i].args, rows[i].args + f.arity);
        }
        std::vector<double> results(padding + mine.size());
        const int status = BATCH_CALL(f.name, results.size(), static_cast<size_t>(f.arity),
                                      args.data(), results.data());
        if (status != TALPIREN_BATCH_OK) {
            std::fprintf(stderr, "BATCH_CALL(%s, %zu rows) answered status %d\n", f.name,
                         results.size(), status);
            std::exit(1);
        }
        for (std::size_t j = 0; j < mine.size(); ++j) answers[mine[j]] = results[padding + j];
    }
    return answers;
}

std::vector<std::uint64_t> read_answers(const char* path) {
    std::vector<std::uint64_t> answers;
    for (const std::string& line : read_lines(path)) {
        char* end = nullptr;
        const std::uint64_t b = std::strtoull(line.c_str(), &end, 16);
        if (line.size() != 16 || *end != 0) {
            std::fprintf(stderr, "%s: not an answer: %s\n", path, line.c_str());
            std::exit(2);
        }
        answers.push_back(b);
    }
    return answers;
}

int compare(const char* rows_path, const char* expected_path, const char* got_path,
            const char* label) {
    const std::vector<Row> rows = read_rows(rows_path);
    const std::vector<std::uint64_t> expected = read_answers(expected_path);
    const std::vector<std::uint64_t> got = read_answers(got_path);
    if (expected.size() != rows.size() || got.size() != rows.size()) {
        std::printf("FAIL %s: %zu rows, %zu expected answers, %zu answers\n", label,
                    rows.size(), expected.size(), got.size());
        return 1;
    }
    std::size_t per_function[function_count] = {};
    std::size_t differing = 0;
    constexpr std::size_t shown = 40;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const double e = from_bits(expected[i]);
        const double g = from_bits(got[i]);
        if (expected[i] == got[i] || (is_nan(e) && is_nan(g))) continue;
        ++per_function[rows[i].function - functions];
        if (++differing <= shown) {
            std::string decimal;
            for (int k = 0; k < rows[i].function->arity; ++k) {
                char buffer[40];
                std::snprintf(buffer, sizeof buffer, "%s%.17g", k == 0 ? "" : ", ",
                              rows[i].args[k]);
                decimal += buffer;
            }
            std::printf("row %zu %s(%s)\n  %s\n  expected %.17g (%016" PRIx64
                        "), %s %.17g (%016" PRIx64 ")\n",
                        i + 1, rows[i].function->name, decimal.c_str(), rows[i].text.c_str(),
                        e, expected[i], label, g, got[i]);
        }
    }
    if (differing > shown) std::printf("... and %zu more rows\n", differing - shown);
    if (differing == 0) {
        std::printf("%s: all %zu rows answer the same bits\n", label, rows.size());
        return 0;
    }
    std::printf("FAIL %s: %zu of %zu rows answer other bits:", label, differing, rows.size());
    for (std::size_t k = 0; k < function_count; ++k) {
        if (per_function[k] != 0) std::printf(" %s %zu", functions[k].name, per_function[k]);
    }
    std::printf("\n");
    return 1;
}

int usage() {
    std::fprintf(stderr,
                 "usage: talpiren_same_bits rows [COUNT [SEED]]\n"
                 "       talpiren_same_bits answer ROWS [batch K]\n"
                 "       talpiren_same_bits compare ROWS EXPECTED GOT LABEL\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "rows" && argc <= 4) {
        const std::size_t count = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : default_rows;
        const std::uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : default_seed;
        write_rows(count, seed);
        return 0;
    }
    if (mode == "answer" && (argc == 3 || (argc == 5 && std::string(argv[3]) == "batch"))) {
        SET_WARNING_HANDLER(quiet);
        const std::vector<Row> rows = read_rows(argv[2]);
        print_answers(argc == 3 ? answer_each(rows)
                                : answer_batch(rows, std::strtoull(argv[4], nullptr, 10)));
        return 0;
    }
    if (mode == "compare" && argc == 6) {
        return compare(argv[2], argv[3], argv[4], argv[5]);
    }
    return usage();
}
