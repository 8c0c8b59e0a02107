// qelcorexrdpenc: the probability that the store holds exactly the reported
// targets and a given number of distractors, one given distractor among
// them, with its two terms (store not filled, store filled exactly).
#include "constants.h"
#include "gateway_args.h"
#include "tqel.h"

#include <algorithm>
#include <vector>

namespace {
enum Input { IN_TAU, IN_V, IN_K, IN_R, IN_T, IN_D, IN_SIGMA_T0, IN_NDENC, IN_XD, N_INPUTS };
enum Output { OUT_P, OUT_P_NOTFULL, OUT_P_FULL, N_OUTPUTS };
}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    using namespace gateway;
    check_counts(nrhs, N_INPUTS, "Nine input arguments required.",
                 nlhs, N_OUTPUTS, "Max 3 output arguments.");
    double tau = read_scalar(prhs[IN_TAU], "tau");
    Rates rates = read_rates(prhs[IN_V]);
    int n_x = rates.n_x;
    IndexList R, T, D;
    read_index_list(prhs[IN_R], "R", n_x, R);
    read_index_list(prhs[IN_T], "T", n_x, T);
    read_index_list(prhs[IN_D], "D", n_x, D);
    double sigma_t0 = read_onset_deviation(prhs[IN_SIGMA_T0]);
    // At its ceiling nDenc is above nD and xd past the end of D, both of
    // which the core refuses itself.
    int nDenc = read_count(prhs[IN_NDENC], "nDenc", n_x + 1);
    int xd = read_count(prhs[IN_XD], "xd", n_x);

    int k_length = 0;
    double* K = read_capacity(prhs[IN_K], k_length);

    // Inputs outside the model, and sets too large to compute; all of them
    // before the model object takes its n_x x n_x tables.
    check_scalar(prhs[IN_TAU], "tau");
    check_scalar(prhs[IN_SIGMA_T0], "sigma_t0");
    check_scalar(prhs[IN_NDENC], "nDenc");
    check_scalar(prhs[IN_XD], "xd");
    check_rates(rates);
    check_display_size(n_x);
    // Arguments the core refuses (no distractors, more stored than listed,
    // xd past the end of D) get its message. Once they pass, the core lays
    // out R, the fixed distractor (even when no distractor is stored) and
    // the other chosen ones side by side, and reads K at the store sizes
    // nR + nDenc - 1 and nR + nDenc.
    std::vector<double> clamped_K;
    if (D.count > 0 && nDenc <= D.count && xd < D.count) {
        if (R.count + std::max(nDenc, 1) > n_x)
            fail("The number of elements in R plus max(nDenc, 1) cannot exceed the number of elements in v.");
        check_report_lists(R, T, D, n_x);
        // The sums run over every subset of R and of D.
        check_set_size(R.count + D.count, false, MOST_SET_ELEMENTS, MOST_SET_ELEMENTS, "R and D together");
        const int stored = R.count + nDenc;
        check_capacity_length(k_length, stored + 1);
        K = check_capacity_values(K, std::max(stored - 1, 0), stored, clamped_K);
    }

    tQEL model(n_x, 1, 1, sigma_t0);
    for (int i = 0; i < n_x; ++i) model.link_v_x_i(i, 0, &rates.v[i]);

    double p_notfull = 0;
    double p_full = 0;
    double p = model.infer_XR_dpenc_xd_fast(R.data, R.count, T.data, T.count, D.data, D.count, tau, K, nDenc,
                                            xd, &p_notfull, &p_full);
    if (p <= -1) fail("libqel core returned an error.");

    put_scalar(nlhs, plhs, OUT_P, p);
    put_scalar(nlhs, plhs, OUT_P_NOTFULL, p_notfull);
    put_scalar(nlhs, plhs, OUT_P_FULL, p_full);
}
