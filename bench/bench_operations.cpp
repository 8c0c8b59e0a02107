// Time per call of the five operations behind the plug-ins, as reference
// operations and as fast paths (value only and with every derivative), at
// display sizes 4 to 12 in both onset modes, with the number of kernel or closed-form evaluations
// per call as a counter; and, in the same run, the floor of each fast path:
// the transcendental functions of one evaluation (one exp for a fixed onset,
// exp and erfc for a Gaussian one) times the number of distinct rate sums.
//
//   qel_bench [--results=FILE] [Google Benchmark flags]
//
// With --results the table of the run, the machine it ran on and the targets
// met are written to FILE as Markdown, followed by the table of the fitting
// library's evaluations and fits (bench_fit.cpp).
#include "bench_results.h"
#include "constants.h"
#include "tqel.h"

#include <benchmark/benchmark.h>

#ifndef QEL_BENCH_FLAGS
#define QEL_BENCH_FLAGS ""
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The order here is the order of kOps and so of the result table. The first three values take a
// derivatives flag in Model::fast; the two inference values do not, and has_derivatives() keeps
// that split in one place for registration and table alike.
enum class Op { penc, pwho, ppar, xrddist, xrdpenc };
const Op kOps[] = {Op::penc, Op::pwho, Op::ppar, Op::xrddist, Op::xrdpenc};
// Even sizes let Setup split a display into equal halves. The targets in write_results look up
// sizes 6, 8 and 10 by name, so dropping one of these turns its rows into "not run". None is a
// multiple of 7, which the rates in Setup rely on.
const int kSizes[] = {4, 6, 8, 10, 12};

// These strings become the first part of every benchmark name and the first column of the table.
const char* op_name(Op op) {
    switch (op) {
        case Op::penc: return "qelcorepenc";
        case Op::pwho: return "qelcorepwho";
        case Op::ppar: return "qelcoreppar";
        case Op::xrddist: return "qelcorexrddist";
        case Op::xrdpenc: return "qelcorexrdpenc";
    }
    return "";
}

bool has_derivatives(Op op) { return op == Op::penc || op == Op::pwho || op == Op::ppar; }

// Each pass of s &= s - 1 clears the lowest set bit, so the loop runs once per set bit: 6 (binary
// 110) becomes 4, then 0, giving 2.
int bits_set(unsigned s) {
    int c = 0;
    for (; s; s &= s - 1) ++c;
    return c;
}

// After step i the product equals the coefficient (n, i + 1), so every intermediate value is a
// whole number: (4, 2) goes 1, 4, 6. A k outside 0..n gives 0, which pool_sums() uses to drop
// distractor sets that cannot exist.
double binomial(int n, int k) {
    if (k < 0 || k > n) return 0;
    double r = 1;
    for (int i = 0; i < k; ++i) r = r * (n - i) / (i + 1);
    return r;
}

// One call of one operation: the display, the lists and the capacity vector.
// Typical sizes: the whole report with half the display reported; the partial
// report and the inference with half targets, half distractors, half the
// targets reported and half the distractors stored.
struct Setup {
    Op op;
    int n;
    bool gaussian;
    // v holds one rate per element, and K holds n + 1 capacity values, for indices 0 to n. Model
    // hands out addresses into its own copy of v, so v must keep its size once a Model is built.
    std::vector<double> v, K;
    double tau = 40, sigma = 0;
    // R, T and D hold element indices into v, not rates. For penc all three stay empty, and for
    // pwho only R is filled.
    std::vector<int> R, T, D;
    int x = 0, nDenc = 0, xd = 0;

