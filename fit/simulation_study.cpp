// Simulation studies: the participants of each study drawn from a seed
// mixed from the study's seed and index, simulated, fitted with the
// general (and the restricted) model one after the other, and reduced to
// sums per parameter and the two tests' outcomes; the summary over
// studies; the studies' results as lines of JSON, and the checkpoint file.
#include "simulation_study.h"

#include "cancellation.h"
#include "content_digest.h"
#include "log_gamma.h"
#include "option_checks.h"
#include "parameter_table.h"
#include "random_draws.h"
#include "run_tasks.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <limits>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <unordered_map>

#include <sys/stat.h>
#include <unistd.h>

namespace qelfit {

namespace {

// Measures how well a model recovers known parameters, and how often its tests reject, by
// simulating data and fitting them again. Control runs from run_studies through the thread pool to
// run_study, where a participant's generator depends only on the plan's seed, the study's index
// and the participant's number, so studies can run in any order or batch. A study is kept as
// additive sums and test outcomes, which summarize pools. Checkpoints carry these as digested
// lines under study_key, which must match the plan before a stored study is used again.
// check_study has to accept a plan first.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Each step can be inverted on 64 bits, so distinct inputs give distinct outputs; unsigned
// overflow wraps by definition. The constants are part of the results: another value changes the
// participants' draws, while study_key would still accept checkpoints made with the old ones.
std::uint64_t splitmix64(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
}

// The name's plain part and its condition ("C[cue]": "C", "cue").
void split_name(const std::string& name, std::string& base, std::string& label) {
    const std::size_t b = name.find('[');
    // A bracket that is not closed leaves the whole name as the base. An empty name has no
    // bracket, so back() is not reached for it.
    if (b == std::string::npos || name.back() != ']') {
        base = name;
        label.clear();
        return;
    }
    base = name.substr(0, b);
    label = name.substr(b + 1, name.size() - b - 2);
}

// A label that is not found falls back to the first set, which is how a single unlabelled truth
// serves all conditions. With no set at all, at(0) throws std::out_of_range.
const Parameters& parameters_in(const ConditionParameters& truth, const std::string& label) {
    for (std::size_t i = 0; i < truth.labels.size(); ++i)
        if (truth.labels[i] == label) return truth.values[i];
    return truth.values.at(0);
}

bool is_capacity_probability(const std::string& name) {
    // A name the table does not know has no kind and counts as no capacity probability.
    const ParameterKind* k = parse_parameter_name(name).kind;
    return k && k->shape == ParameterShape::per_capacity;
}

// Whether an effect of `kind` is that of the mean capacity.
bool by_mean_capacity(const std::string& kind) {
    const ParameterKind* k = find_parameter_kind(kind);
    return k && k->shape == ParameterShape::per_capacity;
}

// Entry k is the probability of capacity k, so {0.1, 0.2, 0.7} gives 0.2 + 1.4 = 1.6. The sum is
// not normalised: the probabilities must already add to 1.
double mean_capacity_of(const Parameters& p) {
    double m = 0;
    for (std::size_t k = 0; k < p.capacity.size(); ++k) m += static_cast<double>(k) * p.capacity[k];
    return m;
}

// The true value of a fitted name: its condition's value, or the first
// condition's for a name shared by the conditions.
double true_value(const ConditionParameters& truth, const std::string& name) {
    std::string base, label;
    split_name(name, base, label);
    const Parameters& p = label.empty() ? truth.values.at(0) : parameters_in(truth, label);
    // Handled before the name is parsed, because the mean capacity is computed from the capacity
    // block and is no single stored value.
    if (base == "meanK") return mean_capacity_of(p);
    const ParameterName pn = parse_parameter_name(base);
    if (!pn.kind) return kNaN;
    if (!pn.kind->block()) return p.*pn.kind->value;
    const std::vector<double>& v = p.*pn.kind->values;
    // A fitted block can be longer than the true one, for example when the model allows larger
    // capacities than the truth lists. Such a member has no true value and gives NaN.
    return static_cast<std::size_t>(pn.member) < v.size() ? v[pn.member] : kNaN;
}

// The interval at z standard errors on the fit's scale, its kind's (log
// for C, alpha, sigma, mu; logit for a weight or a capacity probability;
// plain for t0 and the mean capacity). False when there is none.
bool interval(const std::string& name, double estimate, double se, double z, double& lo, double& hi) {
    // Estimates at a bound arrive here with NaN as their standard error and so get no interval.
    if (!std::isfinite(se) || !(se > 0) || !std::isfinite(estimate)) return false;
    const ParameterKind* kind = parse_parameter_name(name).kind;
    const IntervalScale scale = kind ? kind->interval : IntervalScale::plain;
    if (scale == IntervalScale::log) {
        if (!(estimate > 0)) return false;
        // The standard error of log x is about se / x. An estimate of 2 with se 0.2 and z 1.96
        // gives h = 0.196 and limits of about 1.64 and 2.43, which stay above 0.
        const double h = z * se / estimate;
        lo = estimate * std::exp(-h);
        hi = estimate * std::exp(h);
    } else if (scale == IntervalScale::logit) {
        if (!(estimate > 0 && estimate < 1)) return false;
        // The logit's slope is 1 / (p(1 - p)). An estimate of 0.8 with se 0.04 and z 2 gives h =
        // 0.08 / 0.16 = 0.5 and limits of about 0.71 and 0.87, inside 0 to 1.
        const double logit = std::log(estimate / (1 - estimate)), h = z * se / (estimate * (1 - estimate));
        lo = 1 / (1 + std::exp(-(logit - h)));
        hi = 1 / (1 + std::exp(-(logit + h)));
    } else {
        lo = estimate - z * se;
        hi = estimate + z * se;
    }
    return true;
}

// The number of designs the design holds (one without a participant
// column), and simulated participant `who`'s design among them, in turn.
std::size_t design_count(const Trials& design) { return std::max<std::size_t>(1, participants(design).size()); }

Trials design_of(const Trials& design, int who) {
    const std::vector<std::string> ids = participants(design);
    // Returning here for no label or one also keeps the remainder below from dividing by 0.
    if (ids.size() <= 1) return design;
    // Designs are dealt out in turn: with three of them, participant 4 takes number 1.
    return trials_of(design, ids[static_cast<std::size_t>(who) % ids.size()]);
}

// The design of simulated participant `who`: its design, or each of its
// cells repeated.
Trials participant_design(const StudyPlan& plan, int who) {
    const Trials d = design_of(plan.design, who);
    Trials out;
    out.positions = d.positions;
    // The design as given keeps its rows, their order and their repeats. The labels are dropped
    // because study_participant writes its own, and the extra columns are dropped with them.
    if (plan.trials_per_cell <= 0) {
        out = d;
        out.participant.clear();
        out.extra.clear();
        out.extra_names.clear();
    } else {
        std::unordered_map<std::string, char> seen;
        for (std::size_t i = 0; i < d.size(); ++i) {
            char exposure[32];
            // 17 significant digits tell any two different doubles apart, so exposures that differ
            // in the last bit stay separate cells.
            std::snprintf(exposure, sizeof exposure, "%.17g", d.exposure[i]);
            // The line breaks keep neighbouring fields from running together: without them "a"
            // with "bc" and "ab" with "c" would be one cell.
            const std::string key = (d.condition.empty() ? std::string() : d.condition[i]) + '\n' + d.display[i] +
                                    '\n' + (d.masked[i] ? "1" : "0") + '\n' + exposure;
            // Cells follow their first appearance in the design; how often a cell occurs there
            // does not matter in this mode.
            if (!seen.emplace(key, 1).second) continue;
            // The copies of a cell stand together: two conditions with four displays each, at one
            // exposure and mask setting, and 50 trials per cell give 400 rows in eight runs of 50.
            for (int r = 0; r < plan.trials_per_cell; ++r) {
                if (!d.condition.empty()) out.condition.push_back(d.condition[i]);
                out.exposure.push_back(d.exposure[i]);
                out.masked.push_back(d.masked[i]);
                out.display.push_back(d.display[i]);
            }
        }
    }
    // The columns must be of equal length before simulate is called; the zeros only fill the
    // places of the reports.
    out.reported.assign(out.size(), 0);
    return out;
}

// The participant's parameters: the truth with the participant's
// deviations on the unconstrained scale.
ConditionParameters participant_truth(const StudyPlan& plan, std::mt19937_64& g) {
    // A kind without an entry in the plan's spread does not vary between participants.
    auto sd = [&](const char* kind) {
        const auto found = plan.spread.find(kind);
        return found == plan.spread.end() ? 0.0 : found->second;
    };
    ConditionParameters out = plan.truth;
    const Parameters& first = plan.truth.values.at(0);
    // The draws in a fixed order (the scalars, then the blocks, each in
    // the table's order), every one made whether its spread is 0 or not,
    // so that a spread of one kind leaves the others' draws alone.
    const std::vector<ParameterKind>& kinds = parameter_kinds();
    // Indexed by the kind's id, not by its place in the loop, so the ids must run from 0 to one
    // less than the number of kinds.
    std::vector<std::vector<double>> z(kinds.size());
    for (const ParameterKind& k : kinds)
        if (!k.block()) z[static_cast<int>(k.id)].assign(1, detail::normal(g));
    for (const ParameterKind& k : kinds)
        if (k.block()) {
            std::vector<double>& zk = z[static_cast<int>(k.id)];
            // The first condition's block gives the number of draws, since one set of draws serves
            // all the conditions.
            zk.resize((first.*k.values).size());
            for (double& x : zk) x = detail::normal(g);
        }
    auto scaled = [](std::vector<double>& v, const std::vector<double>& z, double s) {
        // Without a spread the block is left bit for bit as given, not even divided by its total.
        if (s == 0) return;
        double total = 0;
        for (std::size_t k = 0; k < v.size(); ++k) {
            // A member of 0 stays 0. For {0.5, 0.5} with s * z of log 2 and 0, the products are 1
            // and 0.5, and dividing by their total gives 2/3 and 1/3.
            if (v[k] > 0) v[k] *= std::exp(s * z[k]);
            total += v[k];
        }
        for (double& x : v) x /= total;
    };
    // Each on its search scale: a log, the value itself, a simplex's log-ratios.
    for (Parameters& p : out.values)
        for (const ParameterKind& k : kinds) {
            // The same draws move each condition of the participant, so effects between conditions
            // survive: with a factor of 1.1, C of 20 and 30 becomes 22 and 33, and their ratio is
            // unchanged.
            const std::vector<double>& zk = z[static_cast<int>(k.id)];
            if (k.block())
                scaled(p.*k.values, zk, sd(k.kind));
            else if (k.search == SearchScale::plain)
                p.*k.value += sd(k.kind) * zk[0];
            else
                p.*k.value *= std::exp(sd(k.kind) * zk[0]);
        }
    return out;
}

// The width of 3 is a minimum: 0 gives "p001" and 999 gives "p1000".
std::string participant_label(int who) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "p%03d", who + 1);
    return buf;
}

