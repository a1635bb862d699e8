// The implied-volatility search replayed from the model's roots; see
// implied_volatility_replay.cpp and docs/implied-volatility.md.
#pragma once

#include "options/implied_volatility_search.hpp"

namespace talpiren::options::implied {

// The search replayed from σ₋ and σ₊ and proved; false where a proof fails, and answer is
// then not set. Otherwise answer is what the bisection answers, bit for bit.
bool replayed(const Search& s, double& answer);

// E over the trials from first to last (first ≤ last): how far the kernel's model value
// may lie from the real-number model at any of them.
double model_error(const Search& s, double first, double last);

}  // namespace talpiren::options::implied
