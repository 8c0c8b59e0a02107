// The calibration benchmark: how often the default 95% intervals cover the
// truth, over data sets simulated from the design classes of
// calibration_designs.h, beside the Wald intervals on the fit's scale; the
// time of the intervals beside the fit's own; and the default fit's log L
// against the best of 20 starts. Not a test: its numbers go to
// bench/RESULTS.md.
//
//   qel_calibration coverage <class> <sets> [threads] [first set]
//       the default and the Wald intervals' coverage, per parameter
//   qel_calibration sizes <class> <studies> [threads]
//       the study tests' sizes: null studies of 8 participants (C the same
//       in both conditions), general C per condition, restricted C shared
//   qel_calibration boundary <class> <sets> [threads]
//       the size of the sigma = 0 test on null data sets (sigma 0 true)
//   qel_calibration maximum <class> <sets> [threads]
//       the default fit with C and t0 per condition against 20 starts
//   qel_calibration meanscales <class> <sets> [threads] [first set]
//       the mean capacities' intervals on three scales, and on the logit
//       scale widened (factor WIDEN in the environment, default the
//       library's 1.15), from the fit alone
//   qel_calibration capacitycuts <class> <sets> [threads] [first set]
//       the capacity probabilities' default intervals with the profile's
//       cut at 0.95 and at a wider level (LEVEL in the environment)
//   qel_calibration cost <class> <sets> [threads]
//       the default intervals' time beside the fit's, one after the other
//       at the same thread count
//
// Set s of a class is simulated with seed 7919 s + 1; the sets are spread
// over `threads` threads (default 8), each fit and interval on one thread.
#include "calibration_designs.h"

#include "model_fit.h"
#include "simulation_study.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

struct Tally {
    double fits = 0, with = 0, covered = 0;
};

struct MethodTally {
    std::map<std::string, Tally> by_name;
    double seconds = 0;
};

template <class Task>
void on_threads(int n, int threads, Task task) {
    std::atomic<int> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            for (int i = next++; i < n; i = next++) task(i);
        });
    for (std::thread& t : pool) t.join();
}

void add(MethodTally& m, const std::vector<std::string>& names, const std::vector<double>& truth,
         const qelfit::FitResult& f, const qelfit::ConfidenceIntervals& ci) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (!f.is_free[i]) continue;
        const auto at = std::find(ci.names.begin(), ci.names.end(), names[i]);
        Tally& t = m.by_name[names[i]];
        t.fits += 1;
        if (at == ci.names.end()) continue;
        const std::size_t k = static_cast<std::size_t>(at - ci.names.begin());
        const double lo = ci.lower[k], hi = ci.upper[k];
        if (std::isnan(lo) || std::isnan(hi)) continue;
        t.with += 1;
        if (lo <= truth[i] && truth[i] <= hi) t.covered += 1;
    }
}

// The true mean capacity of a mean-capacity name.
double true_mean(const calibration::DesignClass& d, const std::string& n) {
    std::size_t c = 0;
    const std::size_t open = n.find('[');
    if (open != std::string::npos)
        for (std::size_t k = 0; k < d.truth.labels.size(); ++k)
            if (d.truth.labels[k] == n.substr(open + 1, n.size() - open - 2)) c = k;
    double truth = 0;
    for (std::size_t k = 0; k < d.truth.values[c].capacity.size(); ++k) truth += k * d.truth.values[c].capacity[k];
    return truth;
}

// The mean capacities' intervals of the default method (after the parameters).
void add_mean_intervals(MethodTally& m, const calibration::DesignClass& d, const qelfit::FitResult& f,
                        const qelfit::ConfidenceIntervals& ci) {
    for (const std::string& n : f.mean_capacity_names) {
        Tally& t = m.by_name[n];
        t.fits += 1;
        const auto at = std::find(ci.names.begin(), ci.names.end(), n);
        if (at == ci.names.end()) continue;
        const std::size_t k = static_cast<std::size_t>(at - ci.names.begin());
        if (std::isnan(ci.lower[k]) || std::isnan(ci.upper[k])) continue;
        t.with += 1;
        const double truth = true_mean(d, n);
        if (ci.lower[k] <= truth && truth <= ci.upper[k]) t.covered += 1;
    }
}