// Sorts what a fit can throw: a stop passes through, refused options end the run with the model
// named, and other errors become a failed result that run_study counts. The options are taken by
// value, so setting one thread and no progress leaves the plan untouched.
FitResult fit_one(const Trials& t, FitOptions o, const char* model, const FitResult* nested = nullptr) {
    o.threads = 1;
    o.progress = nullptr;
    try {
        // The restricted fit is handed on only if it succeeded; after a failed one the general
        // model is fitted without it.
        return nested && nested->ok ? fit(t, o, *nested) : fit(t, o);
    } catch (const qel::Stopped&) {
        // This handler stands first so that none of the later ones can turn a requested stop into
        // a refusal or a failed fit.
        throw;
    } catch (const std::invalid_argument& e) {
        // The model named before the message, the refusal's kind kept.
        const std::string message = std::string(model) + " model: " + e.what();
        // The text of a caught exception cannot be extended in place, so a new one is built. Its
        // type has to be found by casts, since throwing the base class would lose what callers
        // distinguish.
        if (dynamic_cast<const ModelError*>(&e)) throw ModelError(message);
        if (dynamic_cast<const OptionValueError*>(&e)) throw OptionValueError(message);
        if (dynamic_cast<const OptionTypeError*>(&e)) throw OptionTypeError(message);
        throw std::invalid_argument(message);
    } catch (const std::exception& e) {
        // The other members keep their defaults; callers must look at ok before they read
        // estimates.
        FitResult r;
        r.ok = false;
        r.message = e.what();
        return r;
    }
}

// The kind of the paired test and its two conditions.
bool effect_of(const StudyPlan& plan, std::string& kind, std::string& before, std::string& after) {
    // An effect named in the plan wins. Otherwise it is the first kind the general model fits per
    // condition and the restricted one does not: general {C, alpha} against restricted {alpha}
    // gives C.
    kind = plan.effect;
    if (kind.empty())
        for (const std::string& k : plan.general.per_condition)
            if (!plan.has_restricted || std::find(plan.restricted.per_condition.begin(),
                                                  plan.restricted.per_condition.end(),
                                                  k) == plan.restricted.per_condition.end()) {
                kind = k;
                break;
            }
    // No kind means no t-tests. The output strings may already be partly set when false is
    // returned, so they count only after true.
    if (kind.empty()) return false;
    // Without a contrast the first two labels of the design are compared, and further conditions
    // take no part in the t-tests.
    const std::vector<std::string> labels =
        plan.contrast.empty() ? condition_labels(plan.design) : plan.contrast;
    if (labels.size() < 2) return false;
    before = labels[0];
    after = labels[1];
    return true;
}

// Incomplete beta I_x(a, b) by its continued fraction (modified Lentz).
double beta_fraction(double a, double b, double x) {
    // Replaces a denominator that comes out as almost 0, which would otherwise make the next
    // division overflow; the following factor cancels its size.
    const double tiny = 1e-300;
    double c = 1, d = 1 - (a + b) * x / (a + 1);
    if (std::fabs(d) < tiny) d = tiny;
    d = 1 / d;
    double h = d;
    for (int m = 1; m < 10000; ++m) {
        const double m2 = 2.0 * m;
        // Each pass takes two terms of the fraction, the even one here and the odd one after it,
        // and h gathers the ratio of successive approximations.
        double an = m * (b - m) * x / ((a + m2 - 1) * (a + m2));
        d = 1 + an * d;
        if (std::fabs(d) < tiny) d = tiny;
        c = 1 + an / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1 / d;
        h *= d * c;
        an = -(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1));
        d = 1 + an * d;
        if (std::fabs(d) < tiny) d = tiny;
        c = 1 + an / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1 / d;
        const double delta = d * c;
        h *= delta;
        // A last factor this near 1 no longer changes h noticeably. If that never happens, the
        // loop ends after 9999 passes with what it has.
        if (std::fabs(delta - 1) < 1e-15) break;
    }
    return h;
}

double incomplete_beta(double a, double b, double x) {
    // The ends are answered directly, because the logarithms below are infinite there.
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    // Formed from logarithms because the gamma functions themselves overflow for large arguments;
    // log1p keeps the digits of 1 - x when x is small.
    const double front =
        std::exp(detail::log_gamma(a + b) - detail::log_gamma(a) - detail::log_gamma(b) + a * std::log(x) +
                 b * std::log1p(-x));
    // The fraction converges quickly below this point. Above it the symmetry I_x(a, b) = 1 -
    // I_(1-x)(b, a) is used: for a = 5 and b = 0.5 the switch lies at 6 / 7.5 = 0.8.
    if (x < (a + 1) / (a + b + 2)) return front * beta_fraction(a, b, x) / a;
    return 1 - front * beta_fraction(b, a, 1 - x) / b;
}

}  // namespace

// Uses that the two tails of t together equal I_x(df/2, 1/2) at x = df / (df + t * t). At t = 0, x
// is 1 and so is p; for df = 10 and t = 2.228, x is about 0.668 and p about 0.05.
double t_two_sided(double t, double df) {
    if (std::isnan(t) || !(df > 0)) return kNaN;
    // The tests below pass an infinite t when the values have no spread but a mean other than 0.
    if (std::isinf(t)) return 0;
    return incomplete_beta(df / 2, 0.5, df / (df + t * t));
}

void wilson_interval(int k, int n, double level, double& lower, double& upper) {
    if (n <= 0) {
        lower = upper = kNaN;
        return;
    }
    const double z = normal_quantile(0.5 + level / 2), p = static_cast<double>(k) / n, z2 = z * z;
    // For 5 of 100 at level 0.95 the centre is about 0.067 and the half width about 0.045, so the
    // interval runs from about 0.022 to 0.112 and is not symmetric about 0.05.
    const double centre = (p + z2 / (2 * n)) / (1 + z2 / n);
    // The factor 4.0 comes first so that the product is formed in doubles; n * n in int could
    // overflow.
    const double half = z / (1 + z2 / n) * std::sqrt(p * (1 - p) / n + z2 / (4.0 * n * n));
    lower = std::max(0.0, centre - half);
    upper = std::min(1.0, centre + half);
    // At the extremes the formula gives 0 or 1 exactly in theory, but rounding can leave a small
    // remainder.
    if (k == 0) lower = 0;
    if (k == n) upper = 1;
}

