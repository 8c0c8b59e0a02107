// A two-condition study as labs run it: 20 participants, conditions
// "neutral" and "alert", display types TTTTTT and TDTDTD at exposures of
// 10, 30, 60, 120 and 200 ms, all masked, 20 trials of each display and
// exposure in each condition (400 trials a participant). Measured: every
// participant fitted with C per condition and the rest shared (threads
// over participants, wall-clock time), and one participant's fit with C
// per condition against the two separate fits of its conditions (one
// thread). With --results their table follows the fitting one.
#include "bench_results.h"
#include "fit_fixtures.h"
#include "model_fit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using qelfit::Parameters;
using qelfit::Trials;

// Participant i's parameters in the neutral condition; alert raises C by 30%.
Parameters neutral(int i) {
    // Everything here is arithmetic on i without a random draw, so repeated calls give the same
    // participant. study() relies on this: it calls neutral(i) once for the neutral condition and
    // once as the base of the alert one.
    Parameters p;
    // 7 and 11 share no factor, so C takes the even values from 30 to 50 before it repeats: i = 1
    // gives 30 + 2 * 7 = 44, i = 2 gives 30 + 2 * 3 = 36.
    p.C = 30 + 2 * ((7 * i) % 11);
    p.w = {0.20, 0.18, 0.16, 0.16, 0.15, 0.15};
    double s = 0;
    // The weight is scaled first and its new value then added to s. Odd participants lean to the
    // later positions (factors 1.02 to 1.12), even ones to the earlier (0.98 down to 0.88); the
    // division by s restores a sum of 1.
    for (std::size_t k = 0; k < p.w.size(); ++k) s += p.w[k] *= 1 + (i % 2 ? 0.02 : -0.02) * (k + 1);
    for (double& w : p.w) w /= s;
    p.alpha = 0.3 + 0.05 * (i % 4);
    // Entry k is the probability of capacity k, 0 to 6 for displays of six elements. Both rows
    // already sum to 1, so they need no normalising.
    p.capacity = i % 2 ? std::vector<double>{0, 0.02, 0.10, 0.40, 0.38, 0.10, 0}
                       : std::vector<double>{0, 0.05, 0.20, 0.45, 0.25, 0.05, 0};
    p.t0 = 8 + (3 * i) % 7;
    p.sigma = 5;
    return p;
}

// Two displays, 5 exposures and 20 trials make 200 trials, doubled for the second condition: 400 a
// participant, 8000 in all.
Trials study() {
    Trials all;
    for (int i = 1; i <= 20; ++i) {
        // Adding 100 and dropping the first digit pads the number to two digits: 101 becomes
        // "s01", 120 becomes "s20". conditions_one looks up "s01".
        const std::string id = "s" + std::to_string(100 + i).substr(1);
        const Trials one = fittest::design({"TTTTTT", "TDTDTD"}, {10, 30, 60, 120, 200}, 20, false, id);
        Trials two = one;
        two.condition.assign(one.size(), "neutral");
        // A trial is the entries at one index of these parallel vectors, so they must grow
        // together. The bound is one.size(), which stays fixed while two doubles in length. The 0
        // only fills the place in reported; the study takes its reports from sim.
        for (std::size_t t = 0; t < one.size(); ++t) {
            two.participant.push_back(id);
            two.condition.push_back("alert");
            two.exposure.push_back(one.exposure[t]);
            two.masked.push_back(one.masked[t]);
            two.display.push_back(one.display[t]);
            two.reported.push_back(0);
        }
        Parameters alert = neutral(i);
        alert.C *= 1.3;
        // Names and parameters pair up by position, so both lists must keep the same order. For
        // participant 1, C is 44 under neutral and 57.2 under alert.
        const Trials sim = qelfit::simulate(two, qelfit::ConditionParameters{{"neutral", "alert"}, {neutral(i), alert}},
                                            1000 + i);
        // positions describes the data set as a whole, so it is assigned; the vectors with one
        // entry per trial are appended.
        all.positions = sim.positions;
        all.participant.insert(all.participant.end(), sim.participant.begin(), sim.participant.end());
        all.condition.insert(all.condition.end(), sim.condition.begin(), sim.condition.end());
        all.exposure.insert(all.exposure.end(), sim.exposure.begin(), sim.exposure.end());
        all.masked.insert(all.masked.end(), sim.masked.begin(), sim.masked.end());
        all.display.insert(all.display.end(), sim.display.begin(), sim.display.end());
        all.reported.insert(all.reported.end(), sim.reported.begin(), sim.reported.end());
    }
    return all;
}

// Built once during static initialisation, so simulating the data never enters a timed loop.
const Trials kStudy = study();

qelfit::FitOptions c_per_condition(int threads) {
    qelfit::FitOptions o;
    o.per_condition = {"C"};
    o.threads = threads;
    return o;
}

