// Draws from std::mt19937_64, whose output the standard fixes, by code of
// our own: the standard's distributions may differ between libraries, and
// seeded simulations and jittered starts must be the same everywhere.
#ifndef QEL_FIT_RANDOM_DRAWS_H
#define QEL_FIT_RANDOM_DRAWS_H

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace qelfit {
namespace detail {

// Uniform on [0, 1) with 53 random bits.
inline double uniform(std::mt19937_64& g) { return static_cast<double>(g() >> 11) * 0x1.0p-53; }

// Exponential with the given rate by the inverse of its distribution
// function; a rate of 0 never finishes.
inline double exponential(std::mt19937_64& g, double rate) {
    const double u = uniform(g);
    return rate > 0 ? -std::log1p(-u) / rate : HUGE_VAL;
}

// Standard normal by Box-Muller, one of the pair (two uniforms a draw).
inline double normal(std::mt19937_64& g) {
    const double u1 = uniform(g), u2 = uniform(g);
    constexpr double kTwoPi = 6.283185307179586;
    return std::sqrt(-2 * std::log1p(-u1)) * std::cos(kTwoPi * u2);
}

// Index k with probability weights[k] / sum of weights.
inline int discrete(std::mt19937_64& g, const std::vector<double>& weights) {
    double total = 0;
    for (double w : weights) total += w;
    const double u = uniform(g) * total;
    double cum = 0;
    int last = 0;
    for (std::size_t k = 0; k < weights.size(); ++k) {
        if (weights[k] <= 0) continue;
        cum += weights[k];
        last = static_cast<int>(k);
        if (u < cum) return last;
    }
    return last;
}

}  // namespace detail
}  // namespace qelfit

#endif