// Seed and index are mixed apart and then together. The constant makes the two mixes differ:
// without it an equal seed and index would cancel to 0, so seed 3 with index 3 would run the same
// study as seed 4 with index 4.
std::uint64_t study_seed(std::uint64_t seed, std::uint64_t index) {
    return splitmix64(splitmix64(seed) ^ splitmix64(index ^ 0x5851f42d4c957f2dull));
}

// Throws std::invalid_argument at the first rule broken. run_studies calls it once for a batch;
// run_study does not repeat it, so a direct caller has to check the plan first.
void check_study(const StudyPlan& plan) {
    auto refuse = [](const std::string& what) { throw std::invalid_argument("simulation study: " + what); };
    if (plan.design.size() == 0) refuse("the design has no trials");
    check_trials(plan.design);
    if (plan.participants < 2) refuse("participants must be at least 2");
    if (plan.trials_per_cell < 0) refuse("trials_per_cell must be 0 (the design as given) or more");
    if (plan.studies < 1) refuse("studies must be at least 1");
    // Written as a negated range so that NaN, for which each comparison is false, is refused too;
    // the level and the spreads are tested in the same way.
    if (!(plan.alpha_level > 0 && plan.alpha_level < 1)) refuse("alpha_level must lie between 0 and 1");
    if (!(plan.level > 0 && plan.level < 1)) refuse("level must lie between 0 and 1");
    if (plan.truth.values.empty() || plan.truth.labels.size() != plan.truth.values.size())
        refuse("give the parameters to simulate from (one set, or one per condition)");
    const std::vector<std::string> labels = condition_labels(plan.design);
    // One set without a label serves all conditions. Labelled sets must cover each condition of
    // the design, while labels the design lacks are accepted.
    const bool plain = plan.truth.labels.size() == 1 && plan.truth.labels[0].empty();
    if (!plain)
        for (const std::string& l : labels)
            if (std::find(plan.truth.labels.begin(), plan.truth.labels.end(), l) == plan.truth.labels.end())
                refuse("the parameters give no values for condition \"" + l + "\" of the design");
    for (const auto& s : plan.spread) {
        if (!find_parameter_kind(s.first))
            refuse("unknown spread \"" + s.first + "\"; the spreads are " + parameter_kind_list());
        if (!(s.second >= 0 && std::isfinite(s.second)))
            refuse("the spread of " + s.first + " must be a finite number of 0 or more");
    }
    // Checked for each condition's set, since simulation needs one weight per display position.
    for (const Parameters& p : plan.truth.values)
        if (p.w.size() != static_cast<std::size_t>(plan.design.positions))
            refuse("the parameters have " + std::to_string(p.w.size()) + " weights, the design " +
                   std::to_string(plan.design.positions) + " positions");
    for (const std::string& c : plan.contrast)
        if (std::find(labels.begin(), labels.end(), c) == labels.end())
            refuse("the contrast names condition \"" + c + "\", which the design does not have");
    // Stands after the check of the labels, so a misspelt condition is reported before a wrong
    // count.
    if (!plan.contrast.empty() && plan.contrast.size() != 2)
        refuse("the contrast names two conditions (the difference is the second's minus the first's)");
    if (plan.contrast.size() == 2 && plan.contrast[0] == plan.contrast[1])
        refuse("the contrast names condition \"" + plan.contrast[0] +
               "\" twice; it names two different conditions (the difference is the second's minus the first's)");
    if (!plan.effect.empty()) {
        // One number per condition: a scalar, or the capacity by its mean.
        std::string list;
        // Weights are left out because a block with one value per position has no single number to
        // compare; the list serves only the message.
        for (const ParameterKind& k : parameter_kinds())
            if (k.shape != ParameterShape::per_position)
                list += (list.empty() ? "" : ", ") + std::string(k.kind) +
                        (k.shape == ParameterShape::per_capacity ? " (its mean)" : "");
        const ParameterKind* effect = find_parameter_kind(plan.effect);
        if (!effect || effect->shape == ParameterShape::per_position)
            refuse("the effect must be one of " + list + "; got \"" + plan.effect + "\"");
        // Otherwise the fit has no names such as "C[cue]" for this kind, and effect_in would find
        // no values to subtract.
        if (std::find(plan.general.per_condition.begin(), plan.general.per_condition.end(), plan.effect) ==
            plan.general.per_condition.end())
            refuse("the effect " + plan.effect + " must be fitted per condition by the general model");
    }
}

std::uint64_t checked_study_seed(const std::string& label, double seed) {
    // Beyond 2^53 a double cannot hold each whole number, so a seed given that way might not be
    // the one meant. The negated range refuses NaN as well.
    if (!(seed >= 0 && seed <= 9007199254740992.0) || seed != std::floor(seed))
        throw std::invalid_argument(label + " must be a whole number from 0 to 2^53 (9007199254740992) when given as "
                                    "a number; give larger seeds, up to 2^64 - 1, as integers (int in Python, "
                                    "uint64 in Octave).");
    return static_cast<std::uint64_t>(seed);
}

std::uint64_t checked_study_seed(const std::string& label, const std::string& digits) {
    const std::string rule = label + " must be a whole number from 0 to 18446744073709551615 (2^64 - 1).";
    // 2^64 - 1 has 20 digits, so longer text is refused at once, even if it begins with zeros;
    // signs, spaces and empty text are refused too.
    if (digits.empty() || digits.size() > 20 || digits.find_first_not_of("0123456789") != std::string::npos)
        throw std::invalid_argument(rule);
    std::uint64_t x = 0;
    for (char c : digits) {
        const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
        // Tested before multiplying, because unsigned overflow would wrap unnoticed. At x =
        // 1844674407370955161 a last digit of 5 is accepted and gives 2^64 - 1; for 6 the bound
        // falls to ...160 and the number is refused.
        if (x > (UINT64_MAX - d) / 10) throw std::invalid_argument(rule);
        x = x * 10 + d;
    }
    return x;
}

// Writes what determines a study's numbers as one text and returns its digest. A new option that
// changes results must be added here, or old checkpoints would be taken for the new setting; any
// change to the text makes existing checkpoints refused. The number of studies is left out, so a
// checkpoint can be continued with more of them.
std::string study_key(const StudyPlan& plan) {
    std::ostringstream s;
    auto num = [&](double x) {
        char buf[40];
        // Hexadecimal floating point writes the value exactly, so two plans differing in the last
        // bit get different texts.
        std::snprintf(buf, sizeof buf, "%a,", x);
        s << buf;
    };
    auto opt = [&](const std::optional<double>& x) {
        // An unset option needs its own word: leaving it out would let the next value slide into
        // its place.
        if (x) num(*x); else s << "free,";
    };
    auto vec = [&](const std::vector<double>& v) {
        s << '[';
        for (double x : v) num(x);
        s << ']';
    };
    auto strings = [&](const std::vector<std::string>& v) {
        s << '[';
        // The length in front keeps lists apart that join to the same letters: {"a", "bc"} gives
        // 1:a2:bc and {"ab", "c"} gives 2:ab1:c.
        for (const std::string& x : v) s << x.size() << ':' << x;
        s << ']';
    };
    const std::size_t designs = design_count(plan.design);
    for (std::size_t who = 0; who < designs; ++who) {
        // The design goes in as it will be simulated, after labels and extra columns are dropped
        // and cells repeated, so changes to those columns' contents leave the key alone.
        const Trials d = participant_design(plan, static_cast<int>(who));
        s << "design " << d.positions << ' ' << d.size() << '\n';
        for (std::size_t i = 0; i < d.size(); ++i) {
            s << (d.condition.empty() ? "" : d.condition[i]) << '|' << d.display[i] << '|' << int(d.masked[i])
              << '|';
            num(d.exposure[i]);
            s << '\n';
        }
    }
    s << "truth";
    for (std::size_t i = 0; i < plan.truth.labels.size(); ++i) {
        const Parameters& p = plan.truth.values[i];
        s << plan.truth.labels[i] << ':';
        for (const ParameterKind& k : parameter_kinds()) {
            if (k.block())
                vec(p.*k.values);
            else
                num(p.*k.value);
        }
    }
    s << "\nspread";
    // A spread given as 0 is written too, so it leads to another key than leaving that kind out,
    // although the draws are the same.
    for (const auto& x : plan.spread) {
        s << x.first;
        num(x.second);
    }
    auto model = [&](const FitOptions& o) {
        // The scalars, then the blocks, each in the table's order.
        for (const ParameterKind& k : parameter_kinds())
            if (!k.block()) opt(o.*k.fixed);
        for (const ParameterKind& k : parameter_kinds()) {
            if (!k.block()) continue;
            // A free block is named in the text, so that holding one block and freeing another
            // differs from the reverse.
            if (o.*k.fixed_values) vec(*(o.*k.fixed_values)); else s << k.kind << " free,";
        }
        s << o.equal_weights << ',';
        for (int g : o.weight_groups) s << g << ',';
        s << static_cast<int>(o.capacity_model) << ',';
        strings(o.per_condition);
        for (const auto& f : o.fixed_by_condition) {
            s << f.first << '{';
            for (const ParameterKind& k : parameter_kinds())
                if (!k.block()) opt(f.second.*k.fixed);
            for (const ParameterKind& k : parameter_kinds())
                if (k.block() && f.second.*k.fixed_values) vec(*(f.second.*k.fixed_values));
            s << '}';
        }
        // The search settings count because they can change the estimates. Threads and progress
        // are not written: fit_one overrides both.
        s << o.kmax << ',' << o.starts << ',' << o.seed << ',' << o.max_iterations << ',';
        num(o.tolerance);
    };
    s << "\ngeneral ";
    model(plan.general);
    if (plan.has_restricted) {
        s << "\nrestricted ";
        model(plan.restricted);
    }
    s << "\ntests " << plan.effect << ' ';
    strings(plan.contrast);
    // The two levels enter because they shape stored or summarised results: level sets the
    // intervals counted in the sums, alpha_level the rejections.
    num(plan.alpha_level);
    num(plan.level);
    s << "\nparticipants " << plan.participants << " trials_per_cell " << plan.trials_per_cell << " seed "
      << plan.seed;
    return detail::content_digest(s.str());
}

