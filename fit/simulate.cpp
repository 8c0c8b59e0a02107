// The exact sampler: per trial an onset, an exponential finishing time per
// element, a capacity; the first finishers up to the capacity are stored,
// and the targets among them are reported.
#include "cancellation.h"
#include "cells.h"
#include "random_draws.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace qelfit {

namespace {

// One parameter set per experimental condition of the cells.
Trials simulate_under(const Trials& design, const detail::Cells& cells, const std::vector<Parameters>& by_cell,
                      unsigned long long seed) {
    // The capacity vector holds the probabilities of 0 to kmax, hence the minus one. by_cell must
    // not be empty, and its sets must share this length; both callers see to the length.
    const int kmax = static_cast<int>(by_cell[0].capacity.size()) - 1;
    for (const Parameters& q : by_cell) {
        detail::check_parameters(q, cells.positions, kmax);
        detail::check_sums(q);
    }
    // Rates per experimental condition and display.
    std::vector<std::vector<std::vector<double>>> rates(by_cell.size());
    // Computed once per condition and display, so the trial loop only looks them up.
    for (std::size_t c = 0; c < by_cell.size(); ++c)
        for (const detail::Display& d : cells.displays) rates[c].push_back(detail::rates(d, by_cell[c]));

    Trials out = design;
    if (out.participant.empty()) out.participant.assign(design.size(), "1");
    std::mt19937_64 g(seed);
    std::vector<std::pair<double, int>> finish;
    qel::CheckEvery stop_point(4096);
    for (std::size_t i = 0; i < design.size(); ++i) {
        stop_point.tick();
        const detail::DisplayCondition& dc = cells.display_conditions[cells.trial_condition[i]];
        const int di = dc.display;
        const detail::Display& d = cells.displays[di];
        const Parameters& p = by_cell[dc.condition];
        const std::vector<double>& v = rates[dc.condition][di];
        // The order of the draws (onset, capacity, then one per element) fixes what a seed gives.
        // With sigma 0 no normal is drawn, which shifts the draws that follow.
        const double onset = p.sigma > 0 ? p.t0 + p.sigma * detail::normal(g) : p.t0;
        // A masked trial ends with its exposure; an unmasked one lasts mu longer.
        const double end = design.exposure[i] + (design.masked[i] ? 0.0 : p.mu);
        const int capacity = detail::discrete(g, p.capacity);
        finish.clear();
        for (int e = 0; e < d.elements(); ++e) {
            // A rate of 0 gives HUGE_VAL, which is not below a finite end, so that element does
            // not finish.
            const double t = onset + detail::exponential(g, v[e]);
            if (t < end) finish.emplace_back(t, e);
        }
        // Sorts by time, then by element index. With capacity 2 and finishers at 0.03, 0.05 and
        // 0.08, the first two are stored; if the second is a distractor, only the first sets a
        // bit.
        std::sort(finish.begin(), finish.end());
        std::uint32_t reported = 0;
        const int stored = std::min(capacity, static_cast<int>(finish.size()));
        for (int j = 0; j < stored; ++j) {
            const int e = finish[j].second;
            if (d.is_target[e]) reported |= std::uint32_t{1} << d.position[e];
        }
        out.reported[i] = reported;
    }
    return out;
}

}  // namespace

Trials simulate(const Trials& design, const Parameters& p, unsigned long long seed) {
    const detail::Cells cells = detail::make_cells(design);
    // One copy per condition label, so that a trial's condition index is valid in by_cell.
    return simulate_under(design, cells, std::vector<Parameters>(cells.condition_labels.size(), p), seed);
}

Trials simulate(const Trials& design, const ConditionParameters& p, unsigned long long seed) {
    const detail::Cells cells = detail::make_cells(design);
    const std::vector<Parameters> by_cell = detail::parameters_by_cell_condition(cells, p);
    // Checked here because simulate_under takes kmax from the first set alone.
    for (const Parameters& q : by_cell)
        if (q.capacity.size() != by_cell[0].capacity.size())
            throw std::invalid_argument("parameters: every condition's capacity distribution must have the same "
                                        "length");
    return simulate_under(design, cells, by_cell, seed);
}

}  // namespace qelfit
