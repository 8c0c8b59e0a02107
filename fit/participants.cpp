// Splitting trials by participant.
#include "trials.h"

#include <unordered_map>

namespace qelfit {

namespace {
// Trials built without a participant column belong to one participant.
const std::string kDefaultParticipant = "1";

const std::string& participant_at(const Trials& t, std::size_t i) {
    return t.participant.empty() ? kDefaultParticipant : t.participant[i];
}
}  // namespace

std::vector<std::string> participants(const Trials& trials) {
    std::vector<std::string> out;
    std::unordered_map<std::string, char> seen;
    for (std::size_t i = 0; i < trials.size(); ++i)
        if (seen.emplace(participant_at(trials, i), 1).second) out.push_back(participant_at(trials, i));
    return out;
}

Trials trials_of(const Trials& trials, const std::string& participant) {
    Trials out;
    out.positions = trials.positions;
    const std::size_t n = trials.size();
    const bool complete = trials.masked.size() == n && trials.display.size() == n && trials.reported.size() == n &&
                          (trials.participant.empty() || trials.participant.size() == n);
    if (!complete) throw DataError("trials: the columns have different lengths");
    for (std::size_t i = 0; i < n; ++i) {
        if (participant_at(trials, i) != participant) continue;
        out.participant.push_back(participant);
        out.exposure.push_back(trials.exposure[i]);
        out.masked.push_back(trials.masked[i]);
        out.display.push_back(trials.display[i]);
        out.reported.push_back(trials.reported[i]);
    }
    return out;
}

}  // namespace qelfit
