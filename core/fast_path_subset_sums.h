// Rate sums over every subset of a list of display elements, the inner loop
// data of the fast paths: a pool's rate sum is that of a fixed set plus one
// subset of each list.
#ifndef QEL_CORE_FAST_PATH_SUBSET_SUMS_H
#define QEL_CORE_FAST_PATH_SUBSET_SUMS_H

#include "fast_path_scratch.h"
#include "tqel.h"

#include <cmath>
#include <cstddef>
#include <limits>

// Entry s holds the rate sum over the list positions set in s (added in
// ascending position order) and their number. With a decay time tau (> 0,
// the onset fixed at 0) also exp(-tau nu) of every subset, as the product of
// its members' factors exp(-tau v): one multiplication a subset in place of
// an exp, exact to a rounding a factor. The products are kept only while
// every rate is finite and not negative (`products`), so that every factor
// lies in [0, 1] and no product can overflow or meet 0 times infinity.
struct tSubsetSums {
    int b;
    bool products;
    tScratch<double, SCRATCH_STACK_SUBSETS> nu;
    tScratch<int, SCRATCH_STACK_SUBSETS> count;
    tScratch<double, SCRATCH_STACK_SUBSETS> decay;

    tSubsetSums(const tQEL& q, const int* list, int b_, double decay_tau = 0)
        : b(b_), products(decay_tau > 0 && decay_tau < std::numeric_limits<double>::infinity()),
          nu(std::size_t(1) << b_), count(std::size_t(1) << b_), decay(products ? std::size_t(1) << b_ : 0) {
        for (int i = 0; i < b && products; ++i) {
            const double v = *q.v_x_i[list[i]];
            products = v >= 0 && v < std::numeric_limits<double>::infinity();
        }
        nu[0] = 0;
        count[0] = 0;
        if (products) decay[0] = 1;
        for (int i = 0; i < b; ++i) {
            const std::size_t h = std::size_t(1) << i;
            const double v = *q.v_x_i[list[i]];
            for (std::size_t s = 0; s < h; ++s) {
                nu[s + h] = nu[s] + v;
                count[s + h] = count[s] + 1;
            }
            if (products) {
                const double f = std::exp(-decay_tau * v);
                for (std::size_t s = 0; s < h; ++s) decay[s + h] = decay[s] * f;
            }
        }
    }
};

#endif
