/*
 * Turns a CapacityModel value or a name into the model's object, and supplies the behaviour a
 * model inherits where it overrides nothing. Lookups, printing and lists of names all walk the one
 * table capacity_models(), so they follow its rows and their order. The defaults suit a model
 * searched without a coordinate of its own: fit passes straight through to the given fitter, and
 * the coordinate accessors throw. The refusal of a fixed capacity is shared by the models that
 * call it from their check.
 */
#include "capacity_models.h"

#include "message_kinds.h"

#include "model_fit.h"

#include <stdexcept>

namespace qelfit {

const char* capacity_model_name(CapacityModel m) { return detail::capacity_model(m).name(); }

std::optional<CapacityModel> parse_capacity_model(const std::string& name) {
    // The match is exact and case-sensitive: "Free" gives an empty result, not an exception.
    for (const detail::CapacityModelKind* m : detail::capacity_models())
        if (name == m->name()) return m->id();
    return std::nullopt;
}

std::vector<std::string> capacity_model_names() {
    std::vector<std::string> out;
    for (const detail::CapacityModelKind* m : detail::capacity_models()) out.push_back(m->name());
    return out;
}

std::string capacity_model_choices() {
    const std::vector<std::string> names = capacity_model_names();
    std::string out;
    // The first name takes no separator and the last takes " or ", so a single name stands bare
    // and two read "'a' or 'b'" without a comma.
    for (std::size_t i = 0; i < names.size(); ++i)
        out += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + ("'" + names[i] + "'");
    return out;
}

namespace detail {

const CapacityModelKind& capacity_model(CapacityModel m) {
    for (const CapacityModelKind* k : capacity_models())
        if (k->id() == m) return *k;
    // Reached when an enum value has no row in the table, a programming error and not bad user
    // input.
    throw std::logic_error("capacity model: no model of this kind");
}

void CapacityModelKind::check(const FitOptions&) const {}

// A model whose own_coordinate() is true must override this and the next two methods.
double CapacityModelKind::coordinate(const std::vector<int>&, const std::vector<double>&) const {
    throw std::logic_error("capacity model: no coordinate of its own");
}
void CapacityModelKind::set_coordinate(const std::vector<int>&, double, std::vector<double>&) const {
    throw std::logic_error("capacity model: no coordinate of its own");
}
std::vector<double> CapacityModelKind::coordinate_derivative(const std::vector<int>&,
                                                             const std::vector<double>&) const {
    throw std::logic_error("capacity model: no coordinate of its own");
}
void CapacityModelKind::coordinate_bounds(const std::vector<int>&, const std::vector<double>&, bool& low,
                                          bool& high) const {
    low = high = false;
}
double CapacityModelKind::coordinate_start(double from_distribution, int) const { return from_distribution; }

FitResult CapacityModelKind::fit(const Trials& trials, const FitOptions& options, const FitResult* nested,
                                 const Fitter& fit_as_given) const {
    return fit_as_given(trials, options, nested);
}

void CapacityModelKind::refit_options(const FitResult&, FitOptions&) const {}

void refuse_fixed_capacity(const FitOptions& o, const char* model) {
    // Tests only whether a distribution is given, not its values; one condition's is enough to
    // refuse.
    bool fixed_somewhere = bool(o.capacity);
    for (const auto& entry : o.fixed_by_condition) fixed_somewhere = fixed_somewhere || bool(entry.second.capacity);
    if (fixed_somewhere)
        throw ModelError(std::string("fit options: capacity_model \"") + model +
                                    "\" estimates the capacity; give it or a fixed capacity, not both");
}

}  // namespace detail
}  // namespace qelfit
