// The probability that one display element x is encoded: x finishes within
// the processing time while fewer than C other elements finished before it.
//
// P = v_x * sum_i (K[n-1] - K[i]) * sum_{S of i others} sum_{J in S} (-1)^|J| K1(nu(S, J))
//     + (1 - K[n-1]) * (P0 - E(v_x)),
// with nu(S, J) = (all rates) - (rates of S) + (rates of J).
#include "encoding_probability.h"
#include "kernel_pool.h"
#include "tqel.h"

double tQEL::prob_x_tau_I(int x, double tau_, double* K) {
    callback_mode = 11;
    if (tau_ <= 0 && t0_mode == 1) {
        zero_d_dd();
        return 0;
    }
    tau = tau_;
    zero_greek();

    nu_a = 0;
    for (int i = 0; i < n_x; ++i) nu_a += *v_x_i[i];
    int m = 0;
    for (int i = 0; i < n_x; ++i)
        if (i != x) others[m++] = i;

    // Capacities under n_x with room for x after i earlier elements.
    for (int i = 0; i <= n_x - 2; ++i) {
        weight = K[n_x - 1] - K[i];
        if (weight == 0) continue;
        sweepcore(others, n_x - 1, subset_a, i);
    }

    // Product rule for P = v * G, G being the accumulated sum.
    const double v = *v_x_i[x];
    encoding_product_rule(*this, x, v, t0_mode == 1 || t0_mode == 2);

    // Capacities of n_x or more: x is encoded whenever it finishes in time.
    add_capacities_of_n_or_more(*this, x, v, K[n_x - 1], FIXED_ONSET_WRITTEN_OUT);
    return greek_p;
}

// Depth 0: S, the elements finished before x, leaves the pool of unfinished
// rates; depth 1: J, the inclusion-exclusion subset of S, joins it again.
void tQEL::callback_prob_x(int* subset, int size) {
    if (depth == 0) {
        mark_in_pool(*this, subset, size, 0);
        nu_b = rate_sum_of(*this, subset, size);
        depth += 1;
        if (size < 0) {
            depth -= 1;
            return;
        }
        for (int j = 0; j <= size; ++j) sweepcore(subset, size, subset_b, j);
        depth -= 1;
        mark_in_pool(*this, subset, size, 1);
    } else if (depth == 1) {
        nu_c = rate_sum_of(*this, subset, size);
        add_kernel_term(*this, subset, size, &tQEL::setsum_core, (nu_a - nu_b) + nu_c);
    }
}
