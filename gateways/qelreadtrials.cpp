// qelreadtrials: the trials of a CSV file, checked, as a struct of
// per-trial arrays, read with the file's own column names and words when
// the options give them; or a struct of trials checked and put in that form.
#include "front_end_args.h"

namespace {
enum Input { IN_TRIALS, IN_OPTIONS, N_INPUTS };
enum Output { OUT_TRIALS, N_OUTPUTS };

void body(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    using namespace front_end;
    check_counts(nrhs, IN_OPTIONS, 64,
                 "The name of a CSV file of trials (or a struct of trials) required, then the reader's options as "
                 "name/value pairs.",
                 nlhs, N_OUTPUTS, "Max 1 output argument.");
    qelfit::Trials trials;
    if (nrhs > IN_OPTIONS) {
        const qelfit::ReadOptions options = read_reader_options(nrhs - IN_OPTIONS, prhs + IN_OPTIONS);
        trials = read_trials(prhs[IN_TRIALS], "trials", true, nullptr, &options);
    } else {
        trials = read_trials(prhs[IN_TRIALS], "trials");
    }
    plhs[OUT_TRIALS] = trials_struct(trials).release();
}
}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    front_end::run(body, nlhs, plhs, nrhs, prhs);
}
