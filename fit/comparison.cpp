// Comparing fits: the likelihood-ratio test of nested models, AIC/BIC
// tables, and the chi-square upper tail through the regularized
// incomplete gamma function.
#include "log_gamma.h"
#include "model_fit.h"
#include "parameter_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <stdexcept>

namespace qelfit {

namespace {

// Relative accuracy and iteration bound of the series and the continued
// fraction of the incomplete gamma function.
constexpr double kGammaEpsilon = 1e-15;
constexpr int kGammaIterations = 10000;

// Q(a, x) = Gamma(a, x) / Gamma(a): the series of P for x < a + 1, the
// continued fraction of Q (modified Lentz) beyond.
double gamma_q(double a, double x) {
    // Also keeps the logarithm below away from 0 and negative x; the whole distribution lies above
    // such an x.
    if (x <= 0) return 1;
    // The common factor x^a exp(-x) / Gamma(a), held as a logarithm so that its parts cannot
    // overflow before they cancel.
    const double log_prefix = a * std::log(x) - x - detail::log_gamma(a);
    if (x < a + 1) {
        // Each term is the one before times x / (a + n). For a = 1, x = 1 the terms 1, 1/2, 1/6,
        // ... add up to e - 1 = 1.718; times exp(-1) that is P = 0.632, so Q = 0.368.
        double term = 1 / a, sum = term;
        for (int n = 1; n < kGammaIterations; ++n) {
            term *= x / (a + n);
            sum += term;
            if (std::fabs(term) < std::fabs(sum) * kGammaEpsilon) break;
        }
        // Rounding can take the sum slightly above 1; the clamp keeps the tail from turning
        // negative.
        return std::max(0.0, 1 - sum * std::exp(log_prefix));
    }
    // Stands in for a zero c or d, since both are used as divisors in the recurrence.
    const double tiny = 1e-300;
    double b = x + 1 - a, c = 1 / tiny, d = 1 / b, h = d;
    // h is the fraction so far and delta the factor of one more level, so a delta of 1 means it
    // has settled. For a = 1, b starts at x and the first an is 0: h stays 1/x and the result is
    // exp(-x).
    for (int i = 1; i < kGammaIterations; ++i) {
        const double an = -i * (i - a);
        b += 2;
        d = an * d + b;
        if (std::fabs(d) < tiny) d = tiny;
        c = b + an / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1 / d;
        const double delta = d * c;
        h *= delta;
        if (std::fabs(delta - 1) < kGammaEpsilon) break;
    }
    // Q is computed directly here, not as 1 - P, so a very small tail keeps its relative accuracy.
    return std::exp(log_prefix) * h;
}

std::string number(double x, const char* format = "%.4g") {
    // Only NaN is replaced. The format passed in must take exactly one double.
    if (std::isnan(x)) return "NA";
    char buf[64];
    std::snprintf(buf, sizeof buf, format, x);
    return buf;
}

}  // namespace

double chi_square_upper_tail(double x, double df) {
    // Written as a negation so that a NaN df is refused too.
    if (!(df > 0)) throw std::invalid_argument("chi_square_upper_tail: df must be positive");
    if (std::isnan(x)) return std::numeric_limits<double>::quiet_NaN();
    // A chi-square with df degrees of freedom is twice a gamma variable of shape df / 2, hence
    // both halves. For df = 2 and x = 5.991 this is exp(-2.996) = 0.05.
    return gamma_q(df / 2, x / 2);
}

namespace {

const double kPi = 3.14159265358979323846;

// Whether a value fixed at x lies on the boundary of the parameter's range:
// 0 for the kinds held at 0 in the search (sigma, mu, alpha, a weight or a
// capacity probability).
bool on_boundary(const std::string& name, double x) {
    // A name that parses to no kind counts as not on the boundary. The comparison with 0 is exact:
    // a value fixed at 1e-9 is an interior one.
    const ParameterKind* k = parse_parameter_name(name).kind;
    return k && k->zero == ZeroBound::held && x == 0;
}

// P(sum_k weights[k] chi2(k) > x), chi2(0) the point mass at 0.
double mixture_upper_tail(const std::vector<double>& weights, double x) {
    // At 0 the p value is 1 whatever the weights. Above 0 the point mass contributes nothing, so
    // the sum starts at k = 1: weights {0.5, 0.5} at x = 2.706 give 0.5 * 0.10 = 0.05.
    if (!(x > 0)) return 1;
    double p = 0;
    for (std::size_t k = 1; k < weights.size(); ++k)
        if (weights[k] > 0) p += weights[k] * chi_square_upper_tail(x, static_cast<double>(k));
    return p;
}

// Fits of the same trials, as far as their digests tell (a fit built by
// hand may have none).
bool same_trials(const FitResult& a, const FitResult& b) {
    return a.trials_digest.empty() || b.trials_digest.empty() || a.trials_digest == b.trials_digest;
}

std::string fits_of(const FitResult& a, const FitResult& b) {
    return a.participant == b.participant ? "the two fits of participant " + a.participant
                                          : "the fits of participants " + a.participant + " and " + b.participant;
}

// The rounding of two sums of log probabilities, relative to the larger
// of 1 and |log L|: a statistic within it of 0 is 0 (two fits that reached
// the same point, say sigma = 0 in both), one below it means the full fit
// stopped short of its maximum.
constexpr double kNegativeStatistic = 1e-6;

std::string negative_note(const FitResult& restricted, const FitResult& full, double statistic) {
    if (!(statistic < 0)) return "";
    return "participant " + full.participant + ": the full fit (log L " + number(full.log_likelihood, "%.2f") +
           ") is worse than the restricted one (" + number(restricted.log_likelihood, "%.2f") +
           "), so it did not reach its maximum; fit it again (more starts) before testing";
}

// Failed fits are refused first, before any of their numbers are compared. The last check ensures
// df >= 1, which the weights in null_distribution rely on.
void check_pair(const FitResult& restricted, const FitResult& full) {
    if (!restricted.ok || !full.ok) throw std::invalid_argument("likelihood_ratio_test: a fit failed");
    if (restricted.n_trials != full.n_trials)
        throw std::invalid_argument("likelihood_ratio_test: the fits are of different numbers of trials");
    if (!same_trials(restricted, full))
        throw std::invalid_argument("likelihood_ratio_test: " + fits_of(restricted, full) +
                                    " were fitted to different trials");
    if (full.n_free <= restricted.n_free)
        throw std::invalid_argument("likelihood_ratio_test: the full model must have more free parameters (" +
                                    std::to_string(full.n_free) + ") than the restricted one (" +
                                    std::to_string(restricted.n_free) + ")");
}

// The restrictions on the boundary and the weights of the null mixture of
// one participant's test (empty weights: not available).
void null_distribution(const FitResult& restricted, const FitResult& full, LikelihoodRatioTest& t) {
    std::vector<int> at;  // entries of the full fit
    // Collects the parameters that are free in the full fit and fixed at their zero bound in the
    // restricted one, matched by name. A sigma fixed at 0 counts; an alpha fixed at 0.5 is an
    // ordinary restriction and stays in r.
    for (std::size_t i = 0; i < full.names.size(); ++i) {
        if (!full.is_free[i]) continue;
        for (std::size_t j = 0; j < restricted.names.size(); ++j)
            if (restricted.names[j] == full.names[i] && !restricted.is_free[j] &&
                on_boundary(restricted.names[j], restricted.estimate[j])) {
                at.push_back(static_cast<int>(i));
                t.boundary.push_back(full.names[i] + " = 0");
            }
    }
    // A block that adds up to 1 has one restriction fewer than members at 0.
    const int b = std::min<int>(static_cast<int>(at.size()), t.df);
    // The ordinary restrictions, each adding one full degree of freedom to every component of the
    // mixture.
    const int r = t.df - b;
    t.weights.assign(t.df + 1, 0.0);
    if (b == 0) {
        t.weights[r] = 1;
        t.null_distribution = "chi-square, " + std::to_string(t.df) + " df";
    } else if (b == 1) {
        // Under the null the estimate of the bounded parameter falls on its bound half of the time
        // and then adds no degree of freedom. With df = 3 and one such parameter, r = 2 and the
        // weights are {0, 0, 0.5, 0.5}.
        t.weights[r] = t.weights[r + 1] = 0.5;
        t.null_distribution = "1/2 chi-square(" + std::to_string(r) + ") + 1/2 chi-square(" + std::to_string(r + 1) +
                              "), " + t.boundary[0] + " on the boundary";
    } else {
        // Stays NaN unless exactly two entries match two restrictions; an unusable covariance also
        // leaves it non-finite. Either way the mixture is reported as not available.
        double rho = NAN;
        if (b == 2 && at.size() == 2) {
            const std::size_t N = full.names.size();
            const double v11 = full.covariance[at[0] * N + at[0]], v22 = full.covariance[at[1] * N + at[1]];
            rho = full.covariance[at[0] * N + at[1]] / std::sqrt(v11 * v22);
        }
        if (std::isfinite(rho) && std::fabs(rho) <= 1) {
            // The outer weights are the chances that neither or both estimates leave the bound,
            // which depend on their correlation. The three add up to 1: rho = 0 gives 0.25, 0.5,
            // 0.25, and rho = 0.5 gives a = 1/12, so 0.167, 0.5, 0.333.
            const double a = std::asin(rho) / (2 * kPi);
            t.weights[r] = 0.25 - a;
            t.weights[r + 1] = 0.5;
            t.weights[r + 2] = 0.25 + a;
            t.null_distribution = "chi-bar-square, " + t.boundary[0] + " and " + t.boundary[1] +
                                  " on the boundary (correlation " + number(rho, "%.2f") + ")";
        } else {
            // Empty weights are the signal that p_values and the pooled test read as not
            // available.
            t.weights.clear();
            t.null_distribution = "not available (" + std::to_string(b) +
                                  " parameters on the boundary); the plain chi-square's p value is conservative, "
                                  "a parametric bootstrap of the test gives the exact one";
        }
    }
}

// Needs statistic, df and weights already set. Without weights the plain p value stands in; it is
// never below the mixture's, whose components have at most df degrees of freedom.
void p_values(LikelihoodRatioTest& t) {
    t.p_plain = t.statistic > 0 ? chi_square_upper_tail(t.statistic, t.df) : 1.0;
    t.p_value = t.weights.empty() ? t.p_plain : mixture_upper_tail(t.weights, t.statistic);
}

}  // namespace

double likelihood_ratio_statistic(const FitResult& restricted, const FitResult& full) {
    const double g = 2 * (full.log_likelihood - restricted.log_likelihood);
    // The tolerance grows with the log likelihood: at log L = -5000 it is 0.005, so a g of -0.004
    // becomes 0 while -0.02 stays negative and earns the note.
    return std::fabs(g) <= kNegativeStatistic * std::max(1.0, std::fabs(full.log_likelihood)) ? 0.0 : g;
}

// The order matters: null_distribution reads df, and p_values reads the statistic and the weights.
LikelihoodRatioTest likelihood_ratio_test(const FitResult& restricted, const FitResult& full) {
    check_pair(restricted, full);
    LikelihoodRatioTest t;
    t.df = full.n_free - restricted.n_free;
    t.statistic = likelihood_ratio_statistic(restricted, full);
    null_distribution(restricted, full, t);
    p_values(t);
    t.note = negative_note(restricted, full, t.statistic);
    return t;
}

LikelihoodRatioTest likelihood_ratio_test(const std::vector<FitResult>& restricted,
                                          const std::vector<FitResult>& full) {
    if (restricted.size() != full.size() || restricted.empty())
        throw std::invalid_argument("likelihood_ratio_test: give the fits of the same participants, in the same "
                                    "order, for both models");
    LikelihoodRatioTest total;
    // A single weight on chi2(0) is the neutral start of the convolution: the first participant's
    // weights pass through unchanged.
    total.weights.assign(1, 1.0);
    bool available = true;
    int boundary_tests = 0;
    for (std::size_t i = 0; i < full.size(); ++i) {
        if (restricted[i].participant != full[i].participant)
            throw std::invalid_argument("likelihood_ratio_test: participant " + restricted[i].participant +
                                        " is paired with " + full[i].participant +
                                        "; give the fits of the same participants in the same order");
        const LikelihoodRatioTest one = likelihood_ratio_test(restricted[i], full[i]);
        total.statistic += one.statistic;
        total.df += one.df;
        if (!one.note.empty()) total.note += (total.note.empty() ? "" : "; ") + one.note;
        for (const std::string& b : one.boundary) total.boundary.push_back(full[i].participant + ": " + b);
        if (!one.boundary.empty()) ++boundary_tests;
        if (one.weights.empty()) available = false;
        // Once one participant has no mixture the total has none, but statistics, df, notes and
        // boundary entries still add up for the plain p value.
        if (!available) continue;
        // The sum of independent mixtures: the convolution of their weights.
        std::vector<double> w(total.weights.size() + one.weights.size() - 1, 0.0);
        // Independent chi2(a) and chi2(b) add up to chi2(a + b), so products of weights collect at
        // index a + b. Two participants with {0.5, 0.5} give {0.25, 0.5, 0.25}.
        for (std::size_t a = 0; a < total.weights.size(); ++a)
            for (std::size_t b = 0; b < one.weights.size(); ++b) w[a + b] += total.weights[a] * one.weights[b];
        total.weights = std::move(w);
    }
    if (!available) {
        total.weights.clear();
        total.null_distribution = "not available (a participant's is not); the plain chi-square's p value is "
                                  "conservative";
    } else if (boundary_tests == 0) {
        total.null_distribution = "chi-square, " + std::to_string(total.df) + " df";
    } else {
        total.null_distribution = "mixture over the " + std::to_string(full.size()) + " participants (" +
                                  std::to_string(boundary_tests) + " with parameters on the boundary)";
    }
    p_values(total);
    return total;
}

LikelihoodRatioTest bootstrap_likelihood_ratio_test(const Trials& trials, const FitOptions& restricted,
                                                    const FitOptions& full, int sets, unsigned seed) {
    if (sets < 1) throw std::invalid_argument("bootstrap_likelihood_ratio_test: sets must be at least 1");
    const FitResult r = fit(trials, restricted), f = fit(trials, full);
    // Throws if either fit to the observed trials failed, before any simulation is run. Its plain
    // p value and weights stay in the result; only the p value and the description are replaced
    // below.
    LikelihoodRatioTest t = likelihood_ratio_test(r, f);
    // The data are simulated from the restricted fit's estimates, so the statistics below follow
    // the null hypothesis.
    const ConditionParameters null = condition_parameters(r);
    int used = 0, as_large = 0;
    for (int s = 0; s < sets; ++s) {
        // Multiplying the seed keeps the sets of neighbouring seeds apart for up to 100003 sets:
        // seed 2, set 5 runs on 200011. The wide type prevents the product from wrapping at 32
        // bits.
        const Trials sim = simulate(trials, null, static_cast<unsigned long long>(seed) * 100003ull + s);
        const FitResult rs = fit(sim, restricted), fs = fit(sim, full);
        // A set counts only if both models converged on it; otherwise it leaves the numerator and
        // the denominator alike.
        if (!(rs.ok && fs.ok && rs.converged && fs.converged)) continue;
        ++used;
        if (likelihood_ratio_statistic(rs, fs) >= t.statistic) ++as_large;
    }
    if (used == 0) throw std::invalid_argument("bootstrap_likelihood_ratio_test: no simulated data set was fitted");
    t.bootstrap_sets = used;
    // The observed data count as one more set, so p is never 0: 4 of 99 sets as large give 5 / 100
    // = 0.05.
    t.p_value = (1.0 + as_large) / (1.0 + used);
    t.null_distribution = "parametric bootstrap, " + std::to_string(used) + " data sets";
    return t;
}

std::vector<ModelComparison> compare_models(const std::vector<FitResult>& fits,
                                            const std::vector<std::string>& labels) {
    if (fits.size() != labels.size())
        throw std::invalid_argument("compare_models: one label per fit is needed");
    std::vector<ModelComparison> rows;
    double best_aic = HUGE_VAL, best_bic = HUGE_VAL;
    for (std::size_t i = 0; i < fits.size(); ++i) {
        if (!fits[i].ok) throw std::invalid_argument("compare_models: the fit of " + labels[i] + " failed");
        // Each fit is held against the first, since likelihoods, and so AIC and BIC, compare only
        // on the same trials.
        if (fits[i].n_trials != fits[0].n_trials)
            throw std::invalid_argument("compare_models: the fits are of different numbers of trials");
        if (!same_trials(fits[0], fits[i]))
            throw std::invalid_argument("compare_models: " + fits_of(fits[0], fits[i]) + " (" + labels[0] + " and " +
                                        labels[i] + ") were fitted to different trials");
        ModelComparison r;
        r.label = labels[i];
        r.mean_capacity_names = fits[i].mean_capacity_names;
        r.mean_capacity = fits[i].mean_capacity;
        r.mean_capacity_se = fits[i].mean_capacity_se;
        r.log_likelihood = fits[i].log_likelihood;
        r.n_free = fits[i].n_free;
        r.aic = fits[i].aic;
        r.bic = fits[i].bic;
        best_aic = std::min(best_aic, r.aic);
        best_bic = std::min(best_bic, r.bic);
        rows.push_back(r);
    }
    double total = 0;
    // A second pass, because the differences need the minimum over every row.
    for (ModelComparison& r : rows) {
        r.delta_aic = r.aic - best_aic;
        r.delta_bic = r.bic - best_bic;
        // Taken from the difference, not from the AIC itself, whose exponential would underflow to
        // 0 at an AIC of 2000. Differences of 0 and 2 give 1 and 0.368, normalised below to 0.731
        // and 0.269.
        r.aic_weight = std::exp(-r.delta_aic / 2);
        total += r.aic_weight;
    }
    for (ModelComparison& r : rows) r.aic_weight /= total;
    return rows;
}

std::string comparison_table(const std::vector<ModelComparison>& rows) {
    // The length of the heading "model", the least width of the first column.
    std::size_t width = 5;
    for (const ModelComparison& r : rows) width = std::max(width, r.label.size());
    std::ostringstream s;
    char line[256];
    std::snprintf(line, sizeof line, "%-*s %12s %6s %10s %10s %8s %8s %8s\n", static_cast<int>(width), "model",
                  "logLik", "npar", "AIC", "BIC", "dAIC", "dBIC", "wAIC");
    s << line;
    for (const ModelComparison& r : rows) {
        // The field widths repeat those of the heading above; change both together or the columns
        // drift apart.
        std::snprintf(line, sizeof line, "%-*s %12.2f %6d %10.2f %10.2f %8.2f %8.2f %8.3f\n",
                      static_cast<int>(width), r.label.c_str(), r.log_likelihood, r.n_free, r.aic, r.bic,
                      r.delta_aic, r.delta_bic, r.aic_weight);
        s << line;
    }
    return s.str();
}

}  // namespace qelfit