void add_mean(MethodTally& m, const calibration::DesignClass& d, const qelfit::FitResult& f, double z) {
    for (std::size_t i = 0; i < f.mean_capacity_names.size(); ++i) {
        const std::string& n = f.mean_capacity_names[i];
        std::size_t c = 0;
        const std::size_t open = n.find('[');
        if (open != std::string::npos)
            for (std::size_t k = 0; k < d.truth.labels.size(); ++k)
                if (d.truth.labels[k] == n.substr(open + 1, n.size() - open - 2)) c = k;
        double truth = 0;
        for (std::size_t k = 0; k < d.truth.values[c].capacity.size(); ++k) truth += k * d.truth.values[c].capacity[k];
        Tally& t = m.by_name[n];
        t.fits += 1;
        const double se = f.mean_capacity_se[i];
        if (!std::isfinite(se)) continue;
        t.with += 1;
        if (std::fabs(f.mean_capacity[i] - truth) <= z * se) t.covered += 1;
    }
}

int coverage(const calibration::DesignClass& d, int sets, int threads, int first) {
    MethodTally wald, profile;
    double fit_seconds = 0;
    int failed = 0, not_converged = 0;
    std::mutex mutex;
    std::vector<std::string> order;
    const Clock::time_point start = Clock::now();
    on_threads(sets, threads, [&](int s) {
        const qelfit::Trials t = qelfit::simulate(d.design, d.truth, 7919ull * (first + s) + 1);
        Clock::time_point t0 = Clock::now();
        const qelfit::FitResult f = qelfit::fit(t, d.general);
        const double fs = seconds_since(t0);
        if (!f.ok) {
            std::lock_guard<std::mutex> lock(mutex);
            ++failed;
            return;
        }
        const qelfit::ConfidenceIntervals w = qelfit::confidence_intervals(f, 0.95);
        t0 = Clock::now();
        const qelfit::ConfidenceIntervals p = qelfit::intervals(t, f, d.general, 0.95);
        const double ps = seconds_since(t0);
        const std::vector<double> truth = calibration::truth_by_name(d, f.names);
        std::lock_guard<std::mutex> lock(mutex);
        if (order.empty()) {
            order = f.names;
            for (const std::string& n : f.mean_capacity_names) order.push_back(n);
        }
        if (!f.converged) ++not_converged;
        fit_seconds += fs;
        profile.seconds += ps;
        add(wald, f.names, truth, f, w);
        add(profile, f.names, truth, f, p);
        add_mean(wald, d, f, 1.959963984540054);
        add_mean_intervals(profile, d, f, p);
    });
    std::printf("class %s: %d sets (from %d), %d failed, %d not converged, %.0f s on %d threads\n",
                d.name.c_str(), sets, first, failed, not_converged, seconds_since(start), threads);
    std::printf("fit %.4f s per set; default intervals %.4f s per set (%.1f x the fit), one thread each\n",
                fit_seconds / std::max(1, sets - failed), profile.seconds / std::max(1, sets - failed),
                profile.seconds / fit_seconds);
    std::printf("%-12s %8s | %8s %8s %8s | %8s %8s %8s\n", "parameter", "fits", "wald", "cover", "+-", "default",
                "cover", "+-");
    for (const std::string& n : order) {
        const Tally& a = wald.by_name[n];
        const Tally& b = profile.by_name[n];
        if (a.fits == 0) continue;
        auto share = [](const Tally& x) { return x.with > 0 ? x.covered / x.with : NAN; };
        auto err = [&](const Tally& x) { const double c = share(x); return std::sqrt(c * (1 - c) / x.with); };
        std::printf("%-12s %8.0f | %8.3f %8.4f %8.4f | %8.3f %8.4f %8.4f\n", n.c_str(), a.fits, a.with / a.fits,
                    share(a), err(a), b.with / b.fits, share(b), err(b));
    }
    return 0;
}

// The null truth of a class's study: C the same in both conditions (55
// on b, the mean of its two; 40 on a, the README's neutral C, with the
// README's spreads between participants).
qelfit::StudyPlan null_study(const calibration::DesignClass& d, int studies) {
    qelfit::StudyPlan plan;
    plan.design = d.design;
    plan.participants = 8;
    plan.truth = d.truth;
    const double C = d.name == "b" ? 55 : 40;
    for (qelfit::Parameters& p : plan.truth.values) p.C = C;
    if (d.name == "a") plan.spread = {{"C", 0.15}, {"alpha", 0.2}, {"t0", 2}};
    plan.general = d.general;
    plan.restricted = d.general;
    plan.restricted.per_condition.clear();
    plan.has_restricted = true;
    plan.studies = studies;
    plan.seed = 2027;
    return plan;
}

