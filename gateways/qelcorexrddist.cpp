// qelcorexrddist: the probability that the store holds exactly the reported
// targets and a given number of distractors, any of them, with the capacity
// weight and probability factor of its two terms (store not filled, store
// filled exactly).
#include "constants.h"
#include "gateway_args.h"
#include "tqel.h"

#include <algorithm>
#include <vector>

namespace {
enum Input { IN_TAU, IN_V, IN_K, IN_R, IN_T, IN_D, IN_SIGMA_T0, IN_NDENC, N_INPUTS };
enum Output { OUT_P, OUT_P_NOTFULL, OUT_P_FULL, N_OUTPUTS };
}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    using namespace gateway;
    check_counts(nrhs, N_INPUTS, "Eight input arguments required.",
                 nlhs, N_OUTPUTS, "Max 3 output arguments.");
    double tau = read_scalar(prhs[IN_TAU], "tau");
    Rates rates = read_rates(prhs[IN_V]);
    int n_x = rates.n_x;
    IndexList R, T, D;
    read_index_list(prhs[IN_R], "R", n_x, R);
    read_index_list(prhs[IN_T], "T", n_x, T);
    read_index_list(prhs[IN_D], "D", n_x, D);
    double sigma_t0 = read_onset_deviation(prhs[IN_SIGMA_T0]);
    // Above n_x it can only exceed nD, which the core answers with 0.
    int nDenc = read_count(prhs[IN_NDENC], "nDenc", n_x + 1);

    int k_length = 0;
    double* K = read_capacity(prhs[IN_K], k_length);

    // Inputs outside the model, and sets too large to compute; all of them
    // before the model object takes its n_x x n_x tables.
    check_scalar(prhs[IN_TAU], "tau");
    check_scalar(prhs[IN_SIGMA_T0], "sigma_t0");
    check_scalar(prhs[IN_NDENC], "nDenc");
    check_rates(rates);
    check_display_size(n_x);
    // Past its early returns (no distractors, more stored than listed) the
    // core lays out R and the chosen distractors side by side, one per
    // display element at most, and reads K at the store sizes nR + nDenc - 1
    // and nR + nDenc.
    const bool enumerates = D.count > 0 && nDenc <= D.count;
    if (enumerates && R.count + nDenc > n_x)
        fail("The number of elements in R plus nDenc cannot exceed the number of elements in v.");
    check_report_lists(R, T, D, n_x);
    // The sums run over every subset of R and of D.
    check_set_size(R.count + D.count, false, MOST_SET_ELEMENTS, MOST_SET_ELEMENTS, "R and D together");
    std::vector<double> clamped_K;
    if (enumerates) {
        const int stored = R.count + nDenc;
        check_capacity_length(k_length, stored + 1);
        K = check_capacity_values(K, std::max(stored - 1, 0), stored, clamped_K);
    }

    tQEL model(n_x, 1, 1, sigma_t0);
    for (int i = 0; i < n_x; ++i) model.link_v_x_i(i, 0, &rates.v[i]);

    double p_notfull[2] = {0, 0};
    double p_full[2] = {0, 0};
    double p = model.infer_XR_ddist_fast(R.data, R.count, T.data, T.count, D.data, D.count, tau, K, nDenc,
                                         p_notfull, p_full);
    if (p <= -1) fail("libqel core returned an error.");

    put_scalar(nlhs, plhs, OUT_P, p);
    if (double* out = put_matrix(nlhs, plhs, OUT_P_NOTFULL, 1, 2)) {
        out[0] = p_notfull[0];
        out[1] = p_notfull[1];
    }
    if (double* out = put_matrix(nlhs, plhs, OUT_P_FULL, 1, 2)) {
        out[0] = p_full[0];
        out[1] = p_full[1];
    }
}
