// Confidence intervals of a fit's parameters that keep to their ranges:
// the normal interval on the scale the fit searches on (log C, log alpha,
// log sigma, log mu, the logit of a weight or capacity probability, t0
// itself) mapped back, and the profile-likelihood interval, found by
// refits with the parameter held fixed.
#include "cancellation.h"
#include "normal_quantile.h"
#include "parameter_table.h"
#include "refit.h"
#include "refits.h"
#include "run_tasks.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace qelfit {

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The scale a parameter's interval is built on: its kind's.
using Scale = IntervalScale;

// The kind of a fit's parameter; throws for a name that is none.
const ParameterKind& kind_of(const std::string& name) {
    const ParameterKind* k = parse_parameter_name(name).kind;
    if (!k) throw std::invalid_argument("intervals: " + name + " is no parameter of the model");
    return *k;
}

Scale scale_of(const std::string& name) { return kind_of(name).interval; }

// u = the parameter on its scale, and back; NaN outside the range.
double to_scale(Scale s, double v) {
    switch (s) {
        case Scale::log: return v > 0 ? std::log(v) : kNaN;
        case Scale::logit: return v > 0 && v < 1 ? std::log(v / (1 - v)) : kNaN;
        case Scale::plain: return v;
    }
    return kNaN;
}
double from_scale(Scale s, double u) {
    switch (s) {
        case Scale::log: return std::exp(u);
        case Scale::logit: return u >= 0 ? 1 / (1 + std::exp(-u)) : std::exp(u) / (1 + std::exp(u));
        case Scale::plain: return u;
    }
    return kNaN;
}
// d u / d v at v.
double slope_of(Scale s, double v) {
    switch (s) {
        case Scale::log: return 1 / v;
        case Scale::logit: return 1 / (v * (1 - v));
        case Scale::plain: return 1;
    }
    return kNaN;
}
// The ends of the range, where the likelihood never drops far enough.
double range_end(Scale s, int side) {
    switch (s) {
        case Scale::log: return side < 0 ? 0 : HUGE_VAL;
        case Scale::logit: return side < 0 ? 0 : 1;
        case Scale::plain: return side < 0 ? -HUGE_VAL : HUGE_VAL;
    }
    return kNaN;
}

// The two-sided normal point of a level.
double normal_point(double level, const char* who) {
    if (!(level > 0 && level < 1)) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "%s: level must be between 0 and 1 (it is %g)", who, level);
        throw std::invalid_argument(buf);
    }
    return normal_quantile(0.5 + level / 2);
}

// Whether a parameter of the fit has an interval at all.
bool has_interval(const FitResult& fit, std::size_t i) {
    return i < fit.is_free.size() && fit.is_free[i] && !(i < fit.at_bound.size() && fit.at_bound[i]);
}

// The standard error on the parameter's scale (NaN when not available).
double scale_se(const FitResult& fit, std::size_t i, Scale s) {
    const double v = fit.estimate[i];
    const double se = i < fit.standard_error.size() ? fit.standard_error[i] : kNaN;
    if (!std::isfinite(to_scale(s, v)) || !(se >= 0)) return kNaN;
    return se * slope_of(s, v);
}

// Refits per end of a profile interval, at most, and how close the root
// of the signed root deviance has to come to the normal point.
constexpr int kProfileRefits = 12;
constexpr double kProfileTolerance = 1e-2;
// How far from the estimate (on the parameter's scale) an end is looked
// for before the range's end is taken: a factor of e^12 on the log
// scale, odds of e^12 past the estimate's, 1000 ms of t0.
constexpr double kLogReach = 12, kPlainReach = 1000;

