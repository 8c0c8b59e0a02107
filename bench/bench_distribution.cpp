// A display's report distribution in one pass against the single-report
// fast paths called report by report: every report of a cell with the
// fit's derivatives of its capacity mixture, at 6 to 12 elements, whole and
// partial report, under the Gaussian onset. With --results their table
// follows the fitting tables (write_distribution_results).
#include "bench_results.h"
#include "report_distribution.h"
#include "tqel.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// A cell of a fit: C = 45 per second over weights 1, 1.35, 1.7, ...,
// distractors at 0.4 of a target, targets and distractors alternating,
// capacities over 0 .. n, sigma_t0 = 6 ms, at processing time `tau`.
struct Cell {
    std::vector<double> v, pi;
    std::vector<int> T, D;
    tQEL q;
    // v gets its full length in the initialiser list because q is later handed the addresses of
    // its elements; growing v after that would move them.
    Cell(int targets, int distractors)
        : v(static_cast<std::size_t>(targets + distractors)), q(targets + distractors, 1, 1, 6.0) {
        double S = 0;
        for (int t = 0, d = 0, e = 0; t < targets || d < distractors; ++e) {
            // Even places go to targets and odd ones to distractors while both remain; then the
            // kind that is left fills the rest. With 3 and 3, T is {0, 2, 4} and D is {1, 3, 5};
            // without distractors every element is a target. One element is placed in each turn,
            // so e stays below the length of v.
            const bool target = t < targets && (d >= distractors || e % 2 == 0);
            (target ? T : D).push_back(e);
            target ? ++t : ++d;
            v[e] = (target ? 1.0 : 0.4) * (1 + 0.35 * e);
            S += v[e];
        }
        // Time is in ms, so 45 per second is 0.045. For six targets S is 6 + 0.35 * 15 = 11.25,
        // and the first element gets 0.045 / 11.25 = 0.004 per ms.
        for (double& x : v) x *= 0.045 / S;
        for (int e = 0; e < q.n_x; ++e) q.link_v_x_i(e, 0, &v[e]);
        double s = 0;
        // emplace_back returns the new entry, which is added to s at once. The entries run 1, 3,
        // 5, 2, 4 and repeat; none is 0, so every capacity from 0 to n carries mass and the
        // report-by-report way has to compute them all.
        for (int k = 0; k <= q.n_x; ++k) s += pi.emplace_back(1.0 + (k * 7) % 5);
        for (double& x : pi) x /= s;
    }
};

constexpr double kTau = 40;

// The closed forms alone (no cancellation limit), or the integral forms
// where the sums cancel beyond the information's accuracy.
double limit_of(bool closed_forms_alone) {
    // No finite cancellation exceeds HUGE_VAL, so this limit never sends a sum to its integral
    // form.
    return closed_forms_alone ? HUGE_VAL : INFORMATION_ACCURACY_CANCELLATION;
}

void distribution_one_pass(benchmark::State& st, int targets, int distractors, bool closed_forms_alone) {
    Cell c(targets, distractors);
    // A report is a subset of the targets, so there are 2^targets of them: 64 for 6 targets, 4096
    // for 12. All are marked as wanted.
    std::vector<tReportNeed> need(std::size_t(1) << targets);
    for (tReportNeed& r : need) {
        r.wanted = true;
        r.cancellation_limit = limit_of(closed_forms_alone);
    }
    // Kept outside the loop so that later iterations can reuse its storage, and so that the counts
    // below can be read from the last pass.
    std::vector<tReportTerms> out;
    for (auto _ : st) {
        report_distribution(c.q, c.T.data(), targets, c.D.data(), distractors, kTau, c.pi.data(), c.q.n_x,
                            need.data(), true, out);
        benchmark::DoNotOptimize(out.data());
    }
    // Tallied after the loop, outside the timing. The sum covers one pass, not all iterations.
    int integrals = 0;
    for (const tReportTerms& t : out) integrals += t.integrals;
    st.counters["reports"] = static_cast<double>(out.size());
    st.counters["integrals"] = integrals;
}

void distribution_single(benchmark::State& st, int targets, int distractors, bool closed_forms_alone) {
    Cell c(targets, distractors);
    tReportTerms t;
    // One iteration covers all 2^targets reports, the same work as one call of
    // report_distribution, so the two times can be divided directly.
    for (auto _ : st)
        for (int o = 0; o < (1 << targets); ++o) {
            single_report_terms(c.q, c.T.data(), targets, c.D.data(), distractors, o, kTau, c.pi.data(), c.q.n_x,
                                limit_of(closed_forms_alone), true, t);
            benchmark::DoNotOptimize(t.p);
        }
}

// The statistic over the repetitions: the smallest time, or 0 when there is none.
double fastest(const std::vector<double>& v) {
    double m = v.empty() ? 0 : v[0];
    for (double x : v) m = x < m ? x : m;
    return m;
}

// Registers four benchmarks for a display: one pass and report by report, each with closed forms
// alone and, under the suffix _information, with the cancellation limit. The last statement has no
// semicolon because the line that uses the macro supplies it. The names must match the rows in
// write_distribution_results.
#define QEL_DISTRIBUTION_BENCHMARKS(name, targets, distractors)                                               \
    BENCHMARK_CAPTURE(distribution_one_pass, name, targets, distractors, true)->Unit(benchmark::kMicrosecond)    \
        ->ComputeStatistics("min", fastest);                                                                    \
    BENCHMARK_CAPTURE(distribution_single, name, targets, distractors, true)->Unit(benchmark::kMicrosecond)      \
        ->ComputeStatistics("min", fastest);                                                                    \
    BENCHMARK_CAPTURE(distribution_one_pass, name##_information, targets, distractors, false)                   \
        ->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);                                     \
    BENCHMARK_CAPTURE(distribution_single, name##_information, targets, distractors, false)                     \
        ->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest)