Trials study_participant(const StudyPlan& plan, std::uint64_t index, int who, ConditionParameters* truth) {
    // The participant's number is added before the last mix, so neighbours get unrelated seeds.
    // Any participant can thus be drawn again alone, without running those before.
    std::mt19937_64 g(splitmix64(study_seed(plan.seed, index) + static_cast<std::uint64_t>(who)));
    const ConditionParameters p = participant_truth(plan, g);
    // Taken from the same generator after the parameters. Swapping the two steps would change the
    // simulated data of the whole study.
    const std::uint64_t simulation_seed = g();
    Trials t = participant_design(plan, who);
    const bool plain = p.labels.size() == 1 && p.labels[0].empty();
    t = plain ? simulate(t, p.values[0], simulation_seed) : simulate(t, p, simulation_seed);
    // Done last because participant_design can leave the labels empty; the column is filled to the
    // full number of trials here.
    t.participant.assign(t.size(), participant_label(who));
    if (truth) *truth = p;
    return t;
}

namespace {

// The recovery sums of one study: each free name of the general model and
// its mean capacities, in order of first appearance.
class RecoverySums {
public:
    // Holds a reference to the caller's vector and appends to it, so the vector must outlive this
    // object. z is the normal quantile for the intervals whose coverage is counted.
    RecoverySums(std::vector<ParameterSums>& sums, double z) : sums_(sums), z_(z) {}

    // Expects a successful, converged fit. An estimate at its bound still counts towards bias and
    // spread, but its standard error is replaced by NaN, so it gets no interval and stays out of
    // the coverage.
    void add(const FitResult& g, const ConditionParameters& truth) {
        for (std::size_t i = 0; i < g.names.size(); ++i)
            if (g.is_free[i]) add(g.names[i], g.estimate[i], g.at_bound[i] ? kNaN : g.standard_error[i], truth);
        // The capacity is estimated where the model searches it by its own
        // coordinate (the mean), or where any capacity probability is free.
        bool capacity_free = detail::capacity_model(g.capacity_model).own_coordinate();
        // Under a model with its own capacity coordinate the probabilities may not be marked free,
        // so that case is decided first; here one free probability is enough.
        for (std::size_t i = 0; i < g.names.size(); ++i)
            capacity_free = capacity_free || (g.is_free[i] && is_capacity_probability(g.names[i]));
        if (capacity_free)
            for (std::size_t i = 0; i < g.mean_capacity_names.size(); ++i)
                add(g.mean_capacity_names[i], g.mean_capacity[i], g.mean_capacity_se[i], truth);
    }

private:
    void add(const std::string& name, double estimate, double se, const ConditionParameters& truth) {
        // The map stores positions and not pointers, because push_back can move the elements of
        // sums_.
        auto found = slot_.find(name);
        if (found == slot_.end()) {
            found = slot_.emplace(name, sums_.size()).first;
            sums_.push_back(ParameterSums{name});
        }
        ParameterSums& s = sums_[found->second];
        // An estimate of 22 for a true 20 adds 2, 4 and 16 to the error sums. The fourth power is
        // needed later for the standard error of the rmse. Where there is no true value, NaN
        // spreads through this name's error sums.
        const double truth_value = true_value(truth, name), e = estimate - truth_value;
        s.n += 1;
        s.estimate += estimate;
        s.estimate2 += estimate * estimate;
        s.error += e;
        s.error2 += e * e;
        s.error4 += e * e * e * e;
        double lo, hi;
        // Intervals are counted apart from n, since coverage is the share of those that exist and
        // not of all estimates.
        if (interval(name, estimate, se, z_, lo, hi)) {
            s.intervals += 1;
            if (lo <= truth_value && truth_value <= hi) s.covered += 1;
        }
    }

    std::vector<ParameterSums>& sums_;
    double z_;
    std::unordered_map<std::string, std::size_t> slot_;
};

// The general fit's effect: the parameter of `kind` (the mean capacity for
// "capacity") in condition `after` minus in `before`; NaN when it has none.
double effect_in(const FitResult& g, const std::string& kind, const std::string& before, const std::string& after) {
    const bool capacity = by_mean_capacity(kind);
    const std::string a = (capacity ? "meanK" : kind) + "[" + before + "]",
                      b = (capacity ? "meanK" : kind) + "[" + after + "]";
    const std::vector<std::string>& names = capacity ? g.mean_capacity_names : g.names;
    const std::vector<double>& values = capacity ? g.mean_capacity : g.estimate;
    // Both start as NaN, so a condition without a fitted value makes the difference NaN, which
    // run_study leaves out.
    double va = kNaN, vb = kNaN;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == a) va = values[i];
        if (names[i] == b) vb = values[i];
    }
    return vb - va;
}

// The effect on the scale where its estimate is near normal (the log of
// C, alpha, sigma or mu, t0 and the mean capacity as they are): the
// difference of condition `after` less `before` with its variance from
// the fit's covariance (the mean capacities' standard errors, taken as
// independent). False when the fit has no such difference or variance.
bool scaled_effect_in(const FitResult& g, const std::string& kind, const std::string& before,
                      const std::string& after, double& effect, double& variance) {
    const bool capacity = by_mean_capacity(kind);
    const ParameterKind* k = find_parameter_kind(kind);
    const bool log_scale = k && !capacity && k->interval == IntervalScale::log;
    const std::string a = (capacity ? "meanK" : kind) + "[" + before + "]",
                      b = (capacity ? "meanK" : kind) + "[" + after + "]";
    const std::vector<std::string>& names = capacity ? g.mean_capacity_names : g.names;
    // The size of the list stands for "not found", as it is no valid index.
    std::size_t ia = names.size(), ib = names.size();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == a) ia = i;
        if (names[i] == b) ib = i;
    }
    if (ia == names.size() || ib == names.size()) return false;
    const std::vector<double>& values = capacity ? g.mean_capacity : g.estimate;
    const double va = values[ia], vb = values[ib];
    double var_a, var_b, cov = 0;
    if (capacity) {
        var_a = g.mean_capacity_se[ia] * g.mean_capacity_se[ia];
        var_b = g.mean_capacity_se[ib] * g.mean_capacity_se[ib];
    } else {
        // The covariance is a flat N by N matrix by the fit's names, fixed ones included, so the
        // names' indices can be used directly.
        const std::size_t N = g.names.size();
        var_a = g.covariance[ia * N + ia];
        var_b = g.covariance[ib * N + ib];
        cov = g.covariance[ia * N + ib];
    }
    if (log_scale) {
        // The logarithm needs both values above 0; otherwise this participant takes no part in the
        // weighted test.
        if (!(va > 0 && vb > 0)) return false;
        effect = std::log(vb) - std::log(va);
        // The variance of a log ratio by the delta method: values of 20 and 25 with variances 4
        // and 6.25 and no covariance give 0.01 + 0.01 = 0.02 for an effect of log 1.25, about
        // 0.223.
        variance = var_a / (va * va) + var_b / (vb * vb) - 2 * cov / (va * vb);
    } else {
        effect = vb - va;
        variance = var_a + var_b - 2 * cov;
    }
    // The weighted test divides by the variance, so 0, a negative value or NaN must not get
    // through.
    return std::isfinite(effect) && std::isfinite(variance) && variance > 0;
}

