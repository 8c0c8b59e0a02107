// The probability that one display element x is encoded: x finishes within
// the processing time while fewer than C other elements finished before it.
//
// P = v_x * sum_i (K[n-1] - K[i]) * sum_{S of i others} sum_{J in S} (-1)^|J| K1(nu(S, J))
//     + (1 - K[n-1]) * (P0 - E(v_x)),
// with nu(S, J) = (all rates) - (rates of S) + (rates of J).
#include "closed_forms.h"
#include "tqel.h"

#include <cmath>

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
    for (int k = 0; k < n_x; ++k) d_v[k] = v * greek_d_v[k];
    d_v[x] += greek_p;
    if (t0_mode == 1 || t0_mode == 2) {
        d_t0 = v * greek_d_t0;
        dd_t0_t0 = v * greek_dd_t0_t0;
        for (int i = 0; i < n_x; ++i) {
            for (int j = i; j < n_x; ++j) {
                const int c = i + j * n_x;
                double cell = v * greek_dd_v_v[c];
                if (j == x) cell += greek_d_v[i];
                if (i == x) cell += greek_d_v[j];
                dd_v_v[c] = cell;
            }
            dd_v_t0[i] = v * greek_dd_v_t0[i];
        }
        dd_v_t0[x] += greek_d_t0;
    }
    greek_p = v * greek_p;

    // Capacities of n_x or more: x is encoded whenever it finishes in time.
    weight = K[n_x - 1];
    if (K[n_x - 1] < 1) {
        const double h = 1 - K[n_x - 1];
        weight = h;
        if (t0_mode == 1) {
            const double e = std::exp(-v * tau);
            greek_p += h * finished_by_tau(tOnsetConstants(1, tau, sigma_t0), v);
            d_v[x] += h * tau * e;
            dd_v_v[x + x * n_x] += -h * tau * tau * e;
            d_t0 += -h * v * e;
            dd_t0_t0 += -h * v * v * e;
            dd_v_t0[x] += h * (v * tau - 1) * e;
        } else if (t0_mode == 2) {
            const tOnsetConstants onset(2, tau, sigma_t0);
            const tSurvival s = survival(onset, v);
            greek_p += h * finished_by_tau(onset, v);
            d_v[x] += h * (-s.e_nu);
            dd_v_v[x + x * n_x] += h * (-s.e_nunu);
            d_t0 += h * (-v * s.e);
            dd_t0_t0 += h * (-v * s.e_t);
            dd_v_t0[x] += h * (-s.e_nut);
        }
    }
    weight = 1;
    return greek_p;
}

// Depth 0: S, the elements finished before x, leaves the pool of unfinished
// rates; depth 1: J, the inclusion-exclusion subset of S, joins it again.
void tQEL::callback_prob_x(int* subset, int size) {
    if (depth == 0) {
        nu_b = 0;
        for (int k = 0; k < size; ++k) {
            mask[subset[k]] = 0;
            nu_b += *v_x_i[subset[k]];
        }
        depth += 1;
        if (size < 0) {
            depth -= 1;
            return;
        }
        for (int j = 0; j <= size; ++j) sweepcore(subset, size, subset_b, j);
        depth -= 1;
        for (int k = 0; k < size; ++k) mask[subset[k]] = 1;
    } else if (depth == 1) {
        nu_c = 0;
        for (int k = 0; k < size; ++k) {
            mask[subset[k]] = 1;
            nu_c += *v_x_i[subset[k]];
        }
        setsum_core(size, (nu_a - nu_b) + nu_c);
        for (int k = 0; k < size; ++k) mask[subset[k]] = 0;
    }
}
