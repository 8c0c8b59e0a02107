// The parameter table's lookups; its rows are in parameter_table.h.
#include "parameter_table.h"

namespace qelfit {

// Loops over one table of kinds, built at the first call and kept, to name, find and list the
// model's parameters. Naming and parsing are inverses: the parser splits off a condition, matches
// a kind's prefix, and accepts a block's member when naming it again gives the same text. The kind
// pointers handed out lead into that table, so callers do not free them.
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
    static const std::vector<ParameterKind> kinds = detail::parameter_table();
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

FixedValues fixed_values_of(const Model& o) { return o; }

ParameterName parse_parameter_name(const std::string& name) {
    ParameterName out;
    std::string base = name;
    const std::size_t bracket = name.find('[');
    if (bracket != std::string::npos && name.back() == ']') {
        base = name.substr(0, bracket);
        // In "w3[cue]" the bracket is at 2 and the size is 7, so 7 - 2 - 2 = 3 characters from
        // index 3 give "cue".
        out.condition = name.substr(bracket + 1, name.size() - bracket - 2);
    }
    for (const ParameterKind& k : parameter_kinds()) {
        const std::string prefix = k.name;
        if (!k.block()) {
            if (base == prefix) out.kind = &k;
        } else if (base.size() > prefix.size() && base.compare(0, prefix.size(), prefix) == 0) {
            const std::string digits = base.substr(prefix.size());
            // At most six digits keep std::stoi within the range of int.
            if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 6) continue;
            const int m = std::stoi(digits) - (k.shape == ParameterShape::per_position ? 1 : 0);
            // "w0" gives member -1, and "w03" gives member 2, whose name is "w3"; both are
            // refused.
            if (m < 0 || k.member_name(m) != base) continue;
            out.kind = &k;
            out.member = m;
        }
        if (out.kind) return out;
    }
    // A name of no kind drops its condition too, so "meanK[cue]" returns the default result.
    out.condition.clear();
    return out;
}

}  // namespace qelfit
