// Splitting trials by participant and by experimental condition.
#include "trials.h"

#include <unordered_map>

namespace qelfit {

namespace {
// Trials built without a participant column belong to one participant.
const std::string kDefaultParticipant = "1";

// Returns a reference, either to the column's element or to the constant, which outlives any call;
// the result must not be kept past a change to the trials.
const std::string& participant_at(const Trials& t, std::size_t i) {
    return t.participant.empty() ? kDefaultParticipant : t.participant[i];
}
}  // namespace

// Names come out in order of first appearance: B, A, B gives B, A. Trials without the column give
// the single name "1", and no trials give an empty list.
std::vector<std::string> participants(const Trials& trials) {
    std::vector<std::string> out;
    std::unordered_map<std::string, char> seen;
    for (std::size_t i = 0; i < trials.size(); ++i)
        if (seen.emplace(participant_at(trials, i), 1).second) out.push_back(participant_at(trials, i));
    return out;
}

namespace {

// The trials for which keep(i) holds, every column kept.
template <class Keep>
Trials select(const Trials& trials, Keep keep) {
    Trials out;
    out.positions = trials.positions;
    const std::size_t n = trials.size();
    // An empty reported column is a design without outcomes, and stays so.
    const bool design = trials.reported.empty();
    // Lengths are compared before the loop indexes these columns by trial. Participant and
    // condition may be absent altogether, but not partly filled.
    const bool complete = trials.masked.size() == n && trials.display.size() == n &&
                          (design || trials.reported.size() == n) &&
                          (trials.participant.empty() || trials.participant.size() == n) &&
                          (trials.condition.empty() || trials.condition.size() == n);
    bool extras_complete = trials.extra.size() == trials.extra_names.size();
    for (const std::vector<std::string>& e : trials.extra) extras_complete = extras_complete && e.size() == n;
    if (!complete || !extras_complete) throw DataError("trials: the columns have different lengths");
    out.extra_names = trials.extra_names;
    // Sized up front so the extra columns still match extra_names when no trial is kept.
    out.extra.resize(trials.extra.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (!keep(i)) continue;
        for (std::size_t c = 0; c < trials.extra.size(); ++c) out.extra[c].push_back(trials.extra[c][i]);
        // Filled from participant_at, so kept trials carry an explicit participant even if the
        // source had no such column.
        out.participant.push_back(participant_at(trials, i));
        if (!trials.condition.empty()) out.condition.push_back(trials.condition[i]);
        out.exposure.push_back(trials.exposure[i]);
        out.masked.push_back(trials.masked[i]);
        out.display.push_back(trials.display[i]);
        if (!design) out.reported.push_back(trials.reported[i]);
    }
    return out;
}

}  // namespace

// An unknown participant is not an error; the result then holds no trials.
Trials trials_of(const Trials& trials, const std::string& participant) {
    return select(trials, [&](std::size_t i) { return participant_at(trials, i) == participant; });
}

std::vector<std::string> condition_labels(const Trials& trials) {
    std::vector<std::string> out;
    std::unordered_map<std::string, char> seen;
    // Without a condition column this loop does not run and the list is empty.
    for (const std::string& c : trials.condition)
        if (seen.emplace(c, 1).second) out.push_back(c);
    return out;
}

Trials trials_in_condition(const Trials& trials, const std::string& condition) {
    // Needed because select accepts an absent condition column, and the test below would then
    // index an empty vector.
    if (trials.condition.empty()) throw DataError("trials: there is no condition column");
    return select(trials, [&](std::size_t i) { return trials.condition[i] == condition; });
}

}  // namespace qelfit
