// Scoring typed responses: the letters a participant typed turned into the
// target positions reported, as the model needs them. The model explains
// which targets reach the store; a typed letter that was not shown
// (an intrusion), a distractor's letter, or a letter typed again adds nothing
// to that, so they are counted and set aside, never guessed into a position.
#include "trials.h"

#include <charconv>

namespace qelfit {
namespace {

// Also a limit on the bit set in TypedScore: score_typed shifts 1u by a position index, so this
// must not exceed the number of bits in an unsigned int.
constexpr std::size_t kMaxPositions = kMaxDisplayPositions;
constexpr char kEmpty = '.';     // a position that shows nothing
constexpr char kNoLetter = '-';  // typed for "no letter"

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string in_quotes(const std::string& s) { return "\"" + s + "\""; }

// Takes indices from 0 and prints positions from 1, so {0, 2, 4} becomes "1, 3 and 5" and a single
// index has no separator.
std::string position_words(const std::vector<std::size_t>& at) {
    std::string out;
    for (std::size_t i = 0; i < at.size(); ++i)
        out += (i == 0 ? "" : i + 1 == at.size() ? " and " : ", ") + std::to_string(at[i] + 1);
    return out;
}

// Which positions hold a target, from a code or a list of positions.
std::vector<bool> target_positions(const std::string& shown, const std::string& targets, char target_code) {
    std::vector<bool> is_target(shown.size(), false);
    // A nonzero code means one character for each display position, compared with its case: code
    // 'T' with "TDT" marks indices 0 and 2. A zero code means targets is a list of numbers
    // instead.
    if (target_code != 0) {
        if (targets.size() != shown.size())
            throw DataError("targets " + in_quotes(targets) + " has " + std::to_string(targets.size()) +
                            " positions, but shown " + in_quotes(shown) + " has " + std::to_string(shown.size()));
        for (std::size_t p = 0; p < shown.size(); ++p) is_target[p] = targets[p] == target_code;
        return is_target;
    }
    // The list form counts from 1, so "1 3" marks indices 0 and 2. An empty list marks nothing,
    // and a position named twice just sets the same flag again.
    std::size_t i = 0;
    while (i < targets.size()) {
        if (targets[i] == ' ') {
            ++i;
            continue;
        }
        std::size_t j = targets.find(' ', i);
        if (j == std::string::npos) j = targets.size();
        long long p = 0;
        auto [end, error] = std::from_chars(targets.data() + i, targets.data() + j, p);
        // Both tests are needed: "2x" parses but stops before the end of the token, while a number
        // too large for long long uses up its digits and is known only by the error code.
        if (end != targets.data() + j || error != std::errc())
            throw DataError("targets " + in_quotes(targets) + ": " + in_quotes(targets.substr(i, j - i)) +
                            " is not a position number (positions are whole numbers separated by spaces)");
        // Must come before the subtraction below, where a position of 0 would wrap to a huge
        // index.
        if (p < 1 || p > static_cast<long long>(shown.size()))
            throw DataError("targets " + in_quotes(targets) + ": position " + std::to_string(p) +
                            " is outside the display (1.." + std::to_string(shown.size()) + ")");
        is_target[static_cast<std::size_t>(p - 1)] = true;
        i = j;
    }
    return is_target;
}

}  // namespace

// For shown "AB.C", targets "1 4" with code 0 and typed "cbxc", the display becomes "TD.T". The
// first c sets bit 3 of reported, b counts as a distractor, x as an intrusion and the second c as
// a repeat.
TypedScore score_typed(const std::string& shown, const std::string& targets, char target_code,
                       const std::string& typed) {
    if (shown.empty() || shown.size() > kMaxPositions)
        throw DataError("shown " + in_quotes(shown) + " has " + std::to_string(shown.size()) +
                        " positions; a display has 1 to " + std::to_string(kMaxPositions));
    const std::vector<bool> is_target = target_positions(shown, targets, target_code);
    TypedScore score{std::string(shown.size(), kEmpty), 0, 0, 0, 0};
    for (std::size_t p = 0; p < shown.size(); ++p) {
        if (shown[p] == kEmpty) {
            if (is_target[p])
                throw DataError("targets: position " + std::to_string(p + 1) + " is a target, but shown " +
                                in_quotes(shown) + " has nothing there");
            continue;
        }
        score.display[p] = is_target[p] ? 'T' : 'D';
    }
    // Holds letters in upper case, so "aA" is one letter and one repeat. Intrusions go in as well:
    // an unshown letter typed twice is one intrusion and one repeat.
    std::string typed_before;
    for (char raw : typed) {
        if (raw == ' ' || raw == kNoLetter) continue;
        const char letter = upper(raw);
        if (typed_before.find(letter) != std::string::npos) {
            ++score.repeats;
            continue;
        }
        typed_before += letter;
        // Collects all positions showing the letter, not just the first, because a letter shown
        // both as target and distractor has to be refused below.
        std::vector<std::size_t> at;
        for (std::size_t p = 0; p < shown.size(); ++p)
            if (shown[p] != kEmpty && upper(shown[p]) == letter) at.push_back(p);
        std::size_t n_targets = 0;
        for (std::size_t p : at) n_targets += is_target[p];
        if (at.empty()) {
            ++score.intrusions;
        } else if (n_targets > 0 && at.size() > 1) {
            // A distractor's letter at several positions is a distractor
            // report wherever it came from; a target's is not.
            throw DataError("typed " + in_quotes(typed) + ": '" + std::string(1, raw) + "' is shown at positions " +
                            position_words(at) + " (" +
                            (n_targets == at.size() ? "targets" : "a target and a distractor") +
                            "); which of them was reported cannot be told");
        } else if (n_targets == 1) {
            // The branch above has thrown for a target's letter shown more than once, so at holds
            // exactly one position here and it is the target.
            score.reported |= 1u << at[0];
        } else {
            // The letter was shown, but at no target. It counts once however many distractors
            // carry it.
            ++score.distractors;
        }
    }
    return score;
}

std::vector<TypedScore> score_typed(const std::vector<std::string>& shown, const std::vector<std::string>& targets,
                                    char target_code, const std::vector<std::string>& typed) {
    if (targets.size() != shown.size() || typed.size() != shown.size())
        throw DataError("typed reports: " + std::to_string(shown.size()) + " shown, " +
                        std::to_string(targets.size()) + " targets, " + std::to_string(typed.size()) +
                        " typed; every trial needs one of each");
    std::vector<TypedScore> out;
    out.reserve(shown.size());
    for (std::size_t t = 0; t < shown.size(); ++t) {
        // Tested outside the try block, since this message already names its trial and would
        // otherwise get the prefix twice. The first trial sets the length for the rest.
        if (shown[t].size() != shown[0].size())
            throw DataError("trial " + std::to_string(t + 1) + ": shown " + in_quotes(shown[t]) + " has " +
                            std::to_string(shown[t].size()) + " positions; the other trials have " +
                            std::to_string(shown[0].size()));
        // The scoring of one trial knows nothing of its number, so a DataError is caught and
        // thrown again with it. One bad trial ends the whole batch, with no partial result.
        try {
            out.push_back(score_typed(shown[t], targets[t], target_code, typed[t]));
        } catch (const DataError& e) {
            throw DataError("trial " + std::to_string(t + 1) + ": " + e.what());
        }
    }
    return out;
}

}  // namespace qelfit
