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
#include "fit_designs.h"
#include "fit_fixtures.h"
#include "model_fit.h"
#include "trials.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <utility>
#include <string>
#include <thread>
#include <vector>

namespace {

using qelfit::Parameters;
using qelfit::Trials;

using fittest::design;

// The simulating parameters of both data sets, with C in elements per second and t0, sigma and mu
// in ms. kmax must lie in 0..6, since shape has 7 entries and is read up to index kmax.
Parameters truth(int kmax) {
    Parameters p;
    p.C = 45;
    p.w = {0.22, 0.18, 0.16, 0.16, 0.14, 0.14};
    p.alpha = 0.4;
    p.capacity.assign(kmax + 1, 0.0);
    const std::vector<double> shape{0.03, 0.07, 0.2, 0.35, 0.25, 0.07, 0.03};
    double s = 0;
    // The entries kept no longer sum to 1 when kmax is below 6, so s collects their sum and the
    // next loop divides by it. With kmax 4 they sum to 0.90 and P(K = 3) becomes 0.35 / 0.90 =
    // 0.389; with kmax 6 the sum is 1 already and the shape stays as it is.
    for (int k = 0; k <= kmax; ++k) s += p.capacity[k] = shape[k];
    for (double& q : p.capacity) q /= s;
    p.t0 = 8;
    p.sigma = 6;
    p.mu = 50;
    return p;
}

// (a): 5 displays of 4 elements (kmax 4) x 5 exposures x 24 trials.
Trials partial_report(unsigned long long seed, const std::string& participant = "1") {
    // One character per position: T a target, D a distractor, a dot an empty place. 5 displays x 5
    // exposures x 24 trials give the 600 trials that the results table states, so a change here
    // needs the table's text changed too.
    const Trials d = design({"TTTT..", "..TTTT", "TD.TD.", ".DT.DT", "TT..DD"}, {10, 20, 50, 100, 200}, 24, false,
                            participant);
    // kmax 4 matches the 4 elements of the displays and the kmax that the fit_loglik captures pass
    // for this data set. The seed fixes the data, so runs time the same trials.
    return qelfit::simulate(d, truth(4), seed);
}

// (b): 6 targets x 5 exposures x masked and unmasked x 50 trials.
Trials whole_report(unsigned long long seed) {
    // 5 exposures x 2 mask conditions x 50 trials give 500 trials. The unmasked half is what
    // brings mu into the model here, and kmax 6 lets a report hold all six targets.
    return qelfit::simulate(design({"TTTTTT"}, {10, 20, 50, 100, 200}, 50, true, "1"), truth(6), seed);
}

// The parameters are built before the timed loop, so an iteration is one evaluation of the whole
// data set. kmax has to be the one the trials were simulated with, because truth(kmax) sizes the
// capacity distribution by it.
void fit_loglik(benchmark::State& st, const Trials& t, int kmax, bool derivatives) {
    const Parameters p = truth(kmax);
    for (auto _ : st) benchmark::DoNotOptimize(qelfit::log_likelihood(t, p, kmax, derivatives));
}

// Times a fit from the default start. One thread keeps all the work on the calling thread, whose
// CPU time is what the results table shows for this row.
void fit_whole(benchmark::State& st, const Trials& t) {
    int iterations = 0, free = 0;
    for (auto _ : st) {
        qelfit::FitOptions o;
        o.threads = 1;
        const qelfit::FitResult f = qelfit::fit(t, o);
        // A fit that failed or stopped short marks the run as an error, so that its time is not
        // taken for that of a whole fit.
        if (!f.ok || !f.converged) st.SkipWithError("the fit did not converge");
        // Each iteration fits the same trials with the same options, so the counts of the last one
        // are reported for all of them.
        iterations = f.iterations;
        free = f.n_free;
        benchmark::DoNotOptimize(f.log_likelihood);
    }
    st.counters["iterations"] = iterations;
    st.counters["free"] = free;
}

// The 8 participants are simulated and joined before the timed loop. They get the seeds 40 to 47
// and the names p0 to p7: different names keep them apart as participants in the joined trials,
// and different seeds keep their data from being copies of one another.
void fit_participants(benchmark::State& st, int threads) {
    Trials all;
    for (int i = 0; i < 8; ++i) {
        const Trials d = partial_report(40 + i, "p" + std::to_string(i));
        fittest::append(all, d);
    }
    qelfit::FitOptions o;
    o.threads = threads;
    for (auto _ : st) benchmark::DoNotOptimize(qelfit::fit_participants(all, o));
}

// ---- display size and the shipped experiment ------------------------------------------------

using benchdesigns::display_design;
using benchdesigns::display_truth;
using benchdesigns::DisplayDesign;

// The integral forms the core took during one iteration of a benchmark: at
// full accuracy (the observed outcomes, and every outcome of an evaluation
// without the information) and at the looser accuracy of the outcomes that
// enter the information alone.
struct IntegralCount {
    // Snapshot of the core's running counts, taken when the object is constructed. It must
    // therefore be declared after the set-up and directly before the timed loop, or integrals
    // taken by the set-up would count as the benchmark's.
    tRaceIntegralsTaken start = race_integrals_taken();
    void report(benchmark::State& st) const {
        // Guards the divisions below against a run without iterations. Otherwise the counts become
        // averages: 1200 integrals over 10 iterations are reported as 120.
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
    // Declared after the design and parameters are ready, so the difference that report() takes
    // covers the evaluations of the loop.
    const IntegralCount count;
    for (auto _ : st) benchmark::DoNotOptimize(qelfit::log_likelihood(D.trials, p, D.kmax, true));
    count.report(st);
}

// A fit from the default start, with the default kmax (the display's
// elements) or the one given, on `threads` threads.
void fit_display(benchmark::State& st, int targets, int distractors, int kmax, int threads) {
    const DisplayDesign D = display_design(targets, distractors);
    // -1 marks that no fit has set the value yet; 0 would read as a real capacity.
    int iterations = 0, evaluated = -1;
    double ll = 0;
    const IntegralCount count;
    qelfit::FitOptions o;
    // The captures pass -1 for the library's default and 5 for a fixed kmax. The pair lets the
    // table show what the default costs against a fit limited to 5.
    o.kmax = kmax;
    o.threads = threads;
    for (auto _ : st) {
        const qelfit::FitResult f = qelfit::fit(D.trials, o);
        if (!f.ok || !f.converged) st.SkipWithError("the fit did not converge");
        iterations = f.iterations;
        ll = f.log_likelihood;
        evaluated = qelfit::capacity_evaluated(f);
    }
    // Called after the loop, when the iteration count is final.
    count.report(st);
    st.counters["iterations"] = iterations;
    st.counters["logL"] = ll;
    st.counters["evaluated"] = evaluated;
}

// The distinct subset rate sums one evaluation with gradient and
// information at the simulating parameters needs (a subset of a display at
// a processing time, wherever some report with probability reaches it:
// those holding all but at most 4 of the display's targets, no capacity
// above 4 having any), and the floor: exp and erfc of the Gaussian onset's
// closed form at each of them.
std::vector<std::pair<double, double>> floor_sums(const DisplayDesign& D) {
    const Parameters p = display_truth(D.trials.positions, D.kmax);
    // top becomes the largest capacity with any probability. With P(K = 3) = P(K = 4) = 0.5 it is
    // 4, however large kmax is, and it decides below which subsets are kept.
    int top = -1;
    for (int k = 0; k <= D.kmax; ++k)
        if (p.capacity[k] > 0) top = k;
    // A set, so trials with the same display and the same processing time give one cell, whatever
    // their exposure and mask.
    std::set<std::pair<std::string, double>> cells;
    // The processing time is exposure - t0, plus mu when no mask follows. With t0 10 and mu 30, a
    // masked 50 ms trial and an unmasked 20 ms trial both come to 40 ms and share a cell, so five
    // exposures in two mask conditions give 9 processing times, not 10.
    for (std::size_t i = 0; i < D.trials.size(); ++i)
        cells.insert({D.trials.display[i], D.trials.exposure[i] + (D.trials.masked[i] ? 0.0 : p.mu) - p.t0});
    std::vector<std::pair<double, double>> out;  // (rate sum, processing time)
    for (const auto& cell : cells) {
        std::vector<double> v;
        std::vector<char> target;
        // The sum of the attentional weights over the occupied positions, a distractor's scaled by
        // alpha. It is finished before any rate is formed, since each rate is a share of it.
        double S = 0;
        for (std::size_t j = 0; j < cell.first.size(); ++j)
            if (cell.first[j] != '.') S += (cell.first[j] == 'T' ? 1.0 : p.alpha) * p.w[j];
        int nT = 0;
        for (std::size_t j = 0; j < cell.first.size(); ++j)
            if (cell.first[j] != '.') {
                const double a = cell.first[j] == 'T' ? 1.0 : p.alpha;
                // C / 1000 turns the rate per second into one per ms, the unit of the processing
                // times. With C = 50, alpha 0.4, equal weights and 4 targets with 4 distractors, S
                // is 5.6 weights: a target gets 0.05 / 5.6 = 0.0089 per ms, a distractor 0.0036,
                // and all eight add up to 0.05.
                v.push_back(p.C / 1000 * a * p.w[j] / S);
                target.push_back(cell.first[j] == 'T');
                nT += cell.first[j] == 'T';
            }
        // n counts the occupied positions, not the string's length. Each element doubles the loop
        // below (14 elements: 16383 subsets), and the shift needs n below the 32 bits of an
        // unsigned.
        const unsigned n = static_cast<unsigned>(v.size());
        // Each bit of m says whether that element is in the subset. Counting from 1 leaves out the
        // empty subset, whose rate sum is 0.
        for (unsigned m = 1; m < (1u << n); ++m) {
            double nu = 0;
            int targets = 0;
            for (unsigned e = 0; e < n; ++e)
                if (m & (1u << e)) nu += v[e], targets += target[e];
            // Keeps a subset when it lacks at most top of the display's targets; distractors do
            // not matter to the test. With 12 targets and top 4 it must hold at least 8, which
            // leaves 495 + 220 + 66 + 12 + 1 = 794 of 4095 subsets per cell. With nT at or below
            // top every non-empty subset passes. Subsets whose sums are equal, as equal weights
            // make them, remain separate entries.
            if (targets >= nT - top) out.push_back({nu, cell.second});
        }
    }
    return out;
}

// The sums are listed before the timed loop, so the time is that of the arithmetic alone: one exp
// and one erfc per entry. The list and sigma come from the same display_truth call, which keeps
// them consistent. sigma must be above 0, because the closed form divides by it.
void fit_display_floor(benchmark::State& st, const DisplayDesign& D) {
    const std::vector<std::pair<double, double>> sums = floor_sums(D);
    const double sigma = display_truth(D.trials.positions, D.kmax).sigma;
    for (auto _ : st) {
        // Each term is exp(nu^2 sigma^2 / 2 - tau nu) erfc(-(tau / sigma - sigma nu) / sqrt 2),
        // twice the mean of exp(-nu (tau - onset)) over onsets before tau; the constant half does
        // not change the cost. For nu 0.05, tau 40 and sigma 5 the exponent is 0.031 - 2 = -1.969,
        // erfc is nearly 2 and the term about 0.279.
        double s = 0;
        for (const auto& [nu, tau] : sums)
            s += std::exp(nu * 0.5 * nu * sigma * sigma - tau * nu) *
                 std::erfc(-(tau / (sigma * M_SQRT2) - sigma * nu / M_SQRT2));
        // Using the total keeps the compiler from dropping the loop above as dead code.
        benchmark::DoNotOptimize(s);
    }
    // Dividing the row's time by this count gives the cost of one exp and erfc pair.
    st.counters["sums"] = static_cast<double>(sums.size());
}
void fit_display_size_floor(benchmark::State& st, int targets, int distractors) {
    fit_display_floor(st, display_design(targets, distractors));
}

// The design of many distinct displays (fit_designs.h): one evaluation with
// gradient and information at the simulating parameters, and a fit.
void fit_many_displays_floor(benchmark::State& st) { fit_display_floor(st, benchdesigns::many_displays_design()); }
void fit_many_displays_information(benchmark::State& st) {
    const DisplayDesign D = benchdesigns::many_displays_design();
    // 6 is the number of positions of this design.
    const Parameters p = display_truth(6, D.kmax);
    for (auto _ : st) benchmark::DoNotOptimize(qelfit::log_likelihood(D.trials, p, D.kmax, true));
}
void fit_many_displays(benchmark::State& st) {
    const DisplayDesign D = benchdesigns::many_displays_design();
    int iterations = 0;
    for (auto _ : st) {
        qelfit::FitOptions o;
        o.threads = 1;
        const qelfit::FitResult f = qelfit::fit(D.trials, o);
        // Without this an early stop would look like a fast fit and could meet the goal in the
        // table.
        if (!f.ok || !f.converged) st.SkipWithError("the fit did not converge");
        iterations = f.iterations;
    }
    st.counters["iterations"] = iterations;
}

// Each participant of examples/data/example_experiment.csv.
void fit_experiment(benchmark::State& st, const std::string& participant) {
    // The file is read and the participant picked out before the timed loop. The path starts from
    // the source directory fixed at build time, so the benchmark runs from any working directory.
    const Trials t = qelfit::trials_of(
        qelfit::read_trials_csv(std::string(QEL_SOURCE_DIR) + "/examples/data/example_experiment.csv"), participant);
    int iterations = 0;
    double ll = 0;
    const IntegralCount count;
    qelfit::FitOptions o;
    o.threads = 1;
    for (auto _ : st) {
        const qelfit::FitResult f = qelfit::fit(t, o);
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

// Built during static initialization, so no benchmark's time includes the simulation. The captures
// below refer to these objects, which live as long as the program. They are simulated at each
// start, also when other benchmarks are selected.
const Trials kPartial = partial_report(1);
const Trials kWhole = whole_report(2);

// The function and capture names form the key fit_loglik/partial_value, by which
// write_fitting_table finds the result. Renaming one side alone turns the row into a dash. The 4
// is the kmax of partial_report.
BENCHMARK_CAPTURE(fit_loglik, partial_value, kPartial, 4, false)->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(fit_loglik, partial_information, kPartial, 4, true)->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(fit_whole, partial, kPartial)->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);
// kmax 6 here, as in whole_report.
BENCHMARK_CAPTURE(fit_loglik, whole_value, kWhole, 6, false)->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(fit_loglik, whole_information, kWhole, 6, true)->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(fit_whole, whole, kWhole)->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);
// The work runs on threads whose CPU time the calling thread's does not show, so these two are
// timed and compared by the wall clock.
BENCHMARK_CAPTURE(fit_participants, partial_8_on_1_thread, 1)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(fit_participants, partial_8_on_8_threads, 8)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->ComputeStatistics("min", fastest);

// Registers the four measurements of one display size: the floor, one evaluation, the fit with the
// default kmax (-1) and the fit with kmax 5, each on one thread. The pasted suffix _kmax_5 has to
// agree with the one write_display_size_table appends to a row's name. The last statement has no
// semicolon; the use supplies it.
#define QEL_DISPLAY_BENCHMARKS(name, targets, distractors)                                                  \
    BENCHMARK_CAPTURE(fit_display_size_floor, name, targets, distractors)->Unit(benchmark::kMillisecond)       \
        ->ComputeStatistics("min", fastest);                                                                    \
    BENCHMARK_CAPTURE(fit_display_information, name, targets, distractors)->Unit(benchmark::kMillisecond)      \
        ->ComputeStatistics("min", fastest);                                                                    \
    BENCHMARK_CAPTURE(fit_display, name, targets, distractors, -1, 1)->Unit(benchmark::kMillisecond)           \
        ->ComputeStatistics("min", fastest);                                                                    \
    BENCHMARK_CAPTURE(fit_display, name##_kmax_5, targets, distractors, 5, 1)->Unit(benchmark::kMillisecond)   \
        ->ComputeStatistics("min", fastest)
// The first argument must also appear as a name in rows[] of write_display_size_table; a size
// registered here alone is measured but gets no row.
QEL_DISPLAY_BENCHMARKS(whole_6, 6, 0);
QEL_DISPLAY_BENCHMARKS(whole_8, 8, 0);
QEL_DISPLAY_BENCHMARKS(whole_10, 10, 0);
QEL_DISPLAY_BENCHMARKS(whole_12, 12, 0);
QEL_DISPLAY_BENCHMARKS(whole_14, 14, 0);
// Targets and distractors both count as elements, so this display has 8 and its floor runs over
// the same 255 subsets as whole_8. Fewer are dropped, though, because it has only 4 targets and
// capacity 4 covers them all.
QEL_DISPLAY_BENCHMARKS(partial_4_4, 4, 4);
QEL_DISPLAY_BENCHMARKS(partial_5_5, 5, 5);
QEL_DISPLAY_BENCHMARKS(partial_6_6, 6, 6);
// Whole report 12 on one participant's cells in parallel (wall-clock time).
BENCHMARK_CAPTURE(fit_display, whole_12_on_1_thread, 12, 0, -1, 1)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->ComputeStatistics("min", fastest);
// Differs from the capture above in the thread count alone, so the ratio of their wall-clock times
// is the speedup the table reports.
BENCHMARK_CAPTURE(fit_display, whole_12_on_8_threads, 12, 0, -1, 8)->Unit(benchmark::kMillisecond)->UseRealTime()
    ->ComputeStatistics("min", fastest);
BENCHMARK(fit_many_displays_floor)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(fit_many_displays_information)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(fit_many_displays)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
// The id selects the participant in the CSV file and, as part of the name, the row in
// write_experiment_table.
BENCHMARK_CAPTURE(fit_experiment, P1, std::string("P1"))->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(fit_experiment, P2, std::string("P2"))->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(fit_experiment, P3, std::string("P3"))->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);

// A time in the unit that reads best, or a dash for a row not run.
std::string duration(const BenchResult* r, bool wall_clock) {
    if (!r) return "–";
    // Wall-clock time for rows whose work is spread over threads, CPU time for the rest.
    const double ns = wall_clock ? r->real_ns : r->ns;
    char buf[32];
    // From 1 ms up the time is given in ms, below that in µs: 5320000 ns reads 5.32 ms and 850000
    // ns reads 850 µs.
    if (ns >= 1e6)
        std::snprintf(buf, sizeof buf, "%.3g ms", ns / 1e6);
    else
        std::snprintf(buf, sizeof buf, "%.3g µs", ns / 1e3);
    return buf;
}

// An empty string, and so an empty table cell, when the benchmark was not run or did not set that
// counter. The value is rounded to a whole number, which matters for the integral counts: they are
// averages over iterations.
std::string counter(const BenchResult* r, const char* name) {
    if (!r) return "";
    const auto it = r->counters.find(name);
    if (it == r->counters.end()) return "";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", it->second);
    return buf;
}

// Meeting the bound exactly counts as met. The bound is in nanoseconds, as both times are, and a
// missed goal is set in bold.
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
    // When none of these benchmarks ran, the section is left out altogether; when some did, the
    // missing ones show as dashes.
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
    // 5e6 ns is the 5 ms of the goal's text; the two have to be changed together.
    out << "| partial report | value, gradient and information | " << duration(pi, false)
        << " | | | under 5 ms on one core | " << verdict(pi, false, 5e6) << " |\n";
    // 0.5e9 ns: the half second that the note under the table gives as the reading of "well under
    // a second".
    out << "| partial report | whole fit | " << duration(pf, false) << " | " << counter(pf, "iterations") << " | "
        << counter(pf, "free") << " | well under a second | " << verdict(pf, false, 0.5e9) << " |\n";
    out << "| whole report | log-likelihood value | " << duration(wv, false) << " | | | | |\n";
    out << "| whole report | value, gradient and information | " << duration(wi, false) << " | | | | |\n";
    out << "| whole report | whole fit | " << duration(wf, false) << " | " << counter(wf, "iterations") << " | "
        << counter(wf, "free") << " | well under a second | " << verdict(wf, false, 0.5e9) << " |\n";
    out << "| 8 participants of partial report | fits on 1 thread | " << duration(p1, true) << " | | | | |\n";
    out << "| 8 participants of partial report | fits on 8 threads | " << duration(p8, true) << " | | | "
        << "little more than one participant's fit";
    // The wall-clock time of the single fit, although its own row shows CPU time, because the
    // participants' time it is compared with is wall-clock too. With one fit at 40 ms and the
    // eight at 62 ms the row says 1.55 times it, and the bound of twice the fit, 80 ms, is met.
    const double one = pf ? pf->real_ns : NAN;
    if (p8 && pf) {
        char buf[64];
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
    // IntegralCount::report sets both counters, so they are present or absent together; a row with
    // 120 and 35 reads "120, 35".
    const std::string observed = counter(r, "integrals_observed"), unobserved = counter(r, "integrals_unobserved");
    if (observed.empty() && unobserved.empty()) return "";
    return observed + ", " + unobserved;
}

std::string ratio_text(double r) {
    // A ratio that could not be formed is NaN and leaves its cell empty.
    if (!std::isfinite(r)) return "";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3g", r);
    return buf;
}
// NaN when either benchmark was not run or the divisor has no time. Callers test it with isfinite
// before they judge a goal.
double cpu_ratio(const BenchResult* a, const BenchResult* b) { return a && b && b->ns > 0 ? a->ns / b->ns : NAN; }

// The machine's load when the tables are written.
std::string load_average() {
    // Linux keeps the load averages over 1, 5 and 15 minutes as the first three fields of this
    // file. Where it does not exist the text says unknown and the tables are still written.
    std::FILE* f = std::fopen("/proc/loadavg", "r");
    if (!f) return "unknown";
    double one = 0, five = 0;
    const int read = std::fscanf(f, "%lf %lf", &one, &five);
    // Closed before the count is checked, so both ways out release the file.
    std::fclose(f);
    if (read != 2) return "unknown";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f (1 min), %.1f (5 min)", one, five);
    return buf;
}

// The display-size designs: the floor of one evaluation with gradient and
// information at the simulating parameters, that evaluation, a fit from the
// default start and the same fit with kmax 5.
void write_display_size_table(std::ostream& out, const BenchLookup& find) {
    struct Row {
        const char* name;
        const char* label;
        double goal_ns;  // of the fit; 0: none
    };
    // The names are the capture names of QEL_DISPLAY_BENCHMARKS and the goals are in ns: 0.1e9 is
    // 0.1 s. A goal of 0 leaves both the goal and the met cell empty.
    const Row rows[] = {{"whole_6", "whole report 6", 0},        {"whole_8", "whole report 8", 0},
                        {"whole_10", "whole report 10", 0.1e9},  {"whole_12", "whole report 12", 0.3e9},
                        {"whole_14", "whole report 14", 2e9},    {"partial_4_4", "partial 4T+4D", 0},
                        {"partial_5_5", "partial 5T+5D", 0.2e9}, {"partial_6_6", "partial 6T+6D", 1e9}};
    // An evaluation or a default-kmax fit of some size opens the section; a floor alone does not.
    bool any = false;
    for (const Row& r : rows)
        any = any || find(std::string("fit_display/") + r.name) ||
              find(std::string("fit_display_information/") + r.name);
    if (!any) return;
    out << "\n## Fits by display size\n\n"
           "500 trials of one display (whole report; partial report: targets and distractors alternating, "
           "and the same with their places swapped, 250 trials each) at exposures of 10, 20, 50, 100 and "
           "200 ms, masked and unmasked, simulated with C = 50, equal weights, alpha 0.4, P(K = 3) = "
           "P(K = 4) = 0.5 (no capacity above 4), t0 10 ms, sigma 5 ms, mu 30 ms, seed 5 + targets + 31 "
           "distractors. *Floor*: exp and erfc of the Gaussian onset's closed form at each distinct subset "
           "rate sum an evaluation at the simulating parameters needs (the subsets some report with "
           "probability reaches). *Evaluation*: one log-likelihood with gradient and information there. "
           "*Integral forms*: the sums the core took as integrals, at full accuracy (observed outcomes, and "
           "evaluations without the information) and at the information's accuracy (outcomes never "
           "observed), per evaluation or fit. *Capacities evaluated*: the fit's final evaluation took "
           "capacities 0 to this (reports of more targets have probability 0 and are left out). A fit "
           "starts from the default start; *kmax 5*: the same with kmax 5. CPU time of one thread.\n\n";
    // The header has 14 columns, and the loop below writes 14 cells per row in this order, so a
    // column has to be added in both places.
    out << "| display | floor | evaluation | evaluation / floor | integral forms | fit | iterations | "
           "integral forms | capacities evaluated | fit with kmax 5 | fit / kmax 5 | goal of the fit | met | "
           "within 1.2 times kmax 5 |\n"
           "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n";
    for (const Row& r : rows) {
        const BenchResult* fl = find(std::string("fit_display_size_floor/") + r.name);
        const BenchResult* e = find(std::string("fit_display_information/") + r.name);
        const BenchResult* f = find(std::string("fit_display/") + r.name);
        const BenchResult* f5 = find(std::string("fit_display/") + r.name + "_kmax_5");
        char goal[32] = "";
        if (r.goal_ns > 0) std::snprintf(goal, sizeof goal, "under %g s", r.goal_ns / 1e9);
        // The fit with the default kmax over the one with kmax 5: 12 ms against 10.5 ms gives
        // 1.14, within the 1.2 of the last column.
        const double to5 = cpu_ratio(f, f5);
        out << "| " << r.label << " | " << duration(fl, false) << " | " << duration(e, false) << " | "
            << ratio_text(cpu_ratio(e, fl)) << " | " << integrals(e) << " | " << duration(f, false) << " | "
            << counter(f, "iterations") << " | " << integrals(f) << " | " << counter(f, "evaluated") << " | "
            << duration(f5, false) << " | " << ratio_text(to5) << " | " << goal << " | "
            << (r.goal_ns > 0 ? verdict(f, false, r.goal_ns) : "") << " | "
            << (std::isfinite(to5) ? (to5 <= 1.2 ? "yes" : "**no**") : "") << " |\n";
    }
    const BenchResult* t1 = find("fit_display/whole_12_on_1_thread");
    const BenchResult* t8 = find("fit_display/whole_12_on_8_threads");
    if (t1 || t8) {
        // Above 1 when 8 threads are faster. If one of the two was not run this is NaN and prints
        // as nothing.
        const double speedup = t1 && t8 && t8->real_ns > 0 ? t1->real_ns / t8->real_ns : NAN;
        out << "\nOne participant's cells on several threads: the fit of whole report 12 on 1 thread "
            << duration(t1, true) << ", on 8 threads " << duration(t8, true) << " (wall-clock time), "
            << ratio_text(speedup) << " times faster (goal: at least 5 times with 8 idle cores; the results are "
               "the same bits). Load average when the tables were written: "
            << load_average() << " on " << std::thread::hardware_concurrency() << " hardware threads.\n";
    }
}

// The design of many distinct displays: the floor, one evaluation and a fit.
void write_many_displays_table(std::ostream& out, const BenchLookup& find) {
    // These keys have no slash because the benchmarks are registered with BENCHMARK, which uses
    // the function's name alone.
    const BenchResult* fl = find("fit_many_displays_floor");
    const BenchResult* e = find("fit_many_displays_information");
    const BenchResult* f = find("fit_many_displays");
    if (!e && !f) return;
    out << "\n## Many distinct displays\n\n"
           "600 trials of partial report over 6 positions: 120 distinct displays (each position a target, a "
           "distractor or empty, drawn from a fixed sequence), each shown once at each of the exposures 10, 20, "
           "50, 100 and 200 ms, masked; simulated from the display-size designs' parameters, seed 120, kmax 6. "
           "Floor as there. CPU time of one thread.\n\n";
    out << "| measured | time | iterations | goal | met |\n|---|---|---|---|---|\n";
    out << "| floor of one evaluation | " << duration(fl, false) << " | | | |\n";
    // Judged as a ratio, so the goal does not depend on the machine's speed: an evaluation of 3 ms
    // over a floor of 0.8 ms gives 3.75, within the 5 allowed.
    const double to_floor = cpu_ratio(e, fl);
    out << "| value, gradient and information | " << duration(e, false) << " (" << ratio_text(to_floor)
        << " times the floor) | | at most 5 times the floor | "
        << (std::isfinite(to_floor) ? (to_floor <= 5 ? "yes" : "**no**") : "not run") << " |\n";
    out << "| whole fit | " << duration(f, false) << " | " << counter(f, "iterations")
        << " | half the time before (27-31 ms): under 14 ms | " << verdict(f, false, 14e6) << " |\n";
}

// The fits of the participants of examples/data/example_experiment.csv.
void write_experiment_table(std::ostream& out, const BenchLookup& find) {
    // The same ids as in the fit_experiment captures; a participant added there needs an entry
    // here to be shown.
    const char* ids[] = {"P1", "P2", "P3"};
    bool any = false;
    for (const char* id : ids) any = any || find(std::string("fit_experiment/") + id);
    if (!any) return;
    out << "\n## The example experiment\n\n"
           "The fit of each participant of examples/data/example_experiment.csv (440 trials each) from the "
           "default start; integral forms as above. CPU time of one thread.\n\n";
    out << "| participant | fit | iterations | integral forms | goal | met |\n|---|---|---|---|---|---|\n";
    for (const char* id : ids) {
        // The goal is a range, 8-17 ms, of which the upper end is the one tested.
        const BenchResult* f = find(std::string("fit_experiment/") + id);
        out << "| " << id << " | " << duration(f, false) << " | " << counter(f, "iterations") << " | " << integrals(f)
            << " | 8-17 ms | " << verdict(f, false, 17e6) << " |\n";
    }
}

}  // namespace

// Each table leaves itself out when its benchmarks were not run. The order matters to the text:
// the many-displays section refers back to the floor explained under the display sizes, and the
// experiment's section to the integral forms explained there.
void write_fit_results(std::ostream& out, const BenchLookup& find) {
    write_fitting_table(out, find);
    write_display_size_table(out, find);
    write_many_displays_table(out, find);
    write_experiment_table(out, find);
}
