// The distribution of the reports of one display at one processing time:
// the probability of every report (a set of targets) under a capacity of
// exactly k for every k, and the derivatives a fit reads (the gradient in
// every rate, d/dt0 and d2/dt0^2) of their mixture over a capacity
// distribution, in one pass.
//
// Every report's sum runs over pools of elements that must not have
// finished, and every pool of every report is a subset of the display: the
// unreported targets with a subset X of the reported ones and a subset B of
// the distractors. So the kernels K1 and K2 of each subset of the display are
// evaluated once for the whole distribution, and a report's sum at each
// capacity value is a few coefficients (of its pools' numbers of reported
// and distractor members, the same as the single-report fast paths') times
// per-class sums of those kernels. The rate gradient of the mixture takes the
// capacity-mixed coefficients pool by pool, with no rate Hessian.
//
// Where a report's sum at a capacity value cancels beyond the report's limit
// (the single-report fast paths' test, on the same terms), that value is
// taken as their integral form, and the derivatives of all such values of
// the report as one integral of their capacity mixture (the integrand is
// linear in the capacity weights). Everything else agrees with those paths
// to the rounding of the terms (the class sums add the same terms in another
// order), the integrals to their accuracy.
#ifndef QEL_CORE_REPORT_DISTRIBUTION_H
#define QEL_CORE_REPORT_DISTRIBUTION_H

#include "tqel.h"

#include <vector>

// Displays up to this size are evaluated in one pass (a table of 2^n
// kernels with the fit's derivatives, 4 MB at 16 elements); larger ones
// report by report.
constexpr int REPORT_DISTRIBUTION_MAX_ELEMENTS = 16;

// What is asked of one report: whether it is wanted at all, and the
// cancellation its closed forms may keep (FULL_ACCURACY_CANCELLATION, or
// INFORMATION_ACCURACY_CANCELLATION for one that enters a fit's information
// alone).
struct tReportNeed {
    bool wanted = false;
    double cancellation_limit = FULL_ACCURACY_CANCELLATION;
};

// One report of the distribution: P_k, its probability under a capacity of
// exactly k (k = 0 .. kmax), and under the capacity distribution pi its
// probability p = sum_k pi_k P_k with, when derivatives are asked for, its
// gradient in the rates (d_v, per display element) and its onset
// derivatives. `one_pass`: false where the report was left to the
// single-report fast paths; `cancellation`: in the one pass, the largest
// ratio of the magnitudes of a P_k's terms to P_k among the capacity values
// kept as closed forms (they lose about log10 of it in digits), 0
// otherwise; `integrals`: the capacity values taken as integral forms.
struct tReportTerms {
    double p = 0;
    std::vector<double> d_v;
    double d_t0 = 0, dd_t0_t0 = 0;
    std::vector<double> P_k;
    bool one_pass = false;
    double cancellation = 0;
    int integrals = 0;
};

// The reports of the display of q (rates linked, onset model set) at the
// processing time tau, T and D its targets and distractors (together every
// element once); report o holds T[j] where bit j of o is set, o < 2^nT.
// pi[0 .. kmax] is the capacity distribution, need[o] says what is asked of
// report o; only the reports first .. last - 1 are looked at (last -1: up
// to the last report), so a caller may hand the reports of one display to
// several calls. out holds at least 2^nT terms afterwards (it is grown,
// never shrunk), and out[o] is written for every wanted o of the range (the
// others are left as they were). The derivative set and cancellation limit
// of q are left as they were. False, with nothing written, for lists that
// do not partition the display.
bool report_distribution(tQEL& q, const int* T, int nT, const int* D, int nD, double tau, const double* pi,
                         int kmax, const tReportNeed* need, bool derivatives, std::vector<tReportTerms>& out,
                         int first = 0, int last = -1);

// One report alone, capacity value by capacity value on the single-report
// fast paths (prob_WR_tau_I_fast without distractors,
// prob_PR_tau_I_f1xf2_fast with them), under the fit's derivatives and the
// given cancellation limit: what report_distribution gives for displays and
// inputs beyond the one pass (larger displays, rates that are not finite,
// no processing time under the fixed onset). False for lists the fast paths
// refuse.
bool single_report_terms(tQEL& q, const int* T, int nT, const int* D, int nD, int o, double tau, const double* pi,
                         int kmax, double cancellation_limit, bool derivatives, tReportTerms& out);

#endif
