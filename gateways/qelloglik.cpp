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
    int kmax = 0;
    qelfit::Parameters p = read_parameters(prhs[IN_PARAMS], trials.positions, kmax);
    // A caller asking for the value alone gets no derivative work.
    const bool derivatives = nlhs > OUT_GRADIENT;
    qelfit::LogLikelihood l = qelfit::log_likelihood(trials, p, kmax, derivatives);
    const std::size_t k = qelfit::parameter_names(trials.positions, kmax).size();
    Owned value = number(l.value), gradient, information, names;
    if (nlhs > OUT_GRADIENT) gradient = column(l.gradient);
    if (nlhs > OUT_INFORMATION) information = matrix(k, k, l.information);
    if (nlhs > OUT_NAMES) names = texts(qelfit::parameter_names(trials.positions, kmax));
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