void conditions_study(benchmark::State& st) {
    int failed = 0;
    for (auto _ : st) {
        const std::vector<qelfit::FitResult> fits = qelfit::fit_participants(kStudy, c_per_condition(0));
        // Reset in each iteration, so the counter gives the failures of one pass over the 20
        // participants and not a sum that grows with the iteration count.
        failed = 0;
        for (const qelfit::FitResult& f : fits) failed += !(f.ok && f.converged);
        benchmark::DoNotOptimize(fits.data());
    }
    st.counters["failed"] = failed;
}

void conditions_one(benchmark::State& st, bool joint) {
    // Both ways of fitting see the same 400 trials, at once or as two halves of 200. They are
    // picked out before the loop, which leaves only the fits in the timing.
    const Trials t = qelfit::trials_of(kStudy, "s01");
    const Trials neutral_trials = qelfit::trials_in_condition(t, "neutral");
    const Trials alert_trials = qelfit::trials_in_condition(t, "alert");
    int iterations = 0;
    for (auto _ : st) {
        if (joint) {
            const qelfit::FitResult f = qelfit::fit(t, c_per_condition(1));
            if (!f.ok || !f.converged) st.SkipWithError("the fit did not converge");
            iterations = f.iterations;
        } else {
            const qelfit::FitResult a = qelfit::fit(neutral_trials, qelfit::FitOptions());
            const qelfit::FitResult b = qelfit::fit(alert_trials, qelfit::FitOptions());
            if (!a.ok || !b.ok || !a.converged || !b.converged) st.SkipWithError("a fit did not converge");
            // The separate fits count as one piece of work, so their iterations are added, as
            // their times are.
            iterations = a.iterations + b.iterations;
        }
    }
    st.counters["iterations"] = iterations;
}

double fastest(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

// The fits run on several threads, so the time that matters is the wall clock's; the table
// accordingly reads real_ns for this row.
BENCHMARK(conditions_study)->Unit(benchmark::kMillisecond)->UseRealTime()->ComputeStatistics("min", fastest);
// The capture name becomes part of the benchmark's name, "conditions_one/C_per_condition", which
// write_condition_results looks up. Rename both together.
BENCHMARK_CAPTURE(conditions_one, C_per_condition, true)->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(conditions_one, separate_fits, false)->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);

std::string ms(double ns) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3g ms", ns / 1e6);
    return buf;
}

}  // namespace

void write_condition_results(std::ostream& out, const BenchLookup& find) {
    const BenchResult* all = find("conditions_study");
    const BenchResult* joint = find("conditions_one/C_per_condition");
    const BenchResult* separate = find("conditions_one/separate_fits");
    // One result is enough for the table; the rows of benchmarks that did not run then show a dash
    // and "not run".
    if (!all && !joint && !separate) return;
    // The 16 free parameters: two values of C, 5 weights (the sixth follows from the sum), alpha,
    // 6 of the 7 capacity probabilities, t0 and sigma.
    out << "\n## Experimental conditions\n\n"
           "A two-condition study: 20 participants, conditions neutral and alert, display types TTTTTT and "
           "TDTDTD at exposures of 10, 30, 60, 120 and 200 ms, all masked, 20 trials of each display and "
           "exposure in each condition (400 trials a participant), simulated with C 30% higher under alert "
           "and everything else the same. Fitted with C per condition and w, alpha, the capacity, t0 and "
           "sigma shared (16 free parameters). The study: all participants in one call, threads over "
           "participants, wall-clock time. One participant: its fit with C per condition against the two "
           "separate fits of its conditions (which evaluate the same cells), one thread.\n\n";
    out << "| measured | time | iterations | goal | met |\n|---|---|---|---|---|\n";
    out << "| 20 participants, C per condition | " << (all ? ms(all->real_ns) : "–") << " | | under 2 s | "
        << (all ? (all->real_ns <= 2e9 ? "yes" : "**no**") : "not run") << " |\n";
    auto iterations = [](const BenchResult* r) {
        if (!r || !r->counters.count("iterations")) return std::string();
        char buf[16];
        std::snprintf(buf, sizeof buf, "%.0f", r->counters.at("iterations"));
        return std::string(buf);
    };
    out << "| one participant, C per condition | " << (joint ? ms(joint->ns) : "–") << " | " << iterations(joint)
        << " | at most 1.2 times the separate fits";
    // The ratio is printed to two decimals, but the verdict below compares the unrounded times:
    // 1.204 prints as 1.20 and still misses the goal.
    if (joint && separate) {
        char buf[48];
        std::snprintf(buf, sizeof buf, " (%.2f times)", joint->ns / separate->ns);
        out << buf;
    }
    out << " | " << (joint && separate ? (joint->ns <= 1.2 * separate->ns ? "yes" : "**no**") : "not run") << " |\n";
    out << "| one participant, its two conditions fitted separately | " << (separate ? ms(separate->ns) : "–")
        << " | " << iterations(separate) << " | | |\n";
}
