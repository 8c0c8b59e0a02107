// qellrt: the fitting library's likelihood-ratio test, whose null
// distribution knows the boundaries of the parameter space. Over fits (one
// participant, or the test summed over participants with the mixture over
// them) or as a parametric bootstrap on each participant's trials.
#include "front_end_args.h"
#include "refits.h"

#include <string>
#include <vector>

namespace {
// Two call forms share the first positions. With two arguments, 0 and 1 are the restricted and
// full fits. With five, 0 is the trials, and the two models move to 1 and 2, followed by the
// number of sets and the seed. body picks the form by the argument count alone, so the two N_
// counts, 2 and 5, must stay different.
enum Input { IN_RESTRICTED, IN_FULL, N_FIT_INPUTS };
enum BootstrapInput { IN_TRIALS, IN_RESTRICTED_OPTIONS, IN_FULL_OPTIONS, IN_SETS, IN_SEED, N_BOOTSTRAP_INPUTS };
enum Output { OUT_TESTS, OUT_PARTICIPANTS, OUT_LOGLIK, N_OUTPUTS };

// Options as one struct or as a cell array of name/value pairs.
qelfit::FitOptions options_of(const mxArray* a, const char* label, int positions) {
    using namespace front_end;
    // A struct counts as one option argument, so the address of the local pointer serves as a list
    // of length one.
    if (mxIsStruct(a)) return read_fit_options(1, &a, positions);
    if (!mxIsCell(a))
        throw ArgumentError(std::string(label) + " must be a struct of qelfit options or a cell array of "
                                                 "name/value pairs.");
    // The vector only borrows the cell's elements, which stay owned by the cell array. An empty
    // cell gives zero pairs, that is, a call without options.
    std::vector<const mxArray*> pairs;
    for (std::size_t i = 0; i < mxGetNumberOfElements(a); ++i) pairs.push_back(mxGetCell(a, i));
    return read_fit_options(static_cast<int>(pairs.size()), pairs.data(), positions);
}

// Tests finished fits without any trials. The participant and log-likelihood outputs are filled
// only by bootstrap, so asking for them here is an error.
void over_fits(int nlhs, mxArray* plhs[], const mxArray* prhs[]) {
    using namespace front_end;
    if (nlhs > 1) throw ArgumentError("Max 1 output argument for a test over fits.");
    const std::vector<qelfit::FitResult> restricted = read_fit_results(prhs[IN_RESTRICTED], "restricted");
    const std::vector<qelfit::FitResult> full = read_fit_results(prhs[IN_FULL], "full");
    if (restricted.size() != full.size())
        throw ArgumentError("restricted has " + std::to_string(restricted.size()) + " fits, full " +
                            std::to_string(full.size()) + "; give the fits of the same participants.");
    // One fit on each side goes to the single-participant overload; every other equal count goes
    // to the overload over lists.
    const qelfit::LikelihoodRatioTest t = restricted.size() == 1
                                              ? qelfit::likelihood_ratio_test(restricted[0], full[0])
                                              : qelfit::likelihood_ratio_test(restricted, full);
    plhs[OUT_TESTS] = test_struct({t}).release();
}

// Each participant's bootstrap, with the log-likelihoods of the two fits
// of the data; participant i is seeded with seed + i - 1.
// Fits as qelfit returns them, rather than options.
bool are_fits(const mxArray* a) { return mxIsStruct(a) && !mxIsEmpty(a) && mxGetField(a, 0, "loglik"); }

// The fit of one participant among fits.
qelfit::FitResult fit_of(const std::vector<qelfit::FitResult>& fits, const std::string& participant,
                         const char* model) {
    // The first match is returned, so a participant listed twice is represented by the earlier
    // fit.
    for (const qelfit::FitResult& f : fits)
        if (f.participant == participant) return f;
    throw front_end::ArgumentError(std::string(model) + " holds no fit of participant " + participant + ".");
}

// Runs one test per participant, in the order participants() gives. Everything is built in local
// holders first, and the outputs are assigned only once the last participant is done, so an error
// on the way returns no partial result.
void bootstrap(int nlhs, mxArray* plhs[], const mxArray* prhs[]) {
    using namespace front_end;
    const qelfit::Trials trials = read_trials(prhs[IN_TRIALS], "trials");
    // The two models as options, or as fits whose own models are refitted.
    const bool fits_given = are_fits(prhs[IN_RESTRICTED_OPTIONS]) && are_fits(prhs[IN_FULL_OPTIONS]);
    qelfit::FitOptions restricted, full;
    std::vector<qelfit::FitResult> restricted_fits, full_fits;
    // Both models must be fits to take this path. If either is not, both are read as options.
    if (fits_given) {
        restricted_fits = read_fit_results(prhs[IN_RESTRICTED_OPTIONS], "restricted");
        full_fits = read_fit_results(prhs[IN_FULL_OPTIONS], "full");
    } else {
        restricted = options_of(prhs[IN_RESTRICTED_OPTIONS], "restricted", trials.positions);
        full = options_of(prhs[IN_FULL_OPTIONS], "full", trials.positions);
    }
    const int sets = static_cast<int>(read_whole_number(prhs[IN_SETS], "bootstrap", 1, 1e6));
    const double seed = read_whole_number(prhs[IN_SEED], "seed", 0, 4294967295.0);
    std::vector<qelfit::LikelihoodRatioTest> tests;
    std::vector<std::string> who = qelfit::participants(trials);
    // Two columns stored one after the other, restricted then full. With 3 participants, elements
    // 0 to 2 are the restricted values and 3 to 5 the full ones.
    std::vector<double> loglik(2 * who.size());
    for (std::size_t i = 0; i < who.size(); ++i) {
        const qelfit::Trials own = qelfit::trials_of(trials, who[i]);
        // The sum is exact in a double, and the mask wraps it to 32 bits: seed 4294967295 gives
        // the second participant (i = 1) seed 0.
        const auto own_seed = static_cast<unsigned>(static_cast<unsigned long long>(seed + i) & 0xffffffffull);
        if (fits_given) {
            // The given fits supply the log-likelihoods as they stand; the data are not fitted
            // again in this function.
            const qelfit::FitResult r = fit_of(restricted_fits, who[i], "restricted");
            const qelfit::FitResult f = fit_of(full_fits, who[i], "full");
            loglik[i] = r.log_likelihood;
            loglik[who.size() + i] = f.log_likelihood;
            tests.push_back(qelfit::bootstrap_likelihood_ratio_test(own, r, f, sets, own_seed));
            continue;
        }
        const qelfit::FitResult r = qelfit::fit(own, restricted), f = qelfit::fit(own, full);
        // One failed fit ends the whole call, naming the participant and the model, because its
        // log-likelihood could not enter the test.
        for (const qelfit::FitResult* x : {&r, &f})
            if (!x->ok)
                throw ArgumentError("participant " + who[i] + ": the " + (x == &r ? "restricted" : "full") +
                                    " fit failed: " + x->message);
        loglik[i] = r.log_likelihood;
        loglik[who.size() + i] = f.log_likelihood;
        tests.push_back(qelfit::bootstrap_likelihood_ratio_test(own, restricted, full, sets, own_seed));
    }
    Owned out = test_struct(tests);
    Owned names = texts(who);
    Owned logliks = matrix(who.size(), 2, loglik);
    plhs[OUT_TESTS] = out.release();
    if (nlhs > OUT_PARTICIPANTS) plhs[OUT_PARTICIPANTS] = names.release();
    if (nlhs > OUT_LOGLIK) plhs[OUT_LOGLIK] = logliks.release();
}

void body(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    using namespace front_end;
    check_counts(nrhs, N_FIT_INPUTS, N_BOOTSTRAP_INPUTS,
                 "Two input arguments (restricted and full fits) or five (trials, restricted options, full "
                 "options, sets, seed) required.",
                 nlhs, N_OUTPUTS, "Max 3 output arguments.");
    if (nrhs == N_FIT_INPUTS) return over_fits(nlhs, plhs, prhs);
    // The count check takes a range from 2 to 5, so 3 and 4 arguments have to be refused here.
    if (nrhs != N_BOOTSTRAP_INPUTS)
        throw ArgumentError("Two input arguments (restricted and full fits) or five (trials, restricted options, "
                            "full options, sets, seed) required.");
    bootstrap(nlhs, plhs, prhs);
}
}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    front_end::run(body, nlhs, plhs, nrhs, prhs);
}