    Setup(Op op_, int n_, bool gaussian_) : op(op_), n(n_), gaussian(gaussian_) {
        // A sigma of exactly 0 is what marks the fixed onset; floor_loop tests for it.
        sigma = gaussian ? 10 : 0;
        // Since 7 shares no factor with the sizes used, (i * 7) % n visits each residue once and
        // the n rates are all different, from 0.02 to below 0.08. For n = 4 they are 0.02, 0.065,
        // 0.05 and 0.035. A size of 7 would make every rate 0.02.
        for (int i = 0; i < n; ++i) v.push_back(0.02 + 0.06 * ((i * 7) % n) / n);
        // Every capacity has a weight, and capacities of n and more too.
        for (int i = 0; i <= n; ++i) K.push_back(0.05 + 0.9 * (1 - std::pow(0.7, i + 1)));
        if (op == Op::pwho) {
            // Every other element is reported: 0, 2, 4 and 6 for n = 8.
            for (int i = 0; i < n / 2; ++i) R.push_back(2 * i);
        } else if (op != Op::penc) {
            // The first half of the indices goes to T and the second half to D, so D[0] is element
            // n / 2 and not element 0.
            for (int i = 0; i < n; ++i) (i < n / 2 ? T : D).push_back(i);
            // Takes every second target, rounding down. For n = 10, T is 0 to 4 and R becomes 0
            // and 2; the index 2 * i stays below n / 2 for every size.
            for (int i = 0; i < n / 4; ++i) R.push_back(T[static_cast<size_t>(2 * i)]);
            // Rounded down as well: 5 distractors at n = 10 give nDenc = 2. The value is set for
            // ppar too, where neither the call nor the counts use it.
            nDenc = static_cast<int>(D.size()) / 2;
        }
    }
    int nR() const { return static_cast<int>(R.size()); }
    int nT() const { return static_cast<int>(T.size()); }
    int nD() const { return static_cast<int>(D.size()); }

    // Describes only the list sizes the operation receives, for the "lists" column; the rates and
    // capacities are the same for all operations of one size.
    std::string lists() const {
        std::ostringstream s;
        switch (op) {
            case Op::penc: s << "x = 0"; break;
            case Op::pwho: s << "nR = " << nR(); break;
            case Op::ppar: s << "nT = " << nT() << ", nD = " << nD() << ", nR = " << nR(); break;
            case Op::xrddist:
                s << "nT = " << nT() << ", nD = " << nD() << ", nR = " << nR() << ", nDenc = " << nDenc;
                break;
            case Op::xrdpenc:
                s << "nT = " << nT() << ", nD = " << nD() << ", nR = " << nR() << ", nDenc = " << nDenc
                  << ", xd = 0";
                break;
        }
        return s.str();
    }

    // Kernel calls (or closed-form evaluations) of the reference operations,
    // counted from their enumerations with every capacity weighted.
    double literal_evaluations() const {
        const int nr = nR(), nd = nD(), k = nDenc;
        switch (op) {
            case Op::penc: {
                // The sum runs over how many of the n - 1 other elements are chosen, with 2^i
                // cases for each choice of i. For n = 4 that is 1 + 6 + 12, plus the single extra
                // term, so 20.
                double c = 1;  // the term of capacities of n and more
                for (int i = 0; i <= n - 2; ++i) c += binomial(n - 1, i) * std::pow(2.0, i);
                return c;
            }
            // Subsets of R, then for each member of R the subsets of the remaining ones. With n =
            // 8, nr = 4 and the count is 16 + 4 * 8 = 48.
            case Op::pwho: return std::pow(2.0, nr) + nr * std::pow(2.0, nr - 1);
            case Op::ppar:
                // Each reported element contributes a factor of 2 and each distractor a factor of
                // 3; the second and third terms single out one reported element or one distractor.
                // With n = 8 (nr = 2, nd = 4) this gives 324 + 324 + 432 = 1080.
                return std::pow(2.0, nr) * std::pow(3.0, nd) + nr * std::pow(2.0, nr - 1) * std::pow(3.0, nd) +
                       nd * std::pow(2.0, nr) * std::pow(3.0, nd - 1);
            case Op::xrddist: {
                // N is the number of reported targets and stored distractors together. For n = 8,
                // with nd = 4, k = 2 and nr = 2, N is 4 and the count is 24 + 4 + 192 = 220.
                const int N = nr + k;
                return binomial(nd, k) * nd + nT() + binomial(nd, k) * N * std::pow(2.0, N - 1);
            }
            case Op::xrdpenc: {
                // One stored distractor is fixed here, so only k - 1 are chosen from the other nd
                // - 1. For n = 8 the count is 3 * 4 + 4 + 3 * 4 * 8 = 112.
                const int N = nr + k;
                return binomial(nd - 1, k - 1) * std::pow(2.0, k) + nT() +
                       binomial(nd - 1, k - 1) * N * std::pow(2.0, N - 1);
            }
        }
        return 0;
    }

    // The fast paths' evaluations, and the distinct rate sums among them: the
    // survival and integral kernels of one pool come from one evaluation.
    double fast_evaluations(bool /*derivatives*/) const {
        // The count does not depend on the derivatives flag, which is why the parameter is
        // unnamed. At n = 8 xrddist has 46 sums, and the second evaluation for each of its 4
        // distractors brings it to 50, against 220 for the reference.
        const double sums = distinct_sums();
        switch (op) {
            case Op::xrddist: return sums + nD();  // Fyes and Fno of each distractor
            default: return sums;
        }
    }
    // One entry per subset enumerated in pool_sums(), so the counter and the list that the floor
    // is timed on cannot drift apart.
    double distinct_sums() const { return static_cast<double>(pool_sums().size()); }

