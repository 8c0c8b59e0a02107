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

struct Warning {
    std::string id, text;
};

// "a, b and c".
std::string names_of(const std::vector<std::string>& who) {
    std::string s;
    for (std::size_t i = 0; i < who.size(); ++i) s += (i == 0 ? "" : i + 1 == who.size() ? " and " : ", ") + who[i];
    return s;
}

// One warning per kind (its identifier, which warning('off', id)
// silences), each participant named once with its sentences of
// that kind: "Participant s01: <sentence>." or, for several,
// "Participants s01 and s03: <sentence>." when they share it, else
// "Participants s01 and s03: s01: <sentence>; s03: <sentence>.". Failed
// fits: "The fit of participant s02 failed: <why>" (several: "The fits of
// participants s02 and s05 failed: s02: <why>; s05: <why>").
std::vector<Warning> warnings_of(const std::vector<qelfit::FitResult>& fits) {
    const std::vector<qelfit::WarningKindInfo>& kinds = qelfit::warning_kinds();
    std::vector<std::vector<std::pair<std::string, std::string>>> by_kind(kinds.size());
    std::vector<std::pair<std::string, std::string>> failed;
    for (const qelfit::FitResult& f : fits) {
        if (!f.ok) {
            failed.emplace_back(f.participant, f.message);
            continue;
        }
        for (std::size_t w = 0; w < f.warnings.size(); ++w) {
            const qelfit::WarningKind kind = w < f.warning_kinds.size() ? f.warning_kinds[w] : qelfit::WarningKind::other;
            std::size_t k = 0;
            while (k + 1 < kinds.size() && kinds[k].kind != kind) ++k;
            // A participant with several sentences of one kind is named
            // once, its sentences together.
            auto& items = by_kind[k];
            if (!items.empty() && items.back().first == f.participant)
                items.back().second += "; " + f.warnings[w];
            else
                items.emplace_back(f.participant, f.warnings[w]);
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
        out.push_back({qelfit::info(qelfit::WarningKind::failed).identifier, failed.size() == 1 ? "The fit of participant " + l.first + " failed: " + l.second
                                                            : "The fits of participants " + l.first + " failed: " + l.second});
    }
    for (std::size_t k = 0; k < kinds.size(); ++k) {
        if (by_kind[k].empty()) continue;
        const auto l = listing(by_kind[k]);
        out.push_back({kinds[k].identifier, (by_kind[k].size() == 1 ? "Participant " : "Participants ") + l.first + ": " +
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
