// The model as text and back: what a saved fit, or a fit a host rebuilds
// from its fields, carries of what it estimated.
#include "model.h"

#include "number_text.h"
#include "parameter_table.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <utility>

#include "model_fit.h"

namespace qelfit {

namespace {

using detail::list;
using detail::shortest;

// A condition label inside "[...]": the characters that end a key or a pair
// escaped.
std::string escaped_label(const std::string& label) {
    std::string out;
    for (char c : label) {
        // The backslash is escaped too, or pairs_of could not tell a label's own backslash from an
        // added one. The label a;b] becomes a\;b\].
        if (c == '\\' || c == ';' || c == ']') out += '\\';
        out += c;
    }
    return out;
}

// The model's pairs in their order, each "key" and "value".
std::vector<std::pair<std::string, std::string>> model_pairs(const Model& m) {
    std::vector<std::pair<std::string, std::string>> out;
    // These three pairs are written for every model, and model_from_text refuses a text that lacks
    // one. The later ones appear only when set, so an absent key means unset.
    out.emplace_back("kmax", std::to_string(m.kmax));
    out.emplace_back("capacity_model", capacity_model_name(m.capacity_model));
    out.emplace_back("equal_weights", m.equal_weights ? "1" : "0");
    if (!m.weight_groups.empty()) {
        std::string g;
        for (std::size_t i = 0; i < m.weight_groups.size(); ++i) g += (i ? "," : "") + std::to_string(m.weight_groups[i]);
        out.emplace_back("weight_groups", g);
    }
    if (!m.per_condition.empty()) {
        std::string k;
        for (std::size_t i = 0; i < m.per_condition.size(); ++i) k += (i ? "," : "") + m.per_condition[i];
        out.emplace_back("per_condition", k);
    }
    // Block kinds hold a list of values and the others a single number, each reached through its
    // own member pointer in the parameter table. The prefix is empty for values that hold
    // everywhere and "[label]." for those of one condition.
    auto fixed = [&](const std::string& prefix, const FixedValues& f) {
        for (const ParameterKind& k : parameter_kinds()) {
            if (k.block() && f.*k.fixed_values) out.emplace_back(prefix + k.kind, list(*(f.*k.fixed_values)));
            if (!k.block() && f.*k.fixed) out.emplace_back(prefix + k.kind, shortest(*(f.*k.fixed)));
        }
    };
    fixed("", fixed_values_of(m));
    for (const auto& [label, f] : m.fixed_by_condition) fixed("[" + escaped_label(label) + "].", f);
    return out;
}

std::string joined(const std::vector<std::pair<std::string, std::string>>& pairs) {
    std::string out;
    // The separator goes before every pair but the first, as in "kmax=3; equal_weights=0".
    for (const auto& [key, value] : pairs) out += (out.empty() ? "" : "; ") + key + "=" + value;
    return out;
}

// The text's pairs: split at "; " outside a label's brackets, a label's
// escapes undone.
std::vector<std::pair<std::string, std::string>> pairs_of(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> out;
    std::size_t i = 0;
    while (i < text.size()) {
        std::string key, label;
        bool has_label = false;
        if (text[i] == '[') {
            has_label = true;
            ++i;
            while (i < text.size() && text[i] != ']') {
                // Steps over the escaping backslash and takes the next character as it is, so an
                // escaped "]" does not end the label.
                if (text[i] == '\\' && i + 1 < text.size()) ++i;
                label += text[i++];
            }
            // The loop stops at the closing "]" or at the end of the text; both lengths are tested
            // before text[i + 1] is read.
            if (i >= text.size() || i + 1 >= text.size() || text[i + 1] != '.')
                throw std::invalid_argument("the condition label [" + label + " is not closed by \"].\"");
            i += 2;
        }
        // The search starts behind the label, so a "; " inside the brackets does not split the
        // pair.
        const std::size_t end = text.find("; ", i);
        const std::string pair = text.substr(i, end == std::string::npos ? std::string::npos : end - i);
        // Only the first "=" divides the pair; later ones stay in the value.
        const std::size_t eq = pair.find('=');
        if (eq == std::string::npos) throw std::invalid_argument("\"" + pair + "\" is no key=value pair");
        key = pair.substr(0, eq);
        // The key carries the label unescaped, so a reader of the key has to look for its last
        // "].", not its first.
        out.emplace_back(has_label ? "[" + label + "]." + key : key, pair.substr(eq + 1));
        if (end == std::string::npos) break;
        // A text that ends in "; " leaves i at its size and ends the loop without an empty pair.
        i = end + 2;
    }
    return out;
}

double number_of(const std::string& key, const std::string& value) {
    const char* begin = value.c_str();
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it, so an older ERANGE would otherwise
    // refuse a good number.
    errno = 0;
    const double x = std::strtod(begin, &end);
    // The whole value has to be used up: "3x" stops early and is refused, and "1e400" overflows to
    // ERANGE. "inf" passes here; whole_of turns it away by its upper bound.
    if (value.empty() || end != begin + value.size() || errno == ERANGE || std::isnan(x))
        throw std::invalid_argument(key + " is \"" + value + "\", not a number");
    return x;
}

long long whole_of(const std::string& key, const std::string& value, long long low, long long high) {
    const double x = number_of(key, value);
    // Written as a negated conjunction and tested before the cast, since converting a double
    // outside the target's range is undefined. "3.0" and "3e0" both count as 3; "3.5" is refused.
    if (!(x == std::floor(x) && x >= static_cast<double>(low) && x <= static_cast<double>(high)))
        throw std::invalid_argument(key + " is \"" + value + "\", not a whole number from " + std::to_string(low) +
                                    " to " + std::to_string(high));
    return static_cast<long long>(x);
}

std::vector<std::string> items_of(const std::string& value) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (true) {
        // Empty items are kept: "1,,2" gives three items and an empty value gives one empty item,
        // which number_of then refuses where numbers are wanted.
        const std::size_t comma = value.find(',', start);
        out.push_back(value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return out;
        start = comma + 1;
    }
}

std::vector<double> numbers_of(const std::string& key, const std::string& value) {
    std::vector<double> out;
    for (const std::string& item : items_of(value)) out.push_back(number_of(key, item));
    return out;
}

// Sets the fixed value `kind` of f; false for a key that is none.
bool set_fixed(FixedValues& f, const std::string& kind, const std::string& key, const std::string& value) {
    // kind is the bare name looked up in the table, while key is the full key, label included, and
    // serves only the error messages.
    const ParameterKind* k = find_parameter_kind(kind);
    if (!k) return false;
    if (k->block())
        f.*k->fixed_values = numbers_of(key, value);
    else
        f.*k->fixed = number_of(key, value);
    return true;
}

}  // namespace

FitOptions fit_options(const Model& model, const SearchSettings& search) {
    FitOptions o;
    // Assigning through a reference to each base replaces just that part of o; whatever FitOptions
    // adds of its own keeps its default.
    static_cast<Model&>(o) = model;
    static_cast<SearchSettings&>(o) = search;
    return o;
}

std::string model_text(const Model& model) { return joined(model_pairs(model)); }

std::string search_text(const SearchSettings& s) {
    // Uses the same "; " and "=" as the model's text, so the two can be joined with "; " and read
    // back by model_from_text in one pass.
    return "starts=" + std::to_string(s.starts) + "; seed=" + std::to_string(s.seed) +
           "; max_iterations=" + std::to_string(s.max_iterations) + "; tolerance=" + shortest(s.tolerance) +
           "; min_trials_per_parameter=" + shortest(s.min_trials_per_parameter);
}

namespace {

// Sets the setting `key`; false for a key that is none.
bool set_setting(SearchSettings& s, const std::string& key, const std::string& value) {
    if (key == "starts") s.starts = static_cast<int>(whole_of(key, value, 1, 1000000));
    else if (key == "seed") s.seed = static_cast<unsigned>(whole_of(key, value, 0, 4294967295ll));
    else if (key == "max_iterations") s.max_iterations = static_cast<int>(whole_of(key, value, 1, 1000000000));
    else if (key == "tolerance") s.tolerance = number_of(key, value);
    else if (key == "min_trials_per_parameter") s.min_trials_per_parameter = number_of(key, value);
    else return false;
    return true;
}

}  // namespace

SearchSettings search_from_text(const std::string& text) {
    SearchSettings s;
    // Settings the text does not name keep their defaults, and a repeated one takes its last
    // value. A model key such as kmax is refused as unknown here.
    for (const auto& [key, value] : pairs_of(text))
        if (!set_setting(s, key, value)) throw std::invalid_argument("unknown setting \"" + key + "\"");
    return s;
}

Model model_from_text(const std::string& text, SearchSettings* search) {
    Model m;
    SearchSettings s;
    bool kmax = false, capacity_model = false, equal_weights = false;
    for (const auto& [key, value] : pairs_of(text)) {
        // Settings are tried first, so one text may mix them with the model's keys in any order.
        if (set_setting(s, key, value)) continue;
        if (key == "kmax") {
            m.kmax = static_cast<int>(whole_of(key, value, -1, 32));
            kmax = true;
        } else if (key == "capacity_model") {
            const std::optional<CapacityModel> model = parse_capacity_model(value);
            if (!model) throw std::invalid_argument("capacity_model is \"" + value + "\", not free, one or mean");
            m.capacity_model = *model;
            capacity_model = true;
        } else if (key == "equal_weights") {
            m.equal_weights = whole_of(key, value, 0, 1) != 0;
            equal_weights = true;
        } else if (key == "weight_groups") {
            for (const std::string& g : items_of(value)) m.weight_groups.push_back(static_cast<int>(whole_of(key, g, 1, 32)));
        } else if (key == "per_condition") {
            m.per_condition = items_of(value);
        } else if (key.compare(0, 1, "[") == 0) {
            // rfind, because the unescaped label may itself hold "].". In "[old].x" close is 4, so
            // the label is the 3 characters from index 1 and the kind starts at index 6.
            const std::size_t close = key.rfind("].");
            const std::string label = key.substr(1, close - 1);
            // The subscript creates the condition's entry at its first key, and further keys with
            // the same label add to it.
            if (!set_fixed(m.fixed_by_condition[label], key.substr(close + 2), key, value))
                throw std::invalid_argument("unknown key \"" + key + "\"");
        } else {
            // set_fixed fills one value of an empty FixedValues, so the loop below copies just
            // that one and leaves those already read into m alone.
            FixedValues f;
            if (!set_fixed(f, key, key, value)) throw std::invalid_argument("unknown key \"" + key + "\"");
            for (const ParameterKind& k : parameter_kinds()) {
                if (k.block() && f.*k.fixed_values) m.*k.fixed_values = f.*k.fixed_values;
                if (!k.block() && f.*k.fixed) m.*k.fixed = f.*k.fixed;
            }
        }
    }
    // Without this check a cut text would pass with default values: "kmax=3; equal_weights=0"
    // throws "it has no capacity_model".
    for (const auto& [present, key] : {std::pair<bool, const char*>{kmax, "kmax"},
                                       {capacity_model, "capacity_model"},
                                       {equal_weights, "equal_weights"}})
        if (!present) throw std::invalid_argument(std::string("it has no ") + key);
    // Written last, so the caller's settings are untouched when anything above throws.
    if (search) *search = s;
    return m;
}

std::string model_difference(const Model& first, const Model& second, const std::string& first_name,
                             const std::string& second_name) {
    // Comparing the written pairs means two models differ exactly where their texts would, and a
    // newly written key is compared without a change here.
    const auto a = model_pairs(first), b = model_pairs(second);
    auto value_in = [](const std::vector<std::pair<std::string, std::string>>& pairs, const std::string& key) {
        for (const auto& [k, v] : pairs)
            if (k == key) return v;
        return std::string();
    };
    auto said = [](const std::string& v) { return v.empty() ? std::string("unset") : v; };
    auto differs = [&](const std::string& key) {
        const std::string x = value_in(a, key), y = value_in(b, key);
        return x == y ? std::string()
                      : key + " is " + said(x) + " in " + first_name + ", " + said(y) + " in " + second_name;
    };
    for (const auto& [key, value] : a)
        if (std::string d = differs(key); !d.empty()) return d;
    // Keys present in both were found equal above, so this loop can only report one that the
    // second model alone has, with "unset" for the first.
    for (const auto& [key, value] : b)
        if (std::string d = differs(key); !d.empty()) return d;
    return "";
}

void restore_model(FitResult& fit) {
    // Cleared first, so a reason left from an earlier call does not outlive a successful restore.
    // Unusable options are reported in this field instead of being thrown to the caller.
    fit.model_missing.clear();
    if (fit.options.empty()) {
        fit.model = Model();
        fit.model_missing = "it holds no options, which give its model";
        return;
    }
    try {
        fit.model = model_from_text(fit.options, &fit.search);
    } catch (const std::invalid_argument& e) {
        // Both parts go back to defaults, so the fit does not keep an older model or search beside
        // the reason.
        fit.model = Model();
        fit.search = SearchSettings();
        fit.model_missing = std::string("its options do not give its model: ") + e.what();
        return;
    }
    // A failed fit keeps the kmax its options give, since the estimates and names below are read
    // only for one that succeeded.
    if (!fit.ok) return;
    // The fit's own kmax: its capacity's, or its largest pK name's.
    if (!fit.estimates.capacity.empty()) {
        // Capacity has one entry for each K from 0 to kmax, so 4 entries mean a kmax of 3.
        fit.model.kmax = static_cast<int>(fit.estimates.capacity.size()) - 1;
        return;
    }
    // atoi reads the digits after "pK", so "pK4" raises a kmax of 2 to 4; max keeps the options'
    // value when it is larger.
    for (const std::string& name : fit.names)
        if (name.compare(0, 2, "pK") == 0) fit.model.kmax = std::max(fit.model.kmax, std::atoi(name.c_str() + 2));
}

}  // namespace qelfit