    // The rate sums the fast path evaluates a closed form at, in the order it
    // enumerates them: the floor is timed at these.
    std::vector<double> pool_sums() const {
        std::vector<double> out;
        // Bit b of s selects L[b], a position in the list rather than an element index. The masks
        // are 32-bit unsigned, so a list must stay shorter than 32; the longest here has 11
        // entries, at n = 12 for penc.
        auto sum_over = [&](const std::vector<int>& L, unsigned s) {
            double x = 0;
            for (size_t b = 0; b < L.size(); ++b)
                if (s & (1u << b)) x += v[static_cast<size_t>(L[b])];
            return x;
        };
        auto in = [](const std::vector<int>& L, int x) { return std::find(L.begin(), L.end(), x) != L.end(); };
        double rest = 0;  // rates of the elements in none of R and D
        // These elements belong to every pool of pwho, ppar and the full-store part of the
        // inference. For ppar at n = 4, R is {0} and D is {2, 3}, so rest is the rate of element
        // 1, 0.065. The penc branch below does not use it.
        for (int i = 0; i < n; ++i)
            if (!in(R, i) && !in(D, i) && !(op == Op::penc && i == x)) rest += v[static_cast<size_t>(i)];
        if (op == Op::penc) {
            // Leaves out x so that its rate is added exactly once to each of the 2^(n-1) sums; n =
            // 12 gives 2048.
            std::vector<int> others;
            for (int i = 0; i < n; ++i)
                if (i != x) others.push_back(i);
            // Pools of x and the unfinished others; x alone is the last term.
            for (unsigned s = 0; s < (1u << others.size()); ++s)
                out.push_back(v[static_cast<size_t>(x)] + sum_over(others, s));
            return out;
        }
        if (op == Op::pwho || op == Op::ppar) {
            // R takes the low bits of the mask and D the high ones, so the subsets of R vary
            // fastest. For ppar at n = 4, RD is {0, 2, 3}; mask 5 picks elements 0 and 3 and
            // yields 0.065 + 0.02 + 0.035 = 0.12.
            std::vector<int> RD = R;
            RD.insert(RD.end(), D.begin(), D.end());
            for (unsigned s = 0; s < (1u << RD.size()); ++s) out.push_back(rest + sum_over(RD, s));
            return out;
        }
        // Inference: the single elements of T (and, over distractor sets, of
        // D), the pools of the distractor factor, the full-store pools.
        const int nr = nR(), nd = nD(), k = nDenc;
        for (int t : T) out.push_back(v[static_cast<size_t>(t)]);
        if (op == Op::xrddist)
            for (int d : D) out.push_back(v[static_cast<size_t>(d)]);
        // The mask sb holds the distractors in the pool, and a counts those outside it. A set of k
        // stored distractors that includes all the outside ones exists only when a is at most k,
        // so larger values are skipped.
        for (unsigned sb = 0; sb < (1u << nd); ++sb) {
            const int a = nd - bits_set(sb);
            if (a > k) continue;
            // Number of ways to complete the a outside distractors to a set of k, taking the other
            // k - a from the nd - a in the pool. With nd = 4, k = 2 and a = 1 there are 3.
            double nM = binomial(nd - a, k - a);
            if (op == Op::xrdpenc) {
                // Bit 0 stands for D[0], the distractor that xd = 0 refers to in Model; changing
                // xd means changing this test. If D[0] is itself in the pool it uses up one of the
                // k - a places, hence the smaller coefficient. That is 0 when a equals k, and such
                // a pool is then dropped.
                const bool fixed_in_A = !(sb & 1u);
                nM = fixed_in_A ? binomial(nd - a, k - a) : binomial(nd - a - 1, k - a - 1);
                // The pool of distractors alone, without rest or any reported target. It is added
                // once per sb, before the loop over subsets of R.
                if (nM != 0) out.push_back(sum_over(D, sb));
            }
            if (nM == 0) continue;
            // When a equals k every stored distractor lies outside sb, so the mask sr = 0 would
            // describe a pool with none of the nr + k elements in it; starting at 1 leaves it out.
            // For xrddist at n = 8 this loop adds 4 + 16 + 18 = 38 sums, and the 8 single elements
            // make 46.
            for (unsigned sr = k - a == 0 ? 1 : 0; sr < (1u << nr); ++sr)
                out.push_back(rest + sum_over(R, sr) + sum_over(D, sb));
        }
        return out;
    }
};

