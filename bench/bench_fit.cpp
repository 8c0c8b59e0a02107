// The fitting library: one log-likelihood evaluation (value alone; value,
// gradient and expected information) and one whole fit from the default
// start, for (a) a 600-trial partial-report data set of 6 positions, 5
// display conditions and exposures 10-200 ms, 13 free parameters with
// sigma, and (b) a whole-report data set of 6 positions and 5 exposures,
// masked and unmasked; and 8 participants of (a) fitted on 1 and on 8
// threads (wall-clock time). With --results their table follows the
// operations' one in the results file (write_fit_results).
#include "bench_results.h"
#include "fast_path_race_integrals.h"
#include "fit_fixtures.h"
#include "model_fit.h"
#include "trials.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using qelfit::Parameters;
using qelfit::Trials;

using fittest::design;

// The parameters the data are simulated from, and also the point at which fit_loglik evaluates.
// kmax must not exceed 6, the last index of shape.
Parameters truth(int kmax) {
    Parameters p;
    p.C = 45;
    p.w = {0.22, 0.18, 0.16, 0.16, 0.14, 0.14};
    p.alpha = 0.4;
    p.capacity.assign(kmax + 1, 0.0);
    const std::vector<double> shape{0.03, 0.07, 0.2, 0.35, 0.25, 0.07, 0.03};
    double s = 0;
    // The entry is stored first and then added to s. With kmax 4 the shape is cut off at a sum of
    // 0.90, so the division below raises 0.35 to about 0.389; with kmax 6 the sum is already 1.
    for (int k = 0; k <= kmax; ++k) s += p.capacity[k] = shape[k];
    for (double& q : p.capacity) q /= s;
    p.t0 = 8;
    p.sigma = 6;
    p.mu = 50;
    return p;
}

// (a): 5 displays of 4 elements (kmax 4) x 5 exposures x 24 trials.
Trials partial_report(unsigned long long seed, const std::string& participant = "1") {
    // Six positions, of which each display fills four; the dots are empty places. That is why the
    // capacity stops at 4, here and in the benchmarks on kPartial.
    const Trials d = design({"TTTT..", "..TTTT", "TD.TD.", ".DT.DT", "TT..DD"}, {10, 20, 50, 100, 200}, 24, false,
                            participant);
    return qelfit::simulate(d, truth(4), seed);
}

// (b): 6 targets x 5 exposures x masked and unmasked x 50 trials.
Trials whole_report(unsigned long long seed) {
    return qelfit::simulate(design({"TTTTTT"}, {10, 20, 50, 100, 200}, 50, true, "1"), truth(6), seed);
}

void fit_loglik(benchmark::State& st, const Trials& t, int kmax, bool derivatives) {
    // Set up before the loop, so only the evaluation is timed. kmax must be the one the data were
    // simulated with, since it also sets the length of the capacity distribution.
    const Parameters p = truth(kmax);
    for (auto _ : st) benchmark::DoNotOptimize(qelfit::log_likelihood(t, p, kmax, derivatives));
}

void fit_whole(benchmark::State& st, const Trials& t) {
    int iterations = 0, free = 0;
    for (auto _ : st) {
        const qelfit::FitResult f = qelfit::fit(t, qelfit::FitOptions());
        // A fit that fails or stops early marks the benchmark as an error, so its time cannot pass
        // for that of a complete fit.
        if (!f.ok || !f.converged) st.SkipWithError("the fit did not converge");
        iterations = f.iterations;
        free = f.n_free;
        benchmark::DoNotOptimize(f.log_likelihood);
    }
    // Values of the last fit, not sums: each iteration fits the same data from the same start.
    st.counters["iterations"] = iterations;
    st.counters["free"] = free;
}

void fit_participants(benchmark::State& st, int threads) {
    Trials all;
    for (int i = 0; i < 8; ++i) {
        // Each participant has an id and a seed (40 to 47) of its own. The ids keep the trials
        // apart once they are joined in one data set; the seeds make the participants' reports
        // differ.
        const Trials d = partial_report(40 + i, "p" + std::to_string(i));
        fittest::append(all, d);
    }
    qelfit::FitOptions o;
    o.threads = threads;
    // The same eight data sets are fitted whatever the thread count, so the two registered runs
    // differ in threads alone.
    for (auto _ : st) benchmark::DoNotOptimize(qelfit::fit_participants(all, o));
}

// ---- display size and the shipped experiment ------------------------------------------------