// The precision-weighted t-test of the effects against 0: the mean
// weighted by 1 / variance, its standard error from the weighted spread
// of the effects about it (so that a spread between participants larger
// than the fits' own counts), against t with n - 1 df.
StudyTest weighted_t_test(const std::vector<double>& effects, const std::vector<double>& variances) {
    // One effect shows no spread, and n - 1 would be 0 in the division below.
    if (effects.size() < 2) return {};
    const double n = static_cast<double>(effects.size());
    double sw = 0, mean = 0;
    for (std::size_t i = 0; i < effects.size(); ++i) {
        // Effects 1 and 3 with variances 1 and 3 give sw = 4/3, a mean of 1.5, ss = 0.25 + 0.75 =
        // 1, a standard error of about 0.87 and t of about 1.73 with 1 df.
        sw += 1 / variances[i];
        mean += effects[i] / variances[i];
    }
    mean /= sw;
    double ss = 0;
    for (std::size_t i = 0; i < effects.size(); ++i) ss += (effects[i] - mean) * (effects[i] - mean) / variances[i];
    // A common factor on the variances cancels between ss and sw, so only their relative sizes
    // matter for t.
    const double se = std::sqrt(ss / ((n - 1) * sw));
    // Without spread t is 0 when the mean is 0 and infinite with the mean's sign otherwise; p
    // follows as 1 or 0 instead of the NaN that 0 / 0 would give.
    const double t = se > 0 ? mean / se : (mean == 0 ? 0.0 : std::copysign(HUGE_VAL, mean));
    return StudyTest{true, t, n - 1, se > 0 || mean != 0 ? t_two_sided(t, n - 1) : 1.0};
}

// The two-sided one-sample t-test of the differences against 0.
StudyTest paired_t_test(const std::vector<double>& differences) {
    if (differences.size() < 2) return {};
    const double n = static_cast<double>(differences.size());
    double mean = 0;
    for (double d : differences) mean += d;
    // Differences of 1, 2 and 3 have mean 2 and sd 1, so t is 2 / (1 / sqrt(3)), about 3.46, with
    // 2 df. This test weighs participants equally and works on the parameter's own scale, unlike
    // weighted_t_test.
    mean /= n;
    double ss = 0;
    for (double d : differences) ss += (d - mean) * (d - mean);
    const double sd = std::sqrt(ss / (n - 1));
    const double t = sd > 0 ? mean / (sd / std::sqrt(n)) : (mean == 0 ? 0.0 : std::copysign(HUGE_VAL, mean));
    return StudyTest{true, t, n - 1, sd > 0 || mean != 0 ? t_two_sided(t, n - 1) : 1.0};
}

// The likelihood-ratio test summed over the pairs of converged fits.
StudyTest summed_test(const std::vector<FitResult>& restricted, const std::vector<FitResult>& general) {
    // There may be no pair, when no participant had both fits converge; the default result is
    // returned then.
    if (general.empty()) return {};
    try {
        const LikelihoodRatioTest t = likelihood_ratio_test(restricted, general);
        return StudyTest{true, t.statistic, static_cast<double>(t.df), t.p_value};
    } catch (const std::invalid_argument&) {
        return {};  // the models are not nested as the test needs
    }
}

}  // namespace

// Participants run one after the other on the calling thread. Each is drawn, fitted and reduced to
// sums and an effect before the next; whole fits are kept only for the likelihood-ratio pairs.
StudyResult run_study(const StudyPlan& plan, std::uint64_t index) {
    StudyResult out;
    out.index = index;
    out.participants = plan.participants;
    std::string kind, before, after;
    const bool paired = effect_of(plan, kind, before, after);
    // Writes straight into out.parameters, so the sums are complete once the loop ends.
    RecoverySums recovery(out.parameters, normal_quantile(0.5 + plan.level / 2));
    std::vector<FitResult> restricted, general;  // the pairs whose two fits converged
    std::vector<double> differences, effects, variances;
    for (int who = 0; who < plan.participants; ++who) {
        // Gives a requested stop a chance before each participant; the exception drops the
        // unfinished study as a whole.
        qel::check_stop();
        ConditionParameters truth;
        const Trials t = study_participant(plan, index, who, &truth);
        // The restricted fit first: the general one reaches at least its maximum.
        const FitResult r = plan.has_restricted ? fit_one(t, plan.restricted, "restricted") : FitResult();
        const FitResult g = fit_one(t, plan.general, "general", plan.has_restricted ? &r : nullptr);
        // The conditions add 0 or 1. A fit counts as failed or as not converged, never as both,
        // which lets summarize add the two.
        out.general_failed += !g.ok;
        out.general_not_converged += g.ok && !g.converged;
        out.restricted_failed += plan.has_restricted && !r.ok;
        out.restricted_not_converged += plan.has_restricted && r.ok && !r.converged;
        // Recovery and the t-tests need only the general fit. A restricted fit that fails or does
        // not converge costs the participant its place in the likelihood-ratio test alone.
        if (!(g.ok && g.converged)) continue;
        recovery.add(g, truth);
        if (paired) {
            const double d = effect_in(g, kind, before, after);
            if (std::isfinite(d)) differences.push_back(d);
            double e, v;
            // Collected apart from the plain difference, since a fit can have one without a usable
            // variance; the two t-tests may therefore rest on different numbers of participants.
            if (scaled_effect_in(g, kind, before, after, e, v)) {
                effects.push_back(e);
                variances.push_back(v);
            }
        }
        if (plan.has_restricted && r.ok && r.converged) {
            restricted.push_back(r);
            general.push_back(g);
            restricted.back().participant = general.back().participant = participant_label(who);
        }
    }
    if (plan.has_restricted) out.likelihood_ratio = summed_test(restricted, general);
    out.paired_t = paired_t_test(differences);
    out.weighted_t = weighted_t_test(effects, variances);
    return out;
}

namespace {

// Studies on the library's pool, reporting what finished to the caller's
// thread.
class StudyRun {
public:
    using Finished = std::function<void(const std::vector<StudyResult>&)>;

    // Keeps references to the plan, the indices and the callback, which must live until run
    // returns. The results have their full size from the start, so a task fills its own place and
    // nothing is moved.
    StudyRun(const StudyPlan& plan, const std::vector<std::uint64_t>& indices, const Finished& finished,
             double every)
        : plan_(plan), indices_(indices), finished_(finished), every_(every), results_(indices.size()),
          last_(std::chrono::steady_clock::now()) {}

    std::vector<StudyResult> run(int threads) {
        try {
            detail::run_tasks(
                indices_.size(), threads,
                [this](std::size_t i) {
                    // The study is computed before the lock is taken; the lock covers only storing
                    // it and noting its position.
                    StudyResult r = run_study(plan_, indices_[i]);
                    std::lock_guard<std::mutex> lock(mutex_);
                    results_[i] = std::move(r);
                    fresh_.push_back(i);
                },
                [this] {
                    // run_tasks calls this on the calling thread, so the callback is never entered
                    // from a worker.
                    if (due()) report();
                });
        } catch (...) {
            // What finished before a stop or a failure is reported all the
            // same (a checkpoint keeps it); a report that fails says so instead.
            report();
            throw;
        }
        report();
        // The results are moved out, so an object serves for one run.
        return std::move(results_);
    }

private:
    // The clock restarts only when a report is due. last_ is used on the calling thread alone and
    // needs no lock.
    bool due() {
        const auto now = std::chrono::steady_clock::now();
        if (std::chrono::duration<double>(now - last_).count() < every_) return false;
        last_ = now;
        return true;
    }

    // The studies finished since the last report, to the caller, on the
    // calling thread; the caller's exception (a checkpoint that cannot be
    // written) ends the run.
    void report() {
        // Copies the finished studies under the lock but calls the callback after releasing it, so
        // that a slow write does not hold up the workers.
        std::vector<StudyResult> batch;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (finished_)
                for (std::size_t i : fresh_) batch.push_back(results_[i]);
            // Cleared even without a callback, so that the list does not keep growing.
            fresh_.clear();
        }
        // The last report can have nothing new, so the callback has to accept an empty batch.
        if (finished_) finished_(batch);
    }

