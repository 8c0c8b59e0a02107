// qelwritetrials: trials (a struct, or a CSV file's name) written to a CSV
// file that qelreadtrials reads back as they are; the file appears whole or
// not at all.
#include "front_end_args.h"

namespace {
enum Input { IN_TRIALS, IN_FILE, N_INPUTS };
enum Output { N_OUTPUTS };

void body(int nlhs, mxArray*[], int nrhs, const mxArray* prhs[]) {
    using namespace front_end;
    check_counts(nrhs, N_INPUTS, N_INPUTS, "Two input arguments required: trials and the name of the file written.",
                 nlhs, N_OUTPUTS, "No output argument.");
    const qelfit::Trials trials = read_trials(prhs[IN_TRIALS], "trials");
    const std::string path = read_file_name(prhs[IN_FILE], "file");
    qelfit::write_trials_csv(trials, path);
}
}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    front_end::run(body, nlhs, plhs, nrhs, prhs);
}
