// qelfit: maximum-likelihood fit of the race model to every participant's
// trials, with parameters optionally held fixed; one result struct per
// participant.
#include "front_end_args.h"

#include <limits>
#include <string>

namespace {
enum Input { IN_TRIALS, IN_OPTIONS };
enum Output { OUT_FITS, N_OUTPUTS };

// How the fitting library's messages on invalid options begin.
constexpr const char* kRefusedOptions = "fit options:";

void body(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    using namespace front_end;
    check_counts(nrhs, 1, std::numeric_limits<int>::max(),
                 "At least one input argument required: the trials (a struct or a CSV file name).",
                 nlhs, N_OUTPUTS, "Max 1 output argument.");
    qelfit::Trials trials = read_trials(prhs[IN_TRIALS], "trials");
    qelfit::FitOptions options = read_fit_options(nrhs - IN_OPTIONS, prhs + IN_OPTIONS, trials.positions);
    std::vector<qelfit::FitResult> fits = qelfit::fit_participants(trials, options);
    // Options the library refuses for every participant alike (an unknown
    // kind, a condition without trials) are the caller's error, raised once.
    bool refused = !fits.empty();
    for (const qelfit::FitResult& f : fits)
        refused = refused && !f.ok && f.message == fits.front().message &&
                  f.message.rfind(kRefusedOptions, 0) == 0;
    if (refused) throw ArgumentError(fits.front().message);
    // A failed fit still says how many trials it had.
    for (qelfit::FitResult& f : fits)
        if (!f.ok && f.n_trials == 0)
            for (const std::string& who : trials.participant) f.n_trials += who == f.participant;
    Owned out = fit_struct(fits, trials.positions);
    // A failed fit, and a warning about a fit that went through, are shown
    // as well as kept in the result.
    for (const qelfit::FitResult& f : fits)
        if (!f.message.empty()) {
            std::string warning = (f.ok ? "Participant " + f.participant + ": "
                                        : "The fit of participant " + f.participant + " failed: ") +
                                  f.message;
            mexWarnMsgTxt(warning.c_str());
        }
    plhs[OUT_FITS] = out.release();
}
}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    front_end::run(body, nlhs, plhs, nrhs, prhs);
}