// Owns both the inputs and the model object that works on them. The member order matters: s is
// built before q, which is constructed from it, and is destroyed after q.
struct Model {
    Setup s;
    std::unique_ptr<tQEL> q;
    explicit Model(const Setup& setup) : s(setup) {
        q.reset(new tQEL(s.n, 1, 1, s.sigma));
        // The addresses come from the copy in s, not from the constructor's argument, which may go
        // away while the model is still in use.
        for (int i = 0; i < s.n; ++i) q->link_v_x_i(i, 0, &s.v[static_cast<size_t>(i)]);
    }
    // Runs the reference operation on exactly the arguments that fast() uses, so that the ratio of
    // their times compares like with like. An argument changed in one must be changed in the
    // other.
    double literal() {
        // Receive the array outputs of the two inference calls and are discarded; only the return
        // value goes back to the benchmark loop.
        double a[2], b[2];
        switch (s.op) {
            case Op::penc: return q->prob_x_tau_I(s.x, s.tau, s.K.data());
            case Op::pwho: return q->prob_WR_tau_I(s.R.data(), s.nR(), s.tau, s.K.data());
            case Op::ppar:
                return q->prob_PR_tau_I_f1xf2(s.R.data(), s.nR(), s.T.data(), s.nT(), s.D.data(), s.nD(), s.tau,
                                              s.K.data());
            case Op::xrddist:
                return q->infer_XR_ddist(s.R.data(), s.nR(), s.T.data(), s.nT(), s.D.data(), s.nD(), s.tau,
                                         s.K.data(), s.nDenc, a, b);
            case Op::xrdpenc:
                return q->infer_XR_dpenc_xd(s.R.data(), s.nR(), s.T.data(), s.nT(), s.D.data(), s.nD(), s.tau,
                                            s.K.data(), s.nDenc, s.xd, a, b);
        }
        return 0;
    }
    // The flag reaches the first three operations only. For the inference operations both values
    // would time the same call, so register_all() registers them once.
    double fast(bool derivatives) {
        double a[2], b[2];
        switch (s.op) {
            case Op::penc: return q->prob_x_tau_I_fast(s.x, s.tau, s.K.data(), derivatives);
            case Op::pwho: return q->prob_WR_tau_I_fast(s.R.data(), s.nR(), s.tau, s.K.data(), derivatives);
            case Op::ppar:
                return q->prob_PR_tau_I_f1xf2_fast(s.R.data(), s.nR(), s.T.data(), s.nT(), s.D.data(), s.nD(),
                                                   s.tau, s.K.data(), derivatives);
            case Op::xrddist:
                return q->infer_XR_ddist_fast(s.R.data(), s.nR(), s.T.data(), s.nT(), s.D.data(), s.nD(), s.tau,
                                              s.K.data(), s.nDenc, a, b);
            case Op::xrdpenc:
                return q->infer_XR_dpenc_xd_fast(s.R.data(), s.nR(), s.T.data(), s.nT(), s.D.data(), s.nD(),
                                                 s.tau, s.K.data(), s.nDenc, s.xd, a, b);
        }
        return 0;
    }
};

// The transcendental functions of the closed forms at those rate sums: exp
// of the fixed-onset survival term, or exp and erfc of the Gaussian one.
double floor_loop(const std::vector<double>& nu, double tau, double sigma) {
    // The sum has no meaning as a probability; returning it makes every term count, so the
    // compiler cannot drop the calls being timed.
    double s = 0;
    // The exact comparison is sound because Setup assigns a literal 0. The branch also keeps sigma
    // out of the divisor in the erfc argument below.
    if (sigma == 0) {
        for (double x : nu) s += std::exp(-tau * x);
    } else {
        // For a rate sum of 0.05 with tau = 40 and sigma = 10 the exponent is 0.125 - 2 = -1.875.
        // Each sum costs one exp and one erfc, whatever its value.
        for (double x : nu)
            s += std::exp(x * 0.5 * x * sigma * sigma - tau * x) *
                 std::erfc(-(tau / (sigma * QEL_SQRT2) - sigma * x / QEL_SQRT2));
    }
    return s;
}

