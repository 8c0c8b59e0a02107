// The designs of the fitting benchmarks that the comparison of fit digits
// (fit_digits.cpp) runs as well: the display-size designs and the design of
// many distinct displays.
#ifndef QEL_BENCH_FIT_DESIGNS_H
#define QEL_BENCH_FIT_DESIGNS_H

#include "fit_fixtures.h"
#include "model_fit.h"
#include "trials.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace benchdesigns {

// The parameters of the display-size designs: equal weights over the
// positions, capacities around 3 to 4 with some mass up to kmax.
inline qelfit::Parameters display_truth(int positions, int kmax) {
    qelfit::Parameters p;
    p.C = 45;
    p.w.assign(positions, 1.0 / positions);
    p.alpha = 0.4;
    const std::vector<double> shape{0.03, 0.07, 0.2, 0.35, 0.25, 0.07, 0.03};
    double s = 0;
    for (int k = 0; k <= kmax; ++k) {
        p.capacity.push_back(k < 7 ? shape[k] : 0.01);
        s += p.capacity.back();
    }
    for (double& q : p.capacity) q /= s;
    p.t0 = 8;
    p.sigma = 6;
    p.mu = 50;
    return p;
}

struct DisplayDesign {
    qelfit::Trials trials;
    int kmax;
};

// Whole report: one display of `targets` targets at exposures 10-200 ms,
// masked and unmasked, 50 trials each (500 trials). Partial report: the
// targets and distractors alternating, and the same display with their
// places swapped (so that the weights of the positions and alpha are told
// apart), 25 trials each.
inline DisplayDesign display_design(int targets, int distractors) {
    std::string d, swapped;
    for (int t = 0, k = 0; t < targets || k < distractors;) {
        if (t < targets) d += 'T', swapped += 'D', ++t;
        if (k < distractors) d += 'D', swapped += 'T', ++k;
    }
    const int kmax = targets + distractors;
    const qelfit::Trials shown = distractors ? fittest::design({d, swapped}, {10, 20, 50, 100, 200}, 25, true, "1")
                                             : fittest::design({d}, {10, 20, 50, 100, 200}, 50, true, "1");
    return {qelfit::simulate(shown, display_truth(kmax, kmax), 5 + targets + 31 * distractors), kmax};
}

// Many distinct displays: 120 displays over 6 positions, each position a
// target, a distractor or empty (drawn from a fixed sequence, every display
// with at least one target, no display twice), each shown once at each of
// the exposures 10, 20, 50, 100 and 200 ms, masked: 600 trials, kmax 6.
inline DisplayDesign many_displays_design() {
    std::vector<std::string> displays;
    std::set<std::string> seen;
    std::uint32_t x = 20261221u;
    while (displays.size() < 120) {
        std::string d;
        for (int p = 0; p < 6; ++p) {
            x = x * 1664525u + 1013904223u;
            d += "TD."[(x >> 16) % 3];
        }
        if (d.find('T') == std::string::npos || !seen.insert(d).second) continue;
        displays.push_back(d);
    }
    const int kmax = 6;
    const qelfit::Trials shown = fittest::design(displays, {10, 20, 50, 100, 200}, 1, false, "1");
    return {qelfit::simulate(shown, display_truth(6, kmax), 120), kmax};
}

}  // namespace benchdesigns

#endif
