#include "parameter_table.h"

#include <stdexcept>

namespace qelfit {
namespace {

// The bounds of the estimates. A weight, a capacity probability or alpha
// below 1e-6 has run to 0: far below what a few hundred trials can tell
// from 0, far above the rounding of the log coordinates. Sigma and mu
// below 1e-3 ms: a hundredth of a microsecond changes no probability
// visibly. C below 1e-3 per second: over a second's exposure it encodes
// an element on one trial in a thousand, which no experiment tells from
// none. Beyond 1e4 per second (a hundred times any measured), alpha 1e4
// and 1e5 ms, an estimate has run off towards infinity (the onset or the
// unmasked trials then carry no information on the rest).
constexpr double kProbabilityAtZero = 1e-6, kAlphaAtZero = 1e-6, kTimeAtZero = 1e-3, kCAtZero = 1e-3;
constexpr double kCAtInfinity = 1e4, kAlphaAtInfinity = 1e4, kTimeAtInfinity = 1e5;
// Estimates this close to 0 are tried at 0 itself after every step, so
// that one running to its bound gets there at once (sigma's score
// vanishes like sigma^2 there).
constexpr double kProbeProbability = 1e-3, kProbeAlpha = 1e-3, kProbeTime = 0.5;
// The boundary ridge: an estimate this close to 0 may sit on a ridge that
// falls towards the boundary, flat as it gets there (the likelihood is
// even in sigma), where a search stalls short of the maximum at 0.
constexpr double kRidgeTime = 10, kRidgeProbability = 0.02, kRidgeAlpha = 0.02;
// The largest change of a log coordinate in one step (a factor of e^3)
// and of t0 (ms); the spread of further starts, a factor of about e^0.3
// and 5 ms.
constexpr double kMaxLogStep = 3, kMaxT0Step = 30, kLogSpread = 0.3, kT0Spread = 5;
// The default intervals profile C, t0 and sigma, whose intervals on the
// fit's scale cover too rarely where the onset is poorly determined, and
// capacity probabilities below 0.2, whose logit intervals do.
constexpr double kAlways = HUGE_VAL, kSmallProbability = 0.2;
const double kFromData = std::nan("");

std::vector<ParameterKind> table() {
    std::vector<ParameterKind> t;
    ParameterKind k;

    k = {};
    k.id = ParameterId::C;
    k.kind = k.name = "C";
    k.meaning = "processing capacity, elements per second";
    k.sign = Sign::positive;
    k.unit = " per second";
    k.zero = ZeroBound::flagged;
    k.at_zero = kCAtZero;
    k.at_zero_means = "where no element is encoded";
    k.at_infinity = kCAtInfinity;
    k.range = kCAtInfinity;
    k.profiled_below = kAlways;
    k.start = kFromData;
    k.value = &Parameters::C;
    k.fixed = &FixedValues::C;
    k.option = &FitOptions::C;
    t.push_back(k);

    k = {};
    k.id = ParameterId::w;
    k.kind = k.name = "w";
    k.meaning = "attentional weight of each position, adding up to 1";
    k.member = "weight";
    k.members = "weights";
    k.shape = ParameterShape::per_position;
    k.sign = Sign::non_negative;
    k.search = SearchScale::simplex;
    k.interval = IntervalScale::logit;
    k.zero = ZeroBound::held;
    k.at_zero = kProbabilityAtZero;
    k.probe = kProbeProbability;
    k.ridge = kRidgeProbability;
    k.ridge_order = 2;
    k.released = kProbeProbability;
    k.start = kFromData;
    k.values = &Parameters::w;
    k.fixed_values = &FixedValues::w;
    k.option_values = &FitOptions::w;
    t.push_back(k);

    k = {};
    k.id = ParameterId::alpha;
    k.kind = k.name = "alpha";
    k.meaning = "distractor weight ratio";
    k.sign = Sign::non_negative;
    k.zero = ZeroBound::held;
    k.at_zero = kAlphaAtZero;
    k.at_infinity = kAlphaAtInfinity;
    k.probe = kProbeAlpha;
    k.ridge = kRidgeAlpha;
    k.ridge_order = 4;
    k.released = 0.01;
    k.range = kAlphaAtInfinity;
    k.informed_by = InformedBy::distractors;
    k.uninformed = 1;
    k.start = 0.5;
    k.value = &Parameters::alpha;
    k.fixed = &FixedValues::alpha;
    k.option = &FitOptions::alpha;
    t.push_back(k);

    k = {};
    k.id = ParameterId::capacity;
    k.kind = "capacity";
    k.name = "pK";
    k.meaning = "capacity distribution P(K = k), k = 0..kmax, adding up to 1";
    k.member = "capacity probability";
    k.members = "capacity probabilities";
    k.shape = ParameterShape::per_capacity;
    k.sign = Sign::non_negative;
    k.search = SearchScale::simplex;
    k.interval = IntervalScale::logit;
    k.zero = ZeroBound::held;
    k.at_zero = kProbabilityAtZero;
    k.probe = kProbeProbability;
    k.ridge = kRidgeProbability;
    k.ridge_order = 3;
    k.released = kProbeProbability;
    k.profiled_below = kSmallProbability;
    k.start = kFromData;
    k.values = &Parameters::capacity;
    k.fixed_values = &FixedValues::capacity;
    k.option_values = &FitOptions::capacity;
    t.push_back(k);

    k = {};
    k.id = ParameterId::t0;
    k.kind = k.name = "t0";
    k.meaning = "mean onset of processing, ms";
    k.time = true;
    k.unit = " ms";
    k.search = SearchScale::plain;
    k.interval = IntervalScale::plain;
    k.max_step = kMaxT0Step;
    k.jitter = kT0Spread;
    k.range = kTimeAtInfinity;
    k.profiled_below = kAlways;
    k.start = kFromData;
    k.value = &Parameters::t0;
    k.fixed = &FixedValues::t0;
    k.option = &FitOptions::t0;
    t.push_back(k);

    k = {};
    k.id = ParameterId::sigma;
    k.kind = k.name = "sigma";
    k.meaning = "spread of the onset, ms (0: fixed onset)";
    k.sign = Sign::non_negative;
    k.time = true;
    k.unit = " ms";
    k.zero = ZeroBound::held;
    k.at_zero = kTimeAtZero;
    k.at_infinity = kTimeAtInfinity;
    k.probe = kProbeTime;
    k.ridge = kRidgeTime;
    k.ridge_order = 1;
    k.released = 0.5;
    k.range = kTimeAtInfinity;
    k.profiled_below = kAlways;
    k.start = 5;
    k.value = &Parameters::sigma;
    k.fixed = &FixedValues::sigma;
    k.option = &FitOptions::sigma;
    t.push_back(k);

    k = {};
    k.id = ParameterId::mu;
    k.kind = k.name = "mu";
    k.meaning = "extra processing time of unmasked trials, ms";
    k.sign = Sign::non_negative;
    k.time = true;
    k.unit = " ms";
    k.zero = ZeroBound::held;
    k.at_zero = kTimeAtZero;
    k.at_infinity = kTimeAtInfinity;
    k.probe = kProbeTime;
    k.released = 1;
    k.range = kTimeAtInfinity;
    k.informed_by = InformedBy::unmasked_trials;
    k.start = 20;
    k.value = &Parameters::mu;
    k.fixed = &FixedValues::mu;
    k.option = &FitOptions::mu;
    t.push_back(k);

    for (std::size_t i = 0; i < t.size(); ++i)
        if (static_cast<int>(t[i].id) != static_cast<int>(i) || t[i].jitter < 0)
            throw std::logic_error("parameter table: kind " + std::string(t[i].kind) + " out of place");
    if (t.size() != static_cast<std::size_t>(kParameterKinds))
        throw std::logic_error("parameter table: kParameterKinds does not count the kinds");
    return t;
}

}  // namespace

std::string ParameterKind::member_name(int m) const {
    switch (shape) {
        case ParameterShape::scalar: return name;
        case ParameterShape::per_position: return name + std::to_string(m + 1);
        case ParameterShape::per_capacity: return name + std::to_string(m);
    }
    return name;
}

OptionKind ParameterKind::option_kind() const {
    switch (shape) {
        case ParameterShape::scalar: return time ? OptionKind::time : OptionKind::number;
        case ParameterShape::per_position: return OptionKind::weights;
        case ParameterShape::per_capacity: return OptionKind::capacity;
    }
    return OptionKind::number;
}

const std::vector<ParameterKind>& parameter_kinds() {
    static const std::vector<ParameterKind> kinds = table();
    return kinds;
}

const ParameterKind* find_parameter_kind(const std::string& kind) {
    for (const ParameterKind& k : parameter_kinds())
        if (kind == k.kind) return &k;
    return nullptr;
}

std::string parameter_kind_list() {
    std::string out;
    for (const ParameterKind& k : parameter_kinds()) out += (out.empty() ? "" : ", ") + std::string(k.kind);
    return out;
}

FixedValues fixed_values_of(const FitOptions& o) {
    FixedValues f;
    for (const ParameterKind& k : parameter_kinds()) {
        if (k.block())
            f.*k.fixed_values = o.*k.option_values;
        else
            f.*k.fixed = o.*k.option;
    }
    return f;
}

ParameterName parse_parameter_name(const std::string& name) {
    ParameterName out;
    std::string base = name;
    const std::size_t bracket = name.find('[');
    if (bracket != std::string::npos && name.back() == ']') {
        base = name.substr(0, bracket);
        out.condition = name.substr(bracket + 1, name.size() - bracket - 2);
    }
    for (const ParameterKind& k : parameter_kinds()) {
        const std::string prefix = k.name;
        if (!k.block()) {
            if (base == prefix) out.kind = &k;
        } else if (base.size() > prefix.size() && base.compare(0, prefix.size(), prefix) == 0) {
            const std::string digits = base.substr(prefix.size());
            if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 6) continue;
            const int m = std::stoi(digits) - (k.shape == ParameterShape::per_position ? 1 : 0);
            if (m < 0 || k.member_name(m) != base) continue;
            out.kind = &k;
            out.member = m;
        }
        if (out.kind) return out;
    }
    out.condition.clear();
    return out;
}

}  // namespace qelfit
