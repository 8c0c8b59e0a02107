// qelpredict: the model's score and position probabilities for every
// condition of the trials, with the observed frequencies beside them.
#include "front_end_args.h"

namespace {
enum Input { IN_TRIALS, IN_PARAMS, N_INPUTS };
enum Output { OUT_PREDICTIONS, N_OUTPUTS };

void body(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    using namespace front_end;
    check_counts(nrhs, N_INPUTS, N_INPUTS, "Two input arguments required: trials and params.", nlhs, N_OUTPUTS,
                 "Max 1 output argument.");
    bool observed = true;
    qelfit::Trials trials = read_trials(prhs[IN_TRIALS], "trials", false, &observed);
    const ParameterSets p = read_parameter_sets(prhs[IN_PARAMS], trials.positions);
    // A design without outcomes: predictions alone, no observed values.
    if (!observed) trials.reported.clear();
    warn_not_estimated(prhs[IN_PARAMS], trials);
    plhs[OUT_PREDICTIONS] = prediction_struct(p.by_condition ? qelfit::predict(trials, p.conditions, p.kmax)
                                                             : qelfit::predict(trials, p.plain, p.kmax))
                                .release();
}
}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    front_end::run(body, nlhs, plhs, nrhs, prhs);
}
