// The race sums of the fast paths as integrals over the time s since the
// onset of products of single-element terms, for the rate sums where the
// inclusion-exclusion sums of the pools cancel.
//
// At a processing time s, element y has finished with probability
// p_y(s) = 1 - exp(-v_y s) (taken with expm1, so that it keeps its relative
// precision for v_y s small), has not with q_y(s) = exp(-v_y s), and
// finishes at s with density f_y(s) = v_y q_y(s). Every probability of the
// fast paths is a sum of nonnegative products of these:
//
//   N(s) = q_U(s) A0(s) sum_i wN[i] PB0_i(s)                       (store not filled)
//   F(s) = q_U(s) [A1(s) sum_i wR[i] PB0_i(s) + A0(s) sum_i wD[i] PB1_i(s)]  (filled at s)
//
// with U the elements that must not have finished (q_U their product),
// M the elements that must have (A0 = prod over M of p, A1 = the density
// that the last of them finishes at s, sum over y in M of f_y times the
// others' p), and C the elements counted (PB0_i: exactly i of C have
// finished; PB1_i: one of C finishes at s after exactly i of the others).
// Under the onset fixed at 0 the probability is N(tau) + integral over
// 0 < s < tau of F(s); under the Gaussian onset the processing time is
// u = tau - t0 ~ N(tau, sigma^2), and the probability is the integral over
// s > 0 of N(s) times the density of u plus F(s) times P(u > s). Each
// integrand is a sum of nonnegative terms, so nothing cancels; the
// integrals are taken by Gauss-Legendre panels graded towards s = 0 (where
// the fast elements rise and the products start as powers of s) and
// uniform across the onset density.
//
// The derivatives come from the same evaluation in second-order forward
// differentiation over the rates of the display and tau; for a fit, first
// order over all of them with the second derivative in tau alone.
#ifndef QEL_CORE_FAST_PATH_RACE_INTEGRALS_H
#define QEL_CORE_FAST_PATH_RACE_INTEGRALS_H

#include "tqel.h"

#include <vector>

// One race sum in the form above. Element lists are display indices; the
// weights are indexed by the number i of counted elements that have
// finished (0 .. size of C), absent weights being 0.
struct tRaceSum {
    std::vector<int> unfinished, finished, counted;  // U, M, C
    std::vector<double> w_not_filled, w_filled_finished, w_filled_counted;  // wN, wR, wD
};

// Displays up to this size have the integral forms with derivatives (the
// derivative arrays are sized for it).
constexpr int RACE_INTEGRAL_MAX_ELEMENTS = 16;

// The probability of the race sum under the onset of q (mode, tau, sigma
// as in q.t0_mode, tau, q.sigma_t0).
double race_integral_value(const tQEL& q, const tRaceSum& r, double tau);

// The probabilities of several race sums that share their lists U, M and C
// (one report at several capacity values), in one integration over one set
// of products: values[j] as race_integral_value gives r[j].
void race_integral_values(const tQEL& q, const std::vector<tRaceSum>& r, double tau, double* values);

// The same with every derivative, written into the result buffers of q as
// the fast paths write them (d_v, the triangle i <= j of dd_v_v, d_t0,
// dd_t0_t0, dd_v_t0); returns the probability. Under FIT_DERIVATIVES only
// d_v, d_t0 and dd_t0_t0, carried as a gradient with the one second
// derivative in tau, the rate Hessian and the rate x onset derivatives
// left NaN. Needs q.n_x <= RACE_INTEGRAL_MAX_ELEMENTS.
double race_integral_derivatives(tQEL& q, const tRaceSum& r, double tau);

// A sum of terms whose magnitudes add up to `magnitude` cancels beyond the
// call's limit (q.cancellation_limit; see FULL_ACCURACY_CANCELLATION in
// tqel.h for the error this leaves). Ordinary displays of 12 elements reach
// a few 1e4.
inline bool cancels(double sum, double magnitude, double limit) {
    return magnitude > 0 && !(magnitude <= limit * sum);
}

// The integral forms hold for the model's own inputs: finite rates of at
// least 0, a finite tau and, under the Gaussian onset, a finite spread above
// 0. (Elsewhere the fast paths keep the sums as the operations write them.)
bool race_integral_applies(const tQEL& q, double tau, bool derivatives);

// A fast-path sum that cancels, where the integral forms can take it.
bool take_race_integral(const tQEL& q, double tau, double sum, double magnitude, bool derivatives);

// How many sums the fast paths have taken as integrals since the process
// started, for the benchmarks (one relaxed atomic count per integral, next
// to which it costs nothing): at the full accuracy, and under a looser
// cancellation limit.
struct tRaceIntegralsTaken {
    unsigned long long full_accuracy = 0, looser_accuracy = 0;
};
tRaceIntegralsTaken race_integrals_taken();

#endif