// The fastest repetition: on a shared machine other work only ever adds time.
double fastest(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

// Builds the key that ties registration to the table, for example "qelcorepenc/n=8/gaussian/full".
// write_results() rebuilds the same string to find a result, so a change of format must go through
// this function.
std::string case_name(Op op, int n, bool gaussian, const char* variant) {
    std::ostringstream s;
    s << op_name(op) << "/n=" << n << "/" << (gaussian ? "gaussian" : "fixed") << "/" << variant;
    return s.str();
}

// Registers, for each of the 50 combinations of operation, size and onset, the reference, the fast
// path (two variants where there are derivatives, else one) and the floor: 180 benchmarks,
// followed by 4 for the scratch memory. Nothing is timed here. The lambdas run later, so they
// capture shared pointers and plain values, never references to these locals.
void register_all() {
    for (Op op : kOps) {
        for (int n : kSizes) {
            for (bool gaussian : {false, true}) {
                const Setup setup(op, n, gaussian);
                auto model = std::make_shared<Model>(setup);
                // Computed once here so that the counting stays outside the timed loop.
                const double literal = setup.literal_evaluations();
                benchmark::RegisterBenchmark(case_name(op, n, gaussian, "literal").c_str(),
                                             [model, literal](benchmark::State& st) {
                                                 // DoNotOptimize makes the compiler treat the result
                                                 // as used; without it the call could be removed if
                                                 // its effects were not visible.
                                                 for (auto _ : st) benchmark::DoNotOptimize(model->literal());
                                                 st.counters["evals"] = literal;
                                             })
                    ->ComputeStatistics("min", fastest);
                for (bool derivatives : {true, false}) {
                    // Lets the inference operations through only on the first pass, so that the
                    // name ending in "fast" is registered a single time.
                    if (!derivatives && !has_derivatives(op)) continue;
                    const double evals = setup.fast_evaluations(derivatives), sums = setup.distinct_sums();
                    // The three names are exactly those write_results() asks for: "fast" for the
                    // inference operations, otherwise "full" or "value".
                    const char* variant = !has_derivatives(op) ? "fast" : derivatives ? "full" : "value";
                    benchmark::RegisterBenchmark(case_name(op, n, gaussian, variant).c_str(),
                                                 [model, derivatives, evals, sums](benchmark::State& st) {
                                                     for (auto _ : st)
                                                         benchmark::DoNotOptimize(model->fast(derivatives));
                                                     st.counters["evals"] = evals;
                                                     st.counters["sums"] = sums;
                                                 })
                        ->ComputeStatistics("min", fastest);
                }
                // The sums are listed beforehand, so the floor times the exp and erfc calls and
                // not the enumeration of subsets.
                auto nu = std::make_shared<std::vector<double>>(setup.pool_sums());
                const double tau = setup.tau, sigma = setup.sigma, sums = setup.distinct_sums();
                benchmark::RegisterBenchmark(case_name(op, n, gaussian, "floor").c_str(),
                                             [nu, tau, sigma, sums](benchmark::State& st) {
                                                 for (auto _ : st) benchmark::DoNotOptimize(floor_loop(*nu, tau, sigma));
                                                 st.counters["sums"] = sums;
                                             })
                    ->ComputeStatistics("min", fastest);
            }
        }
    }
    // What a fast path's heap scratch costs to obtain per call, by the number
    // of pools: with every derivative up to 88 bytes a pool (the partial
    // report), taken from the heap only beyond 64 pools.
    for (int b : {7, 9, 11, 12}) {
        // write_results() rebuilds this name from the same four values of b; keep the two lists
        // equal.
        std::ostringstream name;
        name << "scratch/pools=" << (1 << b);
        // 88 bytes times 2^b pools: 11264 bytes for 128 pools and 360448 for 4096.
        const std::size_t bytes = std::size_t(88) << b;
        benchmark::RegisterBenchmark(name.str().c_str(), [bytes](benchmark::State& st) {
            for (auto _ : st) {
                // Without an initialiser the array is left unset, so the time is that of obtaining
                // and releasing the memory and not of clearing it. The release falls inside the
                // iteration too, as p goes out of scope there.
                std::unique_ptr<char[]> p(new char[bytes]);
                benchmark::DoNotOptimize(p.get());
            }
        })->ComputeStatistics("min", fastest);
    }
}

// ---- the results table ---------------------------------------------------------------------------

using Result = BenchResult;

// The console output as usual, and every result kept for the table: the
// fastest repetition where there are repetitions.
class Collector : public benchmark::ConsoleReporter {
public:
    // Keyed by the registered benchmark name. Pointers handed out by find() point into this map,
    // which is complete before any table is written.
    std::map<std::string, Result> results;
    std::string context;
    // The largest repetition count seen; it only decides whether the report mentions repetitions.
    int repetitions = 1;

    // Keeps the machine description for the heading and passes on the base class's answer, so the
    // run goes ahead just as with the plain console reporter.
    bool ReportContext(const Context& c) override {
        std::ostringstream s;
        s << c.cpu_info.num_cpus << " CPUs at " << c.cpu_info.cycles_per_second / 1e6 << " MHz";
        context = s.str();
        return ConsoleReporter::ReportContext(c);
    }
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            // "min" is the statistic registered through ComputeStatistics. With repetitions only
            // this aggregate is kept, and the individual runs and the other aggregates are
            // skipped; without them there is no aggregate to use and the single run is taken.
            // Inside this loop the flag hides the function of the same name.
            const bool fastest = r.run_type == Run::RT_Aggregate && r.aggregate_name == "min";
            const bool single = r.run_type == Run::RT_Iteration && r.repetitions <= 1;
            if (!fastest && !single) continue;
            if (r.repetitions > repetitions) repetitions = static_cast<int>(r.repetitions);
            // The function name carries no suffix for the aggregate or the repetitions, so it
            // equals the string given at registration.
            std::string name = r.run_name.function_name;
            Result res;
            // The adjusted time is per iteration but in the benchmark's own unit; the factor
            // brings it to nanoseconds, so 2.5 in microseconds is stored as 2500.
            res.ns = r.GetAdjustedCPUTime() * time_unit_in_ns(r.time_unit);
            res.real_ns = r.GetAdjustedRealTime() * time_unit_in_ns(r.time_unit);
            for (const auto& c : r.counters) res.counters[c.first] = c.second.value;
            results[name] = res;
        }
        // Called after the collecting, with the full list of runs, so the console output is not
        // filtered.
        ConsoleReporter::ReportRuns(runs);
    }