    const StudyPlan& plan_;
    const std::vector<std::uint64_t>& indices_;
    const Finished& finished_;
    const double every_;
    std::vector<StudyResult> results_;
    std::mutex mutex_;
    std::vector<std::size_t> fresh_;  // finished since the last report
    std::chrono::steady_clock::time_point last_;
};

}  // namespace

std::vector<StudyResult> run_studies(const StudyPlan& plan, const std::vector<std::uint64_t>& indices, int threads,
                                     const std::function<void(const std::vector<StudyResult>&)>& finished,
                                     double every) {
    check_study(plan);
    // The callback is still called once when there is nothing to run, but only after the plan was
    // accepted.
    if (indices.empty()) {
        if (finished) finished({});
        return {};
    }
    return StudyRun(plan, indices, finished, every).run(threads);
}

std::vector<double> bootstrap_statistics(const Trials& trials, const FitOptions& restricted, const FitOptions& full,
                                         unsigned seed, const std::vector<int>& sets, int threads) {
    for (int s : sets)
        if (s < 0) throw std::invalid_argument("bootstrap: the sets are numbered from 0");
    FitOptions r_options = restricted, f_options = full;
    // The sets are what runs in parallel, so each fit keeps to one thread.
    r_options.threads = f_options.threads = 1;
    r_options.progress = f_options.progress = nullptr;
    const FitResult r = fit(trials, r_options);
    if (!r.ok) throw std::invalid_argument("bootstrap: the restricted fit failed: " + r.message);
    const ConditionParameters null = condition_parameters(r);
    // A place stays NaN when either fit of its set fails or does not converge; bootstrap_test
    // skips those.
    std::vector<double> out(sets.size(), kNaN);
    detail::run_tasks(sets.size(), threads, [&](std::size_t i) {
        // Depends on the set's own number and not on its place in the batch, so splitting the sets
        // changes nothing: seed 1 with set 5 gives 100008. Below set number 100003 no two pairs of
        // seed and set share a value.
        const Trials sim = simulate(trials, null, static_cast<unsigned long long>(seed) * 100003ull + sets[i]);
        const FitResult rs = fit(sim, r_options), fs = fit(sim, f_options);
        if (rs.ok && fs.ok && rs.converged && fs.converged) out[i] = likelihood_ratio_statistic(rs, fs);
    });
    return out;
}

LikelihoodRatioTest bootstrap_test(const FitResult& restricted, const FitResult& full,
                                   const std::vector<double>& statistics) {
    // Supplies the observed statistic and the other fields; the p-value and the description of the
    // null distribution are replaced below.
    LikelihoodRatioTest t = likelihood_ratio_test(restricted, full);
    int used = 0, as_large = 0;
    for (double g : statistics) {
        if (std::isnan(g)) continue;
        ++used;
        if (g >= t.statistic) ++as_large;
    }
    if (used == 0) throw std::invalid_argument("bootstrap_likelihood_ratio_test: no simulated data set was fitted");
    t.bootstrap_sets = used;
    // The observed statistic counts as one of the draws: 9 of 199 as large gives 10 / 200 = 0.05,
    // and p cannot be 0.
    t.p_value = (1.0 + as_large) / (1.0 + used);
    t.null_distribution = "parametric bootstrap, " + std::to_string(used) + " data sets";
    return t;
}

// ---- Lines of JSON ----

namespace {

// JSON has no NaN or infinity. NaN becomes null, which as_number turns back, and infinity becomes
// a number too large for a double, which strtod reads as infinity. 17 digits bring a finite value
// back exactly.
void put_number(std::string& s, double x) {
    if (std::isnan(x)) {
        s += "null";
        return;
    }
    if (std::isinf(x)) {
        s += x > 0 ? "1e999" : "-1e999";
        return;
    }
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", x);
    s += buf;
}

void put_text(std::string& s, const std::string& text) {
    s += '"';
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            s += '\\';
            s += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            s += buf;
        } else {
            s += static_cast<char>(c);
        }
    }
    s += '"';
}

// The order of the four items is the one test_of reads.
void put_test(std::string& s, const StudyTest& t) {
    s += '[';
    s += t.available ? "true," : "false,";
    put_number(s, t.statistic);
    s += ',';
    put_number(s, t.df);
    s += ',';
    put_number(s, t.p_value);
    s += ']';
}

// A reader of the lines study_line writes (and of any JSON of the same
// shape): values, arrays, objects, strings, numbers, true, false, null.
struct Json {
    enum Type { null, boolean, number, text, array, object } type = null;
    bool b = false;
    double x = 0;
    std::string s;  // a text; a number's text as written
    std::vector<Json> items;
    std::vector<std::pair<std::string, Json>> members;

    // Members are kept in their written order and the first with the key wins. A missing field
    // throws, so a caller with an optional field searches members itself.
    const Json& at(const std::string& key) const {
        for (const auto& m : members)
            if (m.first == key) return m.second;
        throw std::invalid_argument("no field \"" + key + "\"");
    }
    double as_number() const {
        if (type == null) return kNaN;
        if (type != number) throw std::invalid_argument("a number was expected");
        return x;
    }
};

struct JsonReader {
    // Only a reference: the text must outlive the reader. at is the position of the next unread
    // character, and the methods move it forward.
    const std::string& in;
    std::size_t at = 0;

    // Positions are reported counting from 1.
    [[noreturn]] void fail(const char* what) const {
        throw std::invalid_argument(std::string(what) + " at character " + std::to_string(at + 1));
    }
    void space() {
        while (at < in.size() && (in[at] == ' ' || in[at] == '\t' || in[at] == '\r' || in[at] == '\n')) ++at;
    }
    bool word(const char* w) {
        const std::size_t n = std::strlen(w);
        // compare clips at the end of the text, so a word cut short simply does not match.
        if (in.compare(at, n, w) != 0) return false;
        at += n;
        return true;
    }
    std::string string_value() {
        if (in[at] != '"') fail("a string was expected");
        ++at;
        std::string out;
        while (true) {
            if (at >= in.size()) fail("a string is not closed");
            const char c = in[at++];
            if (c == '"') break;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at >= in.size()) fail("a string is not closed");
            const char e = in[at++];
            if (e == 'u') {
                if (at + 4 > in.size()) fail("a bad escape");
                const unsigned code = static_cast<unsigned>(std::strtoul(in.substr(at, 4).c_str(), nullptr, 16));
                at += 4;
                // Enough for what put_text writes, which escapes this way only characters below
                // 0x20.
                if (code < 0x80) out += static_cast<char>(code); else fail("an escape beyond ASCII");
            } else if (e == 'n') {
                out += '\n';
            } else if (e == 't') {
                out += '\t';
            } else {
                out += e;
            }
        }
        return out;
    }
    // Recursive: a value skips the space before it and stops right after its last character, so
    // the loops for objects and arrays skip space themselves before looking for a comma or a
    // closing bracket. Errors throw from fail with the position.
    Json value() {
        space();
        if (at >= in.size()) fail("the line ends early");
        Json v;
        const char c = in[at];
        if (c == '{') {
            v.type = Json::object;
            ++at;
            space();
            if (at < in.size() && in[at] == '}') {
                ++at;
                return v;
            }
            while (true) {
                space();
                if (at >= in.size()) fail("the line ends early");
                std::string key = string_value();
                space();
                if (at >= in.size() || in[at] != ':') fail("':' was expected");
                ++at;
                v.members.emplace_back(std::move(key), value());
                space();
                if (at < in.size() && in[at] == ',') {
                    ++at;
                    continue;
                }
                if (at < in.size() && in[at] == '}') {
                    ++at;
                    return v;
                }
                fail("',' or '}' was expected");
            }
        }
        if (c == '[') {
            v.type = Json::array;
            ++at;
            space();
            if (at < in.size() && in[at] == ']') {
                ++at;
                return v;
            }
            while (true) {
                v.items.push_back(value());
                space();
                if (at < in.size() && in[at] == ',') {
                    ++at;
                    continue;
                }
                if (at < in.size() && in[at] == ']') {
                    ++at;
                    return v;
                }
                fail("',' or ']' was expected");
            }
        }
        if (c == '"') {
            v.type = Json::text;
            v.s = string_value();
            return v;
        }
        if (word("true")) {
            v.type = Json::boolean;
            v.b = true;
            return v;
        }
        if (word("false")) {
            v.type = Json::boolean;
            return v;
        }
        if (word("null")) return v;
        const char* start = in.c_str() + at;
        char* end = nullptr;
        v.type = Json::number;
        v.x = std::strtod(start, &end);
        if (end == start) fail("a value was expected");
        // The text is kept beside the double, because a 64-bit study index can exceed what a
        // double holds exactly.
        v.s.assign(start, static_cast<std::size_t>(end - start));
        at += static_cast<std::size_t>(end - start);
        return v;
    }
};