// One end of the profile interval of entry i: the point on the side
// `side` (-1 below, +1 above) where the root deviance
// sqrt(2 (LL max - LL profile)) reaches z, found on the parameter's scale
// by the secant through the estimate, then regula falsi in the bracket.
double profile_end(const Trials& trials, const FitOptions& options, const FitResult& fit, std::size_t i, int side,
                   double z) {
    const Scale s = scale_of(fit.names[i]);
    const double u0 = to_scale(s, fit.estimate[i]);
    if (!std::isfinite(u0)) return kNaN;
    const double reach = s == Scale::plain ? kPlainReach : kLogReach;
    double step = z * scale_se(fit, i, s);
    if (!(step > 0 && std::isfinite(step))) step = s == Scale::plain ? 10 : 0.5;
    step = std::min(step, reach);
    std::vector<double> start = fit.estimate;
    // The bracket: t_in below the point (root deviance r_in < z), t_out beyond it.
    double t_in = 0, r_in = 0, t_out = kNaN, r_out = kNaN;
    double t = step;
    for (int k = 0; k < kProfileRefits; ++k) {
        qel::check_stop();
        const double v = from_scale(s, u0 + side * t);
        const detail::Refit refit = detail::refit_holding(trials, options, static_cast<int>(i), v, start);
        const double deviance = refit.ok ? 2 * (fit.log_likelihood - refit.log_likelihood) : HUGE_VAL;
        const double r = std::isfinite(deviance) ? std::sqrt(std::max(0.0, deviance)) : HUGE_VAL;
        if (std::fabs(r - z) < kProfileTolerance) return v;
        if (r < z) {
            t_in = t;
            r_in = r;
            if (refit.ok) start = refit.estimate;
        } else {
            t_out = t;
            r_out = r;
        }
        if (std::isnan(t_out)) {
            if (t >= reach) return range_end(s, side);
            // The root deviance is about linear in t: the secant through the estimate.
            const double next = r_in > 0 ? t * z / r_in : 3 * t;
            t = std::min({next * 1.05, 3 * t, reach});
            continue;
        }
        if (std::isfinite(r_out)) {
            t = t_in + (t_out - t_in) * (z - r_in) / (r_out - r_in);
            // Keep off the bracket's ends, where regula falsi crawls.
            const double w = t_out - t_in;
            t = std::max(t_in + 0.1 * w, std::min(t_out - 0.1 * w, t));
        } else {
            t = 0.5 * (t_in + t_out);
        }
    }
    // The best point of the bracket.
    const double tb = std::isnan(t_out) ? t_in : (std::isfinite(r_out) ? t_in + (t_out - t_in) * (z - r_in) / (r_out - r_in)
                                                                        : t_in);
    return from_scale(s, u0 + side * tb);
}

// The first value tried above an estimate at 0 (sigma in ms, a weight,
// capacity probability or alpha), and the factors of the search upwards.
constexpr double kFirstAboveTime = 2, kFirstAboveProbability = 0.01;
constexpr double kAboveGrowth = 4;
// A lower end on the fit's scale below this (a weight, capacity
// probability or alpha) is tried at 0.
constexpr double kNearZero = 0.01;

