// The capacity models, behind one interface: each says how the capacity
// distribution is parameterised in the search, what it refuses among the
// options, and how one participant is fitted under it. Their names are
// parsed and printed here, for the fit, the options text, saved fits and
// every host. A new capacity model is one file of its own (its class) and
// its row below.
#ifndef QEL_FIT_CAPACITY_MODELS_H
#define QEL_FIT_CAPACITY_MODELS_H

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qelfit {

// The capacity models, as model_fit.h describes them.
enum class CapacityModel { free, one, mean };

// "free", "one", "mean".
const char* capacity_model_name(CapacityModel m);
// The model of a name; none for a name that is no model's.
std::optional<CapacityModel> parse_capacity_model(const std::string& name);
// Every model's name, in order.
std::vector<std::string> capacity_model_names();
// The names as a message lists them: "'free', 'one' or 'mean'".
std::string capacity_model_choices();

struct FitOptions;
struct FitResult;
struct Trials;

namespace detail {

class CapacityModelKind {
public:
    virtual ~CapacityModelKind() = default;
    virtual CapacityModel id() const = 0;
    virtual const char* name() const = 0;
    // What the model is, in words, for the hosts' help of capacity_model.
    virtual const char* help() const = 0;

    // Throws ModelError ("fit options: ...") for options the model cannot
    // take (a fixed capacity it estimates itself).
    virtual void check(const FitOptions& o) const;

    // Whether each capacity block is searched by one coordinate of the
    // model's own, over the block's probabilities (`at` their entries in
    // the fit's vector), instead of as a simplex:
    virtual bool own_coordinate() const { return false; }
    // its value at x; x with it set to `value`; d x / d coordinate at x,
    // by entry of `at`; whether x holds it at its lower or upper bound;
    // its start from the start's distribution, given the most targets
    // reported on any trial; the spread of further starts.
    virtual double coordinate(const std::vector<int>& at, const std::vector<double>& x) const;
    virtual void set_coordinate(const std::vector<int>& at, double value, std::vector<double>& x) const;
    virtual std::vector<double> coordinate_derivative(const std::vector<int>& at, const std::vector<double>& x) const;
    virtual void coordinate_bounds(const std::vector<int>& at, const std::vector<double>& x, bool& low,
                                   bool& high) const;
    virtual double coordinate_start(double from_distribution, int largest_report) const;
    virtual double coordinate_jitter() const { return 0; }

    // One participant's fit under the model; `fit_as_given` fits with the
    // capacity as the options give it (a fixed distribution, or free).
    using Fitter = std::function<FitResult(const Trials&, const FitOptions&, const FitResult* nested)>;
    virtual FitResult fit(const Trials& trials, const FitOptions& options, const FitResult* nested,
                          const Fitter& fit_as_given) const;
    // The options of refits of `fit` with a parameter held (its profile
    // intervals), from the fit's own: unchanged but where the model's fit
    // rests on refits of another model.
    virtual void refit_options(const FitResult& fit, FitOptions& each) const;
};

const CapacityModelKind& free_capacity_model();
const CapacityModelKind& one_capacity_model();
const CapacityModelKind& mean_capacity_model();

// The models in the order of the enum, one row each.
inline const std::vector<const CapacityModelKind*>& capacity_models() {
    static const std::vector<const CapacityModelKind*> models{&free_capacity_model(), &one_capacity_model(),
                                                              &mean_capacity_model()};
    return models;
}
const CapacityModelKind& capacity_model(CapacityModel m);

// The check of a model that estimates the capacity itself: no fixed
// capacity distribution, for every condition or one.
void refuse_fixed_capacity(const FitOptions& o, const char* model);

}  // namespace detail
}  // namespace qelfit

#endif
