// qelcorepwho: the whole-report probability, that the store holds exactly the
// listed elements at the end of the exposure, with its gradient and Hessian
// with respect to every rate and its derivatives with respect to the onset.
#include "gateway_args.h"
#include "tqel.h"

#include <algorithm>

namespace {
enum Input { IN_TAU, IN_V, IN_K, IN_R, IN_SIGMA_T0, N_INPUTS };
enum Output { OUT_P, OUT_D_V, OUT_DD_V_V, OUT_D_T0, OUT_DD_V_T0, OUT_DD_T0_T0, N_OUTPUTS };
}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    using namespace gateway;
    check_counts(nrhs, N_INPUTS, "Five input arguments required.",
                 nlhs, N_OUTPUTS, "Max size output arguments.");
    double tau = read_scalar(prhs[IN_TAU], "tau");
    Rates rates = read_rates(prhs[IN_V]);
    int n_x = rates.n_x;
    IndexList R;
    read_index_list(prhs[IN_R], "R", n_x, R);
    // A report names each stored element once; the core would take a
    // repeated index for two elements.
    check_distinct(R, "R", n_x);
    double sigma_t0 = read_onset_deviation(prhs[IN_SIGMA_T0]);

    tQEL model(n_x, 1, 1, sigma_t0);
    for (int i = 0; i < n_x; ++i) model.link_v_x_i(i, 0, &rates.v[i]);

    int k_length = 0;
    double* K = read_capacity(prhs[IN_K], k_length);
    // The spare-capacity slice reads K at min(nR, n_x - 1), the full-store
    // slices at nR and nR - 1.
    check_capacity_length(k_length, std::min(R.count, n_x - 1) + 1);

    // A caller asking for the probability alone gets no derivative work.
    double p = model.prob_WR_tau_I_fast(R.data, R.count, tau, K, nlhs > 1);

    put_scalar(nlhs, plhs, OUT_P, p);
    if (double* d_v = put_matrix(nlhs, plhs, OUT_D_V, n_x, 1)) model.copy_gradient(d_v);
    if (double* dd_v_v = put_matrix(nlhs, plhs, OUT_DD_V_V, n_x, n_x)) model.copy_hessian(dd_v_v);
    put_scalar(nlhs, plhs, OUT_D_T0, model.get_gradient_t0());
    if (double* dd_v_t0 = put_matrix(nlhs, plhs, OUT_DD_V_T0, n_x, 1)) model.copy_hessian_v_t0(dd_v_t0);
    put_scalar(nlhs, plhs, OUT_DD_T0_T0, model.get_hessian_t0_t0());
}