// The upper end of the one-sided interval [0, upper] of an estimate at 0:
// where the root deviance reaches z, searched on the log of the value
// (the root deviance grows like the value for sigma, whose likelihood is
// even in it, and like its square root for a probability).
double boundary_end(const Trials& trials, const FitOptions& options, const FitResult& fit, std::size_t i, double z) {
    const Scale s = scale_of(fit.names[i]);
    const double top = s == Scale::logit ? 1 : HUGE_VAL;
    const bool time = kind_of(fit.names[i]).time;
    double v = time ? kFirstAboveTime : kFirstAboveProbability;
    std::vector<double> start = fit.estimate;
    double v_in = 0, r_in = 0, v_out = kNaN, r_out = kNaN;
    for (int k = 0; k < kProfileRefits; ++k) {
        qel::check_stop();
        const detail::Refit refit = detail::refit_holding(trials, options, static_cast<int>(i), v, start);
        const double deviance = refit.ok ? 2 * (fit.log_likelihood - refit.log_likelihood) : HUGE_VAL;
        const double r = std::isfinite(deviance) ? std::sqrt(std::max(0.0, deviance)) : HUGE_VAL;
        if (std::fabs(r - z) < kProfileTolerance) return v;
        if (r < z) {
            v_in = v;
            r_in = r;
            if (refit.ok) start = refit.estimate;
        } else {
            v_out = v;
            r_out = r;
        }
        if (std::isnan(v_out)) {
            if (s == Scale::logit) {
                if (v >= 0.999) return top;
                v = std::min(1 - (1 - v) / kAboveGrowth, std::max(v * kAboveGrowth, 0.0));
                v = std::min(v, 0.5 + v / 2);
            } else {
                if (v > std::exp(kLogReach) * (time ? kFirstAboveTime : 1)) return top;
                v *= r_in > 0 ? std::min(kAboveGrowth, std::max(1.2, 1.05 * z / r_in)) : kAboveGrowth;
            }
            continue;
        }
        if (v_in <= 0) {
            v = v_out / kAboveGrowth;  // the bracket's lower end still at 0
            continue;
        }
        // Regula falsi on the log of the value, kept off the bracket's ends.
        const double a = std::log(v_in), b = std::log(v_out);
        double t = std::isfinite(r_out) ? a + (b - a) * (z - r_in) / (r_out - r_in) : 0.5 * (a + b);
        t = std::max(a + 0.1 * (b - a), std::min(b - 0.1 * (b - a), t));
        v = std::exp(t);
    }
    if (std::isnan(v_out)) return v_in > 0 ? v_in : top;
    return v_in > 0 && std::isfinite(r_out)
               ? std::exp(std::log(v_in) + (std::log(v_out) - std::log(v_in)) * (z - r_in) / (r_out - r_in))
               : v_out;
}

// The fit's own participant's trials among `trials`, and the options of
// its refits: the fit's model and search, on the threads `options` give.
// Options that give another model than the fit's are refused; so are, for
// a fit that holds no model, options that give other parameters than its
// own (std::invalid_argument naming `who`).
Trials refit_trials(const Trials& trials, const FitResult& fit, const FitOptions& options, FitOptions& each,
                    const std::string& who) {
    Trials own = own_trials(trials, fit, who);
    if (fit.model_missing.empty()) {
        Model given = options;
        if (given.kmax < 0) given.kmax = fit.model.kmax;
        const std::string differs = model_difference(fit.model, given, "the fit", "these options");
        if (!differs.empty())
            throw std::invalid_argument(who + ": these options are not the fit's model (" + differs +
                                        "); leave them out: the refits take the fit's own model");
        each = refit_options(fit, options.threads, who);
    } else {
        each = options;
    }
    each.progress = nullptr;
    each.starts = 1;
    detail::capacity_model(fit.capacity_model).refit_options(fit, each);
    // The options must give the fit's parameters, free where it had them free.
    std::vector<std::string> names_here;
    std::vector<char> free_here;
    detail::layout_of(own, each, names_here, free_here);
    if (names_here != fit.names)
        throw std::invalid_argument(who + ": these options give other parameters than the fit's; "
                                    "give the options the fit was made with");
    for (std::size_t i = 0; i < fit.names.size() && i < fit.is_free.size(); ++i)
        if ((free_here[i] != 0) != (fit.is_free[i] != 0))
            throw std::invalid_argument(who + ": " + fit.names[i] + " is " + (fit.is_free[i] ? "free" : "fixed") +
                                        " in the fit, " + (free_here[i] ? "free" : "fixed") +
                                        " with these options; give the options the fit was made with");
    return own;
}

// The mean capacity's delta-method standard error leaves out the capacity
// probabilities held at 0 and comes from the expected information at the
// estimates; on the shipped designs its intervals on the logit scale of
// meanK / kmax cover 92% at the nominal 95%. Widened by this factor they
// cover 95%.
constexpr double kMeanCapacityWidening = 1.15;