Json parse_json(const std::string& line) {
    JsonReader r{line};
    Json v = r.value();
    r.space();
    // Without this check a line with something appended after its closing brace would be accepted.
    if (r.at != line.size()) r.fail("more text after the value");
    return v;
}

StudyTest test_of(const Json& j) {
    // Four items exactly, so a test with a missing number is refused instead of read in shifted
    // places.
    if (j.type != Json::array || j.items.size() != 4) throw std::invalid_argument("a test is [available, statistic, df, p]");
    StudyTest t;
    t.available = j.items[0].type == Json::boolean && j.items[0].b;
    t.statistic = j.items[1].as_number();
    t.df = j.items[2].as_number();
    t.p_value = j.items[3].as_number();
    return t;
}

}  // namespace

// Writes one object without line breaks, so a file can hold a study per line. parse_study_line
// finds the fields by name but takes the fits, tests and parameters by position.
std::string study_line(const StudyResult& r) {
    std::string s = "{\"index\":" + std::to_string(r.index) + ",\"participants\":" + std::to_string(r.participants);
    s += ",\"fits\":[" + std::to_string(r.general_failed) + "," + std::to_string(r.general_not_converged) + "," +
         std::to_string(r.restricted_failed) + "," + std::to_string(r.restricted_not_converged) + "]";
    s += ",\"likelihood_ratio\":";
    put_test(s, r.likelihood_ratio);
    s += ",\"paired_t\":";
    put_test(s, r.paired_t);
    s += ",\"weighted_t\":";
    put_test(s, r.weighted_t);
    s += ",\"parameters\":[";
    for (std::size_t i = 0; i < r.parameters.size(); ++i) {
        const ParameterSums& p = r.parameters[i];
        if (i) s += ',';
        s += '[';
        put_text(s, p.name);
        // This order must match the fields array in parse_study_line; a change in one alone would
        // swap sums without an error.
        for (double x : {p.n, p.estimate, p.estimate2, p.error, p.error2, p.error4, p.intervals, p.covered}) {
            s += ',';
            put_number(s, x);
        }
        s += ']';
    }
    s += "]}";
    return s;
}

// Members it does not know are ignored, which lets parse_checkpoint pass lines that also carry a
// key and a digest. Any refusal is thrown again with one common opening.
StudyResult parse_study_line(const std::string& line) {
    try {
        const Json j = parse_json(line);
        if (j.type != Json::object) throw std::invalid_argument("a study is an object");
        StudyResult r;
        // The index as written (a double cannot hold every 64-bit index).
        const Json& index = j.at("index");
        // Digits only: strtoull would also take a sign and turn "-1" into the largest index.
        if (index.type != Json::number || index.s.empty() || index.s.size() > 20 ||
            index.s.find_first_not_of("0123456789") != std::string::npos)
            throw std::invalid_argument("a bad index");
        // strtoull reports a value out of range through errno and does not clear it on success, so
        // an earlier error would otherwise be taken for its own.
        errno = 0;
        r.index = std::strtoull(index.s.c_str(), nullptr, 10);
        if (errno) throw std::invalid_argument("a bad index");
        auto count = [](const Json& v) {
            const double x = v.as_number();
            // The upper limit keeps the conversion to int in range; NaN, from a null, fails the
            // first comparison.
            if (!(x >= 0 && x <= 1e9) || x != std::floor(x)) throw std::invalid_argument("a count is not a whole number");
            return static_cast<int>(x);
        };
        r.participants = count(j.at("participants"));
        const Json& fits = j.at("fits");
        if (fits.type != Json::array || fits.items.size() != 4) throw std::invalid_argument("fits are 4 counts");
        r.general_failed = count(fits.items[0]);
        r.general_not_converged = count(fits.items[1]);
        r.restricted_failed = count(fits.items[2]);
        r.restricted_not_converged = count(fits.items[3]);
        r.likelihood_ratio = test_of(j.at("likelihood_ratio"));
        r.paired_t = test_of(j.at("paired_t"));
        // Looked up without at because it may be absent: such a line is still read, and the test
        // keeps its default.
        for (const auto& m : j.members)
            if (m.first == "weighted_t") r.weighted_t = test_of(m.second);
        const Json& ps = j.at("parameters");
        if (ps.type != Json::array) throw std::invalid_argument("parameters are an array");
        for (const Json& p : ps.items) {
            if (p.type != Json::array || p.items.size() != 9 || p.items[0].type != Json::text)
                throw std::invalid_argument("a parameter is [name, 8 sums]");
            ParameterSums s;
            s.name = p.items[0].s;
            double* fields[] = {&s.n, &s.estimate, &s.estimate2, &s.error, &s.error2, &s.error4, &s.intervals,
                                &s.covered};
            for (int k = 0; k < 8; ++k) *fields[k] = p.items[k + 1].as_number();
            r.parameters.push_back(std::move(s));
        }
        return r;
    } catch (const std::invalid_argument& e) {
        throw std::invalid_argument(std::string("a study's line cannot be read: ") + e.what());
    }
}

namespace {

// The 64-bit FNV-1a hash of a checkpoint line's text before its digest.
std::string line_digest(const std::string& text, std::size_t length) {
    return detail::content_digest(std::string_view(text).substr(0, length));
}

constexpr const char* kDigestField = ",\"digest\":\"";

// A study's line in a checkpoint: the study's key first, its digest last.
std::string checkpoint_line(const std::string& key, const StudyResult& r) {
    // Drops the study's outer braces and puts its fields behind the key, inside a new pair of
    // braces.
    const std::string study = study_line(r);
    std::string line = "{\"key\":\"" + key + "\"," + study.substr(1, study.size() - 2);
    // The digest is taken over the line up to this point, so it covers the key as well as the
    // numbers; parse_checkpoint takes it over the same stretch.
    return line + kDigestField + line_digest(line, line.size()) + "\"}";
}

}  // namespace

// Returns the studies in file order and throws with the path at the first line that does not fit;
// an unfinished last line is the one thing it passes over. An empty text gives no studies.
std::vector<StudyResult> parse_checkpoint(const std::string& text, const std::string& path, const StudyPlan& plan) {
    const std::string key = study_key(plan);
    std::vector<StudyResult> out;
    std::unordered_map<std::uint64_t, int> lines_of_studies;  // index: its line
    std::size_t start = 0;
    int line_number = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        const bool complete = end != std::string::npos;
        if (!complete) end = text.size();
        const std::string line = text.substr(start, end - start);
        // For a last line without a line break this steps past the end of the text and so ends the
        // loop.
        start = end + 1;
        ++line_number;
        auto refuse = [&](const std::string& what) {
            throw std::invalid_argument("checkpoint " + path + ":" + std::to_string(line_number) + ": " + what);
        };
        // The first line describes the file, not a study. Its key is compared before its format,
        // so a file of another plan is reported as that, whatever its format.
        if (line_number == 1) {
            std::string found;
            bool keyed = false;
            try {
                const Json head = parse_json(line);
                found = head.at("study_key").s;
                for (const auto& m : head.members) keyed = keyed || (m.first == "format" && m.second.x == 2);
            } catch (const std::invalid_argument&) {
                throw std::invalid_argument("checkpoint " + path +
                                            " is not a checkpoint of simulated studies; give another file");
            }
            if (found != key)
                throw std::invalid_argument("checkpoint " + path + " holds the studies of another design, model or "
                                            "seed (key " + found + ", this study's " + key +
                                            "); give another file or remove it");
            if (!keyed)
                throw std::invalid_argument("checkpoint " + path + " was written by an earlier version of the "
                                            "library, whose lines carry no key of their study; remove it to run "
                                            "the studies again");
            continue;
        }
        if (line.empty()) continue;
        // Even a last line that looks whole is dropped without its line break; that study is just
        // not among those returned.
        if (!complete) break;  // a line cut short by a write stopped half way
        // Its key, then its digest, before any of its numbers is read.
        const std::string head = "{\"key\":\"";
        if (line.compare(0, head.size(), head) != 0) refuse("the line does not begin with its study's key");
        const std::size_t key_end = line.find('"', head.size());
        if (key_end == std::string::npos) refuse("the line's key is not closed");
        const std::string line_key = line.substr(head.size(), key_end - head.size());
        if (line_key != key)
            refuse("a study of another design, model or seed (key " + line_key + ", this study's " + key +
                   "); give another file or remove it");
        // Searched from the end, because the digest is the last field. If it is not found, digits
        // is meaningless, and the test below checks at first.
        const std::size_t at = line.rfind(kDigestField);
        const std::size_t digits = at + std::strlen(kDigestField);
        // After the field's opening come 16 digits and the two closing characters, 18 in all, and
        // nothing may follow.
        if (at == std::string::npos || line.size() != digits + 18 || line.compare(digits + 16, 2, "\"}") != 0)
            refuse("the line does not end with its digest");
        if (line.compare(digits, 16, line_digest(line, at)) != 0)
            refuse("the line's digest is not that of its numbers: the line was edited or damaged");
        StudyResult r;
        try {
            r = parse_study_line(line);
        } catch (const std::invalid_argument& e) {
            refuse(e.what());
        }
        // The key already covers the number of participants; this compares the number stored in
        // the line itself.
        if (r.participants != plan.participants)
            refuse("study " + std::to_string(r.index) + " has " + std::to_string(r.participants) +
                   " participants, this study " + std::to_string(plan.participants));
        // emplace leaves an earlier entry in place, so first.first still holds the line where the
        // study was first seen. A repeated study would count twice in the summary.
        const auto first = lines_of_studies.emplace(r.index, line_number);
        if (!first.second)
            refuse("study " + std::to_string(r.index) + " is there twice (lines " +
                   std::to_string(first.first->second) + " and " + std::to_string(line_number) + ")");
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<StudyResult> read_checkpoint(const std::string& path, const StudyPlan& plan) {
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        // Only a file that does not exist means a fresh start. Other errors are thrown, so that a
        // file that cannot be looked at is not mistaken for no results.
        if (errno == ENOENT) return {};
        throw FileError("checkpoint " + path + ": cannot be read: " + std::strerror(errno));
    }
    if (S_ISDIR(info.st_mode))
        throw FileError("checkpoint " + path + " is a folder; give the name of a file");
    // Binary mode leaves the bytes as they were written, which the digests depend on.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw FileError("checkpoint " + path + ": cannot be read: " + std::strerror(errno));
    std::string text;
    try {
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        throw FileError("checkpoint " + path + ": cannot be read");
    }
    if (in.bad()) throw FileError("checkpoint " + path + ": cannot be read");
    return parse_checkpoint(text, path, plan);
}

