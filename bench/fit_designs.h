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

// The parameters of the display-size designs: C 50, equal weights over the
// positions, alpha 0.4, a capacity of 3 or 4 with probability 0.5 each (no
// capacity above 4), t0 10 ms, sigma 5 ms, mu 30 ms. kmax is at least 4.
inline qelfit::Parameters display_truth(int positions, int kmax) {
    qelfit::Parameters p;
    p.C = 50;
    p.w.assign(positions, 1.0 / positions);
    p.alpha = 0.4;
    p.capacity.assign(kmax + 1, 0.0);
    p.capacity[3] = p.capacity[4] = 0.5;
    p.t0 = 10;
    p.sigma = 5;
    p.mu = 30;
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
