// What each plug-in takes and says, written down once for the gateway tests,
// the leak tests and the fuzzers: its name, argument positions, counts and
// count messages, output shapes, the core-error message where it has one, and
// the messages of its refusals of inputs outside the model and of problems
// too large to compute. Host-free and test-framework-free.
#ifndef QEL_TESTS_PLUGIN_DESCRIPTIONS_H
#define QEL_TESTS_PLUGIN_DESCRIPTIONS_H

#include <string>
#include <utility>
#include <vector>

namespace qelplugins {

struct Description {
    const char* name;
    int inputs;
    const char* input_message;
    int max_outputs;
    const char* output_message;
    // Output shapes (rows, columns); -1 stands for n_x.
    std::vector<std::pair<int, int>> outputs;
    // Input positions (0-based); -1 when the plug-in has no such input.
    int tau = 0, v = 1, k = 2, sigma_t0 = -1;
    int x = -1, r = -1, t = -1, d = -1, n_denc = -1, xd = -1;
    // The inference plug-ins return capacity weights and probability factors
    // beside the probability, all of them in [0, 1]; the probability plug-ins
    // return derivatives.
    bool outputs_are_probabilities = false;
    // The message of a core result of -1 or less; nullptr where the result
    // is not tested.
    const char* core_message = nullptr;
    // The refusal of a problem too large to compute.
    const char* size_message = nullptr;
};

// Refusals every plug-in shares.
constexpr const char* kRatesMessage = "v must hold rates that are finite and not negative.";
constexpr const char* kCapacityRangeMessage = "K must hold probabilities between 0 and 1.";
constexpr const char* kCapacityCumulativeMessage = "K must be cumulative: its entries must not decrease.";
constexpr const char* kDisplayMessage = "v must have at most 2000 elements.";
inline std::string scalar_message(const std::string& name) { return name + " must be a scalar."; }
inline std::string twice_message(const std::string& list) { return list + " must not list an element twice."; }
constexpr const char* kSharedMessage = "T and D must not share an element.";
constexpr const char* kOutsideTargetsMessage = "Every element of R must also be in T.";

namespace detail {
const std::vector<std::pair<int, int>> kProbabilityOutputs = {{1, 1}, {-1, 1}, {-1, -1}, {1, 1}, {-1, 1}, {1, 1}};
}  // namespace detail

inline Description qelcorepenc() {
    Description p{"qelcorepenc", 5, "Five input arguments required.", 6, "Max size output arguments.",
                  detail::kProbabilityOutputs};
    p.x = 3;
    p.sigma_t0 = 4;
    p.size_message = "v must have at most 23 elements when derivatives are requested, 27 for the probability alone.";
    return p;
}

inline Description qelcorepwho() {
    Description p{"qelcorepwho", 5, "Five input arguments required.", 6, "Max size output arguments.",
                  detail::kProbabilityOutputs};
    p.r = 3;
    p.sigma_t0 = 4;
    p.size_message = "R must have at most 22 elements when derivatives are requested, 26 for the probability alone.";
    return p;
}

inline Description qelcoreppar() {
    Description p{"qelcoreppar", 7, "Seven input arguments required.", 6, "Max 6 output arguments.",
                  detail::kProbabilityOutputs};
    p.r = 3;
    p.t = 4;
    p.d = 5;
    p.sigma_t0 = 6;
    p.core_message = "libqel (prob_PR) returned an error.";
    p.size_message =
        "R and D together must have at most 22 elements when derivatives are requested, 26 for the probability "
        "alone.";
    return p;
}

inline Description qelcorexrddist() {
    Description p{"qelcorexrddist", 8, "Eight input arguments required.", 3, "Max 3 output arguments.",
                  {{1, 1}, {1, 2}, {1, 2}}};
    p.r = 3;
    p.t = 4;
    p.d = 5;
    p.sigma_t0 = 6;
    p.n_denc = 7;
    p.outputs_are_probabilities = true;
    p.core_message = "libqel core returned an error.";
    p.size_message = "R and D together must have at most 26 elements.";
    return p;
}

// qelcorexrddist's inputs and messages with xd after nDenc and three scalar
// outputs.
inline Description qelcorexrdpenc() {
    Description p = qelcorexrddist();
    p.name = "qelcorexrdpenc";
    p.inputs = 9;
    p.input_message = "Nine input arguments required.";
    p.outputs = {{1, 1}, {1, 1}, {1, 1}};
    p.xd = 8;
    return p;
}

}  // namespace qelplugins

#endif