private:
    static double time_unit_in_ns(benchmark::TimeUnit u) {
        switch (u) {
            case benchmark::kNanosecond: return 1;
            case benchmark::kMicrosecond: return 1e3;
            case benchmark::kMillisecond: return 1e6;
            case benchmark::kSecond: return 1e9;
        }
        return 1;
    }
};

std::string cpu_model() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, 10, "model name") == 0) {
            // The value follows the colon and one space, hence the offset of 2. If the file cannot
            // be opened the loop never starts and the fallback below is returned.
            const auto colon = line.find(':');
            if (colon != std::string::npos) return line.substr(colon + 2);
        }
    return "unknown CPU";
}

std::string fmt(double x, int digits = 3) {
    // Only NaN differs from itself. us() and ratio() return NaN for a benchmark that was not run,
    // so its cells become a dash.
    if (!(x == x)) return "–";
    char buf[64];
    // Very large and very small values keep the given number of significant digits, and the middle
    // range from 100 is printed as a whole number. With 3 digits 12.345 becomes 12.3, 250.4
    // becomes 250 and 175100 becomes 1.75e+05; the evaluation counts are passed with 6 digits so
    // that 175100 appears in full.
    if (x >= 1e5 || (x > 0 && x < 1e-3))
        std::snprintf(buf, sizeof buf, "%.*g", digits, x);
    else if (x >= 100)
        std::snprintf(buf, sizeof buf, "%.0f", x);
    else
        std::snprintf(buf, sizeof buf, "%.*g", digits, x);
    return buf;
}

// Null when the benchmark was filtered out on the command line; us() and ratio() accept that.
const Result* find(const Collector& c, const std::string& name) {
    auto it = c.results.find(name);
    return it == c.results.end() ? nullptr : &it->second;
}

double us(const Result* r) { return r ? r->ns / 1e3 : NAN; }
// A missing side or a zero divisor gives NaN, not an error or infinity, so a partial run still
// yields a readable table.
double ratio(const Result* a, const Result* b) { return a && b && b->ns > 0 ? a->ns / b->ns : NAN; }

struct Target {
    std::string what;
    // NaN when one of the two benchmarks behind the ratio was not run.
    double measured;
    double bound;
    bool at_least;  // measured >= bound, else measured <= bound
};