std::string format_checkpoint(const std::string& key, const std::vector<StudyResult>& results) {
    // The format number is the one parse_checkpoint asks for. Each line gets its line break, the
    // last one too, since a line without it is taken as unfinished.
    std::string text = "{\"study_key\":\"" + key + "\",\"format\":2}\n";
    for (const StudyResult& r : results) text += checkpoint_line(key, r) + "\n";
    return text;
}

void write_checkpoint(const std::string& path, const std::string& key, const std::vector<StudyResult>& results) {
    // The text always holds the results passed in and no others, so a caller has to pass the
    // earlier studies along with the new ones.
    const std::string text = format_checkpoint(key, results);
    try {
        write_file_whole(text, path);
    } catch (const FileError& e) {
        throw FileError(std::string("checkpoint ") + e.what());
    }
}

StudySummary summarize(const StudyPlan& plan, const std::vector<StudyResult>& given) {
    std::vector<StudyResult> results = given;
    // Floating-point sums depend on their order. Sorting by index makes the summary, and the order
    // of its parameters, the same however the studies were finished or batched.
    std::sort(results.begin(), results.end(),
              [](const StudyResult& a, const StudyResult& b) { return a.index < b.index; });
    // After sorting, equal indices stand side by side, so comparing neighbours finds any repeat.
    for (std::size_t i = 1; i < results.size(); ++i)
        if (results[i].index == results[i - 1].index)
            throw std::invalid_argument("summarize: study " + std::to_string(results[i].index) + " is given twice");
    StudySummary out;
    out.studies = static_cast<int>(results.size());
    std::vector<ParameterSums> total;
    std::unordered_map<std::string, std::size_t> slot;
    double failed = 0, not_converged = 0;
    int lr_n = 0, lr_k = 0, t_n = 0, t_k = 0, w_n = 0, w_k = 0;
    for (const StudyResult& r : results) {
        // Each participant is fitted once, or twice when there is a restricted model.
        out.fits += r.participants * (plan.has_restricted ? 2.0 : 1.0);
        failed += r.general_failed + r.restricted_failed;
        not_converged += r.general_not_converged + r.restricted_not_converged;
        if (r.likelihood_ratio.available) {
            ++lr_n;
            // The comparison adds 0 or 1. Each test has its own count of studies, as a study may
            // have one test and lack another.
            lr_k += r.likelihood_ratio.p_value < plan.alpha_level;
        }
        if (r.paired_t.available) {
            ++t_n;
            t_k += r.paired_t.p_value < plan.alpha_level;
        }
        if (r.weighted_t.available) {
            ++w_n;
            w_k += r.weighted_t.p_value < plan.alpha_level;
        }
        for (const ParameterSums& p : r.parameters) {
            // Matched by name and not by position, because a study lists a parameter only once one
            // of its converged fits has it free.
            auto found = slot.find(p.name);
            if (found == slot.end()) {
                found = slot.emplace(p.name, total.size()).first;
                total.push_back(ParameterSums{p.name});
            }
            ParameterSums& s = total[found->second];
            s.n += p.n;
            s.estimate += p.estimate;
            s.estimate2 += p.estimate2;
            s.error += p.error;
            s.error2 += p.error2;
            s.error4 += p.error4;
            s.intervals += p.intervals;
            s.covered += p.covered;
        }
    }
    out.failed = out.fits > 0 ? failed / out.fits : kNaN;
    // Failed fits count here too: of 200 fits with 4 failed and 6 not converged, failed is 0.02
    // and this is 0.05.
    out.not_converged = out.fits > 0 ? (failed + not_converged) / out.fits : kNaN;
    for (const ParameterSums& s : total) {
        ParameterSummary p;
        p.name = s.name;
        p.n = s.n;
        const double n = s.n;
        p.mean = s.estimate / n;
        // The variance from sums alone: estimates 1, 2 and 3 have sum 6 and squares 14, so (14 -
        // 12) / 2 = 1. Rounding can bring nearly equal estimates just below 0, which the maximum
        // stops before the square root.
        const double var_est = n > 1 ? std::max(0.0, (s.estimate2 - s.estimate * s.estimate / n) / (n - 1)) : kNaN;
        p.mean_se = std::sqrt(var_est / n);
        p.bias = s.error / n;
        const double var_err = n > 1 ? std::max(0.0, (s.error2 - s.error * s.error / n) / (n - 1)) : kNaN;
        p.bias_se = std::sqrt(var_err / n);
        // The spread is that of the errors, not of the estimates: when the truth varies between
        // participants, its own variation is not counted here.
        p.sd = std::sqrt(var_err);
        // The usual approximation for normal errors: with n = 201 it is the sd divided by 20.
        p.sd_se = n > 1 ? p.sd / std::sqrt(2 * (n - 1)) : kNaN;
        const double ms = s.error2 / n;
        p.rmse = std::sqrt(ms);
        const double var_sq = n > 1 ? std::max(0.0, (s.error4 - s.error2 * s.error2 / n) / (n - 1)) : kNaN;
        // The standard error of the mean squared error, carried through the square root, whose
        // slope is 1 / (2 * rmse). It has no value at an rmse of 0.
        p.rmse_se = p.rmse > 0 ? std::sqrt(var_sq / n) / (2 * p.rmse) : kNaN;
        p.coverage = s.intervals > 0 ? s.covered / s.intervals : kNaN;
        // The binomial standard error: a coverage of 0.95 over 400 intervals gives about 0.011. At
        // a coverage of exactly 0 or 1 it is 0.
        p.coverage_se = s.intervals > 0 ? std::sqrt(p.coverage * (1 - p.coverage) / s.intervals) : kNaN;
        out.parameters.push_back(p);
    }
    auto test = [&](const char* name, int n, int k) {
        TestSummary t;
        t.test = name;
        t.studies = n;
        t.rejected = k;
        t.rate = n > 0 ? static_cast<double>(k) / n : kNaN;
        // With no studies both limits come back as NaN, like the rate.
        wilson_interval(k, n, plan.level, t.lower, t.upper);
        out.tests.push_back(t);
    };
    if (plan.has_restricted) test("likelihood ratio", lr_n, lr_k);
    std::string kind, before, after;
    // Asks the same function as run_study, so the t-tests are listed exactly for plans where the
    // studies computed them, even if none was available.
    if (effect_of(plan, kind, before, after)) {
        test("weighted t", w_n, w_k);
        test("paired t", t_n, t_k);
    }
    return out;
}

}  // namespace qelfit
