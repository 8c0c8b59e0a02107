// Refits of a fit under its own model: with parameters held, and the
// parametric bootstraps of its goodness of fit and of a likelihood-ratio
// test.
#include "refits.h"

#include "parameter_table.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <tuple>

namespace qelfit {

// Fits a participant's trials again under the model a finished fit carries, and gets intervals,
// bootstrap goodness of fit and likelihood-ratio tests from such refits. Options are rebuilt from
// the fit by refit_options, and own_trials cuts the given trials down to the fit's participant and
// checks their number before they are used here. Holdings become fixed values in the options,
// while the goodness-of-fit bootstrap simulates copies of the design from the estimates and refits
// them. The fits passed in are only read, and no state outlives a call.
FitOptions refit_options(const FitResult& fit, int threads, const std::string& who) {
    if (!fit.model_missing.empty())
        throw std::invalid_argument(who + ": the fit of participant " + fit.participant + " holds no model: " +
                                    fit.model_missing + "; fit its trials again");
    FitOptions o = fit_options(fit.model, fit.search);
    o.threads = threads;
    o.progress = nullptr;
    return o;
}

Trials own_trials(const Trials& trials, const FitResult& fit, const std::string& who) {
    if (!fit.ok) throw std::invalid_argument(who + ": the fit failed (" + fit.message + ")");
    const std::vector<std::string> ids = participants(trials);
    if (std::find(ids.begin(), ids.end(), fit.participant) == ids.end())
        throw std::invalid_argument(who + ": participant " + fit.participant + " of the fit is not in the trials");
    // With one participant the whole set is copied as it is; trials_of filters by label only when
    // there are several.
    Trials own = ids.size() == 1 ? trials : trials_of(trials, fit.participant);
    if (own.size() != fit.n_trials)
        throw std::invalid_argument(who + ": the fit is of " + std::to_string(fit.n_trials) + " trials, participant " +
                                    fit.participant + " has " + std::to_string(own.size()) + " in these trials");
    return own;
}

FitResult refit(const FitResult& fitted, const Trials& trials,
                const std::vector<std::pair<std::string, double>>& holding, int threads) {
    const std::string who = "refit";
    FitOptions o = refit_options(fitted, threads, who);
    const Trials own = own_trials(trials, fitted, who);
    for (const auto& [name, value] : holding) {
        // For a plain name open is npos and substr takes the whole name as the kind; for "C[cue]"
        // open is 1 and the kind is "C".
        const std::size_t open = name.find('[');
        const std::string kind = name.substr(0, open);
        const bool per_condition =
            std::find(o.per_condition.begin(), o.per_condition.end(), kind) != o.per_condition.end();
        // A scalar kind of the parameter table; a block (weights, capacity) is not held here.
        const ParameterKind* k = find_parameter_kind(kind);
        if (k && k->block()) k = nullptr;
        // Points into o, so that the assignment at the end of the loop edits the options given to
        // the fit. It stays null for an unknown kind or a block, which leads to the error listing
        // the kinds that can be held.
        std::optional<double>* slot = nullptr;
        if (open == std::string::npos) {
            if (per_condition)
                throw std::invalid_argument(who + ": " + kind + " is fitted per condition; hold " + kind +
                                            "[label] in each condition");
            if (k) slot = &(o.*k->fixed);
        } else {
            // "C[cue]" has 6 characters and open 1, so 3 are taken: "cue". For "C[" the length
            // wraps to the largest size_t, which substr clips, and the bracket check below then
            // refuses the name.
            const std::string label = name.substr(open + 1, name.size() - open - 2);
            if (name.back() != ']' || !per_condition ||
                std::find(fitted.conditions.begin(), fitted.conditions.end(), label) == fitted.conditions.end())
                throw std::invalid_argument(who + ": the fit has no parameter \"" + name + "\"");
            // The subscript creates the condition's entry when it has none yet; a second holding
            // for the same condition adds to that entry.
            if (k) slot = &(o.fixed_by_condition[label].*k->fixed);
        }
        if (!slot) {
            std::vector<std::string> scalars;
            for (const ParameterKind& each : parameter_kinds())
                if (!each.block()) scalars.push_back(each.kind);
            std::string list;
            for (std::size_t i = 0; i < scalars.size(); ++i)
                list += (i == 0 ? "" : i + 1 == scalars.size() ? " or " : ", ") + scalars[i];
            throw std::invalid_argument(who + ": \"" + name + "\" cannot be held; a refit holds " + list);
        }
        *slot = value;
    }
    // The argument is named fitted, unlike in the header, so that fit still names the fitting
    // function here.
    return fit(own, o);
}

ConfidenceIntervals profile_intervals(const Trials& trials, const FitResult& fit,
                                      const std::vector<std::string>& names, double level, int threads) {
    // Passing FitOptions selects the overload of model_fit.h, so this is no recursion; intervals
    // below works the same way.
    return profile_intervals(trials, fit, refit_options(fit, threads, "profile intervals"), names, level);
}

ConfidenceIntervals intervals(const Trials& trials, const FitResult& fit, double level, int threads) {
    return intervals(trials, fit, refit_options(fit, threads, "confidence intervals"), level);
}

std::vector<double> bootstrap_fit_statistics(const Trials& trials, const FitResult& fit, int sets, unsigned seed,
                                             const std::vector<int>& chosen, int threads) {
    const char* who = "bootstrap goodness of fit";
    if (sets < 0) throw std::invalid_argument(std::string(who) + ": sets must be 0 or more");
    // With sets at 0 a non-empty chosen is refused here, before the empty return further down.
    for (int c : chosen)
        if (c < 0 || c >= sets) throw std::invalid_argument(std::string(who) + ": the chosen sets are numbered from 0");
    // The search at its defaults, as a fit that holds only its model.
    FitOptions o = fit_options(refit_options(fit, threads, who), SearchSettings());
    o.threads = threads;
    const Trials own = own_trials(trials, fit, who);
    // Returned only after the fit and the trials were checked, so that asking for no sets still
    // reports an unusable fit.
    if (sets == 0) return {};
    // One draw of the whole design repeated, each copy its own participant.
    Trials design;
    design.positions = own.positions;
    const std::size_t n = own.size();
    for (int r = 0; r < sets; ++r) {
        // Labels count from 1 while set indices count from 0. The loop over the refits builds the
        // same label to find a set's trials again, so both places must agree.
        design.participant.insert(design.participant.end(), n, "bootstrap " + std::to_string(r + 1));
        if (!own.condition.empty()) design.condition.insert(design.condition.end(), own.condition.begin(), own.condition.end());
        design.exposure.insert(design.exposure.end(), own.exposure.begin(), own.exposure.end());
        design.masked.insert(design.masked.end(), own.masked.begin(), own.masked.end());
        design.display.insert(design.display.end(), own.display.begin(), own.display.end());
    }
    design.reported.assign(design.size(), 0);
    // The full design is drawn even when few sets are chosen: set r then has the same data
    // whichever batch asks for it, and the drawing costs as much for one set as for all.
    const Trials drawn = simulate(design, condition_parameters(fit), seed);
    std::vector<int> which = chosen;
    if (which.empty())
        for (int r = 0; r < sets; ++r) which.push_back(r);
    Trials picked;
    picked.positions = drawn.positions;
    for (int r : which) {
        // Set r takes the rows from r * n up to, not including, r * n + n: with 100 trials, set 2
        // is rows 200 to 299.
        const std::size_t from = static_cast<std::size_t>(r) * n, to = from + n;
        picked.participant.insert(picked.participant.end(), drawn.participant.begin() + from, drawn.participant.begin() + to);
        if (!drawn.condition.empty())
            picked.condition.insert(picked.condition.end(), drawn.condition.begin() + from, drawn.condition.begin() + to);
        picked.exposure.insert(picked.exposure.end(), drawn.exposure.begin() + from, drawn.exposure.begin() + to);
        picked.masked.insert(picked.masked.end(), drawn.masked.begin() + from, drawn.masked.begin() + to);
        picked.display.insert(picked.display.end(), drawn.display.begin() + from, drawn.display.begin() + to);
        picked.reported.insert(picked.reported.end(), drawn.reported.begin() + from, drawn.reported.begin() + to);
    }
    // The loop below pairs refits[i] with which[i], which rests on one result per label, in the
    // order the sets were put into picked.
    const std::vector<FitResult> refits = fit_participants(picked, o);
    std::vector<double> out;
    for (std::size_t i = 0; i < refits.size(); ++i) {
        // A set whose refit failed or did not converge gives no statistic, so the result can be
        // shorter than the number of sets asked for.
        if (!(refits[i].ok && refits[i].converged)) continue;
        const Trials set = trials_of(picked, "bootstrap " + std::to_string(which[i] + 1));
        out.push_back(goodness_of_fit(set, refits[i]).g2);
    }
    return out;
}

BootstrapFit bootstrap_goodness_of_fit(const Trials& trials, const FitResult& fit, int sets, unsigned seed,
                                       int threads) {
    const std::vector<double> simulated = bootstrap_fit_statistics(trials, fit, sets, seed, {}, threads);
    BootstrapFit b;
    // The observed G2 comes from the same function as the simulated ones, so the two can be
    // compared directly.
    b.g2 = goodness_of_fit(own_trials(trials, fit, "bootstrap goodness of fit"), fit).g2;
    b.sets = static_cast<int>(simulated.size());
    const auto as_large = std::count_if(simulated.begin(), simulated.end(), [&](double g) { return g >= b.g2; });
    // The observed fit counts as one of the draws, so p is never 0: with 99 sets of which 4 are as
    // large, p is 5 / 100 = 0.05. With no usable set it is 1.
    b.p_value = (1.0 + static_cast<double>(as_large)) / (1.0 + b.sets);
    return b;
}

LikelihoodRatioTest bootstrap_likelihood_ratio_test(const Trials& trials, const FitResult& restricted,
                                                    const FitResult& full, int sets, unsigned seed) {
    const char* who = "bootstrap_likelihood_ratio_test";
    const Trials own = own_trials(trials, restricted, who);
    // own_trials compared the count with the restricted fit; this compares it with the full one.
    if (restricted.participant != full.participant || own.size() != full.n_trials)
        throw std::invalid_argument(std::string(who) + ": the two fits are not of the same participant's trials");
    return bootstrap_likelihood_ratio_test(own, refit_options(restricted, 0, who), refit_options(full, 0, who), sets,
                                           seed);
}

}  // namespace qelfit
