// qelloglik: the log-likelihood of trials at given parameters, with its
// gradient and the expected information by natural parameter.
#include "front_end_args.h"

#include <string>
#include <vector>

namespace {
enum Input { IN_TRIALS, IN_PARAMS, N_INPUTS };
// The values double as tests on nlhs in body: an output was asked for when nlhs is greater than
// its position, so nlhs > OUT_INFORMATION holds from three outputs on. Reordering them changes
// both what the caller receives and which work is done.
enum Output { OUT_VALUE, OUT_GRADIENT, OUT_INFORMATION, OUT_NAMES, N_OUTPUTS };

// One participant's log-likelihood, with its derivatives by name.
struct Score {
    qelfit::LogLikelihood l;
    // As many names as there are parameters in the derivatives: body takes the side of the
    // information matrix from this count.
    std::vector<std::string> names;
};

Score score(const front_end::ParameterSets& p, const qelfit::Trials& trials, bool derivatives) {
    const int P = trials.positions;
    // Parameters by condition: derivatives by every parameter of each
    // condition, as independent coordinates.
    Score s;
    // The choice between plain and by-condition parameters has to be the same here and for the
    // names below, or the names would label other coordinates than those the derivatives are taken
    // by.
    s.l = p.by_condition ? qelfit::log_likelihood(trials, p.conditions, p.kmax, derivatives)
                         : qelfit::log_likelihood(trials, p.plain, p.kmax, derivatives);
    s.names = p.by_condition
                  ? qelfit::parameter_names(P, p.kmax, p.conditions.labels, qelfit::condition_parameter_kinds())
                  : qelfit::parameter_names(P, p.kmax);
    return s;
}

void body(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    using namespace front_end;
    check_counts(nrhs, N_INPUTS, N_INPUTS, "Two input arguments required: trials and params.", nlhs, N_OUTPUTS,
                 "Max 4 output arguments.");
    qelfit::Trials trials = read_trials(prhs[IN_TRIALS], "trials");
    // A fit scores its own participant's trials; several fits, each theirs.
    const std::vector<ParticipantParameters> each =
        read_participant_parameters(prhs[IN_PARAMS], trials, trials.positions, "trials");
    // A caller asking for the value alone gets no derivative work.
    const bool derivatives = nlhs > OUT_GRADIENT;
    // Filled in the order of each, so scores[i] belongs to each[i]; the warnings below take the
    // participant from that pairing.
    std::vector<Score> scores;
    for (const ParticipantParameters& p : each) scores.push_back(score(p.sets, p.trials, derivatives));
    // Results are gathered here and reach plhs only at the end. Those the caller did not ask for
    // stay empty, which the last lines test before writing to plhs.
    Owned value, gradient, information, names;
    // A single score is returned as plain arrays, any other number as one row per fit. The split
    // is by the number of scores, so one fit in a struct array gives the same shapes as a bare
    // parameter set.
    if (scores.size() == 1) {
        const Score& s = scores.front();
        const std::size_t k = s.names.size();
        value = number(s.l.value);
        if (nlhs > OUT_GRADIENT) gradient = column(s.l.gradient);
        if (nlhs > OUT_INFORMATION) information = matrix(k, k, s.l.information);
        if (nlhs > OUT_NAMES) names = texts(s.names);
    } else {
        // Several fits: a value per fit, the derivatives in cells.
        std::vector<double> values;
        for (const Score& s : scores) values.push_back(s.l.value);
        value = column(values);
        if (nlhs > OUT_GRADIENT) {
            gradient = Owned(mxCreateCellMatrix(scores.size(), 1));
            for (std::size_t i = 0; i < scores.size(); ++i)
                mxSetCell(gradient.get(), i, column(scores[i].l.gradient).release());
        }
        if (nlhs > OUT_INFORMATION) {
            information = Owned(mxCreateCellMatrix(scores.size(), 1));
            for (std::size_t i = 0; i < scores.size(); ++i) {
                // Taken per fit, since the number of parameters may differ between them; this is
                // also why the derivatives go in cells and not in one array.
                const std::size_t k = scores[i].names.size();
                mxSetCell(information.get(), i, matrix(k, k, scores[i].l.information).release());
            }
        }
        if (nlhs > OUT_NAMES) {
            names = Owned(mxCreateCellMatrix(scores.size(), 1));
            for (std::size_t i = 0; i < scores.size(); ++i) mxSetCell(names.get(), i, texts(scores[i].names).release());
        }
    }
    for (std::size_t i = 0; i < scores.size(); ++i) {
        const qelfit::LogLikelihood& l = scores[i].l;
        if (l.impossible_trials == 0) continue;
        // With several fits, one impossible trial of participant s02 reads "Participant s02: 1
        // trial without probability ..."; with one fit, or without a participant's name, the
        // prefix is dropped.
        std::string warning = (each[i].participant.empty() || scores.size() == 1 ? std::string()
                                                                                 : "Participant " + each[i].participant + ": ") +
                              std::to_string(l.impossible_trials) + " trial" + (l.impossible_trials == 1 ? "" : "s") +
                              " without probability under these parameters; the log-likelihood is -Inf (" +
                              l.problem + ").";
        mexWarnMsgTxt(warning.c_str());
    }
    // The value is set even when nlhs is 0, as MATLAB then shows it as ans. The others are written
    // only if requested, because plhs has no room for them otherwise.
    plhs[OUT_VALUE] = value.release();
    if (gradient) plhs[OUT_GRADIENT] = gradient.release();
    if (information) plhs[OUT_INFORMATION] = information.release();
    if (names) plhs[OUT_NAMES] = names.release();
}
}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    front_end::run(body, nlhs, plhs, nrhs, prhs);
}