int sizes(const calibration::DesignClass& d, int studies, int threads) {
    if (d.truth.labels.size() < 2) throw std::invalid_argument("sizes: the class needs two conditions");
    const qelfit::StudyPlan plan = null_study(d, studies);
    std::vector<std::uint64_t> indices(studies);
    for (int i = 0; i < studies; ++i) indices[i] = i;
    const Clock::time_point start = Clock::now();
    const std::vector<qelfit::StudyResult> results = qelfit::run_studies(plan, indices, threads);
    const qelfit::StudySummary s = qelfit::summarize(plan, results);
    std::printf("class %s: %d null studies of %d participants, %.0f s on %d threads; %.2f%% of fits not converged\n",
                d.name.c_str(), studies, plan.participants, seconds_since(start), threads, 100 * s.not_converged);
    for (const qelfit::TestSummary& t : s.tests)
        std::printf("%-18s %5d of %5d  %.4f  +- %.4f  [%.4f, %.4f]\n", t.test.c_str(), t.rejected, t.studies, t.rate,
                    std::sqrt(t.rate * (1 - t.rate) / t.studies), t.lower, t.upper);
    return 0;
}

int boundary(const calibration::DesignClass& d, int sets, int threads) {
    // One condition's parameters on every trial, sigma 0: the null of the
    // test of sigma = 0.
    qelfit::Trials design = d.design;
    design.condition.clear();
    qelfit::Parameters truth = d.truth.values[0];
    truth.sigma = 0;
    qelfit::FitOptions full;
    full.threads = 1;
    qelfit::FitOptions restricted = full;
    restricted.sigma = 0;
    std::vector<double> g(sets, NAN), p(sets, NAN);
    on_threads(sets, threads, [&](int s) {
        const qelfit::Trials t = qelfit::simulate(design, truth, 7919ull * s + 1);
        const qelfit::FitResult r = qelfit::fit(t, restricted);
        const qelfit::FitResult f = qelfit::fit(t, full, r);
        if (!(r.ok && f.ok && r.converged && f.converged)) return;
        const qelfit::LikelihoodRatioTest test = qelfit::likelihood_ratio_test(r, f);
        g[s] = test.statistic;
        p[s] = test.p_value;
    });
    int n = 0, rejected = 0, zero = 0, negative = 0;
    std::vector<double> stats;
    for (int s = 0; s < sets; ++s) {
        if (std::isnan(g[s])) continue;
        ++n;
        rejected += p[s] < 0.05;
        zero += g[s] == 0;
        negative += g[s] < 0;
        stats.push_back(g[s]);
    }
    std::sort(stats.begin(), stats.end());
    const double rate = static_cast<double>(rejected) / n;
    std::printf("class %s, sigma = 0 true, %zu trials: %d null sets; rejected at 5%%: %d (%.4f +- %.4f); "
                "G = 0 in %d, G < 0 in %d; 95th percentile of G %.3f (mixture's 2.706)\n",
                d.name.c_str(), design.size(), n, rejected, rate, std::sqrt(rate * (1 - rate) / n), zero, negative,
                stats[static_cast<std::size_t>(0.95 * (stats.size() - 1))]);
    return 0;
}

int maximum(const calibration::DesignClass& d, int sets, int threads) {
    qelfit::FitOptions one = d.general;
    one.per_condition = {"C", "t0"};
    qelfit::FitOptions many = one;
    many.starts = 20;
    std::vector<double> shortfall(sets, NAN);
    on_threads(sets, threads, [&](int s) {
        const qelfit::Trials t = qelfit::simulate(d.design, d.truth, 7919ull * s + 1);
        const qelfit::FitResult a = qelfit::fit(t, one), b = qelfit::fit(t, many);
        if (a.ok && b.ok) shortfall[s] = b.log_likelihood - a.log_likelihood;
    });
    int n = 0, short_by = 0;
    double worst = 0;
    for (double x : shortfall) {
        if (std::isnan(x)) continue;
        ++n;
        short_by += x > 0.01;
        worst = std::max(worst, x);
    }
    std::printf("class %s, C and t0 per condition: %d fits; short of the 20-start maximum by more than 0.01: %d; "
                "largest shortfall %.4g\n", d.name.c_str(), n, short_by, worst);
    return 0;
}

