// The fitting library: one log-likelihood evaluation (value alone; value,
// gradient and expected information) and one whole fit from the default
// start, for (a) a 600-trial partial-report data set of 6 positions, 5
// display conditions and exposures 10-200 ms, 13 free parameters with
// sigma, and (b) a whole-report data set of 6 positions and 5 exposures,
// masked and unmasked; and 8 participants of (a) fitted on 1 and on 8
// threads (wall-clock time).
#include "model_fit.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using qelfit::Parameters;
using qelfit::Trials;

Trials design(const std::vector<std::string>& displays, const std::vector<double>& exposures, int repeats,
              bool unmasked, const std::string& participant) {
    Trials t;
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

Parameters truth(int kmax) {
    Parameters p;
    p.C = 45;
    p.w = {0.22, 0.18, 0.16, 0.16, 0.14, 0.14};
    p.alpha = 0.4;
    p.capacity.assign(kmax + 1, 0.0);
    const std::vector<double> shape{0.03, 0.07, 0.2, 0.35, 0.25, 0.07, 0.03};
    double s = 0;
    for (int k = 0; k <= kmax; ++k) s += p.capacity[k] = shape[k];
    for (double& q : p.capacity) q /= s;
    p.t0 = 8;
    p.sigma = 6;
    p.mu = 50;
    return p;
}

// (a): 5 displays of 4 elements (kmax 4) x 5 exposures x 24 trials.
Trials partial_report(unsigned long long seed, const std::string& participant = "1") {
    const Trials d = design({"TTTT..", "..TTTT", "TD.TD.", ".DT.DT", "TT..DD"}, {10, 20, 50, 100, 200}, 24, false,
                            participant);
    return qelfit::simulate(d, truth(4), seed);
}

// (b): 6 targets x 5 exposures x masked and unmasked x 50 trials.
Trials whole_report(unsigned long long seed) {
    return qelfit::simulate(design({"TTTTTT"}, {10, 20, 50, 100, 200}, 50, true, "1"), truth(6), seed);
}

void fit_loglik(benchmark::State& st, const Trials& t, int kmax, bool derivatives) {
    const Parameters p = truth(kmax);
    for (auto _ : st) benchmark::DoNotOptimize(qelfit::log_likelihood(t, p, kmax, derivatives));
}

void fit_whole(benchmark::State& st, const Trials& t) {
    int iterations = 0, free = 0;
    for (auto _ : st) {
        const qelfit::FitResult f = qelfit::fit(t, qelfit::FitOptions());
        if (!f.ok || !f.converged) st.SkipWithError("the fit did not converge");
        iterations = f.iterations;
        free = f.n_free;
        benchmark::DoNotOptimize(f.log_likelihood);
    }
    st.counters["iterations"] = iterations;
    st.counters["free"] = free;
}

void fit_participants(benchmark::State& st, int threads) {
    Trials all;
    for (int i = 0; i < 8; ++i) {
        const Trials d = partial_report(40 + i, "p" + std::to_string(i));
        all.positions = d.positions;
        all.participant.insert(all.participant.end(), d.participant.begin(), d.participant.end());
        all.exposure.insert(all.exposure.end(), d.exposure.begin(), d.exposure.end());
        all.masked.insert(all.masked.end(), d.masked.begin(), d.masked.end());
        all.display.insert(all.display.end(), d.display.begin(), d.display.end());
        all.reported.insert(all.reported.end(), d.reported.begin(), d.reported.end());
    }
    qelfit::FitOptions o;
    o.threads = threads;
    for (auto _ : st) benchmark::DoNotOptimize(qelfit::fit_participants(all, o));
}

const Trials kPartial = partial_report(1);
const Trials kWhole = whole_report(2);

BENCHMARK_CAPTURE(fit_loglik, partial_value, kPartial, 4, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(fit_loglik, partial_information, kPartial, 4, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(fit_whole, partial, kPartial)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fit_loglik, whole_value, kWhole, 6, false)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(fit_loglik, whole_information, kWhole, 6, true)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(fit_whole, whole, kWhole)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(fit_participants, partial_8_on_1_thread, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(fit_participants, partial_8_on_8_threads, 8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
