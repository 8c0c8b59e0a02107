// qelfit: maximum-likelihood fit of the race model to every participant's
// trials, with parameters optionally held fixed; one result struct per
// participant.
#include "front_end_args.h"

#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {
enum Input { IN_TRIALS, IN_OPTIONS };
enum Output { OUT_FITS, N_OUTPUTS };

// How the fitting library's messages on invalid options begin.
constexpr const char* kRefusedOptions = "fit options:";

// The kinds of warning, by identifier (warning('off', id) silences one),
// and what the fitting library's sentences of each kind hold; any other
// sentence goes under the last.
struct Kind {
    const char* id;
    const char* holds;
};
const Kind kKinds[] = {
    {"qel:fit:notConverged", "the fit stopped at max_iterations"},
    {"qel:fit:notConverged", "the fit did not converge"},
    {"qel:fit:singularInformation", "the expected information is singular"},
    {"qel:fit:fewTrials", "trials per free parameter"},  // "22 trials for 16 free parameters: fewer than 10 .."
    {"qel:fit:warning", ""},
};

struct Warning {
    std::string id, text;
};

// "a, b and c".
std::string names_of(const std::vector<std::string>& who) {
    std::string s;
    for (std::size_t i = 0; i < who.size(); ++i) s += (i == 0 ? "" : i + 1 == who.size() ? " and " : ", ") + who[i];
    return s;
}

// One warning per kind, each participant named once with its sentences of
// that kind: "Participant s01: <sentence>." or, for several,
// "Participants s01 and s03: <sentence>." when they share it, else
// "Participants s01 and s03: s01: <sentence>; s03: <sentence>.". Failed
// fits: "The fit of participant s02 failed: <why>" (several: "The fits of
// participants s02 and s05 failed: s02: <why>; s05: <why>").
std::vector<Warning> warnings_of(const std::vector<qelfit::FitResult>& fits) {
    const std::size_t kinds = sizeof kKinds / sizeof kKinds[0];
    std::vector<std::vector<std::pair<std::string, std::string>>> by_kind(kinds);
    std::vector<std::pair<std::string, std::string>> failed;
    for (const qelfit::FitResult& f : fits) {
        if (!f.ok) {
            failed.emplace_back(f.participant, f.message);
            continue;
        }
        for (const std::string& sentence : f.warnings)
            for (std::size_t k = 0; k < kinds; ++k)
                if (sentence.find(kKinds[k].holds) != std::string::npos) {
                    // The first entry of its identifier.
                    std::size_t first = k;
                    while (first > 0 && std::string(kKinds[first - 1].id) == kKinds[k].id) --first;
                    // A participant with several sentences of one kind is
                    // named once, its sentences together.
                    auto& items = by_kind[first];
                    if (!items.empty() && items.back().first == f.participant)
                        items.back().second += "; " + sentence;
                    else
                        items.emplace_back(f.participant, sentence);
                    break;
                }
    }
    auto listing = [](const std::vector<std::pair<std::string, std::string>>& items) {
        std::vector<std::string> who;
        bool same = true;
        for (const auto& item : items) {
            who.push_back(item.first);
            same = same && item.second == items.front().second;
        }
        std::string detail;
        if (same) {
            detail = items.front().second;
        } else {
            for (const auto& item : items) detail += (detail.empty() ? "" : "; ") + item.first + ": " + item.second;
        }
        return std::make_pair(names_of(who), detail);
    };
    std::vector<Warning> out;
    if (!failed.empty()) {
        const auto l = listing(failed);
        out.push_back({"qel:fit:failed", failed.size() == 1 ? "The fit of participant " + l.first + " failed: " + l.second
                                                            : "The fits of participants " + l.first + " failed: " + l.second});
    }
    for (std::size_t k = 0; k < kinds; ++k) {
        if (by_kind[k].empty()) continue;
        const auto l = listing(by_kind[k]);
        out.push_back({kKinds[k].id, (by_kind[k].size() == 1 ? "Participant " : "Participants ") + l.first + ": " +
                                         l.second + "."});
    }
    return out;
}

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
    // Failed fits and the fits' warnings are shown as well as kept in the
    // result: one warning per kind and call, naming the participants.
    for (const Warning& w : warnings_of(fits)) mexWarnMsgIdAndTxt(w.id.c_str(), "%s", w.text.c_str());
    plhs[OUT_FITS] = out.release();
}
}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    front_end::run(body, nlhs, plhs, nrhs, prhs);
}