// The parameters of the display-size designs: equal weights over the
// positions, capacities around 3 to 4 with some mass up to kmax.
Parameters display_truth(int positions, int kmax) {
    Parameters p;
    p.C = 45;
    p.w.assign(positions, 1.0 / positions);
    p.alpha = 0.4;
    const std::vector<double> shape{0.03, 0.07, 0.2, 0.35, 0.25, 0.07, 0.03};
    double s = 0;
    for (int k = 0; k <= kmax; ++k) {
        // shape covers capacities 0 to 6, and each one beyond gets 0.01. With kmax 12 the sum is
        // 1.06, so normalising turns 0.35 into about 0.33.
        p.capacity.push_back(k < 7 ? shape[k] : 0.01);
        s += p.capacity.back();
    }
    for (double& q : p.capacity) q /= s;
    p.t0 = 8;
    p.sigma = 6;
    p.mu = 50;
    return p;
}

// Whole report: one display of `targets` targets at exposures 10-200 ms,
// masked and unmasked, 50 trials each (500 trials). Partial report: the
// targets and distractors alternating, and the same display with their
// places swapped (so that the weights of the positions and alpha are told
// apart), 25 trials each.
struct DisplayDesign {
    Trials trials;
    int kmax;
};
DisplayDesign display_design(int targets, int distractors) {
    std::string d, swapped;
    // The two strings are built side by side, each place holding opposite letters: 4 and 4 give
    // "TDTDTDTD" and "DTDTDTDT". With equal counts both displays have the same number of targets.
    // For whole report swapped goes unused.
    for (int t = 0, k = 0; t < targets || k < distractors;) {
        if (t < targets) d += 'T', swapped += 'D', ++t;
        if (k < distractors) d += 'D', swapped += 'T', ++k;
    }
    // Every element could be held at once, so the largest capacity is the size of the display. It
    // also serves as the number of positions, since no place is empty.
    const int kmax = targets + distractors;
    // Both branches give 500 trials: 2 displays x 5 exposures x 2 masking conditions x 25, or 1 x
    // 5 x 2 x 50. Times for different designs thus rest on equal amounts of data.
    const Trials shown = distractors ? design({d, swapped}, {10, 20, 50, 100, 200}, 25, true, "1")
                                     : design({d}, {10, 20, 50, 100, 200}, 50, true, "1");
    // The seed depends on both counts, so each registered design has its own: 6 targets give 11, 4
    // targets and 4 distractors give 133.
    return {qelfit::simulate(shown, display_truth(kmax, kmax), 5 + targets + 31 * distractors), kmax};
}

// The integral forms the core took during one iteration of a benchmark: at
// full accuracy (the observed outcomes, and every outcome of an evaluation
// without the information) and at the looser accuracy of the outcomes that
// enter the information alone.
struct IntegralCount {
    // The core's counters are running totals, so their state is noted when this object is made and
    // subtracted in report(). Construct it after the data are set up and right before the timed
    // loop, or the difference takes in other work.
    tRaceIntegralsTaken start = race_integrals_taken();
    void report(benchmark::State& st) const {
        // Dividing by the iterations makes the counts independent of how long the benchmark ran;
        // the 1 avoids a division by zero when no iteration was made.
        const double iterations = static_cast<double>(st.iterations() > 0 ? st.iterations() : 1);
        const tRaceIntegralsTaken now = race_integrals_taken();
        st.counters["integrals_observed"] = static_cast<double>(now.full_accuracy - start.full_accuracy) / iterations;
        st.counters["integrals_unobserved"] =
            static_cast<double>(now.looser_accuracy - start.looser_accuracy) / iterations;
    }
};

void fit_display_information(benchmark::State& st, int targets, int distractors) {
    const DisplayDesign D = display_design(targets, distractors);
    const Parameters p = display_truth(D.kmax, D.kmax);
    // Made after the simulation, so the counts belong to the evaluations in the loop alone.
    const IntegralCount count;
    // The final argument asks for the gradient and expected information too, which brings in the
    // outcomes never observed.
    for (auto _ : st) benchmark::DoNotOptimize(qelfit::log_likelihood(D.trials, p, D.kmax, true));
    count.report(st);
}

void fit_display(benchmark::State& st, int targets, int distractors) {
    const DisplayDesign D = display_design(targets, distractors);
    int iterations = 0;
    double ll = 0;
    const IntegralCount count;
    for (auto _ : st) {
        const qelfit::FitResult f = qelfit::fit(D.trials, qelfit::FitOptions());
        if (!f.ok || !f.converged) st.SkipWithError("the fit did not converge");
        iterations = f.iterations;
        ll = f.log_likelihood;
    }
    // Read straight after the loop. The counts are averages over the fits, while iterations and
    // logL are those of the last one.
    count.report(st);
    st.counters["iterations"] = iterations;
    st.counters["logL"] = ll;
}

