// Trials of a report experiment, one entry per trial, in columns: what was
// shown (exposure, mask, display), who saw it, and which targets were
// reported correctly. Read from the CSV format below or built from a host's
// arrays; checked once here, so the likelihood and the sampler can trust it.
//
// CSV format: one trial a line after a header naming the columns, in any
// order (names in any letter case):
//   participant  optional; any non-empty text (default "1")
//   condition    optional; the experimental condition (cue, no cue), any
//                non-empty text; absent: every trial is of one condition
//   exposure     exposure duration in ms, a number from 0 to 1e100
//   masked       optional; 1 masked (default), 0 unmasked
//   display      one character per position: T target, D distractor, . empty;
//                1 to 32 positions, at least one element shown
//   reported     the correctly reported positions, 1-based, separated by
//                spaces ("1 4 6"), each at most once; empty when none was
//                reported
// Every line has the same number of positions and as many fields as the
// header; a reported position must hold a target. Fields are separated by
// commas; a field may be quoted ("Smith, J"; "" is a quote inside it), and
// unquoted fields lose their surrounding spaces. Lines end in LF or CRLF; a
// UTF-8 byte-order mark before the header and blank lines at the end are
// ignored, a blank line anywhere else is an error. Numbers are read in the
// C locale (a decimal point, never a comma). Messages name the line and the
// field ("trials.csv:12:3: ..." is field 3 of line 12, counting from 1).
#ifndef QEL_FIT_TRIALS_H
#define QEL_FIT_TRIALS_H

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace qelfit {

// The longest time the model takes, in ms: exposures, the onset's mean
// (either way), its spread and the extra time of unmasked trials are at
// most this, far beyond any experiment, so that the onset's closed forms
// can square and cube them.
constexpr double kMaxTimeMs = 1e100;

// Bad trial data. The message names the line and column of a file
// ("trials.csv:12:3: ...") or the trial of an array.
struct DataError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Trials {
    int positions = 0;                     // P, the same on every trial
    std::vector<std::string> participant;  // one per trial, or none: all one participant's
    std::vector<std::string> condition;    // one per trial, or none: all one experimental condition's
    std::vector<double> exposure;          // ms
    std::vector<char> masked;              // 1 masked, 0 unmasked
    std::vector<std::string> display;      // P characters of T, D, .
    std::vector<std::uint32_t> reported;   // bit p-1 set: position p reported correctly

    std::size_t size() const { return exposure.size(); }
};

// Reads and checks a CSV file in the format above; throws DataError.
Trials read_trials_csv(const std::string& path);
// The same from text already in memory; `source` names it in messages.
Trials parse_trials_csv(const std::string& text, const std::string& source);
// Checks trials built from arrays; throws DataError naming the trial.
void check_trials(const Trials& trials);

// The trials of each participant, in order of first appearance.
std::vector<std::string> participants(const Trials& trials);
Trials trials_of(const Trials& trials, const std::string& participant);
// The labels of the experimental conditions, in order of first appearance
// (none without a condition column), and the trials of one of them.
std::vector<std::string> condition_labels(const Trials& trials);
Trials trials_in_condition(const Trials& trials, const std::string& condition);

}  // namespace qelfit

#endif
