// qelreadtrials: the trials of a CSV file, checked, as a struct of
// per-trial arrays; or a struct of trials checked and put in that form.
#include "front_end_args.h"

namespace {
enum Input { IN_TRIALS, N_INPUTS };
enum Output { OUT_TRIALS, N_OUTPUTS };

void body(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    using namespace front_end;
    check_counts(nrhs, N_INPUTS, N_INPUTS, "One input argument required: the name of a CSV file of trials.",
                 nlhs, N_OUTPUTS, "Max 1 output argument.");
    qelfit::Trials trials = read_trials(prhs[IN_TRIALS], "trials");
    plhs[OUT_TRIALS] = trials_struct(trials).release();
}
}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    front_end::run(body, nlhs, plhs, nrhs, prhs);
}
