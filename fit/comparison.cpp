// Comparing fits: the likelihood-ratio test of nested models, AIC/BIC
// tables, a readable summary of one fit, and the chi-square upper tail
// through the regularized incomplete gamma function.
#include "model_fit.h"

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
    if (x <= 0) return 1;
    const double log_prefix = a * std::log(x) - x - std::lgamma(a);
    if (x < a + 1) {
        double term = 1 / a, sum = term;
        for (int n = 1; n < kGammaIterations; ++n) {
            term *= x / (a + n);
            sum += term;
            if (std::fabs(term) < std::fabs(sum) * kGammaEpsilon) break;
        }
        return std::max(0.0, 1 - sum * std::exp(log_prefix));
    }
    const double tiny = 1e-300;
    double b = x + 1 - a, c = 1 / tiny, d = 1 / b, h = d;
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
    return std::exp(log_prefix) * h;
}

std::string number(double x, const char* format = "%.4g") {
    if (std::isnan(x)) return "NA";
    char buf[64];
    std::snprintf(buf, sizeof buf, format, x);
    return buf;
}

}  // namespace

double chi_square_upper_tail(double x, double df) {
    if (!(df > 0)) throw std::invalid_argument("chi_square_upper_tail: df must be positive");
    if (std::isnan(x)) return std::numeric_limits<double>::quiet_NaN();
    return gamma_q(df / 2, x / 2);
}

LikelihoodRatioTest likelihood_ratio_test(const FitResult& restricted, const FitResult& full) {
    if (!restricted.ok || !full.ok) throw std::invalid_argument("likelihood_ratio_test: a fit failed");
    if (restricted.n_trials != full.n_trials)
        throw std::invalid_argument("likelihood_ratio_test: the fits are of different numbers of trials");
    LikelihoodRatioTest t;
    t.df = full.n_free - restricted.n_free;
    if (t.df < 1)
        throw std::invalid_argument("likelihood_ratio_test: the full model must have more free parameters (" +
                                    std::to_string(full.n_free) + ") than the restricted one (" +
                                    std::to_string(restricted.n_free) + ")");
    t.statistic = 2 * (full.log_likelihood - restricted.log_likelihood);
    t.p_value = t.statistic > 0 ? chi_square_upper_tail(t.statistic, t.df) : 1.0;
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
        if (fits[i].n_trials != fits[0].n_trials)
            throw std::invalid_argument("compare_models: the fits are of different numbers of trials");
        ModelComparison r;
        r.label = labels[i];
        r.log_likelihood = fits[i].log_likelihood;
        r.n_free = fits[i].n_free;
        r.aic = fits[i].aic;
        r.bic = fits[i].bic;
        best_aic = std::min(best_aic, r.aic);
        best_bic = std::min(best_bic, r.bic);
        rows.push_back(r);
    }
    double total = 0;
    for (ModelComparison& r : rows) {
        r.delta_aic = r.aic - best_aic;
        r.delta_bic = r.bic - best_bic;
        r.aic_weight = std::exp(-r.delta_aic / 2);
        total += r.aic_weight;
    }
    for (ModelComparison& r : rows) r.aic_weight /= total;
    return rows;
}

std::string comparison_table(const std::vector<ModelComparison>& rows) {
    std::size_t width = 5;
    for (const ModelComparison& r : rows) width = std::max(width, r.label.size());
    std::ostringstream s;
    char line[256];
    std::snprintf(line, sizeof line, "%-*s %12s %6s %10s %10s %8s %8s %8s\n", static_cast<int>(width), "model",
                  "logLik", "npar", "AIC", "BIC", "dAIC", "dBIC", "wAIC");
    s << line;
    for (const ModelComparison& r : rows) {
        std::snprintf(line, sizeof line, "%-*s %12.2f %6d %10.2f %10.2f %8.2f %8.2f %8.3f\n",
                      static_cast<int>(width), r.label.c_str(), r.log_likelihood, r.n_free, r.aic, r.bic,
                      r.delta_aic, r.delta_bic, r.aic_weight);
        s << line;
    }
    return s.str();
}

std::string summary(const FitResult& f) {
    std::ostringstream s;
    if (!f.participant.empty()) s << "participant " << f.participant << "\n";
    if (!f.ok) {
        s << "fit failed: " << f.message << "\n";
        return s.str();
    }
    // The name column as wide as the longest name ("C[no cue]"), 8 at least.
    int width = 8;
    for (const std::string& n : f.names) width = std::max(width, static_cast<int>(n.size()));
    for (const std::string& n : f.mean_capacity_names) width = std::max(width, static_cast<int>(n.size()));
    width = std::min(width, 40);
    char line[256];
    std::snprintf(line, sizeof line, "%-*s %12s %12s\n", width, "", "estimate", "std.error");
    s << line;
    for (std::size_t i = 0; i < f.names.size(); ++i) {
        const char* note = !f.is_free[i] ? "fixed" : f.at_bound[i] ? "at bound" : "";
        std::snprintf(line, sizeof line, "%-*s %12s %12s  %s\n", width, f.names[i].c_str(),
                      number(f.estimate[i]).c_str(),
                      f.is_free[i] && !f.at_bound[i] ? number(f.standard_error[i]).c_str() : "", note);
        s << line;
    }
    for (std::size_t i = 0; i < f.mean_capacity.size(); ++i) {
        std::snprintf(line, sizeof line, "%-*s %12s %12s  %s\n", width, f.mean_capacity_names[i].c_str(),
                      number(f.mean_capacity[i]).c_str(), number(f.mean_capacity_se[i]).c_str(),
                      "mean capacity");
        s << line;
    }
    s << "log-likelihood " << number(f.log_likelihood, "%.2f") << ", " << f.n_free << " free parameters, "
      << f.n_trials << " trials; AIC " << number(f.aic, "%.2f") << ", BIC " << number(f.bic, "%.2f") << "\n";
    s << (f.converged ? "converged" : "not converged") << " after " << f.iterations << " iterations";
    if (!f.message.empty()) s << "; " << f.message;
    s << "\n";
    return s.str();
}

}  // namespace qelfit