void write_results(const Collector& c, const std::string& path) {
    std::ofstream out(path);
    // The date is taken in UTC, so it does not depend on the machine's time zone.
    const std::time_t now = std::time(nullptr);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%d", std::gmtime(&now));
    out << "# Benchmark results\n\n";
    out << "Measured by `scripts/bench` on " << date << ": " << cpu_model() << ", " << c.context
        << "; compiler "
#if defined(__clang__)
        << "clang "
#elif defined(__GNUC__)
        << "GCC "
#endif
        << __VERSION__ << ", Release build (-O3"
        << (std::strlen(QEL_BENCH_FLAGS) ? std::string(" ") + QEL_BENCH_FLAGS : std::string()) << "); Google Benchmark";
    if (c.repetitions > 1)
        out << ", fastest of " << c.repetitions << " repetitions interleaved at random (other work on a shared "
               "machine only adds time)";
    out << ".\n\n";
    out << "CPU time per call of each core operation on a model object built beforehand (the plug-ins "
           "add their argument reading and output arrays). *Literal*: the reference operation, which "
           "always computes every derivative. *Full* and *value*: the fast path with every derivative, "
           "and with the probability alone (what a plug-in does when only its first output is "
           "requested); the inference operations have no derivatives. *Floor*: the transcendental "
           "functions of one closed-form evaluation (one exp with a fixed onset, exp and erfc with a "
           "Gaussian one) times the number of distinct rate sums, timed in the same run. The fast paths "
           "call fewer of them than that: with a fixed onset exp(-tau nu) of every pool is a product of "
           "one factor per element, and with a Gaussian one the survival term of a pool is a short "
           "polynomial of the scaled erfc; so they can run below the floor. Rates 0.02 to "
           "0.08, tau = 40, sigma_t0 = 10 for the Gaussian onset, every capacity weighted.\n\n";
    out << "| plug-in | n | lists | onset | literal µs | full µs | value µs | literal / full | full / value "
           "| floor µs | full / floor | value / floor | evaluations literal | evaluations fast (full, value) "
           "| distinct rate sums |\n";
    out << "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|\n";
    for (Op op : kOps) {
        for (int n : kSizes) {
            for (bool gaussian : {false, true}) {
                // Rebuilt from the same three values as in register_all(), and Setup is
                // deterministic, so the lists and counts printed here are those that were timed.
                const Setup s(op, n, gaussian);
                const Result* lit = find(c, case_name(op, n, gaussian, "literal"));
                const bool d = has_derivatives(op);
                // Stays null for the inference operations. Their only fast variant goes in the
                // value column, and literal / full is then computed against it.
                const Result* full = d ? find(c, case_name(op, n, gaussian, "full")) : nullptr;
                const Result* value = find(c, case_name(op, n, gaussian, d ? "value" : "fast"));
                const Result* flo = find(c, case_name(op, n, gaussian, "floor"));
                // Leaves out the row of a combination that a filter excluded; single missing cells
                // in a row that is kept print as dashes.
                if (!lit && !value && !flo) continue;
                out << "| " << op_name(op) << " | " << n << " | " << s.lists() << " | "
                    << (gaussian ? "Gaussian" : "fixed") << " | " << fmt(us(lit)) << " | "
                    << (d ? fmt(us(full)) : "–") << " | " << fmt(us(value)) << " | "
                    << fmt(ratio(lit, d ? full : value)) << " | " << (d ? fmt(ratio(full, value)) : "–") << " | "
                    << fmt(us(flo)) << " | " << (d ? fmt(ratio(full, flo)) : "–") << " | "
                    << fmt(ratio(value, flo)) << " | " << fmt(s.literal_evaluations(), 6) << " | "
                    << (d ? fmt(s.fast_evaluations(true), 6) + ", " : "") << fmt(s.fast_evaluations(false), 6)
                    << " | " << fmt(s.distinct_sums(), 6) << " |\n";
            }
        }
    }
    out << "\nFor the inference operations *literal / full* compares the literal operation with the fast "
           "path, which has no derivatives and appears under *value*.\n";

    // The scratch the fast paths obtain per call.
    out << "\nHeap scratch obtained per call with every derivative (up to 88 bytes a pool, on the stack up "
           "to 64 pools):";
    for (int b : {7, 9, 11, 12}) {
        std::ostringstream name;
        name << "scratch/pools=" << (1 << b);
        const Result* r = find(c, name.str());
        out << " " << (1 << b) << " pools " << fmt(us(r)) << " µs" << (b == 12 ? "." : ";");
    }
    out << "\n";

    // The targets.
    std::vector<Target> targets;
    for (bool gaussian : {false, true}) {
        const char* mode = gaussian ? "Gaussian" : "fixed";
        // The bound follows the size: the reference must take at least 30 times as long as the
        // fast path at 10 elements and 4 times at 6.
        for (int n : {10, 6}) {
            const Result* lit = find(c, case_name(Op::penc, n, gaussian, "literal"));
            const Result* full = find(c, case_name(Op::penc, n, gaussian, "full"));
            targets.push_back({std::string("qelcorepenc, ") + std::to_string(n) + " elements, full derivatives, " +
                                   mode + " onset: literal / fast",
                               ratio(lit, full), n == 10 ? 30.0 : 4.0, true});
        }
    }
    for (bool gaussian : {false, true}) {
        const char* mode = gaussian ? "Gaussian" : "fixed";
        // Size 8 is the one where Setup produces 4 targets and 4 distractors, and for pwho 4
        // reported elements, as the texts say.
        targets.push_back({std::string("qelcoreppar, 4 targets and 4 distractors, full derivatives, ") + mode +
                               " onset: literal / fast",
                           ratio(find(c, case_name(Op::ppar, 8, gaussian, "literal")),
                                 find(c, case_name(Op::ppar, 8, gaussian, "full"))),
                           10, true});
        targets.push_back({std::string("qelcorepwho, 8 elements, 4 reported, full derivatives, ") + mode +
                               " onset: literal / fast",
                           ratio(find(c, case_name(Op::pwho, 8, gaussian, "literal")),
                                 find(c, case_name(Op::pwho, 8, gaussian, "full"))),
                           2, true});
    }
    // Checks that asking for the probability alone pays off: the full call must take at least 3
    // times as long as the value-only one.
    for (Op op : {Op::penc, Op::pwho, Op::ppar})
        for (bool gaussian : {false, true})
            targets.push_back({std::string(op_name(op)) + ", 8 elements, " + (gaussian ? "Gaussian" : "fixed") +
                                   " onset: full derivatives / value only",
                               ratio(find(c, case_name(op, 8, gaussian, "full")),
                                     find(c, case_name(op, 8, gaussian, "value"))),
                               3, true});
    // Here the bounds are upper limits, 3 times the floor with derivatives and 1.5 times without.
    // The inference operations get only the second, measured on their "fast" variant.
    for (Op op : kOps)
        for (bool gaussian : {false, true}) {
            const std::string mode = gaussian ? "Gaussian" : "fixed";
            const Result* flo = find(c, case_name(op, 10, gaussian, "floor"));
            if (has_derivatives(op))
                targets.push_back({std::string(op_name(op)) + ", 10 elements, " + mode +
                                       " onset: full derivatives / floor",
                                   ratio(find(c, case_name(op, 10, gaussian, "full")), flo), 3, false});
            targets.push_back({std::string(op_name(op)) + ", 10 elements, " + mode +
                                   " onset: value only / floor",
                               ratio(find(c, case_name(op, 10, gaussian, has_derivatives(op) ? "value" : "fast")),
                                     flo),
                               1.5, false});
        }
    out << "\n## Targets\n\n| target | measured | required | met |\n|---|---|---|---|\n";
    for (const Target& t : targets) {
        // Comparisons with NaN are false, so an unmeasured target would come out as not met; the
        // self-comparison in the output below catches it first and prints "not run".
        const bool met = t.at_least ? t.measured >= t.bound : t.measured <= t.bound;
        out << "| " << t.what << " | " << fmt(t.measured) << " | " << (t.at_least ? "≥ " : "≤ ") << fmt(t.bound)
            << " | " << (t.measured == t.measured ? (met ? "yes" : "**no**") : "not run") << " |\n";
    }

    // The three writers append to the same open stream, so the order of these calls is the order
    // of the sections. The lambdas hold c by reference, which outlives the calls.
    write_fit_results(out, [&c](const std::string& name) { return find(c, name); });
    write_distribution_results(out, [&c](const std::string& name) { return find(c, name); });
    write_condition_results(out, [&c](const std::string& name) { return find(c, name); });
}

}  // namespace

int main(int argc, char** argv) {
    std::string results;
    // Takes every argument but --results, which the benchmark library would otherwise report as
    // unrecognized. The program name in argv[0] stays in first place, where Initialize expects it.
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        // 10 is the length of "--results=", so the path starts right after it. If the option is
        // repeated the last one counts.
        if (std::strncmp(argv[i], "--results=", 10) == 0)
            results = argv[i] + 10;
        else
            args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    // Removes the flags it recognizes and lowers count to match, so whatever remains beyond the
    // program name is an error for the next line.
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    register_all();
    Collector collector;
    // The collector takes the place of the default console reporter and fills its map during this
    // call; the table can only be written afterwards.
    benchmark::RunSpecifiedBenchmarks(&collector);
    benchmark::Shutdown();
    if (!results.empty()) write_results(collector, results);
    return 0;
}
