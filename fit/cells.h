// Inside the fitting library: trials grouped by display condition (an
// experimental condition, a display, a mask and an exposure, with the
// count of each outcome), the layout of the natural parameter vector, and
// the evaluation of the outcome probabilities with their gradients.
//
// The seam between the fit's parameters and the evaluation: a cell is a
// distinct (display, processing time, rates, capacity, onset spread),
// evaluated once, whatever experimental conditions share it. Each
// experimental condition runs under its own natural parameters, and a
// condition map says which entry of the fit's parameter vector each of
// them is (the Jacobian from the fit's parameters to a condition's is a
// selection). Parameters per condition change only that map, never the
// evaluation. The counts are doubles, so that the same evaluation serves
// observed counts and expected ones (N p).
#ifndef QEL_FIT_CELLS_H
#define QEL_FIT_CELLS_H

#include "model_fit.h"
#include "parameter_table.h"

#include <cstddef>
#include <string>
#include <vector>

namespace qelfit {
namespace detail {

// The number of targets report o holds (a report is the set of its
// targets' positions among the display's targets, one bit each).
inline int reported_count(int o) {
    unsigned x = static_cast<unsigned>(o);
    x = x - ((x >> 1) & 0x55555555u);
    x = (x & 0x33333333u) + ((x >> 2) & 0x33333333u);
    return static_cast<int>((((x + (x >> 4)) & 0x0F0F0F0Fu) * 0x01010101u) >> 24);
}

// Positions of the natural parameters in parameter_names order: each
// kind's block after the one before it, in the table's order.
struct Layout {
    int P = 0, kmax = 0;
    Layout() : Layout(0, 0) {}
    Layout(int positions, int kmax_) : P(positions), kmax(kmax_) {
        for (const ParameterKind& k : parameter_kinds()) {
            first_[static_cast<int>(k.id)] = size_;
            size_ += k.size(P, kmax);
        }
    }
    int at(ParameterId id, int member = 0) const { return first_[static_cast<int>(id)] + member; }
    int C() const { return at(ParameterId::C); }
    int w(int j) const { return at(ParameterId::w, j); }
    int alpha() const { return at(ParameterId::alpha); }
    int pK(int k) const { return at(ParameterId::capacity, k); }
    int t0() const { return at(ParameterId::t0); }
    int sigma() const { return at(ParameterId::sigma); }
    int mu() const { return at(ParameterId::mu); }
    int size() const { return size_; }

private:
    int first_[kParameterKinds] = {};
    int size_ = 0;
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

// One display condition: a display shown for an exposure, masked or not,
// in one experimental condition. Outcome o is the set of targets whose bit
// is set, bit j for targets[j].
struct DisplayCondition {
    int condition = 0;             // experimental condition (index into Cells::condition_labels)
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
    std::vector<std::string> condition_labels;        // one, "", without a condition column
    std::vector<DisplayCondition> display_conditions; // in order of first appearance
    std::vector<int> trial_condition;    // per trial: its display condition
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

// Where each experimental condition's natural parameters sit in the fit's
// parameter vector: index[c][i] is the entry of natural parameter i
// (Layout order) of condition c, or -1 where no derivative is wanted.
struct ConditionMap {
    int size = 0;                            // of the fit's vector
    std::vector<std::vector<int>> index;     // per experimental condition
    // Every condition's parameters the same natural ones (0..N-1).
    static ConditionMap shared(int conditions, int natural_size);
    // Condition c's parameters at c N .. c N + N - 1.
    static ConditionMap separate(int conditions, int natural_size);
};

struct Evaluation {
    double value = 0;                    // sum of count log p over the cells
    std::vector<double> gradient;        // the fit's parameters (ConditionMap::size)
    std::vector<double> information;     // expected information, row-major
    double impossible = 0;               // trials whose outcome has probability <= 0
    std::string problem;                 // the first such cell, in words
    // The largest capacity value with probability in any parameter set:
    // reports of more targets than it were left out (they have none).
    int capacity_evaluated = -1;
    // Per display condition, the probability of every outcome.
    std::vector<std::vector<double>> probability;
};

enum class Need { value, gradient, information };

// Evaluates every distinct (display, processing time) once. With
// Need::information the gradient and the information are both filled; the
// information needs every outcome of a condition, so it is computed over
// all of them, and the probabilities are then filled as well. With
// `all_outcomes` the probabilities of every outcome are filled at any Need.
// `p` holds one parameter set per experimental condition of the cells.
// Reports of more targets than the largest capacity value with
// probability have probability 0 and add nothing to the value, gradient or
// information: they are not evaluated (`every_report` evaluates them all
// the same, to compare). Large evaluations run their cells in parts on up
// to `threads` threads (1: on this thread alone, no thread started); the
// parts and the order of their sums do not depend on the number of
// threads, so neither does any bit of the result.
Evaluation evaluate(const Cells& cells, const std::vector<Parameters>& p, const ConditionMap& map, int kmax,
                    Need need, bool all_outcomes = false, int threads = 1, bool every_report = false);
// One parameter set for every trial, derivatives in the natural layout.
Evaluation evaluate(const Cells& cells, const Parameters& p, int kmax, Need need, bool all_outcomes = false,
                    int threads = 1, bool every_report = false);

// The layout of a model whose `per_condition` kinds take one value per
// condition of `labels`: its names (parameter_names order, those kinds
// expanded in place) and the map of each label's natural parameters into
// it. Throws std::invalid_argument for an unknown or repeated kind.
ConditionMap condition_map(int positions, int kmax, const std::vector<std::string>& labels,
                           const std::vector<std::string>& per_condition, std::vector<std::string>* names);
// Where each of the cells' experimental conditions is among `labels`;
// throws std::invalid_argument naming a condition that is not.
std::vector<int> label_positions(const Cells& cells, const std::vector<std::string>& labels);

// Each experimental condition's parameters from a ConditionParameters
// (every label of the cells must have a set); throws std::invalid_argument.
std::vector<Parameters> parameters_by_cell_condition(const Cells& cells, const ConditionParameters& p);

// The rates of a display's elements, per ms.
std::vector<double> rates(const Display& d, const Parameters& p);

}  // namespace detail
}  // namespace qelfit

#endif
