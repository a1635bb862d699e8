// What the library's benchmarks and QuantLib's share: the input sets, the functions by
// name with the inputs each is given, and the subsets on which the bracketed yield
// search answers.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "inputs.hpp"

namespace talpiren::bench {

// Enough varied inputs that no branch predictor or cache learns one, cycled through.
inline constexpr std::size_t set_size = 4096;

// Where a benchmark goes on in its inputs: each repetition takes up where the one before
// it stopped, so that a slow function, of which one repetition makes fewer calls than
// there are inputs, still meets them all over the run.
// Each registration gets its own slot.
std::size_t* new_position();

// One class of option: its options, and the options of the class whose price carries
// time value, for the implied volatilities.
struct ClassSets {
    const OptionClass* kind;
    std::vector<OptionInput> options, implied;
};

struct Sets {
    std::vector<BondInput> bonds;
    std::vector<OptionInput> options;      // the mix
    std::vector<OptionInput> implied;      // options of the mix whose price carries time value
    std::vector<ClassSets> classes;        // each of option_classes, the mix first
    std::vector<BondInput> aibd_bracketed;  // bonds whose AIBD yield the bracketed search answers
    std::vector<BondInput> moos_bracketed;  // the same under MOOS
};

const Sets& sets();

// Whether QuantLib's own price of the option at its volatility carries enough time value
// for an implied volatility to exist: both of QuantLib's searches answer it. Far from the
// money close to expiry the time value falls below the rounding of the price: in the
// money the price is the discounted intrinsic value to the last bit or two (Newton's
// method stops anywhere on the flat price, LiRS's over-relaxation never settles and
// throws after its 100 iterations), out of the money the price is below about 1e-16 of
// the forward (LiRS's rational start is NaN). Those have no implied volatility to time.
bool has_implied_volatility(const OptionInput& o);

// Registers QuantLib's equivalents (defined where QuantLib is built in).
void register_quantlib_benchmarks();

// One call on input i of a set, for the side-by-side timings.
using IndexedCall = std::function<double(std::size_t)>;

// QuantLib's equivalent of the export name on input i of the given set ("bonds",
// "aibd_bracketed", "moos_bracketed", or "options/" or "implied/" and the name of a class
// of option), with the bond built on every call; a search QuantLib gives up on answers
// NaN. Empty where there is none.
IndexedCall quantlib_equivalent(const std::string& name, const std::string& set);

}  // namespace talpiren::bench