int cost(const calibration::DesignClass& d, int sets, int threads) {
    qelfit::FitOptions o = d.general;
    o.threads = threads;
    double fit_s = 0, ci_s = 0;
    for (int s = 0; s < sets; ++s) {
        const qelfit::Trials t = qelfit::simulate(d.design, d.truth, 7919ull * s + 1);
        Clock::time_point at = Clock::now();
        const qelfit::FitResult f = qelfit::fit(t, o);
        fit_s += seconds_since(at);
        at = Clock::now();
        qelfit::intervals(t, f, o, 0.95);
        ci_s += seconds_since(at);
    }
    std::printf("class %s, %d sets, threads %d: fit %.4f s, default intervals %.4f s per set: %.1f x the fit\n",
                d.name.c_str(), sets, threads, fit_s / sets, ci_s / sets, ci_s / fit_s);
    return 0;
}

// The mean capacities' intervals from the fit alone, on three scales:
// the normal interval clipped to 0..kmax, and the normal intervals of
// log(meanK) and of logit(meanK / kmax) mapped back.
int mean_scales(const calibration::DesignClass& d, int sets, int threads, int first) {
    const double z = 1.959963984540054;
    std::map<std::string, Tally> plain, log_scale, logit_scale, widened;
    const double kWiden = std::getenv("WIDEN") ? std::atof(std::getenv("WIDEN")) : 1.15;
    std::mutex mutex;
    std::vector<std::string> order;
    std::map<std::string, std::vector<double>> ratios;
    on_threads(sets, threads, [&](int s) {
        const qelfit::Trials t = qelfit::simulate(d.design, d.truth, 7919ull * (first + s) + 1);
        const qelfit::FitResult f = qelfit::fit(t, d.general);
        if (!f.ok) return;
        double kmax = 0;
        for (const std::string& n : f.names)
            if (n.compare(0, 2, "pK") == 0) kmax = std::max(kmax, std::atof(n.c_str() + 2));
        std::lock_guard<std::mutex> lock(mutex);
        if (order.empty()) order = f.mean_capacity_names;
        for (std::size_t i = 0; i < f.mean_capacity_names.size(); ++i) {
            const std::string& n = f.mean_capacity_names[i];
            const double m = f.mean_capacity[i], se = f.mean_capacity_se[i], truth = true_mean(d, n);
            Tally* all[] = {&plain[n], &log_scale[n], &logit_scale[n]};
            for (Tally* x : all) x->fits += 1;
            if (!std::isfinite(se)) continue;
            for (Tally* x : all) x->with += 1;
            ratios[n].push_back(std::fabs(m - truth) / se);
            plain[n].covered += std::max(0.0, m - z * se) <= truth && truth <= std::min(kmax, m + z * se);
            const double sl = se / m;
            const double zw = z * kWiden;
            widened[n].fits += 1;
            widened[n].with += 1;
            {
                const double u = std::log(m / (kmax - m)), su = se * kmax / (m * (kmax - m));
                auto back = [&](double v) { return kmax / (1 + std::exp(-v)); };
                widened[n].covered += back(u - zw * su) <= truth && truth <= back(u + zw * su);
            }
            log_scale[n].covered += m * std::exp(-z * sl) <= truth && truth <= m * std::exp(z * sl);
            const double u = std::log(m / (kmax - m)), su = se * kmax / (m * (kmax - m));
            auto back = [&](double v) { return kmax / (1 + std::exp(-v)); };
            logit_scale[n].covered += back(u - z * su) <= truth && truth <= back(u + z * su);
        }
    });
    std::printf("class %s: %d sets (from %d), mean capacities' coverage: normal | log | logit(meanK / kmax) | "
                "logit(meanK / kmax), standard error x %g\n", d.name.c_str(), sets, first, kWiden);
    auto show = [](const Tally& x) {
        const double c = x.with > 0 ? x.covered / x.with : NAN;
        std::printf(" %8.4f +- %.4f", c, std::sqrt(c * (1 - c) / x.with));
    };
    for (const std::string& n : order) {
        std::printf("%-12s %6.0f", n.c_str(), plain[n].fits);
        show(plain[n]);
        show(log_scale[n]);
        show(logit_scale[n]);
        show(widened[n]);
        std::vector<double>& r = ratios[n];
        std::sort(r.begin(), r.end());
        if (!r.empty())
            std::printf("; 95th percentile of |meanK - truth| / se %.3f (%.3f x 1.96)", r[r.size() * 95 / 100],
                        r[r.size() * 95 / 100] / z);
        std::printf("\n");
    }
    return 0;
}