// Each participant of examples/data/example_experiment.csv.
void fit_experiment(benchmark::State& st, const std::string& participant) {
    // The file is read and the participant's trials picked out before the loop, so neither is part
    // of the fit's time. The path starts from QEL_SOURCE_DIR and does not depend on the working
    // directory.
    const Trials t = qelfit::trials_of(
        qelfit::read_trials_csv(std::string(QEL_SOURCE_DIR) + "/examples/data/example_experiment.csv"), participant);
    int iterations = 0;
    double ll = 0;
    const IntegralCount count;
    for (auto _ : st) {
        const qelfit::FitResult f = qelfit::fit(t, qelfit::FitOptions());
        if (!f.ok || !f.converged) st.SkipWithError("the fit did not converge");
        iterations = f.iterations;
        ll = f.log_likelihood;
    }
    count.report(st);
    st.counters["iterations"] = iterations;
    st.counters["logL"] = ll;
}

// The fastest repetition, as for the operations: on a shared machine other
// work only ever adds time.
double fastest(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

// Made once at static initialisation and shared by the benchmarks below, which take them by
// reference. Simulation is therefore outside the timings, and the value, information and fit rows
// rest on the same trials.
const Trials kPartial = partial_report(1);
const Trials kWhole = whole_report(2);

// The 4 is the largest capacity of kPartial; the runs on kWhole pass 6. The last argument
// separates the value alone from the evaluation with derivatives.
BENCHMARK_CAPTURE(fit_loglik, partial_value, kPartial, 4, false)->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(fit_loglik, partial_information, kPartial, 4, true)->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(fit_whole, partial, kPartial)->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(fit_loglik, whole_value, kWhole, 6, false)->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(fit_loglik, whole_information, kWhole, 6, true)->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(fit_whole, whole, kWhole)->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);
// The participants are spread over threads, so both runs are timed by the wall clock. CPU time
// would not show what the threads gain.
BENCHMARK_CAPTURE(fit_participants, partial_8_on_1_thread, 1)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(fit_participants, partial_8_on_8_threads, 8)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->ComputeStatistics("min", fastest);

// Registers the evaluation and the fit of one display under a common name, by which
// write_display_size_table joins them into a row. The line that uses the macro adds the final
// semicolon.
#define QEL_DISPLAY_BENCHMARKS(name, targets, distractors)                                                  \
    BENCHMARK_CAPTURE(fit_display_information, name, targets, distractors)->Unit(benchmark::kMillisecond)      \
        ->ComputeStatistics("min", fastest);                                                                    \
    BENCHMARK_CAPTURE(fit_display, name, targets, distractors)->Unit(benchmark::kMillisecond)                   \
        ->ComputeStatistics("min", fastest)
QEL_DISPLAY_BENCHMARKS(whole_6, 6, 0);
QEL_DISPLAY_BENCHMARKS(whole_8, 8, 0);
QEL_DISPLAY_BENCHMARKS(whole_10, 10, 0);
QEL_DISPLAY_BENCHMARKS(whole_12, 12, 0);
QEL_DISPLAY_BENCHMARKS(partial_4_4, 4, 4);
QEL_DISPLAY_BENCHMARKS(partial_5_5, 5, 5);
// The capture name and the participant id are both P1 here; write_experiment_table builds the name
// it looks up from the same id.
BENCHMARK_CAPTURE(fit_experiment, P1, std::string("P1"))->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(fit_experiment, P2, std::string("P2"))->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(fit_experiment, P3, std::string("P3"))->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);

// A time in the unit that reads best, or a dash for a row not run.
std::string duration(const BenchResult* r, bool wall_clock) {
    if (!r) return "–";
    // Wall-clock time is for the rows that use several threads; the others are read as CPU time.
    const double ns = wall_clock ? r->real_ns : r->ns;
    char buf[32];
    if (ns >= 1e6)
        std::snprintf(buf, sizeof buf, "%.3g ms", ns / 1e6);
    else
        std::snprintf(buf, sizeof buf, "%.3g µs", ns / 1e3);
    return buf;
}

// Looks up a counter for a table cell and gives an empty string when the result or the counter is
// missing. Averages such as the integral counts are rounded to whole numbers.
std::string counter(const BenchResult* r, const char* name) {
    if (!r) return "";
    const auto it = r->counters.find(name);
    if (it == r->counters.end()) return "";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", it->second);
    return buf;
}

