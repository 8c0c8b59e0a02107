// qelcorepenc: the probability that one display element is encoded into the
// store, with its gradient and Hessian with respect to every rate and its
// derivatives with respect to the onset.
// The arguments go to the probabilities' API, whose checks carry the
// plug-in's messages; the results come back in new host arrays.
#include "gateway_args.h"

namespace {
enum Input { IN_TAU, IN_V, IN_K, IN_X, IN_SIGMA_T0, N_INPUTS };
// The outputs: p, d/dv, d2/dv2, d/dt0, d2/dv dt0, d2/dt0^2 (rate_outputs).
enum Output { OUT_P, OUT_D_V, OUT_DD_V_V, OUT_D_T0, OUT_DD_V_T0, OUT_DD_T0_T0, N_OUTPUTS };
}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    using namespace gateway;
    check_counts(nrhs, N_INPUTS, "Five input arguments required.",
                 nlhs, N_OUTPUTS, "Max size output arguments.");
    qelapi::Arguments arguments;
    arguments.tau = value_of(prhs[IN_TAU]);
    arguments.v = value_of(prhs[IN_V]);
    arguments.K = value_of(prhs[IN_K]);
    arguments.x = value_of(prhs[IN_X]);
    arguments.sigma_t0 = value_of(prhs[IN_SIGMA_T0]);
    // A caller asking for the probability alone gets no derivative work.
    run(qelapi::Probability::encoding, arguments, nlhs > 1, nlhs, plhs, [&](int n_x) { return rate_outputs(nlhs, plhs, n_x); });
}
