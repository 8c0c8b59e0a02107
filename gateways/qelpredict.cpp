// qelpredict: the model's score and position probabilities for every
// condition of the trials, with the observed frequencies beside them.
#include "front_end_args.h"

#include <string>
#include <vector>

namespace {
enum Input { IN_TRIALS, IN_PARAMS, N_INPUTS };
enum Output { OUT_PREDICTIONS, N_OUTPUTS };

void body(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    using namespace front_end;
    check_counts(nrhs, N_INPUTS, N_INPUTS, "Two input arguments required: trials and params.", nlhs, N_OUTPUTS,
                 "Max 1 output argument.");
    bool observed = true;
    qelfit::Trials trials = read_trials(prhs[IN_TRIALS], "trials", false, &observed);
    // A fit predicts its own participant's trials; several fits, each
    // theirs, one after another, with a field participant.
    std::vector<ParticipantParameters> each =
        read_participant_parameters(prhs[IN_PARAMS], trials, trials.positions, "trials");
    // A design without outcomes: predictions alone, no observed values.
    if (!observed)
        for (ParticipantParameters& e : each) e.trials.reported.clear();
    std::vector<qelfit::ConditionPrediction> all;
    std::vector<std::string> who;
    for (const ParticipantParameters& e : each) {
        const ParameterSets& p = e.sets;
        const std::vector<qelfit::ConditionPrediction> one = p.by_condition ? qelfit::predict(e.trials, p.conditions, p.kmax)
                                                                            : qelfit::predict(e.trials, p.plain, p.kmax);
        all.insert(all.end(), one.begin(), one.end());
        who.insert(who.end(), one.size(), e.participant);
    }
    plhs[OUT_PREDICTIONS] =
        (is_fit_struct(prhs[IN_PARAMS]) ? prediction_struct(all, who) : prediction_struct(all)).release();
}
}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    front_end::run(body, nlhs, plhs, nrhs, prhs);
}
