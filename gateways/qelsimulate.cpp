// qelsimulate: trials drawn from the race model for the conditions of a
// design, seeded and reproducible.
#include "front_end_args.h"

namespace {
enum Input { IN_DESIGN, IN_PARAMS, IN_SEED, N_INPUTS };
enum Output { OUT_TRIALS, N_OUTPUTS };

// Seeds up to 2^53: every one of them is exact in a double.
constexpr double kLargestSeed = 9007199254740992.0;

// The trials of `more` after those of `all`, every column.
void append(qelfit::Trials& all, const qelfit::Trials& more) {
    auto extend = [](auto& to, const auto& from) { to.insert(to.end(), from.begin(), from.end()); };
    if (all.size() == 0) {
        all = more;
        return;
    }
    extend(all.participant, more.participant);
    extend(all.condition, more.condition);
    extend(all.exposure, more.exposure);
    extend(all.masked, more.masked);
    extend(all.display, more.display);
    extend(all.reported, more.reported);
    for (std::size_t c = 0; c < all.extra.size() && c < more.extra.size(); ++c) extend(all.extra[c], more.extra[c]);
}

void body(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    using namespace front_end;
    check_counts(nrhs, N_INPUTS, N_INPUTS, "Three input arguments required: design, params and seed.", nlhs,
                 N_OUTPUTS, "Max 1 output argument.");
    qelfit::Trials design = read_trials(prhs[IN_DESIGN], "design", false);
    const std::vector<ParticipantParameters> each =
        read_participant_parameters(prhs[IN_PARAMS], design, design.positions, "design");
    auto seed = static_cast<unsigned long long>(read_whole_number(prhs[IN_SEED], "seed", 0, kLargestSeed));
    // A fit draws its own participant's trials; several fits, each theirs
    // (fit k with seed + k - 1), one participant after another; a design
    // of one participant serves every fit, under the fit's participant.
    qelfit::Trials out;
    for (std::size_t k = 0; k < each.size(); ++k) {
        const ParameterSets& p = each[k].sets;
        qelfit::Trials drawn = p.by_condition ? qelfit::simulate(each[k].trials, p.conditions, seed + k)
                                              : qelfit::simulate(each[k].trials, p.plain, seed + k);
        if (each.size() == 1) {
            out = std::move(drawn);
            break;
        }
        drawn.participant.assign(drawn.size(), each[k].participant);
        append(out, drawn);
    }
    plhs[OUT_TRIALS] = trials_struct(out).release();
}
}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    front_end::run(body, nlhs, plhs, nrhs, prhs);
}
