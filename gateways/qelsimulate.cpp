// qelsimulate: trials drawn from the race model for the conditions of a
// design, seeded and reproducible.
#include "front_end_args.h"

namespace {
enum Input { IN_DESIGN, IN_PARAMS, IN_SEED, N_INPUTS };
enum Output { OUT_TRIALS, N_OUTPUTS };

// Seeds up to 2^53: every one of them is exact in a double.
constexpr double kLargestSeed = 9007199254740992.0;

void body(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    using namespace front_end;
    check_counts(nrhs, N_INPUTS, N_INPUTS, "Three input arguments required: design, params and seed.", nlhs,
                 N_OUTPUTS, "Max 1 output argument.");
    qelfit::Trials design = read_trials(prhs[IN_DESIGN], "design", false);
    const ParameterSets p = read_parameter_sets(prhs[IN_PARAMS], design.positions);
    auto seed = static_cast<unsigned long long>(read_whole_number(prhs[IN_SEED], "seed", 0, kLargestSeed));
    warn_not_estimated(prhs[IN_PARAMS], design);
    plhs[OUT_TRIALS] = trials_struct(p.by_condition ? qelfit::simulate(design, p.conditions, seed)
                                                    : qelfit::simulate(design, p.plain, seed))
                           .release();
}
}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    front_end::run(body, nlhs, plhs, nrhs, prhs);
}
