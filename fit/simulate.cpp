// The exact sampler: per trial an onset, an exponential finishing time per
// element, a capacity; the first finishers up to the capacity are stored,
// and the targets among them are reported.
#include "cells.h"
#include "random_draws.h"

#include <algorithm>
#include <utility>

namespace qelfit {

Trials simulate(const Trials& design, const Parameters& p, unsigned long long seed) {
    const detail::Cells cells = detail::make_cells(design);
    const int kmax = static_cast<int>(p.capacity.size()) - 1;
    detail::check_parameters(p, cells.positions, kmax);
    detail::check_sums(p);

    std::vector<std::vector<double>> v(cells.displays.size());
    for (std::size_t d = 0; d < cells.displays.size(); ++d) v[d] = detail::rates(cells.displays[d], p);

    Trials out = design;
    if (out.participant.empty()) out.participant.assign(design.size(), "1");
    std::mt19937_64 g(seed);
    std::vector<std::pair<double, int>> finish;
    for (std::size_t i = 0; i < design.size(); ++i) {
        const int di = cells.conditions[cells.trial_condition[i]].display;
        const detail::Display& d = cells.displays[di];
        const double onset = p.sigma > 0 ? p.t0 + p.sigma * detail::normal(g) : p.t0;
        const double end = design.exposure[i] + (design.masked[i] ? 0.0 : p.mu);
        const int capacity = detail::discrete(g, p.capacity);
        finish.clear();
        for (int e = 0; e < d.elements(); ++e) {
            const double t = onset + detail::exponential(g, v[di][e]);
            if (t < end) finish.emplace_back(t, e);
        }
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

}  // namespace qelfit
