// qelcorexrddist: the probability that the store holds exactly the reported
// targets and a given number of distractors, any of them, with the capacity
// weight and probability factor of its two terms (store not filled, store
// filled exactly).
// The arguments go to the probabilities' API, whose checks carry the
// plug-in's messages; the results come back in new host arrays.
#include "gateway_args.h"

namespace {
enum Input { IN_TAU, IN_V, IN_K, IN_R, IN_T, IN_D, IN_SIGMA_T0, IN_NDENC, N_INPUTS };
enum Output { OUT_P, OUT_P_NOTFULL, OUT_P_FULL, N_OUTPUTS };
}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    using namespace gateway;
    check_counts(nrhs, N_INPUTS, "Eight input arguments required.",
                 nlhs, N_OUTPUTS, "Max 3 output arguments.");
    qelapi::Arguments arguments;
    arguments.tau = value_of(prhs[IN_TAU]);
    arguments.v = value_of(prhs[IN_V]);
    arguments.K = value_of(prhs[IN_K]);
    arguments.R = value_of(prhs[IN_R]);
    arguments.T = value_of(prhs[IN_T]);
    arguments.D = value_of(prhs[IN_D]);
    arguments.nDenc = value_of(prhs[IN_NDENC]);
    arguments.sigma_t0 = value_of(prhs[IN_SIGMA_T0]);
    run(qelapi::Probability::distractor_sets, arguments, false, nlhs, plhs, [&](int) {
        qelapi::Outputs out;
        out.p = put_scalar(nlhs, plhs, OUT_P);
        out.notfull = put_matrix(nlhs, plhs, OUT_P_NOTFULL, 1, 2);
        out.full = put_matrix(nlhs, plhs, OUT_P_FULL, 1, 2);
        return out;
    });
}
