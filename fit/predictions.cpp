// Predicted and observed score distributions, mean scores and accuracy by
// position per condition, and the deviance against the saturated model.
#include "cells.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace qelfit {

namespace {
// Groups trials into cells, has the model evaluated once for the probability of every outcome in
// each display condition, and sums over those outcomes. Prediction folds them into score
// distributions, means and accuracy by position beside the observed ones; the goodness of fit
// compares them with the observed counts as G2. Both rely on the probabilities having the same
// condition and outcome indices as the cells. NaN marks a quantity that the data cannot give.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace

namespace {

// Predictions under one parameter set per experimental condition of the
// cells (`p` null: `one` for every trial).
std::vector<ConditionPrediction> predictions(const Trials& trials, const ConditionParameters* p,
                                             const Parameters& one, int kmax) {
    // Trials without reports can still be predicted. An empty set has no report missing, so it
    // counts as observed.
    const bool observed = !(trials.reported.empty() && trials.size() > 0);
    Trials copy;
    const Trials* t = &trials;
    if (!observed) {
        copy = trials;
        // The cells are built from reports, so a copy gets zeros as filler; the caller's trials
        // stay as they are. The counts that follow from the filler are kept out of the result by
        // `observed` below.
        copy.reported.assign(trials.size(), 0);
        t = &copy;
    }
    const detail::Cells cells = detail::make_cells(*t);
    const std::vector<Parameters> by_cell =
        p ? detail::parameters_by_cell_condition(cells, *p)
          : std::vector<Parameters>(cells.condition_labels.size(), one);
    for (const Parameters& q : by_cell) {
        detail::check_parameters(q, cells.positions, kmax);
        detail::check_sums(q);
    }
    const int N = detail::Layout(cells.positions, kmax).size();
    const detail::Evaluation ev =
        detail::evaluate(cells, by_cell, detail::ConditionMap::shared(static_cast<int>(by_cell.size()), N), kmax,
                         detail::Need::value, true);

    std::vector<ConditionPrediction> out;
    for (std::size_t c = 0; c < cells.display_conditions.size(); ++c) {
        const detail::DisplayCondition& cond = cells.display_conditions[c];
        const detail::Display& d = cells.displays[cond.display];
        const int nT = static_cast<int>(d.targets.size());
        const int P = cells.positions;
        ConditionPrediction r;
        r.condition = cells.condition_labels[cond.condition];
        r.display = d.pattern;
        r.masked = cond.masked;
        r.exposure = cond.exposure;
        r.n = observed ? static_cast<std::size_t>(cond.n) : 0;
        // With nT targets the score runs from 0 to nT, hence nT + 1 entries.
        r.score.assign(nT + 1, 0.0);
        r.position.assign(P, 0.0);
        r.observed_score.assign(nT + 1, observed ? 0.0 : kNaN);
        // Positions without a target keep this NaN, which tells "nothing to report here" from an
        // accuracy of 0. The predicted accuracy stays 0 there.
        r.observed_position.assign(P, kNaN);
        r.observed_position_se.assign(P, kNaN);
        std::vector<double> hits(nT, 0.0);
        double sum = 0, sum2 = 0;
        for (int o = 0; o < d.outcomes(); ++o) {
            const double q = ev.probability[c][o];
            const int j = detail::reported_count(o);
            r.score[j] += q;
            r.mean_score += j * q;
            const double n = cond.count[o];
            if (observed) {
                r.observed_score[j] += n / cond.n;
                sum += j * n;
                sum2 += j * j * n;
            }
            // An outcome is a bit mask over the display's targets, not over its positions. Outcome
            // 5 (binary 101) adds its probability to the positions of targets 0 and 2, and its
            // count to their hits.
            for (int b = 0; b < nT; ++b)
                if (o & (1 << b)) {
                    r.position[d.position[d.targets[b]]] += q;
                    hits[b] += n;
                }
        }
        if (observed) {
            const double n = cond.n;
            r.observed_mean = sum / n;
            // The sample variance from running sums: two trials scoring 1 and 3 give sum 4, sum2
            // 10 and mean 2, so (10 - 2 * 4) / 1 = 2, and a standard error of sqrt(2 / 2) = 1.
            const double var = n > 1 ? (sum2 - n * r.observed_mean * r.observed_mean) / (n - 1) : kNaN;
            r.observed_mean_se = std::sqrt(std::max(0.0, var) / n);
            // std::max(0.0, NaN) returns 0.0, so a single trial would come out with a standard
            // error of 0; this puts the NaN back.
            if (!(n > 1)) r.observed_mean_se = kNaN;
            for (int b = 0; b < nT; ++b) {
                const double f = hits[b] / n;
                const int pos = d.position[d.targets[b]];
                r.observed_position[pos] = f;
                // The binomial standard error; it is 0 when the target was reported on none or all
                // of the trials.
                r.observed_position_se[pos] = std::sqrt(f * (1 - f) / n);
            }
        } else {
            r.observed_mean = r.observed_mean_se = kNaN;
        }
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace

std::vector<ConditionPrediction> predict(const Trials& trials, const Parameters& p, int kmax) {
    return predictions(trials, nullptr, p, kmax);
}

std::vector<ConditionPrediction> predict(const Trials& trials, const ConditionParameters& p, int kmax) {
    // The default Parameters only fills the argument: with a non-null `p` it is not read.
    return predictions(trials, &p, Parameters(), kmax);
}

// An expected count below this, in more than this share of the outcomes,
// leaves G2 far from its chi-square distribution (the usual rule of
// thumb for contingency tables).
constexpr double kSmallExpectedCount = 5;
constexpr double kSparseShare = 0.2;

GoodnessOfFit goodness_of_fit(const Trials& trials, const FitResult& fit) {
    if (!fit.ok) throw std::invalid_argument("goodness_of_fit: the fit failed (" + fit.message + ")");
    // A fit that carries no digest skips this comparison.
    if (!fit.trials_digest.empty() && fit.trials_digest != trials_digest(trials))
        throw std::invalid_argument("goodness_of_fit: the fit of participant " + fit.participant +
                                    " was fitted to other trials than these");
    const detail::Cells cells = detail::make_cells(trials);
    // The capacity block holds the probabilities of 0..kmax, so five entries mean kmax = 4.
    const int kmax = static_cast<int>(fit.estimates.capacity.size()) - 1;
    const std::vector<Parameters> by_cell = detail::parameters_by_cell_condition(cells, condition_parameters(fit));
    const int N = detail::Layout(cells.positions, kmax).size();
    const detail::Evaluation ev =
        detail::evaluate(cells, by_cell, detail::ConditionMap::shared(static_cast<int>(by_cell.size()), N), kmax,
                         detail::Need::value, true);
    // Must come before the sum, where an observed outcome of probability 0 would divide by zero.
    if (ev.impossible > 0) throw std::invalid_argument("goodness_of_fit: " + ev.problem);
    GoodnessOfFit g;
    int cells_df = 0;
    for (std::size_t c = 0; c < cells.display_conditions.size(); ++c) {
        const detail::DisplayCondition& cond = cells.display_conditions[c];
        // The counts of a condition add up to its number of trials, so the last one is not free:
        // four outcomes give 3 degrees of freedom.
        cells_df += static_cast<int>(cond.count.size()) - 1;
        for (std::size_t o = 0; o < cond.count.size(); ++o) {
            const double n = cond.count[o];
            // An outcome that did not occur contributes 0, but computing it would give 0 * log(0),
            // a NaN. Single terms may be negative: counts 30 and 20 of 50, both at probability
            // 0.5, give 60 ln 1.2 = 10.94 and 40 ln 0.8 = -8.93, together about 2.01.
            if (n > 0) g.g2 += 2 * n * std::log(n / (cond.n * ev.probability[c][o]));
        }
    }
    // At least 0 (the saturated model is the largest); below it only by rounding.
    g.g2 = std::max(0.0, g.g2);
    g.df = cells_df - fit.n_free;
    g.conditions = static_cast<int>(cells.display_conditions.size());
    // With as many free parameters as degrees of freedom in the cells, or more, no chi-square
    // distribution is left to compare with, and p is NaN.
    g.p_value = g.df >= 1 ? chi_square_upper_tail(g.g2, g.df) : kNaN;
    // Where the chi-square stands: expected counts N p of every outcome of
    // every display condition, and the degrees of freedom against the trials.
    std::size_t expected = 0, sparse = 0;
    for (std::size_t c = 0; c < cells.display_conditions.size(); ++c) {
        const detail::DisplayCondition& cond = cells.display_conditions[c];
        for (std::size_t o = 0; o < cond.count.size(); ++o) {
            ++expected;
            // Outcomes with a count of 0 are included here, unlike in G2: 20 trials at probability
            // 0.2 expect 4 and count as sparse.
            if (cond.n * ev.probability[c][o] < kSmallExpectedCount) ++sparse;
        }
    }
    g.sparse_share = expected ? static_cast<double>(sparse) / static_cast<double>(expected) : 0.0;
    // The test for df >= 1 comes first because a negative df would turn into a huge number in the
    // cast.
    const bool many_df = g.df >= 1 && static_cast<std::size_t>(g.df) >= trials.size();
    // A share of exactly 0.2 does not yet flag the result.
    const bool sparse_counts = g.sparse_share > kSparseShare;
    g.approximate = many_df || sparse_counts;
    if (g.approximate) {
        std::string why;
        if (many_df) why = std::to_string(g.df) + " df from " + std::to_string(trials.size()) + " trials";
        if (sparse_counts)
            why += (why.empty() ? "" : ", ") + std::to_string(std::lround(100 * g.sparse_share)) +
                   "% of the expected counts below 5";
        g.note = "the chi-square approximation does not hold (" + why +
                 "): its p value is no test of the fit; use the parametric bootstrap";
    }
    return g;
}

}  // namespace qelfit
