// Inside the fitting library: trials grouped into cells (a condition and an
// outcome, with a count), the layout of the natural parameter vector, and
// the evaluation of the outcome probabilities of every condition with their
// gradients in the natural parameters. The counts are doubles, so that the
// same evaluation serves observed counts and expected ones (N p).
#ifndef QEL_FIT_CELLS_H
#define QEL_FIT_CELLS_H

#include "model_fit.h"

#include <cstddef>
#include <string>
#include <vector>

namespace qelfit {
namespace detail {

// Positions of the natural parameters in parameter_names order.
struct Layout {
    int P = 0, kmax = 0;
    Layout() = default;
    Layout(int positions, int kmax_) : P(positions), kmax(kmax_) {}
    int C() const { return 0; }
    int w(int j) const { return 1 + j; }
    int alpha() const { return 1 + P; }
    int pK(int k) const { return 2 + P + k; }
    int t0() const { return 3 + P + kmax; }
    int sigma() const { return 4 + P + kmax; }
    int mu() const { return 5 + P + kmax; }
    int size() const { return 6 + P + kmax; }
};

// One distinct display: its elements are the occupied positions, in
// position order.
struct Display {
    std::string pattern;
    std::vector<int> position;    // position (0-based) of each element
    std::vector<char> is_target;  // per element
    std::vector<int> targets;     // element indices of the targets
    std::vector<int> distractors; // element indices of the distractors
    int elements() const { return static_cast<int>(position.size()); }
    int outcomes() const { return 1 << targets.size(); }
};

// One condition: a display shown for an exposure, masked or not. Outcome o
// is the set of targets whose bit is set, bit j for targets[j].
struct Condition {
    int display = 0;
    bool masked = true;
    double exposure = 0;
    std::size_t first_trial = 0;   // where it first appears
    std::vector<double> count;     // trials per outcome
    double n = 0;                  // trials in all
};

struct Cells {
    int positions = 0;
    int max_elements = 0;
    bool any_distractor = false;
    bool any_unmasked = false;
    std::size_t n_trials = 0;
    std::vector<Display> displays;
    std::vector<Condition> conditions;   // in order of first appearance
    std::vector<int> trial_condition;    // per trial
    std::vector<int> trial_outcome;      // per trial
};

// Groups the trials; throws DataError for trials the model cannot read.
Cells make_cells(const Trials& trials);

// Outcome code of a reported bit set (bit p-1: position p) on a display.
int outcome_of(const Display& d, std::uint32_t reported);

// Throws std::invalid_argument for parameters outside the model (negative
// rates or probabilities, a kmax that does not match, non-finite values).
// The capacity probabilities and the weights are used as given: the
// probabilities are affine in the capacity probabilities, and the rates
// depend on the weights only through their ratios.
void check_parameters(const Parameters& p, int positions, int kmax);
// Throws std::invalid_argument unless the weights and the capacity
// probabilities each add up to 1.
void check_sums(const Parameters& p);

struct Evaluation {
    double value = 0;                    // sum of count log p over the cells
    std::vector<double> gradient;        // natural parameters
    std::vector<double> information;     // expected information, row-major
    double impossible = 0;               // trials whose outcome has probability <= 0
    std::string problem;                 // the first such cell, in words
    // Per condition, the probability of every outcome.
    std::vector<std::vector<double>> probability;
};

enum class Need { value, gradient, information };

// Evaluates every distinct (display, processing time) once. With
// Need::information the gradient and the information are both filled; the
// information needs every outcome of a condition, so it is computed over
// all of them, and the probabilities are then filled as well. With
// `all_outcomes` the probabilities of every outcome are filled at any Need.
Evaluation evaluate(const Cells& cells, const Parameters& p, int kmax, Need need,
                    bool all_outcomes = false);

// The rates of a display's elements, per ms.
std::vector<double> rates(const Display& d, const Parameters& p);

}  // namespace detail
}  // namespace qelfit

#endif
