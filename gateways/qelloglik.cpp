// qelloglik: the log-likelihood of trials at given parameters, with its
// gradient and the expected information by natural parameter.
#include "front_end_args.h"

#include <string>

namespace {
enum Input { IN_TRIALS, IN_PARAMS, N_INPUTS };
enum Output { OUT_VALUE, OUT_GRADIENT, OUT_INFORMATION, OUT_NAMES, N_OUTPUTS };

void body(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    using namespace front_end;
    check_counts(nrhs, N_INPUTS, N_INPUTS, "Two input arguments required: trials and params.", nlhs, N_OUTPUTS,
                 "Max 4 output arguments.");
    qelfit::Trials trials = read_trials(prhs[IN_TRIALS], "trials");
    const ParameterSets p = read_parameter_sets(prhs[IN_PARAMS], trials.positions);
    // A caller asking for the value alone gets no derivative work.
    const bool derivatives = nlhs > OUT_GRADIENT;
    const int P = trials.positions;
    // Parameters by condition: derivatives by every parameter of each
    // condition, as independent coordinates.
    const qelfit::LogLikelihood l = p.by_condition
                                        ? qelfit::log_likelihood(trials, p.conditions, p.kmax, derivatives)
                                        : qelfit::log_likelihood(trials, p.plain, p.kmax, derivatives);
    const std::vector<std::string> by_name =
        p.by_condition
            ? qelfit::parameter_names(P, p.kmax, p.conditions.labels, qelfit::condition_parameter_kinds())
            : qelfit::parameter_names(P, p.kmax);
    const std::size_t k = by_name.size();
    Owned value = number(l.value), gradient, information, names;
    if (nlhs > OUT_GRADIENT) gradient = column(l.gradient);
    if (nlhs > OUT_INFORMATION) information = matrix(k, k, l.information);
    if (nlhs > OUT_NAMES) names = texts(by_name);
    if (l.impossible_trials > 0) {
        std::string warning = std::to_string(l.impossible_trials) + " trial" + (l.impossible_trials == 1 ? "" : "s") +
                              " without probability under these parameters; the log-likelihood is -Inf (" +
                              l.problem + ").";
        mexWarnMsgTxt(warning.c_str());
    }
    plhs[OUT_VALUE] = value.release();
    if (gradient) plhs[OUT_GRADIENT] = gradient.release();
    if (information) plhs[OUT_INFORMATION] = information.release();
    if (names) plhs[OUT_NAMES] = names.release();
}
}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    front_end::run(body, nlhs, plhs, nrhs, prhs);
}