// Compares the same clock that duration() prints, so callers must pass the same wall_clock to
// both. A time equal to the bound still meets the goal.
std::string verdict(const BenchResult* r, bool wall_clock, double bound_ns) {
    if (!r) return "not run";
    return (wall_clock ? r->real_ns : r->ns) <= bound_ns ? "yes" : "**no**";
}

// The table of the two benchmark data sets and the participants.
void write_fitting_table(std::ostream& out, const BenchLookup& find) {
    const BenchResult* pv = find("fit_loglik/partial_value");
    const BenchResult* pi = find("fit_loglik/partial_information");
    const BenchResult* pf = find("fit_whole/partial");
    const BenchResult* wv = find("fit_loglik/whole_value");
    const BenchResult* wi = find("fit_loglik/whole_information");
    const BenchResult* wf = find("fit_whole/whole");
    const BenchResult* p1 = find("fit_participants/partial_8_on_1_thread");
    const BenchResult* p8 = find("fit_participants/partial_8_on_8_threads");
    // One result of the eight is enough for the table; the other rows then show dashes.
    if (!pv && !pi && !pf && !wv && !wi && !wf && !p1 && !p8) return;

    out << "\n## Fitting\n\n"
           "The fitting library on two data sets simulated from the model. *Partial report*: 600 trials, "
           "6 positions, 5 displays of 4 elements (two of 4 targets, three of 2 targets and 2 distractors) "
           "at exposures of 10, 20, 50, 100 and 200 ms, 24 trials each, all masked; 13 free parameters "
           "(C, 5 weights, alpha, 4 capacity probabilities, t0 and sigma). *Whole report*: 500 trials of "
           "6 targets at the same 5 exposures, masked and unmasked, 50 trials each; 15 free parameters "
           "(C, 5 weights, 6 capacity probabilities, t0, sigma and mu). An evaluation is one log-likelihood "
           "of the whole data set at the true parameters, alone or with its gradient and expected "
           "information; a fit starts from the default start values and runs to convergence. CPU time "
           "of one thread, except for the participants, which are wall-clock time.\n\n";
    out << "| data set | measured | time | iterations | free parameters | goal | met |\n"
           "|---|---|---|---|---|---|---|\n";
    out << "| partial report | log-likelihood value | " << duration(pv, false) << " | | | | |\n";
    // The bounds are in nanoseconds: 5e6 is the 5 ms of the goal, and 0.5e9 in the rows of the
    // whole fits is half a second.
    out << "| partial report | value, gradient and information | " << duration(pi, false)
        << " | | | under 5 ms on one core | " << verdict(pi, false, 5e6) << " |\n";
    out << "| partial report | whole fit | " << duration(pf, false) << " | " << counter(pf, "iterations") << " | "
        << counter(pf, "free") << " | well under a second | " << verdict(pf, false, 0.5e9) << " |\n";
    out << "| whole report | log-likelihood value | " << duration(wv, false) << " | | | | |\n";
    out << "| whole report | value, gradient and information | " << duration(wi, false) << " | | | | |\n";
    out << "| whole report | whole fit | " << duration(wf, false) << " | " << counter(wf, "iterations") << " | "
        << counter(wf, "free") << " | well under a second | " << verdict(wf, false, 0.5e9) << " |\n";
    out << "| 8 participants of partial report | fits on 1 thread | " << duration(p1, true) << " | | | | |\n";
    out << "| 8 participants of partial report | fits on 8 threads | " << duration(p8, true) << " | | | "
        << "little more than one participant's fit";
    // The real time of the single fit, not its CPU time, because it is set against the wall-clock
    // time of the 8 threads.
    const double one = pf ? pf->real_ns : NAN;
    if (p8 && pf) {
        char buf[64];
        // If one fit takes 40 ms and the eight participants 60 ms, this prints 1.50 times, within
        // the bound of 2.
        std::snprintf(buf, sizeof buf, " (%.2f times it)", p8->real_ns / one);
        out << buf;
    }
    // "Little more" read as at most twice the time of one fit.
    out << " | " << verdict(p8, true, 2 * one) << " |\n";
    out << "\nThe goals: well under a second read as under half a second; little more than one "
           "participant's fit as at most twice its time. The machine is shared, so 8 threads need not "
           "find 8 free cores.\n";
}

