// Monte-Carlo trials of the race: exponential finishing times drawn from the
// C library's generator, measured from the onset.
#include "tqel.h"

#include <cmath>
#include <cstdlib>
#include <cstddef>
#include <vector>

// One finishing time of element x under categorisation i, by inversion:
// -log(1 - U) / v with U = rand() / RAND_MAX in [0, 1].
double tQEL::samp_t_x_i(int x, int i) {
    const double u = static_cast<double>(std::rand()) / RAND_MAX;
    return -std::log(1 - u) / *v_x_i[x + i * n_x];
}

// One trial: each element finishes at the earliest of its categorisations'
// times (1e100 if none), the elements are ordered by finishing time, and the
// store takes them in that order while they finish before tau, up to its
// capacity K. Returns the number stored: order[0 .. count-1].
int tQEL::samp_vstm_K_tau(int K, double tau_, int* order) {
    if (n_x <= 0) return 0;
    std::vector<double> t(static_cast<std::size_t>(n_x));
    for (int x = 0; x < n_x; ++x) {
        order[x] = x;
        t[x] = 1e100;
        double earliest = 1e100;
        for (int j = 0; j < n_i; ++j) {
            const double s = samp_t_x_i(x, j);
            if (earliest > s) {
                t[x] = s;
                earliest = s;
            }
        }
    }

    // Bubble sort, always n_x - 1 full passes; the strict comparison keeps
    // equal times in index order.
    for (int pass = 0; pass < n_x - 1; ++pass) {
        for (int k = 0; k < n_x - 1; ++k) {
            if (t[k] > t[k + 1]) {
                const double ts = t[k];
                t[k] = t[k + 1];
                t[k + 1] = ts;
                const int os = order[k];
                order[k] = order[k + 1];
                order[k + 1] = os;
            }
        }
    }

    // A store without room holds nothing; one larger than the display holds
    // at most every element.
    if (K <= 0) return 0;
    int c = 0;
    while (c < n_x && tau_ > t[c]) {
        c += 1;
        if (c == K) break;
    }
    return c;
}
