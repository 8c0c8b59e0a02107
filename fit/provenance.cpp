// What a fit rests on: the identity of its trials, its options as text,
// and the parameters its trials could not inform.
#include "model_fit.h"
#include "number_text.h"
#include "parameter_table.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace qelfit {

namespace {

// Records what a fit was made from and explains what it could not estimate. Each trial is hashed
// field by field, mixed and added to a sum, which becomes the digest; the options are written as
// text in a fixed order. For new trials, the names the fit left unestimated are narrowed to those
// these trials need, and the message then words that list. The parameter table drives both the
// fixed values and the question of which trials inform a kind.
constexpr std::uint64_t kFnvOffset = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;

// FNV-1a over the bytes of one field. The hash carries on from one call to the next, so the order
// of the fields is part of the result.
void fnv(std::uint64_t& h, const std::string& text) {
    for (unsigned char c : text) {
        h ^= c;
        h *= kFnvPrime;
    }
    // A separator no field holds, so that ("ab", "c") and ("a", "bc") differ.
    h ^= 0x1f;
    h *= kFnvPrime;
}

// The finaliser of splitmix64: spreads each trial's hash over all 64 bits
// before the sum, so that trials whose hashes differ in a few bits do not
// cancel.
std::uint64_t mixed(std::uint64_t z) {
    // Each of these steps can be undone, so two different hashes stay different.
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

using detail::list;
using detail::shortest;

void fixed_values(std::string& out, const std::string& prefix, const FixedValues& f) {
    for (const ParameterKind& k : parameter_kinds()) {
        // Must come before the line below, which dereferences the optional; an empty one has no
        // value to read.
        if (!k.is_fixed(f)) continue;
        out += "; " + prefix + k.kind + "=" + (k.block() ? list(*(f.*k.fixed_values)) : shortest(*(f.*k.fixed)));
    }
}

// What a trial must hold for the trials to inform a kind (nothing: any trial does).
bool informs(const ParameterKind& k, const Trials& trials, std::size_t t) {
    switch (k.informed_by) {
        case InformedBy::any_trial: return true;
        case InformedBy::distractors: return trials.display[t].find('D') != std::string::npos;
        case InformedBy::unmasked_trials: return !trials.masked[t];
    }
    return true;
}
// Meant for kinds that need particular trials: whatever is not informed by distractors is worded
// as unmasked trials.
const char* informing_trials(const ParameterKind& k) {
    return k.informed_by == InformedBy::distractors ? "distractors" : "unmasked trials";
}

}  // namespace

// Adding the hashes, with wraparound at 64 bits, makes the digest independent of the order of the
// trials, while a repeated trial still counts each time.
std::string trials_digest(const Trials& trials) {
    std::uint64_t sum = 0;
    for (std::size_t t = 0; t < trials.size(); ++t) {
        std::uint64_t h = kFnvOffset;
        // Without a condition column each trial hashes an empty label, the same as a column of
        // empty labels.
        fnv(h, trials.condition.empty() ? std::string() : trials.condition[t]);
        fnv(h, shortest(trials.exposure[t]));
        fnv(h, trials.masked[t] ? "1" : "0");
        fnv(h, trials.display[t]);
        fnv(h, std::to_string(trials.reported.empty() ? 0u : trials.reported[t]));
        sum += mixed(h);
    }
    char buf[32];
    // 16 hex digits of the sum and 8 of the trial count make 24 characters, which fit the buffer
    // with their terminator.
    std::snprintf(buf, sizeof buf, "%016llx%08llx", static_cast<unsigned long long>(sum),
                  static_cast<unsigned long long>(trials.size() & 0xffffffffull));
    return buf;
}

std::string fit_options_text(const FitOptions& o) {
    const char* model = capacity_model_name(o.capacity_model);
    std::string out = "kmax=" + std::to_string(o.kmax) + "; starts=" + std::to_string(o.starts) +
                      "; seed=" + std::to_string(o.seed) + "; max_iterations=" + std::to_string(o.max_iterations) +
                      "; tolerance=" + shortest(o.tolerance) + "; capacity_model=" + model +
                      "; equal_weights=" + (o.equal_weights ? "1" : "0");
    // Lists are written only when they hold something, so an option left empty adds no text.
    if (!o.weight_groups.empty()) {
        out += "; weight_groups=";
        for (std::size_t i = 0; i < o.weight_groups.size(); ++i)
            out += (i ? "," : "") + std::to_string(o.weight_groups[i]);
    }
    if (!o.per_condition.empty()) {
        out += "; per_condition=";
        for (std::size_t i = 0; i < o.per_condition.size(); ++i) out += (i ? "," : "") + o.per_condition[i];
    }
    // Values fixed for all conditions come first, without a prefix; those of one condition follow
    // as "; [cue].t0=" and the value.
    fixed_values(out, "", fixed_values_of(o));
    for (const auto& [label, f] : o.fixed_by_condition) fixed_values(out, "[" + label + "].", f);
    return out;
}

std::vector<std::string> not_estimated_for(const FitResult& fit, const Trials& trials) {
    std::vector<std::string> out;
    if (fit.not_estimated.empty()) return out;
    auto per_condition = [&](const char* kind) {
        return std::find(fit.per_condition.begin(), fit.per_condition.end(), kind) != fit.per_condition.end();
    };
    auto need = [&](const char* kind, std::size_t t) {
        std::string name = kind;
        // Has to match the spelling of the fit's own names: "alpha[cue]" when alpha varies by
        // condition and the trials have labels, otherwise plain "alpha".
        if (per_condition(kind) && !trials.condition.empty()) name += "[" + trials.condition[t] + "]";
        if (std::find(fit.not_estimated.begin(), fit.not_estimated.end(), name) != fit.not_estimated.end() &&
            std::find(out.begin(), out.end(), name) == out.end())
            out.push_back(name);
    };
    // A kind is needed as soon as one trial could inform it, such as alpha by a display containing
    // a 'D'. Many trials ask for the same name, and `need` adds it once.
    for (std::size_t t = 0; t < trials.size(); ++t)
        for (const ParameterKind& k : parameter_kinds())
            if (k.informed_by != InformedBy::any_trial && informs(k, trials, t)) need(k.kind, t);
    // In the fit's order of names.
    std::vector<std::string> ordered;
    for (const std::string& n : fit.names)
        if (std::find(out.begin(), out.end(), n) != out.end()) ordered.push_back(n);
    // A name absent from the fit's names would be lost by the reordering; the sizes then differ,
    // and the list is returned in the order found.
    return ordered.size() == out.size() ? ordered : out;
}

std::string not_estimated_message(const FitResult& fit, const std::vector<std::string>& names) {
    std::string what;
    for (std::size_t i = 0; i < names.size(); ++i) {
        const ParameterKind* k = parse_parameter_name(names[i]).kind;
        // The lines below read from `k`, so a name that parses to no kind still needs a row to
        // point to.
        if (!k) k = &parameter_kind(ParameterId::mu);
        // The table's value stands in until the fit's own estimate under that name is found; for
        // alpha it is 1.
        double value = k->uninformed;
        for (std::size_t j = 0; j < fit.names.size() && j < fit.estimate.size(); ++j)
            if (fit.names[j] == names[i]) value = fit.estimate[j];
        // Three names are joined as "a, b or c", two as "a or b", each with its reason and value
        // in brackets.
        what += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i] + " (its trials had no " +
                informing_trials(*k) + "; taken as " + shortest(value) + ")";
    }
    return "the fit of participant " + fit.participant + " did not estimate " + what + ": the trials that need " +
           (names.size() == 1 ? "it take that value as if it were estimated"
                              : "them take those values as if they were estimated");
}

}  // namespace qelfit
