// The free capacity model: a probability for each capacity 0..kmax,
// searched as a simplex like the weights (the parameter table's block).
#include "capacity_models.h"

namespace qelfit {
namespace detail {
namespace {

class FreeCapacity : public CapacityModelKind {
public:
    CapacityModel id() const override { return CapacityModel::free; }
    const char* name() const override { return "free"; }
    const char* help() const override { return "the distribution over 0..kmax"; }
};

}  // namespace

const CapacityModelKind& free_capacity_model() {
    static const FreeCapacity model;
    return model;
}

}  // namespace detail
}  // namespace qelfit