// Whether the default intervals profile a parameter: C, t0 and sigma,
// whose intervals on the fit's scale cover too rarely where the onset is
// poorly determined, and small capacity probabilities (the parameter
// table's profiled_below).
bool profiled_by_default(const FitResult& fit, std::size_t i) {
    const double below = kind_of(fit.names[i]).profiled_below;
    return below == HUGE_VAL || fit.estimate[i] < below;
}

// Whether an estimate at a bound is at 0 (not run off towards infinity,
// nor an onset held at an exposure), where a one-sided interval holds.
bool at_zero_bound(const FitResult& fit, std::size_t i) {
    if (!(i < fit.at_bound.size() && fit.at_bound[i] && fit.is_free[i])) return false;
    const ParameterKind* k = parse_parameter_name(fit.names[i]).kind;
    if (!k || k->zero != ZeroBound::held) return false;
    return fit.estimate[i] < 1e-3;
}

// Whether entry i is t0 held at an exposure (a fixed onset whose reports
// there forbid a later one).
bool onset_at_an_exposure(const FitResult& fit, std::size_t i) {
    return i < fit.at_bound.size() && fit.at_bound[i] && fit.is_free[i] &&
           kind_of(fit.names[i]).id == ParameterId::t0;
}

}  // namespace

ConfidenceIntervals confidence_intervals(const FitResult& fit, double level) {
    const double z = normal_point(level, "confidence intervals");
    ConfidenceIntervals ci;
    ci.names = fit.names;
    ci.level = level;
    ci.method = "wald-transformed";
    ci.lower.assign(fit.names.size(), kNaN);
    ci.upper.assign(fit.names.size(), kNaN);
    if (!fit.ok) return ci;
    for (std::size_t i = 0; i < fit.names.size() && i < fit.estimate.size(); ++i) {
        if (!has_interval(fit, i)) continue;
        const Scale s = scale_of(fit.names[i]);
        const double se = scale_se(fit, i, s);
        if (!std::isfinite(se)) continue;
        const double u = to_scale(s, fit.estimate[i]);
        ci.lower[i] = from_scale(s, u - z * se);
        ci.upper[i] = from_scale(s, u + z * se);
    }
    return ci;
}

ConfidenceIntervals profile_intervals(const Trials& trials, const FitResult& fit, const FitOptions& options,
                                      const std::vector<std::string>& names, double level) {
    const double z = normal_point(level, "profile intervals");
    FitOptions each;
    const Trials own = refit_trials(trials, fit, options, each, "profile intervals");
    std::vector<std::size_t> chosen;
    if (names.empty()) {
        for (std::size_t i = 0; i < fit.names.size(); ++i)
            if (has_interval(fit, i)) chosen.push_back(i);
    } else {
        for (const std::string& n : names) {
            const auto it = std::find(fit.names.begin(), fit.names.end(), n);
            if (it == fit.names.end())
                throw std::invalid_argument("profile intervals: the fit has no parameter \"" + n + "\"");
            chosen.push_back(static_cast<std::size_t>(it - fit.names.begin()));
        }
    }
    ConfidenceIntervals ci;
    ci.level = level;
    ci.method = "profile";
    for (std::size_t i : chosen) ci.names.push_back(fit.names[i]);
    ci.lower.assign(chosen.size(), kNaN);
    ci.upper.assign(chosen.size(), kNaN);
    detail::run_tasks(2 * chosen.size(), options.threads, [&](std::size_t task) {
        const std::size_t k = task / 2;
        const std::size_t i = chosen[k];
        if (!has_interval(fit, i)) return;
        const int side = task % 2 == 0 ? -1 : 1;
        const double end = profile_end(own, each, fit, i, side, z);
        (side < 0 ? ci.lower : ci.upper)[k] = end;
    });
    return ci;
}

}  // namespace qelfit