// The integral forms a row took per iteration, at full accuracy and at the
// information's looser one.
std::string integrals(const BenchResult* r) {
    // The pair is written as full accuracy first, looser second: "120, 3400". A row that was not
    // run gives an empty cell instead of a lone comma.
    const std::string observed = counter(r, "integrals_observed"), unobserved = counter(r, "integrals_unobserved");
    if (observed.empty() && unobserved.empty()) return "";
    return observed + ", " + unobserved;
}

// The display-size designs: one evaluation with gradient and information at
// the true parameters, and a fit from the default start.
void write_display_size_table(std::ostream& out, const BenchLookup& find) {
    struct Row {
        const char* name;
        const char* label;
        double goal_ns;  // of the fit; 0: none
    };
    // Only whole report with 8, 10 and 12 targets has a goal; the names must match those given to
    // QEL_DISPLAY_BENCHMARKS.
    const Row rows[] = {{"whole_6", "whole report 6", 0},        {"whole_8", "whole report 8", 0.2e9},
                        {"whole_10", "whole report 10", 2e9},    {"whole_12", "whole report 12", 10e9},
                        {"partial_4_4", "partial 4T+4D", 0},     {"partial_5_5", "partial 5T+5D", 0}};
    bool any = false;
    // Either of a display's two benchmarks is enough, so a run of the fits alone still gets its
    // table, with dashes for the evaluations.
    for (const Row& r : rows)
        any = any || find(std::string("fit_display/") + r.name) ||
              find(std::string("fit_display_information/") + r.name);
    if (!any) return;
    out << "\n## Fits by display size\n\n"
           "500 trials of one display (whole report; partial report: targets and distractors alternating, "
           "and the same with their places swapped, 250 trials each) at exposures of 10, 20, 50, 100 and "
           "200 ms, masked and unmasked, simulated with C = 45, equal weights, alpha 0.4, capacities "
           "around 3 to 4, t0 8 ms, sigma 6 ms, mu 50 ms. *Integral forms*: the sums the core took as "
           "integrals, at full accuracy (observed outcomes, and evaluations without the information) and "
           "at the information's accuracy (outcomes never observed), per evaluation or fit. CPU time of one "
           "thread.\n\n";
    out << "| display | evaluation with gradient and information | integral forms | fit | iterations | "
           "integral forms | goal of the fit | met |\n"
           "|---|---|---|---|---|---|---|---|\n";
    for (const Row& r : rows) {
        const BenchResult* e = find(std::string("fit_display_information/") + r.name);
        const BenchResult* f = find(std::string("fit_display/") + r.name);
        char goal[32] = "";
        // %g drops trailing zeros, so 0.2e9 reads "under 0.2 s" and 10e9 "under 10 s". Without a
        // goal the buffer stays empty, and so does the verdict's cell.
        if (r.goal_ns > 0) std::snprintf(goal, sizeof goal, "under %g s", r.goal_ns / 1e9);
        out << "| " << r.label << " | " << duration(e, false) << " | " << integrals(e) << " | " << duration(f, false)
            << " | " << counter(f, "iterations") << " | " << integrals(f) << " | " << goal << " | "
            << (r.goal_ns > 0 ? verdict(f, false, r.goal_ns) : "") << " |\n";
    }
}

// The fits of the participants of examples/data/example_experiment.csv.
void write_experiment_table(std::ostream& out, const BenchLookup& find) {
    const char* ids[] = {"P1", "P2", "P3"};
    bool any = false;
    for (const char* id : ids) any = any || find(std::string("fit_experiment/") + id);
    if (!any) return;
    out << "\n## The example experiment\n\n"
           "The fit of each participant of examples/data/example_experiment.csv (440 trials each) from the "
           "default start; integral forms as above. CPU time of one thread.\n\n";
    out << "| participant | fit | iterations | integral forms | goal | met |\n|---|---|---|---|---|---|\n";
    for (const char* id : ids) {
        const BenchResult* f = find(std::string("fit_experiment/") + id);
        // Only the upper end of the range is tested: 17e6 ns is 17 ms, and a fit faster than 8 ms
        // also counts as met.
        out << "| " << id << " | " << duration(f, false) << " | " << counter(f, "iterations") << " | " << integrals(f)
            << " | 8-17 ms | " << verdict(f, false, 17e6) << " |\n";
    }
}

}  // namespace

void write_fit_results(std::ostream& out, const BenchLookup& find) {
    // The order matters for the text: the section on the example experiment says "integral forms
    // as above", which points to the explanation in the display-size section. Each function writes
    // nothing if none of its benchmarks ran.
    write_fitting_table(out, find);
    write_display_size_table(out, find);
    write_experiment_table(out, find);
}