// The capacity probabilities' default intervals with the profile's cut at
// two levels: those below 0.2 (BELOW in the environment; not at a bound)
// profiled at 0.95 and at
// LEVEL (environment, default 0.969: the normal point 1.1 x 1.96), the
// others by their interval on the logit scale; estimates at a bound left
// out.
int capacity_cuts(const calibration::DesignClass& d, int sets, int threads, int first) {
    const double wider = std::getenv("LEVEL") ? std::atof(std::getenv("LEVEL")) : 0.969;
    const double below = std::getenv("BELOW") ? std::atof(std::getenv("BELOW")) : 0.2;
    std::map<std::string, Tally> at95, atwider;
    std::mutex mutex;
    std::vector<std::string> order;
    on_threads(sets, threads, [&](int s) {
        const qelfit::Trials t = qelfit::simulate(d.design, d.truth, 7919ull * (first + s) + 1);
        const qelfit::FitResult f = qelfit::fit(t, d.general);
        if (!f.ok) return;
        std::vector<std::string> small;
        for (std::size_t i = 0; i < f.names.size(); ++i)
            if (f.names[i].compare(0, 2, "pK") == 0 && f.is_free[i] && !f.at_bound[i] && f.estimate[i] < below)
                small.push_back(f.names[i]);
        const qelfit::ConfidenceIntervals w = qelfit::confidence_intervals(f, 0.95);
        qelfit::ConfidenceIntervals p95, pw;
        if (!small.empty()) {
            p95 = qelfit::profile_intervals(t, f, d.general, small, 0.95);
            pw = qelfit::profile_intervals(t, f, d.general, small, wider);
        }
        const std::vector<double> truth = calibration::truth_by_name(d, f.names);
        std::lock_guard<std::mutex> lock(mutex);
        for (std::size_t i = 0; i < f.names.size(); ++i) {
            const std::string& n = f.names[i];
            if (n.compare(0, 2, "pK") != 0 || !f.is_free[i] || f.at_bound[i] || truth[i] == 0) continue;
            if (std::find(order.begin(), order.end(), n) == order.end()) order.push_back(n);
            const auto at = std::find(small.begin(), small.end(), n);
            double lo[2] = {w.lower[i], w.lower[i]}, hi[2] = {w.upper[i], w.upper[i]};
            if (at != small.end()) {
                const std::size_t k = static_cast<std::size_t>(at - small.begin());
                lo[0] = p95.lower[k], hi[0] = p95.upper[k], lo[1] = pw.lower[k], hi[1] = pw.upper[k];
            }
            Tally* both[] = {&at95[n], &atwider[n]};
            for (int j = 0; j < 2; ++j) {
                both[j]->fits += 1;
                if (std::isnan(lo[j]) || std::isnan(hi[j])) continue;
                both[j]->with += 1;
                both[j]->covered += lo[j] <= truth[i] && truth[i] <= hi[j];
            }
        }
    });
    std::sort(order.begin(), order.end());
    std::printf("class %s: %d sets (from %d); capacity probabilities not at a bound, true value above 0: "
                "profiled below %g, the profile's cut at 0.95 | at %g\n", d.name.c_str(), sets, first, below, wider);
    for (const std::string& n : order) {
        std::printf("%-6s", n.c_str());
        for (const Tally* x : {&at95[n], &atwider[n]}) {
            const double c = x->with > 0 ? x->covered / x->with : NAN;
            std::printf("  %5.0f fits %8.4f +- %.4f", x->fits, c, std::sqrt(c * (1 - c) / x->with));
        }
        std::printf("\n");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: qel_calibration coverage|sizes|boundary|maximum|cost <class> <sets> [threads] [first set]\n");
        return 2;
    }
    const std::string what = argv[1];
    const calibration::DesignClass d = calibration::design_class(argv[2]);
    const int sets = std::atoi(argv[3]);
    const int threads = argc > 4 ? std::min(8, std::max(1, std::atoi(argv[4]))) : 8;
    const int first = argc > 5 ? std::atoi(argv[5]) : 0;
    if (what == "coverage") return coverage(d, sets, threads, first);
    if (what == "sizes") return sizes(d, sets, threads);
    if (what == "boundary") return boundary(d, sets, threads);
    if (what == "maximum") return maximum(d, sets, threads);
    if (what == "cost") return cost(d, sets, threads);
    if (what == "capacitycuts") return capacity_cuts(d, sets, threads, first);
    if (what == "meanscales") return mean_scales(d, sets, threads, first);
    std::fprintf(stderr, "unknown mode %s\n", what.c_str());
    return 2;
}
