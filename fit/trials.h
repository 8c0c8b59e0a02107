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
//                1 to 31 positions, at least one element shown
//   reported     the correctly reported positions, 1-based, separated by
//                spaces ("1 4 6"), each at most once; empty when none was
//                reported
// Any other column (a reaction time, a block number) is kept as text and
// carried with the trials; the model never reads it. A missing column of the
// model's whose name is nearly that of another column (the same after
// dropping case, spaces, '_', '-' and '.'; a common synonym such as
// "subject" for participant; or one or two letters apart) is an error
// naming both, never a silent default. The reader's options name the file's
// own columns, its words for masked and unmasked, and the exposure's unit.
// Every line has the same number of positions and as many fields as the
// header; a reported position must hold a target. Fields are separated by
// commas; a field may be quoted ("Smith, J"; "" is a quote inside it).
// Labels (participant, condition) and the extra columns are kept exactly,
// spaces included, quoted or not, so that "A" and "A " stay two labels
// whichever writer made the file; column names and the model's other
// columns may have spaces around them. Lines end in LF or CRLF; a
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
// A file that cannot be written (a full disk, a folder without
// permission); the message names the path. Hosts with their own error
// of the file system raise it (Python's OSError).
struct FileError : DataError {
    using DataError::DataError;
};

struct Trials {
    int positions = 0;                     // P, the same on every trial
    std::vector<std::string> participant;  // one per trial, or none: all one participant's
    std::vector<std::string> condition;    // one per trial, or none: all one experimental condition's
    std::vector<double> exposure;          // ms
    std::vector<char> masked;              // 1 masked, 0 unmasked
    std::vector<std::string> display;      // P characters of T, D, .
    std::vector<std::uint32_t> reported;   // bit p-1 set: position p reported correctly
    std::vector<std::string> extra_names;     // the columns the model does not use, in the file's order
    std::vector<std::vector<std::string>> extra;  // extra[c][t]: column c's text on trial t

    std::size_t size() const { return exposure.size(); }
};

// How to read a lab's own file. Each column name left empty is the model's
// own name ("participant", ...); the words are compared in any letter case.
struct ReadOptions {
    std::string participant, condition, exposure, masked, display, reported;  // the file's column of each
    std::vector<std::string> masked_words{"1", "1.0", "true"};     // a masked trial
    std::vector<std::string> unmasked_words{"0", "0.0", "false"};  // an unmasked trial
    std::string exposure_unit = "ms";  // "ms", or "frames" at refresh_rate
    double refresh_rate = 0;           // Hz, frames per second; only with exposure_unit "frames"
};
// Checks options built by a host; throws std::invalid_argument.
void check_read_options(const ReadOptions& options);
// Names the file's column that holds one of the model's columns, as a host's
// mapping gives it ("participant" -> "subject"); throws
// std::invalid_argument for a name that is not one of the model's columns.
void set_column(ReadOptions& options, const std::string& model_column, const std::string& file_column);

// The column of the model's that a host's column `name` nearly names (as
// the reader judges a header), when that column is not among `present`;
// empty when there is none.
std::string column_like(const std::string& name, const std::vector<std::string>& present);

// A column of a host's table: its name and its values, as text or, for a
// host that holds numbers (an exposure, a 1/0 masked flag), as numbers; NaN
// is an empty field.
struct TrialColumn {
    std::string name;
    std::vector<std::string> text;  // one per trial, or none when numbers are given
    std::vector<double> numbers;    // one per trial, or none
};

// The limits of every reader of trials, so that a file too large, endless
// (/dev/zero) or not text is refused before memory runs out: a file holds
// at most kMaxTrialFileBytes bytes and a line at most kMaxTrialLineBytes;
// the text is UTF-8 (or ASCII) without NUL bytes, its lines end in LF or
// CRLF, and a quoted field stays on its line. A display has at most
// kMaxDisplayElements elements (T or D), the most the model's functions
// take, on at most kMaxDisplayPositions positions (a report is a set of
// positions held in 32 bits, one kept free).
constexpr std::size_t kMaxTrialFileBytes = std::size_t(1) << 28;  // 256 MiB
constexpr std::size_t kMaxTrialLineBytes = std::size_t(1) << 20;  // 1 MiB
constexpr int kMaxDisplayElements = 16;
constexpr int kMaxDisplayPositions = 31;

