// qelscoretyped: typed letters scored against the letters shown, as the
// display and reported fields of trials, with the intrusions, distractor
// reports and repeats the model leaves out.
#include "front_end_args.h"

namespace {
enum Input { IN_SHOWN, IN_TARGETS, IN_TYPED, IN_OPTIONS, N_INPUTS };
enum Output { OUT_SCORES, N_OUTPUTS };

void body(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    using namespace front_end;
    check_counts(nrhs, IN_OPTIONS, IN_OPTIONS + 2,
                 "Three input arguments required: shown, targets and typed, then 'target_code' and its value.", nlhs,
                 N_OUTPUTS, "Max 1 output argument.");
    const std::vector<std::string> shown = read_texts(prhs[IN_SHOWN], "shown");
    const std::vector<std::string> targets = read_texts(prhs[IN_TARGETS], "targets");
    const std::vector<std::string> typed = read_texts(prhs[IN_TYPED], "typed");
    const char32_t code = nrhs > IN_OPTIONS ? read_target_code(nrhs - IN_OPTIONS, prhs + IN_OPTIONS) : 0;
    plhs[OUT_SCORES] = typed_scores_struct(qelfit::score_typed(shown, targets, code, typed)).release();
}
}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    front_end::run(body, nlhs, plhs, nrhs, prhs);
}