// With whole report the number of reports grows with the display, from 64 at 6 elements to 4096 at
// 12.
QEL_DISTRIBUTION_BENCHMARKS(whole_6, 6, 0);
QEL_DISTRIBUTION_BENCHMARKS(whole_8, 8, 0);
QEL_DISTRIBUTION_BENCHMARKS(whole_10, 10, 0);
QEL_DISTRIBUTION_BENCHMARKS(whole_12, 12, 0);
// The same display sizes, but only targets can be reported, so there are far fewer reports: 8, 16,
// 32 and 64.
QEL_DISTRIBUTION_BENCHMARKS(partial_3_3, 3, 3);
QEL_DISTRIBUTION_BENCHMARKS(partial_4_4, 4, 4);
QEL_DISTRIBUTION_BENCHMARKS(partial_5_5, 5, 5);
QEL_DISTRIBUTION_BENCHMARKS(partial_6_6, 6, 6);

std::string time_of(const BenchResult* r) {
    if (!r) return "–";
    char buf[32];
    // Below a millisecond the time is given in microseconds: 2500000 ns reads "2.5 ms", 85000 ns
    // reads "85 µs".
    if (r->ns >= 1e6)
        std::snprintf(buf, sizeof buf, "%.3g ms", r->ns / 1e6);
    else
        std::snprintf(buf, sizeof buf, "%.3g µs", r->ns / 1e3);
    return buf;
}

}  // namespace

void write_distribution_results(std::ostream& out, const BenchLookup& find) {
    struct Row {
        const char* name;
        const char* label;
    };
    const Row rows[] = {{"whole_6", "whole report 6"},  {"whole_8", "whole report 8"},
                        {"whole_10", "whole report 10"}, {"whole_12", "whole report 12"},
                        {"partial_3_3", "partial 3T+3D"}, {"partial_4_4", "partial 4T+4D"},
                        {"partial_5_5", "partial 5T+5D"}, {"partial_6_6", "partial 6T+6D"}};
    bool any = false;
    // One closed-form one-pass result is enough to write the table. Cells whose benchmark did not
    // run then hold a dash or stay empty.
    for (const Row& r : rows) any = any || find(std::string("distribution_one_pass/") + r.name);
    if (!any) return;
    out << "\n## A cell's reports in one pass\n\n"
           "Every report of one cell with the fit's derivatives of its capacity mixture (capacities 0 to n), "
           "in one pass (`report_distribution`) and report by report on the single-report fast paths "
           "(`single_report_terms`, one call per capacity value that carries mass): C = 45, weights 1, 1.35, "
           "1.7, ..., distractors at 0.4 of a target, processing time 40 ms, Gaussian onset of 6 ms. "
           "*Closed forms*: every sum as a closed form, whatever it cancels (the work the one pass "
           "shares). *At the information's accuracy*: every report as an unobserved outcome of a fit "
           "takes it; *integral forms*: the capacity values of reports whose sums cancel beyond that "
           "limit, taken as integrals by both (the one pass integrates a report's values together, and "
           "their derivatives as one integral of their capacity mixture). CPU time of one thread.\n\n";
    out << "| display | reports | closed forms: one pass | report by report | ratio | "
           "information's accuracy: integral forms | one pass | report by report | ratio |\n"
           "|---|---|---|---|---|---|---|---|---|\n";
    // Single over one pass, so a value above 1 means that the one pass is faster: 120 µs against
    // 40 µs gives 3.0. The dash stays in the buffer unless both were run.
    auto ratio = [](const BenchResult* one, const BenchResult* single) {
        char buf[32] = "–";
        if (one && single) std::snprintf(buf, sizeof buf, "%.1f", single->ns / one->ns);
        return std::string(buf);
    };
    // Counters are stored as doubles; these two hold whole numbers, so the cast to long loses
    // nothing. A missing result or counter leaves the cell empty.
    auto count = [](const BenchResult* r, const char* name) {
        if (!r) return std::string();
        const auto it = r->counters.find(name);
        return it == r->counters.end() ? std::string() : std::to_string(static_cast<long>(it->second));
    };
    for (const Row& r : rows) {
        const std::string info = std::string(r.name) + "_information";
        const BenchResult* one = find(std::string("distribution_one_pass/") + r.name);
        const BenchResult* single = find(std::string("distribution_single/") + r.name);
        const BenchResult* one_i = find("distribution_one_pass/" + info);
        const BenchResult* single_i = find("distribution_single/" + info);
        // The number of reports comes from the closed-form run and the number of integrals from
        // the _information run, the only one of the two with a finite limit.
        out << "| " << r.label << " | " << count(one, "reports") << " | " << time_of(one) << " | " << time_of(single)
            << " | " << ratio(one, single) << " | " << count(one_i, "integrals") << " | " << time_of(one_i)
            << " | " << time_of(single_i) << " | " << ratio(one_i, single_i) << " |\n";
    }
}