// Reads and checks a CSV file in the format above; throws DataError.
Trials read_trials_csv(const std::string& path, const ReadOptions& options = {});
// The same from text already in memory; `source` names it in messages.
Trials parse_trials_csv(const std::string& text, const std::string& source, const ReadOptions& options = {});
// The same from a host's table, column by column: the names are the
// header, and messages name row r (0-based) as line r + 2 of `source`, as if
// the table were a file.
Trials trials_from_columns(const std::vector<TrialColumn>& columns, const std::string& source,
                           const ReadOptions& options = {});
// Checks trials built from arrays; throws DataError naming the trial.
void check_trials(const Trials& trials);

// The trials in the CSV format above, a header and one line per trial:
// participant (always; "1" when the trials have none), condition (when they
// have one), exposure (the shortest decimal that reads back as the same
// double), masked (1 or 0), display, reported ("1 4 6", positions
// increasing), then the extra columns. A field is quoted when it holds a
// comma, a quote or a carriage return or begins or ends with a space or
// tab, so text reads
// back exactly: writing what the reader gives reproduces the file written.
// Throws DataError for trials the check refuses or text a line cannot hold.
std::string format_trials_csv(const Trials& trials);
// Writes the file whole or not at all (a temporary file beside it, then
// renamed); a failure throws FileError naming the path, an empty path
// std::invalid_argument ("the file name is empty").
void write_trials_csv(const Trials& trials, const std::string& path);
// Any text the library writes, the same way. The temporary file,
// ".<name>.qel-partial-<process>-<random letters>", is made by this call
// alone (a name that exists, a planted link included, is never opened) with
// mode 0666 less the user's umask, as any new file; ones of the same name
// left by writers that no longer run (killed mid-write) are removed first.
void write_file_whole(const std::string& text, const std::string& path);

// Typed responses scored against the letters shown. The texts are UTF-8;
// a letter is one character (code point), so "ÄBCD" shows four positions and
// Greek letters count one each; a combining mark (a diaeresis typed apart
// from its letter) and bytes that are not UTF-8 are refused. `shown` has one
// character per position ('.' for an empty position); the targets are a
// per-position code with `target_code` marking a target ("RBRB" with 'R'),
// or, when target_code is 0, their positions ("1 3"). In `typed`, '-' and
// spaces are no letter. The letters a to z match in either case; every other
// letter matches only itself (Ä is not ä), as no language's case rule is
// assumed.
struct TypedScore {
    std::string display;     // T, D or . per position
    std::uint32_t reported;  // bit p-1 set: the target at position p was typed
    int intrusions;          // letters typed that were not shown
    int distractors;         // letters typed that were shown as distractors
    int repeats;             // letters typed again after their first report
};
// Throws DataError for a typed letter whose position cannot be told (shown
// at two positions, a target and a distractor among them) and for
// malformed input; the message names the problem, the caller the trial.
TypedScore score_typed(const std::string& shown, const std::string& targets, char32_t target_code,
                       const std::string& typed);
// Every trial's score; messages name the trial (1-based).
std::vector<TypedScore> score_typed(const std::vector<std::string>& shown, const std::vector<std::string>& targets,
                                    char32_t target_code, const std::vector<std::string>& typed);
// A host's target_code option as the letter it names: 0 for an empty text
// (the targets are positions); throws std::invalid_argument for text that
// is not one character ("target_code RB must be one character").
char32_t typed_target_code(const std::string& code);

// The trials of each participant, in order of first appearance.
std::vector<std::string> participants(const Trials& trials);
Trials trials_of(const Trials& trials, const std::string& participant);
// The labels of the experimental conditions, in order of first appearance
// (none without a condition column), and the trials of one of them.
std::vector<std::string> condition_labels(const Trials& trials);
Trials trials_in_condition(const Trials& trials, const std::string& condition);

}  // namespace qelfit

#endif
