// Small designs, parameter sets and a central-difference helper shared by
// the tests of the fitting library.
#ifndef QEL_TESTS_FIT_FIXTURES_H
#define QEL_TESTS_FIT_FIXTURES_H

#include "model_fit.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fittest {

// Every display shown at every exposure, `repeats` times, masked and (if
// `unmasked`) unmasked; reported left empty.
inline qelfit::Trials design(const std::vector<std::string>& displays, const std::vector<double>& exposures,
                             int repeats, bool unmasked, const std::string& participant = "1") {
    qelfit::Trials t;
    t.positions = static_cast<int>(displays.at(0).size());
    for (int mask = 1; mask >= (unmasked ? 0 : 1); --mask)
        for (const std::string& d : displays)
            for (double e : exposures)
                for (int r = 0; r < repeats; ++r) {
                    t.participant.push_back(participant);
                    t.exposure.push_back(e);
                    t.masked.push_back(static_cast<char>(mask));
                    t.display.push_back(d);
                    t.reported.push_back(0);
                }
    return t;
}

// The trials of `more` after those of `all`, every column.
inline void append(qelfit::Trials& all, const qelfit::Trials& more) {
    auto extend = [](auto& to, const auto& from) { to.insert(to.end(), from.begin(), from.end()); };
    all.positions = more.positions;
    extend(all.participant, more.participant);
    extend(all.condition, more.condition);
    extend(all.exposure, more.exposure);
    extend(all.masked, more.masked);
    extend(all.display, more.display);
    extend(all.reported, more.reported);
}

// Reported sets drawn from a fixed pseudo-random sequence, each a subset of
// the trial's targets (for tests that need valid outcomes, not model ones).
inline void scramble_reports(qelfit::Trials& t, std::uint32_t seed) {
    std::uint32_t x = seed;
    for (std::size_t i = 0; i < t.size(); ++i) {
        std::uint32_t r = 0;
        for (int p = 0; p < t.positions; ++p) {
            x = x * 1664525u + 1013904223u;
            if (t.display[i][p] == 'T' && (x >> 16) % 3 == 0) r |= 1u << p;
        }
        t.reported[i] = r;
    }
}

inline qelfit::Parameters parameters(int positions, int kmax) {
    qelfit::Parameters p;
    p.C = 45;
    double s = 0;
    for (int j = 0; j < positions; ++j) {
        p.w.push_back(1.0 + 0.35 * j);
        s += p.w.back();
    }
    for (double& w : p.w) w /= s;
    p.alpha = 0.6;
    double t = 0;
    for (int k = 0; k <= kmax; ++k) {
        p.capacity.push_back(0.05 + (k == kmax - 1 ? 0.5 : 0.1) + 0.03 * k);
        t += p.capacity.back();
    }
    for (double& q : p.capacity) q /= t;
    p.t0 = 12;
    p.sigma = 8;
    p.mu = 35;
    return p;
}

// Richardson-extrapolated central difference.
inline double central(const std::function<double(double)>& f, double x, double h) {
    const double d1 = (f(x + h) - f(x - h)) / (2 * h);
    const double d2 = (f(x + h / 2) - f(x - h / 2)) / h;
    return (4 * d2 - d1) / 3;
}

}  // namespace fittest

#endif