namespace qelfit {

ConfidenceIntervals intervals(const Trials& trials, const FitResult& fit, const FitOptions& options, double level) {
    const double z = normal_point(level, "confidence intervals");
    FitOptions each;
    const Trials own = refit_trials(trials, fit, options, each, "confidence intervals");
    ConfidenceIntervals ci = confidence_intervals(fit, level);
    ci.method = "default";
    // At 0: the profile's cut, the lower end at the bound.
    const double z_one = z;
    std::vector<std::size_t> ends;  // 2 i + (0 lower, 1 upper); upper alone at 0
    for (std::size_t i = 0; i < fit.names.size(); ++i) {
        if (at_zero_bound(fit, i)) {
            ci.lower[i] = 0;
            ends.push_back(2 * i + 1);
        } else if (onset_at_an_exposure(fit, i)) {
            // A fixed onset held where an exposure's reports forbid a
            // later one: beyond it the refits spread the onset (sigma).
            ends.push_back(2 * i);
            ends.push_back(2 * i + 1);
        } else if (has_interval(fit, i) && profiled_by_default(fit, i)) {
            ends.push_back(2 * i);
            ends.push_back(2 * i + 1);
        }
    }
    // An interval on the fit's scale that reaches close to 0 (a small
    // weight or capacity probability, alpha) never holds 0 itself: it
    // reaches 0 when the bound's refit lies within the one-sided cut.
    for (std::size_t i = 0; i < fit.names.size(); ++i) {
        const Scale s = scale_of(fit.names[i]);
        if (at_zero_bound(fit, i) || profiled_by_default(fit, i) || s == Scale::plain) continue;
        if (ci.lower[i] < kNearZero) ends.push_back(2 * i);
    }
    detail::run_tasks(ends.size(), options.threads, [&](std::size_t task) {
        const std::size_t i = ends[task] / 2;
        const int side = ends[task] % 2 == 0 ? -1 : 1;
        if (at_zero_bound(fit, i)) {
            ci.upper[i] = boundary_end(own, each, fit, i, z_one);
        } else if (!profiled_by_default(fit, i)) {
            const detail::Refit refit = detail::refit_holding(own, each, static_cast<int>(i), 0, fit.estimate);
            if (refit.ok && 2 * (fit.log_likelihood - refit.log_likelihood) <= z_one * z_one) ci.lower[i] = 0;
        } else {
            (side < 0 ? ci.lower : ci.upper)[i] = profile_end(own, each, fit, i, side, z);
        }
    });
    // The mean capacities: the normal interval of logit(meanK / kmax),
    // its standard error widened by kMeanCapacityWidening, mapped back
    // (an estimate at 0 or kmax: the widened normal interval, inside 0..kmax).
    double kmax = 0;  // the largest capacity of the fit's capacity probabilities
    for (const std::string& n : fit.names) {
        const ParameterName pn = parse_parameter_name(n);
        if (pn.kind && pn.kind->id == ParameterId::capacity) kmax = std::max(kmax, static_cast<double>(pn.member));
    }
    for (std::size_t i = 0; i < fit.mean_capacity_names.size(); ++i) {
        const double m = fit.mean_capacity[i], se = fit.mean_capacity_se[i] * kMeanCapacityWidening;
        ci.names.push_back(fit.mean_capacity_names[i]);
        if (!std::isfinite(se)) {
            ci.lower.push_back(kNaN);
            ci.upper.push_back(kNaN);
        } else if (m > 0 && m < kmax) {
            const double u = std::log(m / (kmax - m)), su = se * kmax / (m * (kmax - m));
            ci.lower.push_back(kmax * from_scale(Scale::logit, u - z * su));
            ci.upper.push_back(kmax * from_scale(Scale::logit, u + z * su));
        } else {
            ci.lower.push_back(std::max(0.0, m - z * se));
            ci.upper.push_back(std::min(kmax, m + z * se));
        }
    }
    return ci;
}

}  // namespace qelfit
