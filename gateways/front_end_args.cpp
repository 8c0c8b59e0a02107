/*
 * Turns the host's arrays (mxArray) into the fitting library's trials, options, parameters and
 * fits, and the library's results back into host structs. run() wraps an entry point's body: the
 * readers refuse bad input by throwing, and run() turns what was thrown into a host error once the
 * stack has unwound. The readers share small helpers (value_of, is_text, label_number) and leave
 * the rules for option values to the qelfit checks. Parameters and fit options are read against
 * the number of display positions, so the trials have to be known before them. Arrays on their way
 * out sit in Owned until a struct or cell takes them. Between calls the code keeps no state but
 * constant tables.
 */
#include "front_end_args.h"

#include "cancellation.h"
#include "option_checks.h"
#include "parameter_table.h"
#include "result_fields.h"
#if defined(HAVE_OCTAVE)
#include <octave/quit.h>
#elif defined(QEL_HOST_MEX_H)
#include "host_layer.h"
#endif

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <type_traits>
#include <unordered_map>

namespace front_end {
namespace {

// Room for a message on the stack of the entry point: nothing to release
// should the host's error call not unwind.
constexpr std::size_t kMessageRoom = 2048;

// Refusals are thrown, not sent to the host's error function from here: the throw runs the
// destructors of the vectors, strings and Owned arrays on the way up to run(), which reports the
// message. Because it does not return, functions such as read_trials can end in fail() without a
// return value.
[[noreturn]] void fail(const std::string& message) { throw ArgumentError(message); }

// The host's interrupt state: Octave's own (set by Ctrl-C, and by a
// signal such as SIGTERM that ends the session); the test host layer's
// stand-in; MATLAB documents none, so there a call runs to its end.
#if defined(HAVE_OCTAVE)
bool host_interrupt_pending(void*) { return octave_interrupt_state > 0 || octave_signal_caught; }
#elif defined(QEL_HOST_MEX_H)
bool host_interrupt_pending(void*) { return host::interrupt_pending(); }
#else
// Constant false: with this host the watch set up in run() finds no interrupt to act on.
bool host_interrupt_pending(void*) { return false; }
#endif

// Whole numbers in full (seeds, bounds), others to 15 digits, as the
// option checks write them.
std::string format_number(double x) { return qelfit::format_option_number(x); }

// A number as a label ("7", "12.5"): the shortest of 15, 16 and 17
// digits that reads back as the number, so that ids which differ in their
// last digits (0.1, 0.1000000000000001) stay apart.
std::string label_number(double x) {
    // The bound 1e17 leaves infinities and very large whole numbers to the loop below. 7 becomes
    // "7" here, while 12.5 goes on to the loop and comes back from its first pass.
    if (x == std::floor(x) && std::fabs(x) < 1e17) return format_number(x);
    // 17 digits with a sign, a point, an exponent such as e-308 and the closing zero take 25
    // characters, so 32 hold any double written this way.
    char buf[32];
    // Seventeen significant digits identify any finite double, so the buffer holds a text that
    // reads back as x even when the loop runs to its end. For 0.1000000000000001 the 15-digit text
    // is "0.1", which reads back as another number; the 16-digit text reads back as x and ends the
    // loop.
    for (int digits = 15; digits <= 17; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, x);
        if (std::strtod(buf, nullptr) == x) break;
    }
    return buf;
}

// Sparse arrays are refused because their data block holds the stored entries alone: code here
// indexes mxGetPr by row + column * rows, which would run past that block. Complex ones are
// refused because the code reads just the real part.
bool is_real_double(const mxArray* a) { return mxIsDouble(a) && !mxIsComplex(a) && !mxIsSparse(a); }
// By this test 1-by-0 and 0-by-1 are vectors but 0-by-0, the plain [] or {}, is not. Callers that
// accept an empty value therefore test mxIsEmpty or a count of 0 before they ask for a vector.
bool is_vector(const mxArray* a) { return mxGetM(a) == 1 || mxGetN(a) == 1; }

// One character of a char array as a code point: Octave's are bytes (of
// UTF-8 text), MATLAB's and this project's host layer UTF-16 units.
void append_unit(std::string& out, mxChar c) {
    using Unit = std::make_unsigned<mxChar>::type;
    // The cast goes through the unsigned type of the same width: where mxChar is a signed char, a
    // byte from 0x80 up would otherwise be widened to a huge number.
    unsigned long u = static_cast<Unit>(c);
    // One-byte characters are already UTF-8 text and pass through unchanged; encoding them again
    // would double each byte from 0x80 up. Wider units are encoded: 0xE9 becomes 0xC0 | 3 = 0xC3
    // and 0x80 | 0x29 = 0xA9, two bytes.
    if (sizeof(mxChar) == 1 || u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

// Row r of an m x n char matrix (a char row for m = 1).
std::string char_row(const mxArray* a, std::size_t r) {
    std::string out;
    const std::size_t m = mxGetM(a), n = mxGetN(a);
    const mxChar* c = mxGetChars(a);
    if (!c) return out;
    // Host matrices are stored by column, so the characters of one row lie m apart: row 1 of a
    // 3-by-n matrix is made of elements 1, 4, 7 and so on.
    for (std::size_t j = 0; j < n; ++j) append_unit(out, c[r + j * m]);
    return out;
}

// A null pointer gives false, so the result of mxGetField or mxGetCell can be passed in unchecked.
// The empty string '' (0-by-0) counts as text; a char array of several rows does not, even one
// without columns, which is why callers that accept any empty char array also test mxIsChar with
// mxIsEmpty.
bool is_text(const mxArray* a) { return a && mxIsChar(a) && mxGetM(a) <= 1; }

std::string text_of(const mxArray* a) { return char_row(a, 0); }

// A real double scalar, finite.
double real_scalar(const mxArray* a, const std::string& label) {
    // The order of the tests matters: class and count are settled before mxGetScalar reads the
    // first element, which an empty array does not have.
    if (!a || !is_real_double(a) || mxGetNumberOfElements(a) != 1 || !std::isfinite(mxGetScalar(a)))
        fail(label + " must be a finite real scalar.");
    return mxGetScalar(a);
}

using qelfit::Sign;

// A host value as the option checks of the fitting library take it.
qelfit::OptionValue value_of(const mxArray* a) {
    // Carries class, values and shape over without judging them, so that the qelfit::checked_*
    // functions can refuse a value with the option's label. A null pointer, or an array of a class
    // not handled below (a cell, a struct, a char matrix of several rows), leaves v as it was
    // constructed.
    qelfit::OptionValue v;
    if (!a) return v;
    if (is_real_double(a) || mxIsLogical(a)) {
        // The class is kept apart from the values, because a logical true and the number 1 both
        // arrive as 1.0 in the list. An empty array keeps its class and has no values.
        v.type = mxIsLogical(a) ? qelfit::OptionValue::Class::logical : qelfit::OptionValue::Class::number;
        const std::size_t n = mxGetNumberOfElements(a);
        for (std::size_t i = 0; i < n; ++i)
            v.values.push_back(mxIsLogical(a) ? (mxGetLogicals(a)[i] ? 1.0 : 0.0) : mxGetPr(a)[i]);
        v.is_vector = is_vector(a);
    } else if (is_text(a)) {
        v.type = qelfit::OptionValue::Class::text;
        v.text = text_of(a);
    }
    return v;
}

// This and the next helpers pair value_of with one library check each; the label goes along so
// that the message names the place the value came from, such as "Option sigma" or "params(2).t0".
bool truth_value(const mxArray* a, const std::string& label) { return qelfit::checked_flag(label, value_of(a)); }

std::vector<double> weights(const mxArray* a, const std::string& label, int positions) {
    return qelfit::checked_weights(label, value_of(a), positions);
}

std::vector<double> capacity(const mxArray* a, const std::string& label, int positions) {
    return qelfit::checked_capacity(label, value_of(a), positions);
}

// A value of one parameter kind: a number of its sign (a time within the
// model's times), or its block of weights or capacity probabilities.
double kind_scalar(const qelfit::ParameterKind& k, const mxArray* x, const std::string& label, Sign sign) {
    // The sign comes from the caller because a kind has two: fixed_by_condition passes k.sign for
    // a value fixed in a fit, parameters_of passes k.parameter_sign() for a value of a parameter
    // set.
    return qelfit::checked_number(label, value_of(x), sign, k.time);
}

std::vector<double> kind_block(const qelfit::ParameterKind& k, const mxArray* x, const std::string& label,
                               int positions) {
    // Meant for kinds whose block() is true; callers test that first. Any shape other than
    // per_position is read as a capacity distribution, so a new block shape in the parameter table
    // needs a case of its own here.
    return k.shape == qelfit::ParameterShape::per_position ? weights(x, label, positions)
                                                           : capacity(x, label, positions);
}

// ---- trials ------------------------------------------------------------------

const char* const kTrialFields[] = {"participant", "condition", "exposure", "masked",
                                    "display",     "reported",  "extra_names", "extra"};
// Must name the same fields as kTrialFields: the array decides what trials_from_struct accepts,
// while this text is what its message tells the user. The shorter list that follows leaves out the
// two fields for extra columns.
const char* const kTrialFieldList = "participant, condition, exposure, masked, display, reported, extra_names, extra";
const char* const kTrialColumnList = "participant, condition, exposure, masked, display, reported";

// Trials are counted from 0 in the code and from 1 in messages: t = 0 gives "trial 1: ".
std::string trial_label(std::size_t t) { return "trial " + std::to_string(t + 1) + ": "; }

void check_length(const mxArray* a, const std::string& label, std::size_t n, const char* what) {
    // The count alone is not enough: a 2-by-3 matrix has the 6 entries of 6 trials but no order of
    // trials the user would expect, so it is refused. With n = 0 the shape is not looked at, since
    // 0-by-0 is no vector.
    if (mxGetNumberOfElements(a) != n || (n > 0 && !is_vector(a)))
        fail(label + " must have " + std::to_string(n) + " entries, " + what + " (it is " +
             std::to_string(mxGetM(a)) + "-by-" + std::to_string(mxGetN(a)) + ").");
}

// Texts, one per trial: a cell array of strings or a char matrix with one
// row per trial (`trim` drops the blanks that pad its rows).
std::vector<std::string> per_trial_texts(const mxArray* a, const std::string& label, std::size_t n, bool trim,
                                         const char* what) {
    // The count of texts is checked before any is read: entries of a cell array, rows of a char
    // matrix. Cell entries are taken as they stand, trailing blanks included; `trim` acts on char
    // matrices alone.
    std::vector<std::string> out;
    if (mxIsCell(a)) {
        check_length(a, label, n, what);
        for (std::size_t t = 0; t < n; ++t) {
            const mxArray* s = mxGetCell(a, t);
            // The second half of the test lets in empty char arrays that is_text refuses for their
            // rows, such as 3-by-0; text_of gives "" for them. A null pointer is a cell that was
            // never filled.
            if (!s || !(is_text(s) || (mxIsChar(s) && mxIsEmpty(s))))
                fail(trial_label(t) + label + "{" + std::to_string(t + 1) + "} is not a string.");
            out.push_back(text_of(s));
        }
    } else if (mxIsChar(a)) {
        // Rows are counted, not characters: 'TTD' is one display of three positions, right for n =
        // 1 and refused for n = 3.
        if (mxGetM(a) != n)
            fail(label + " must have " + std::to_string(n) + " rows, " + what + " (it has " +
                 std::to_string(mxGetM(a)) + ").");
        for (std::size_t t = 0; t < n; ++t) {
            // The host pads the rows of a char matrix with blanks to one width. Labels ask for
            // trimming, so "ab" in a matrix four wide equals "ab" from a cell; displays do not, so
            // a blank in one reaches check_trials.
            std::string row = char_row(a, t);
            if (trim)
                while (!row.empty() && row.back() == ' ') row.pop_back();
            out.push_back(row);
        }
    } else {
        fail(label + " must be a cell array of strings or a char matrix, " + std::string(what) + ".");
    }
    return out;
}

// Labels, one per trial (participants, experimental conditions): texts,
// or numbers written as labels ("7", "12.5"). `noun` names one in messages.
std::vector<std::string> trial_labels(const mxArray* a, const std::string& label, std::size_t n,
                                      const std::string& noun) {
    const std::string what = "one " + noun + " per trial";
    // Texts and numbers end in the same form, so a numeric column holding 7 and a text column
    // holding "7" give the same label and can be matched with each other later.
    if (mxIsCell(a) || mxIsChar(a)) return per_trial_texts(a, label, n, true, what.c_str());
    if (!is_real_double(a)) fail(label + " must be a cell array of strings, a char matrix or a numeric vector, " +
                                 what + ".");
    check_length(a, label, n, what.c_str());
    std::vector<std::string> out;
    const double* x = mxGetPr(a);
    for (std::size_t t = 0; t < n; ++t) {
        // Tested before label_number, since a NaN or infinity would otherwise be turned into a
        // text and pass as a participant or condition.
        if (!std::isfinite(x[t])) fail(trial_label(t) + noun + " " + format_number(x[t]) + " is not a label.");
        out.push_back(label_number(x[t]));
    }
    return out;
}

std::vector<char> masked_flags(const mxArray* a, const std::string& label, std::size_t n) {
    const char* what = "one masked flag per trial";
    if (!mxIsLogical(a) && !is_real_double(a))
        fail(label + " must be a logical or numeric vector, " + std::string(what) + ".");
    check_length(a, label, n, what);
    std::vector<char> out(n);
    for (std::size_t t = 0; t < n; ++t) {
        double x = mxIsLogical(a) ? mxGetLogicals(a)[t] : mxGetPr(a)[t];
        // The comparison is written as "neither 0 nor 1" so that NaN, which differs from both, is
        // refused too.
        if (x != 0 && x != 1)
            fail(trial_label(t) + "masked " + format_number(x) + " must be 1 (masked) or 0 (unmasked)");
        out[t] = x == 1;
    }
    return out;
}

// Writes the list for a message, with one blank between positions: {1, 3} becomes "1 3".
std::string position_list(const std::vector<double>& p) {
    std::string out;
    for (double x : p) out += (out.empty() ? "" : " ") + format_number(x);
    return out;
}

// Reported positions: an N-by-P matrix of 1 (reported) and 0, logical or
// numeric, or a cell array of N vectors of 1-based positions.
std::vector<std::uint32_t> reported_sets(const mxArray* a, const std::string& label, std::size_t n,
                                         int positions) {
    // One 32-bit set per trial, with bit p - 1 standing for position p: positions 1 and 3 give
    // binary 101, which is 5. Sets start empty, so a trial that adds nothing reports nothing.
    std::vector<std::uint32_t> out(n, 0);
    const std::size_t P = static_cast<std::size_t>(positions);
    if (mxIsCell(a)) {
        check_length(a, label, n, "one vector of reported positions per trial");
        for (std::size_t t = 0; t < n; ++t) {
            const mxArray* c = mxGetCell(a, t);
            // An empty or unfilled cell is a valid trial in which nothing was reported; its set
            // stays 0.
            if (!c || mxIsEmpty(c)) continue;
            if (!is_real_double(c) || !is_vector(c))
                fail(trial_label(t) + label + "{" + std::to_string(t + 1) +
                     "} must be a vector of reported positions (1-based).");
            const double* x = mxGetPr(c);
            std::vector<double> list(x, x + mxGetNumberOfElements(c));
            const std::string where = trial_label(t) + "reported \"" + position_list(list) + "\": position ";
            for (double p : list) {
                // Whole-number and range tests come before the cast and the shift below:
                // converting NaN or a huge double to int is undefined, and so is a shift by a
                // negative count. After both tests the shift count lies between 0 and positions -
                // 1.
                if (!std::isfinite(p) || p != std::floor(p)) fail(where + format_number(p) + " is not a whole number");
                if (p < 1 || p > positions)
                    fail(where + format_number(p) + " is outside the display (1.." + std::to_string(positions) + ")");
                std::uint32_t bit = 1u << (static_cast<int>(p) - 1);
                // A repeat would vanish in a bit set, so it has to be caught while the list is
                // read: for {2, 2} the first entry sets bit 1 and the second finds it set.
                if (out[t] & bit) fail(where + format_number(p) + " is listed twice");
                out[t] |= bit;
            }
        }
        return out;
    }
    if (!mxIsLogical(a) && !is_real_double(a))
        fail(label + " must be an N-by-P logical matrix (true: position reported correctly) or a cell array of "
                     "position vectors.");
    // Both dimensions are compared, not the count, because a transposed P-by-N matrix has as many
    // elements and would give each trial other trials' reports.
    if (mxGetM(a) != n || mxGetN(a) != P)
        fail(label + " must be " + std::to_string(n) + "-by-" + std::to_string(P) +
             ", one row per trial and one column per position (it is " + std::to_string(mxGetM(a)) + "-by-" +
             std::to_string(mxGetN(a)) + ").");
    for (std::size_t t = 0; t < n; ++t)
        for (std::size_t p = 0; p < P; ++p) {
            // Stored by column: with n = 4 trials, trial 2 (t = 1) and position 3 (p = 2) are
            // found at element 1 + 2 * 4 = 9.
            double x = mxIsLogical(a) ? mxGetLogicals(a)[t + p * n] : mxGetPr(a)[t + p * n];
            if (x != 0 && x != 1)
                fail(trial_label(t) + label + "(" + std::to_string(t + 1) + ", " + std::to_string(p + 1) + ") is " +
                     format_number(x) + "; the matrix holds 1 (reported) and 0.");
            if (x == 1) out[t] |= 1u << p;
        }
    return out;
}

// The columns the model does not use: extra_names, a cell array of E names,
// and extra, an N-by-E cell array of strings or a real N-by-E matrix (its
// numbers become text, the shortest that reads back as the same number).
void extra_columns(const mxArray* names, const mxArray* values, const std::string& label, std::size_t n,
                   qelfit::Trials& trials) {
    // Having neither field is the usual case and leaves the trials without extra columns; one
    // without the other is refused, since names and values are matched by column number.
    if (!names && !values) return;
    if (!names || !values) fail(label + "extra_names and " + label + "extra come together: the names and the values "
                                "of the extra columns.");
    if (!mxIsCell(names) || (!mxIsEmpty(names) && !is_vector(names)))
        fail(label + "extra_names must be a cell array of strings, one name per extra column.");
    const std::size_t e = mxGetNumberOfElements(names);
    for (std::size_t c = 0; c < e; ++c) {
        const mxArray* s = mxGetCell(names, c);
        if (!s || !is_text(s)) fail(label + "extra_names{" + std::to_string(c + 1) + "} is not a string.");
        trials.extra_names.push_back(text_of(s));
    }
    const bool numeric = is_real_double(values);
    // Without names (e = 0) the row count is compared with itself, so any array of no columns
    // passes, 0-by-0 as well as N-by-0. With names it must have n rows and e columns.
    if ((!mxIsCell(values) && !numeric) || mxGetM(values) != (e ? n : mxGetM(values)) || mxGetN(values) != e)
        fail(label + "extra must be an N-by-E cell array of strings or real matrix, one row per trial and one column "
             "per name of extra_names (it is " + std::to_string(mxGetM(values)) + "-by-" +
             std::to_string(mxGetN(values)) + ").");
    // Held column by column: extra[c][t] is the text of trial t in column c, and the host's
    // element t + c * n is the same entry. The strings start empty, which a skipped value relies
    // on.
    trials.extra.assign(e, std::vector<std::string>(n));
    for (std::size_t c = 0; c < e; ++c)
        for (std::size_t t = 0; t < n; ++t) {
            const std::size_t i = t + c * n;
            if (numeric) {
                const double x = mxGetPr(values)[i];
                // NaN stands for an absent number and leaves the entry's text empty.
                if (std::isnan(x)) continue;
                char digits[32];
                // Without a precision, to_chars writes the shortest text that reads back as x, at
                // most 24 characters, whatever the locale. It adds no closing zero, so the
                // returned end pointer gives the length: 2.5 fills three characters.
                trials.extra[c][t].assign(digits, std::to_chars(digits, digits + sizeof digits, x).ptr);
                continue;
            }
            const mxArray* s = mxGetCell(values, i);
            if (!s || !(is_text(s) || (mxIsChar(s) && mxIsEmpty(s))))
                fail(trial_label(t) + label + "extra{" + std::to_string(t + 1) + ", " + std::to_string(c + 1) +
                     "} is not a string.");
            trials.extra[c][t] = text_of(s);
        }
}

qelfit::Trials trials_from_struct(const mxArray* a, const std::string& name, bool outcomes_required,
                                  bool* had_outcomes) {
    // One struct holds whole columns. A struct array with an element per trial is another layout,
    // and its first element alone would pass for a data set of one trial.
    if (mxGetNumberOfElements(a) != 1)
        fail(name + " must be a 1-by-1 struct whose fields hold one entry per trial.");
    const int n_fields = mxGetNumberOfFields(a);
    // Field names are checked before any value is read: a misspelt optional field such as "maskd"
    // would otherwise be ignored and the trials run with the default.
    for (int f = 0; f < n_fields; ++f) {
        std::string field = mxGetFieldNameByNumber(a, f);
        bool known = false;
        for (const char* k : kTrialFields) known = known || field == k;
        if (known) continue;
        std::vector<std::string> present;
        for (int g = 0; g < n_fields; ++g) present.emplace_back(mxGetFieldNameByNumber(a, g));
        // The names present go along because the message claims that the struct lacks the
        // suggested column; an empty answer means there is nothing to suggest, and the general
        // message follows.
        const std::string like = qelfit::column_like(field, present);
        if (!like.empty())
            fail(name + " has a field \"" + field + "\" that looks like \"" + like + "\", which it lacks; rename the field " +
                 like + ".");
        fail(name + " has an unknown field \"" + field + "\"; its fields are " + kTrialFieldList +
             " (other columns go in extra, named by extra_names).");
    }
    // Gives null for a field the struct lacks, which the optional columns below use as "not
    // given".
    auto get = [&](const char* field) { return mxGetField(a, 0, field); };
    const mxArray* exposure = get("exposure");
    const mxArray* display = get("display");
    const mxArray* reported = get("reported");
    const char* needed = outcomes_required ? "exposure, display and reported" : "exposure and display";
    for (const char* field : {"exposure", "display", "reported"}) {
        // Without required outcomes a struct that only describes displays and exposures is enough;
        // its `reported` may then be null, and the code below tests for it.
        if (!outcomes_required && std::strcmp(field, "reported") == 0) continue;
        if (!get(field)) fail(name + " has no field \"" + field + "\"; it needs " + needed + ".");
    }
    // Lets the caller tell a column of outcomes given as all empty from no outcomes at all, since
    // trials.reported holds zeros in both cases.
    if (had_outcomes) *had_outcomes = reported != nullptr;

    const std::string label = name + ".";
    // Asked first, since a 0-by-0 array would fail the vector test below and get a message about
    // its shape. After these two checks n is at least 1, which the use of display[0] further down
    // needs.
    if (is_real_double(exposure) && mxIsEmpty(exposure)) fail(label + "exposure is empty: there are no trials.");
    if (!is_real_double(exposure) || !is_vector(exposure))
        fail(label + "exposure must be a real double vector, one exposure duration (ms) per trial.");
    // The number of exposures sets the number of trials; the other columns are measured against
    // it, so a mismatch is reported for the other column.
    const std::size_t n = mxGetNumberOfElements(exposure);

    qelfit::Trials trials;
    trials.exposure.assign(mxGetPr(exposure), mxGetPr(exposure) + n);
    trials.display = per_trial_texts(display, label + "display", n, false, "one display per trial");
    // The first display sets the number of positions; one of no or too many
    // positions is then refused by the check as that trial's display.
    trials.positions = static_cast<int>(std::min<std::size_t>(std::max<std::size_t>(trials.display[0].size(), 1),
                                                              qelfit::kMaxDisplayPositions));
    // Defaults for the optional columns: one participant "1", each trial masked, nothing reported.
    // They also give the first check_trials complete columns to work on, and they stay where the
    // struct has no such field.
    trials.participant.assign(n, "1");
    trials.masked.assign(n, 1);
    trials.reported.assign(n, 0);
    // Displays first: the reported positions are read against them.
    qelfit::check_trials(trials);

    if (const mxArray* p = get("participant")) trials.participant = trial_labels(p, label + "participant", n, "participant");
    if (const mxArray* c = get("condition")) trials.condition = trial_labels(c, label + "condition", n, "condition");
    if (const mxArray* m = get("masked")) trials.masked = masked_flags(m, label + "masked", n);
    // Must follow the first check_trials, since trials.positions bounds both the matrix's columns
    // and the bits that are set.
    if (reported) trials.reported = reported_sets(reported, label + "reported", n, trials.positions);
    extra_columns(get("extra_names"), get("extra"), label, n, trials);
    // The second check sees the finished trials, with the reports beside the displays and the
    // labels and flags in place of the defaults.
    qelfit::check_trials(trials);
    return trials;
}

// ---- experimental conditions -------------------------------------------------

// The kinds of parameter fitted per condition: one string or a cell array of
// strings (the library knows the kinds).
std::vector<std::string> condition_kinds(const mxArray* a, const std::string& label) {
    const std::string rule = qelfit::per_condition_rule(label);
    if (is_text(a)) return {text_of(a)};
    // Thrown as the library's own option error instead of through fail(), so that run() can look
    // up the kind of that class. The empty test comes first because {} is 0-by-0 and no vector; it
    // gives an empty list.
    if (!mxIsCell(a) || (!mxIsEmpty(a) && !is_vector(a))) throw qelfit::OptionTypeError(rule);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < mxGetNumberOfElements(a); ++i) {
        const mxArray* s = mxGetCell(a, i);
        if (!is_text(s) || mxIsEmpty(s)) throw qelfit::OptionTypeError(rule);
        out.push_back(text_of(s));
    }
    return out;
}

// A condition's label as a struct gives it: a non-empty string, or a number
// written as the trials' numeric labels are.
std::string condition_label_of(const mxArray* a, const std::string& label) {
    // A null pointer falls through both tests to the refusal. Numbers use label_number, so
    // condition 2 in a parameter struct meets the trials whose numeric condition 2 became "2".
    if (is_text(a) && !mxIsEmpty(a)) return text_of(a);
    if (a && is_real_double(a) && mxGetNumberOfElements(a) == 1 && std::isfinite(mxGetScalar(a)))
        return label_number(mxGetScalar(a));
    fail(label + " must be a non-empty string or a number, the label of a condition.");
}

// ---- smaller models ----------------------------------------------------------

using qelfit::ParameterKind;
using qelfit::ParameterShape;
using qelfit::parameter_kinds;

// A parameter set's fields: one per kind of the parameter table.
std::vector<const char*> parameter_fields() {
    // The table's order is the order of the fields in each struct built from it, and a kind added
    // to the table becomes a field without a change here.
    std::vector<const char*> out;
    for (const ParameterKind& k : parameter_kinds()) out.push_back(k.kind);
    return out;
}

bool known_condition_field(const std::string& field) {
    return field == "condition" || qelfit::find_parameter_kind(field);
}

// Values fixed in single conditions: a struct array, each element a
// condition (field condition) with any of C, w, alpha, capacity, t0,
// sigma, mu; an empty field fixes nothing.
std::map<std::string, qelfit::FixedValues> fixed_by_condition(const mxArray* a, const std::string& label,
                                                              int positions) {
    // The kinds come from the parameter table, so this message and the check of field names below
    // follow it.
    const std::string form = label + " must be a struct array, one element per condition, with the field "
                                     "condition and any of " + qelfit::parameter_kind_list() + ".";
    if (!mxIsStruct(a)) fail(form);
    for (int f = 0; f < mxGetNumberOfFields(a); ++f) {
        const std::string field = mxGetFieldNameByNumber(a, f);
        if (!known_condition_field(field))
            fail(label + " has an unknown field \"" + field + "\"; its fields are condition, " +
                 qelfit::parameter_kind_list() + ".");
    }
    // Asked by field number, so the message about the field as a whole comes before the loop; an
    // element whose condition is empty is refused in the loop by condition_label_of.
    if (mxGetFieldNumber(a, "condition") < 0)
        fail(label + " has no field \"condition\"; each element names the condition it fixes values in.");
    std::map<std::string, qelfit::FixedValues> out;
    // Labels in the order of the elements. The map is sorted by label and could not say which
    // element gave a condition first, which the message about a repeat names. The labels compared
    // are texts, so the number 2 and the string "2" are the same condition.
    std::vector<std::string> order;
    for (std::size_t i = 0; i < mxGetNumberOfElements(a); ++i) {
        const std::string at = label + "(" + std::to_string(i + 1) + ")";
        const std::string condition = condition_label_of(mxGetField(a, i, "condition"), at + ".condition");
        for (std::size_t j = 0; j < order.size(); ++j)
            if (order[j] == condition)
                fail(label + " fixes condition \"" + condition + "\" in elements " + std::to_string(j + 1) +
                     " and " + std::to_string(i + 1) + "; give each condition once.");
        order.push_back(condition);
        qelfit::FixedValues v;
        // Treats an absent field and an empty one alike. Elements of a struct array share their
        // fields, so an element that fixes less than another has to leave some of them empty.
        auto given = [&](const char* field) {
            const mxArray* x = mxGetField(a, i, field);
            return x && !mxIsEmpty(x) ? x : nullptr;
        };
        // The table holds pointers to members of FixedValues: k.fixed_values for a block, k.fixed
        // for a single number. The kind thus picks both the check and the place the value is
        // stored, with no list of parameters here.
        for (const ParameterKind& k : parameter_kinds()) {
            const mxArray* x = given(k.kind);
            if (!x) continue;
            const std::string field = at + "." + k.kind;
            if (k.block())
                v.*k.fixed_values = kind_block(k, x, field, positions);
            else
                v.*k.fixed = kind_scalar(k, x, field, k.sign);
        }
        out[condition] = v;
    }
    return out;
}

// One set of parameters, element i of a struct: fields C, w, capacity
// (required) and alpha, t0, sigma, mu (defaults 1, 0, 0, 0); `label` names
// the element in messages ("params", "params(2)"). With `only_parameters`
// no other field is allowed (but condition, when the struct has it).
qelfit::Parameters parameters_of(const mxArray* a, std::size_t i, const std::string& label, int positions,
                                 bool only_parameters) {
    // A struct with a field condition is one of several sets, so that name is accepted and listed
    // in the message; in a plain set it is refused as unknown.
    const bool labelled = mxGetFieldNumber(a, "condition") >= 0;
    // Callers pass false for the by_condition elements of a fit, which hold se, free and at_bound
    // beside the parameters. Other sets are checked, so that a misspelt optional parameter does
    // not silently take its default.
    if (only_parameters) {
        for (int f = 0; f < mxGetNumberOfFields(a); ++f) {
            std::string field = mxGetFieldNameByNumber(a, f);
            bool known = labelled && field == "condition";
            known = known || qelfit::find_parameter_kind(field);
            if (!known)
                fail("params has an unknown field \"" + field + "\"; its fields are " +
                     (labelled ? "condition, " : "") + qelfit::parameter_kind_list() + ".");
        }
    }
    std::vector<std::string> required;
    for (const ParameterKind& k : parameter_kinds())
        if (k.required) required.push_back(k.kind);
    // Joins the names as a sentence would: three required kinds C, w and capacity give "C, w and
    // capacity", as the last one gets " and " and the ones between get a comma.
    std::string needs;
    for (std::size_t r = 0; r < required.size(); ++r)
        needs += (r == 0 ? "" : r + 1 == required.size() ? " and " : ", ") + required[r];
    // Tested before the loop that reads the values, since that loop takes an absent field as a
    // default.
    for (const std::string& field : required)
        if (!mxGetField(a, i, field.c_str()))
            fail("params has no field \"" + field + "\"; it needs " + needs + ".");
    // The others at their values without data (alpha 1, t0, sigma, mu 0).
    qelfit::Parameters p;
    // p.*k.values and p.*k.value are members of Parameters picked by the table. An absent number
    // becomes k.uninformed, while an absent block is left as Parameters constructs it.
    for (const ParameterKind& k : parameter_kinds()) {
        const mxArray* x = mxGetField(a, i, k.kind);
        const std::string field = label + "." + k.kind;
        if (k.block()) {
            if (x) p.*k.values = kind_block(k, x, field, positions);
        } else {
            p.*k.value = x ? kind_scalar(k, x, field, k.parameter_sign()) : k.uninformed;
        }
    }
    return p;
}

// Parameters by condition: element i of the struct array `a` runs the
// trials of condition a(i).condition. Every condition once, every
// capacity distribution of one length.
void read_condition_sets(const mxArray* a, const std::string& name, int positions, bool only_parameters,
                         ParameterSets& sets) {
    sets.by_condition = true;
    qelfit::ConditionParameters& c = sets.conditions;
    for (std::size_t i = 0; i < mxGetNumberOfElements(a); ++i) {
        // With a single element the index is left out, so messages say "params.w"; with more they
        // say "params(2).w".
        const std::string at = mxGetNumberOfElements(a) == 1 ? name : name + "(" + std::to_string(i + 1) + ")";
        const std::string label = condition_label_of(mxGetField(a, i, "condition"), at + ".condition");
        for (std::size_t j = 0; j < c.labels.size(); ++j)
            if (c.labels[j] == label)
                fail(name + " gives condition \"" + label + "\" in elements " + std::to_string(j + 1) + " and " +
                     std::to_string(i + 1) + "; give each condition once.");
        c.labels.push_back(label);
        c.values.push_back(parameters_of(a, i, at, positions, only_parameters));
        // Length minus 1 is kmax, since the distribution starts with the probability of capacity
        // 0: five entries mean kmax = 4. One kmax is stored for the whole set, so each length is
        // compared with the first, which for i = 0 is the set itself.
        const std::size_t length = c.values.back().capacity.size();
        if (length != c.values.front().capacity.size())
            fail(at + ".capacity has " + std::to_string(length) + " entries, " + name + "(1).capacity " +
                 std::to_string(c.values.front().capacity.size()) + "; every condition needs the same kmax.");
    }
    // Has to come before front() below, which an empty vector does not have. An empty struct array
    // skips the loop and ends here.
    if (c.labels.empty()) fail(name + " is empty; it needs one element per condition.");
    sets.kmax = static_cast<int>(c.values.front().capacity.size()) - 1;
}

// ---- outputs -----------------------------------------------------------------

Owned text(const std::string& s) { return Owned(mxCreateString(s.c_str())); }

Owned logical(bool x) {
    Owned a(mxCreateLogicalMatrix(1, 1));
    mxGetLogicals(a.get())[0] = x;
    return a;
}

Owned row(const std::vector<double>& x) { return matrix(1, x.size(), x); }

Owned logical_row(const std::vector<char>& x) {
    Owned a(mxCreateLogicalMatrix(1, x.size()));
    for (std::size_t i = 0; i < x.size(); ++i) mxGetLogicals(a.get())[i] = x[i] != 0;
    return a;
}

Owned logical_column(const std::vector<char>& x) {
    Owned a(mxCreateLogicalMatrix(x.size(), 1));
    for (std::size_t i = 0; i < x.size(); ++i) mxGetLogicals(a.get())[i] = x[i] != 0;
    return a;
}

// An m x n struct array with the given fields, filled by set().
class StructArray {
public:
    // The const_cast only meets the signature of mxCreateStructMatrix, which reads the names and
    // copies them.
    StructArray(std::size_t m, std::size_t n, const std::vector<const char*>& fields)
        : a_(mxCreateStructMatrix(m, n, static_cast<int>(fields.size()), const_cast<const char**>(fields.data()))) {}
    // release() hands the value to the struct, which frees it with itself from then on. Set a
    // field once per element: mxSetField does not free a value it replaces. The field must be one
    // of the constructor's names.
    void set(std::size_t i, const char* field, Owned value) { mxSetField(a_.get(), i, field, value.release()); }
    Owned release() { return std::move(a_); }

private:
    Owned a_;
};

// Values by natural parameter, as a struct of the parameters' names.
Owned parameter_struct(const std::vector<double>& by_name, int positions, int kmax, bool as_logical) {
    // from_vector cuts the flat list into the parameters' blocks. Flags take the same way as
    // numbers, as 0 and 1 in doubles, and are turned into logicals field by field afterwards, so
    // one function serves estimates, standard errors and flags.
    qelfit::Parameters p = qelfit::from_vector(by_name, positions, kmax);
    StructArray s(1, 1, parameter_fields());
    auto scalar = [&](double x) { return as_logical ? logical(x != 0) : number(x); };
    auto vector = [&](const std::vector<double>& x) {
        if (!as_logical) return row(x);
        std::vector<char> flags;
        for (double v : x) flags.push_back(v != 0);
        return logical_row(flags);
    };
    for (const ParameterKind& k : parameter_kinds())
        s.set(0, k.kind, k.block() ? vector(p.*k.values) : scalar(p.*k.value));
    return s.release();
}

Owned empty() { return Owned(mxCreateDoubleMatrix(0, 0, mxREAL)); }

// Values by the fit's names (per-condition entries as "C[cue]") as the
// natural parameters of condition `label`, in parameter_names order: its
// own entry where the parameter is per condition, the shared one otherwise.
std::vector<double> condition_values(const qelfit::FitResult& f, const std::vector<double>& by_name,
                                     const std::string& label, int positions, int kmax) {
    std::vector<double> out;
    for (const std::string& plain : qelfit::parameter_names(positions, kmax)) {
        // names.size() means "not found yet" and ends both loops. For plain name "C" and label
        // "cue" the first loop looks for "C[cue]"; the second, for "C" itself, does nothing when
        // the first found it. The condition's own entry thus wins over a shared one.
        std::size_t at = f.names.size();
        for (std::size_t j = 0; j < f.names.size() && at == f.names.size(); ++j)
            if (f.names[j] == plain + "[" + label + "]") at = j;
        for (std::size_t j = 0; j < f.names.size() && at == f.names.size(); ++j)
            if (f.names[j] == plain) at = j;
        // Also refuses a list of values shorter than the names, such as standard errors that were
        // not filled. This is a logic_error since it speaks of a result of the library, not of the
        // user's input.
        if (at == f.names.size() || at >= by_name.size())
            throw std::logic_error("The fit names no value of " + plain + " in condition " + label + ".");
        // One value is added per plain name, in order, so the result fits from_vector for the same
        // positions and kmax.
        out.push_back(by_name[at]);
    }
    return out;
}

// The condition, its parameters, then their standard errors and flags.
std::vector<const char*> by_condition_fields() {
    std::vector<const char*> out{"condition"};
    for (const char* f : parameter_fields()) out.push_back(f);
    for (const char* f : {"se", "free", "at_bound"}) out.push_back(f);
    return out;
}

// Each condition of a fit: its label, its parameters as fields, and their
// standard errors and flags as structs of the parameters' names.
Owned by_condition_struct(const qelfit::FitResult& f, const std::vector<double>& is_free,
                          const std::vector<double>& at_bound, int positions, int kmax) {
    const qelfit::ConditionParameters& c = f.by_condition;
    StructArray s(c.labels.size(), 1, by_condition_fields());
    // Labels and values are parallel lists; at() throws when a label has no parameters. The flags
    // arrive as doubles because condition_values and parameter_struct work on lists of doubles.
    for (std::size_t i = 0; i < c.labels.size(); ++i) {
        const qelfit::Parameters& p = c.values.at(i);
        s.set(i, "condition", text(c.labels[i]));
        for (const ParameterKind& k : parameter_kinds())
            s.set(i, k.kind, k.block() ? row(p.*k.values) : number(p.*k.value));
        s.set(i, "se", parameter_struct(condition_values(f, f.standard_error, c.labels[i], positions, kmax),
                                        positions, kmax, false));
        s.set(i, "free", parameter_struct(condition_values(f, is_free, c.labels[i], positions, kmax), positions,
                                          kmax, true));
        s.set(i, "at_bound", parameter_struct(condition_values(f, at_bound, c.labels[i], positions, kmax),
                                              positions, kmax, true));
    }
    return s.release();
}

// ---- fits back into the library's results -----------------------------------

const mxArray* fit_field(const mxArray* a, std::size_t i, const char* field, const std::string& at, bool required) {
    // mxGetField gives null both for a field the struct lacks and for one that was never filled.
    // With `required` false the null is passed on, and the caller has to test it.
    const mxArray* x = mxGetField(a, i, field);
    if (!x && required)
        fail(at + " has no field \"" + field + "\"; pass fits as qelfit returns them.");
    return x;
}

double fit_number(const mxArray* a, std::size_t i, const char* field, const std::string& at) {
    const mxArray* x = fit_field(a, i, field, at, true);
    // Unlike real_scalar this lets NaN and infinities pass, since octave_field writes NaN for
    // numbers that a failed fit does not have.
    if (!is_real_double(x) || mxGetNumberOfElements(x) != 1) fail(at + "." + field + " must be a real scalar.");
    return mxGetScalar(x);
}

std::vector<double> fit_values(const mxArray* x, const std::string& label) {
    // Absent and empty are both "no values". The shape is not checked: a matrix comes out column
    // after column, which for a symmetric covariance is the same as row after row.
    if (!x || mxIsEmpty(x)) return {};
    if (!is_real_double(x)) fail(label + " must be a real double array.");
    const double* v = mxGetPr(x);
    return std::vector<double>(v, v + mxGetNumberOfElements(x));
}

// The flag of the parameter of plain name `plain` ("C", "w3", "pK2") in a
// struct of per-parameter flags (a fit's free or at_bound).
char flag_of(const mxArray* flags, const std::string& plain, const std::string& label) {
    // Reads entry k, counted from 0, of one field. A flag that cannot be found is refused instead
    // of taken as false, because a wrong free or at_bound flag would change a test unnoticed. The
    // bound on k also covers a negative member, which the cast turns into a huge number.
    auto value = [&](const char* field, std::size_t k) {
        const mxArray* x = flags && mxIsStruct(flags) ? mxGetField(flags, 0, field) : nullptr;
        if (!x || k >= mxGetNumberOfElements(x) || !(mxIsLogical(x) || is_real_double(x)))
            fail(label + " gives no flag of " + plain + ".");
        return static_cast<char>(mxIsLogical(x) ? mxGetLogicals(x)[k] != 0 : mxGetPr(x)[k] != 0);
    };
    // Splits a name into its kind, which gives the field of the flag struct, and its place within
    // that kind, which indexes the field's values.
    const qelfit::ParameterName kind = qelfit::parse_parameter_name(plain);
    if (!kind.kind) fail(label + " gives no flag of " + plain + ".");
    return value(kind.kind->kind, static_cast<std::size_t>(kind.member));
}

// Per name ("C", "w2[cue]"), the flag of field `which` (free, at_bound):
// a condition's own name from that condition's element of by_condition,
// a shared one from the fit's.
std::vector<char> flags_by_name(const mxArray* a, std::size_t i, const std::vector<std::string>& names,
                                const char* which, const std::string& at) {
    std::vector<char> out;
    const mxArray* shared = mxGetField(a, i, which);
    const mxArray* by_condition = mxGetField(a, i, "by_condition");
    for (const std::string& name : names) {
        const std::size_t bracket = name.find('[');
        const mxArray* flags = shared;
        std::string where = at + "." + which;
        // For "w2[cue]" the bracket is at 2 and the size is 7, so the label is the 7 - 2 - 2 = 3
        // characters from 3 on, "cue". flags is reset to null first: if no element has that label,
        // flag_of refuses the name rather than using the shared flags.
        if (bracket != std::string::npos && name.back() == ']') {
            const std::string label = name.substr(bracket + 1, name.size() - bracket - 2);
            flags = nullptr;
            for (std::size_t c = 0; by_condition && mxIsStruct(by_condition) && c < mxGetNumberOfElements(by_condition);
                 ++c) {
                const mxArray* l = mxGetField(by_condition, c, "condition");
                if (is_text(l) && text_of(l) == label) flags = mxGetField(by_condition, c, which);
            }
            where = at + ".by_condition (condition " + label + ")." + which;
        }
        // The text before the bracket is the plain name, "w2" above; for a shared name find gave
        // npos and substr returns the whole name.
        out.push_back(flag_of(flags, name.substr(0, bracket), where));
    }
    return out;
}

qelfit::FitResult fit_fields_of(const mxArray* a, std::size_t i, const std::string& at) {
    qelfit::FitResult f;
    const mxArray* who = fit_field(a, i, "participant", at, false);
    // A fit without a usable participant is taken as participant "1", the default that trials
    // without a participant column get as well.
    f.participant = is_text(who) ? text_of(who)
                    : who && is_real_double(who) && mxGetNumberOfElements(who) == 1 ? label_number(mxGetScalar(who))
                                                                                     : "1";
    const mxArray* ok = fit_field(a, i, "ok", at, false);
    // A struct without the field ok counts as a fit that succeeded.
    f.ok = !ok || truth_value(ok, at + ".ok");
    f.log_likelihood = fit_number(a, i, "loglik", at);
    f.n_free = static_cast<int>(fit_number(a, i, "n_free", at));
    f.n_trials = static_cast<std::size_t>(fit_number(a, i, "n_trials", at));
    const mxArray* digest = fit_field(a, i, "trials_digest", at, false);
    if (is_text(digest)) f.trials_digest = text_of(digest);
    // A failed fit stops here with its numbers and no names or estimates. The tests below would
    // refuse it, since its estimates are written empty.
    if (!f.ok) return f;
    // The estimates by name, when the fit has them: which are free and
    // where they stand decide the boundary of a test.
    const mxArray* names = fit_field(a, i, "names", at, false);
    // Without names the fit is returned with its likelihood and counts alone; code that needs its
    // estimates has to test f.names.
    if (!names || mxIsEmpty(names)) return f;
    if (!mxIsCell(names)) fail(at + ".names must be a cell array of strings.");
    for (std::size_t j = 0; j < mxGetNumberOfElements(names); ++j) {
        const mxArray* n = mxGetCell(names, j);
        if (!is_text(n) || mxIsEmpty(n)) fail(at + ".names must be a cell array of strings.");
        f.names.push_back(text_of(n));
    }
    const std::size_t k = f.names.size();
    f.estimate = fit_values(fit_field(a, i, "estimate", at, true), at + ".estimate");
    f.covariance = fit_values(fit_field(a, i, "covariance", at, true), at + ".covariance");
    // Checked before flags and standard errors are lined up with the names: 3 names need 3
    // estimates and 9 entries of covariance.
    if (f.estimate.size() != k || f.covariance.size() != k * k)
        fail(at + ": its estimate and covariance do not match its " + std::to_string(k) + " names.");
    f.standard_error = fit_values(mxGetField(a, i, "standard_error"), at + ".standard_error");
    // Standard errors are optional: an absent vector becomes k NaNs, so that the list can still be
    // indexed by name.
    f.standard_error.resize(k, std::nan(""));
    f.is_free = flags_by_name(a, i, f.names, "free", at);
    f.at_bound = flags_by_name(a, i, f.names, "at_bound", at);
    return f;
}

// A fit with its model, which its options give.
qelfit::FitResult fit_result_of(const mxArray* a, std::size_t i, const std::string& at) {
    // The options text has to be in f before restore_model is called, which gets nothing but the
    // fit to work from.
    qelfit::FitResult f = fit_fields_of(a, i, at);
    const mxArray* options = fit_field(a, i, "options", at, false);
    if (is_text(options)) f.options = text_of(options);
    qelfit::restore_model(f);
    return f;
}

}  // namespace

void run(Body body, int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
    char message[kMessageRoom];
    // Host error functions may jump out of the plug-in without unwinding, so they are called after
    // the try block, when the exception and the body's objects are gone. Only plain data is left
    // here: the text in `message`, this flag and a pointer. The flag is cleared once body has
    // returned, so any throw leaves it set.
    bool failed = true;
    // The kind of a refusal is told apart by its identifier (qel:type,
    // qel:value, qel:model, qel:data).
    const char* identifier = nullptr;
    try {
        // The fitting library asks the host, on this thread, whether the
        // user pressed Ctrl-C, and stops within about a second.
        qel::HostWatch watch(&host_interrupt_pending, nullptr);
        body(nlhs, plhs, nrhs, prhs);
        failed = false;
    } catch (const qel::Stopped&) {
        std::snprintf(message, sizeof message, "%s", "Stopped by the user (Ctrl-C); nothing was returned.");
    } catch (const std::bad_alloc&) {
        // bad_alloc is itself a std::exception, so its handler has to stand before the general one
        // for this text to be used. The message goes into the stack buffer and needs no memory
        // from the heap.
        std::snprintf(message, sizeof message, "%s", "Out of memory.");
    } catch (const std::exception& e) {
        // Copied because e ends with the handler. snprintf cuts a longer text at 2047 characters
        // and still closes it.
        std::snprintf(message, sizeof message, "%s", e.what());
        if (const qelfit::ErrorKindInfo* kind = qelfit::error_kind_of(e)) identifier = kind->identifier;
    } catch (...) {
        std::snprintf(message, sizeof message, "%s", "Unexpected error in the fitting library.");
    }
    // The "%s" keeps a percent sign in the message, from a file name or a label say, from being
    // read as a format. Errors of no known kind have no identifier and take the next line.
    if (failed && identifier) mexErrMsgIdAndTxt(identifier, "%s", message);
    if (failed) mexErrMsgTxt(message);
}

void check_counts(int nrhs, int min_inputs, int max_inputs, const char* input_message, int nlhs,
                  int max_outputs, const char* output_message) {
    // Inputs are checked before outputs, so a call wrong in both gets the message on inputs. A
    // call that asks for no output, nlhs = 0, is accepted.
    if (nrhs < min_inputs || nrhs > max_inputs) fail(input_message);
    if (nlhs > max_outputs) fail(output_message);
}

qelfit::Trials read_trials(const mxArray* a, const char* name, bool outcomes_required, bool* had_outcomes,
                           const qelfit::ReadOptions* options) {
    // Set at once for the CSV branch, which does not touch it again; for a struct,
    // trials_from_struct replaces it with whether the field reported is there.
    if (had_outcomes) *had_outcomes = true;
    if (is_text(a)) {
        std::string path = text_of(a);
        if (path.empty()) fail(std::string(name) + " is an empty file name.");
        // The two flags about outcomes have no effect on a file: the library's reader gets the
        // path and the options, or default options when the caller passed none.
        return qelfit::read_trials_csv(path, options ? *options : qelfit::ReadOptions{});
    }
    // Refused rather than ignored, since a unit of frames, for instance, would otherwise seem to
    // have been applied to the exposures in the struct.
    if (mxIsStruct(a) && options)
        fail("The reader's options apply to a CSV file; trials in a struct are given in the model's columns.");
    if (mxIsStruct(a)) return trials_from_struct(a, name, outcomes_required, had_outcomes);
    fail(std::string(name) + " must be the name of a CSV file or a struct of trials (fields " + kTrialColumnList +
         ").");
}

ParameterSets read_parameter_sets(const mxArray* a, int positions) {
    // The message lists the kinds from the parameter table, sorted into required and optional, so
    // it changes with the table.
    std::string required, optional;
    for (const ParameterKind& k : parameter_kinds()) {
        std::string& list = k.required ? required : optional;
        list += (list.empty() ? "" : ", ") + std::string(k.kind);
    }
    const std::string form = "params must be a struct with fields " + required + " and optionally " + optional +
                             " (a struct array with a field condition: one element per condition), or one fit "
                             "from qelfit.";
    if (!mxIsStruct(a)) fail(form);
    ParameterSets sets;
    // One fit of qelfit: each condition's parameters, or its estimates for
    // every trial.
    if (mxGetField(a, 0, "estimates")) {
        if (mxGetNumberOfElements(a) != 1)
            fail("params must be one set of parameters (a 1-by-1 struct); of a struct array of fits pick one, "
                 "e.g. fits(2).");
        const mxArray* ok = mxGetField(a, 0, "ok");
        // Only a logical scalar false marks a failed fit here. It is refused with the fit's own
        // participant and message, before its empty estimates would lead to a message about
        // missing parameters.
        if (ok && mxIsLogical(ok) && mxGetNumberOfElements(ok) == 1 && !mxGetLogicals(ok)[0]) {
            const mxArray* who = mxGetField(a, 0, "participant");
            const mxArray* why = mxGetField(a, 0, "message");
            fail("params is a fit that failed (participant " + (is_text(who) ? text_of(who) : std::string("?")) +
                 ": " + (is_text(why) ? text_of(why) : std::string("?")) + ").");
        }
        const mxArray* by_condition = mxGetField(a, 0, "by_condition");
        // Comes before the estimates because for a fit with conditions they are the first
        // condition's values alone, and would be applied to the trials of the others. The argument
        // false allows the standard errors and flags in each element.
        if (by_condition && mxIsStruct(by_condition) && !mxIsEmpty(by_condition)) {
            read_condition_sets(by_condition, "params.by_condition", positions, false, sets);
            return sets;
        }
        // From here on `a` is the inner struct, read like a plain set of parameters; the fit's
        // other fields are no longer looked at.
        a = mxGetField(a, 0, "estimates");
        if (!mxIsStruct(a) || mxGetNumberOfElements(a) != 1) fail(form);
        sets.plain = parameters_of(a, 0, "params", positions, true);
        sets.kmax = static_cast<int>(sets.plain.capacity.size()) - 1;
        return sets;
    }
    // Asked by field number, not by value, so an empty struct array with that field also goes to
    // read_condition_sets and gets the message that it is empty.
    if (mxGetFieldNumber(a, "condition") >= 0) {
        read_condition_sets(a, "params", positions, true, sets);
        return sets;
    }
    if (mxGetNumberOfElements(a) != 1)
        fail("params must be one set of parameters (a 1-by-1 struct); of a struct array of fits pick one, "
             "e.g. fits(2).");
    sets.plain = parameters_of(a, 0, "params", positions, true);
    sets.kmax = static_cast<int>(sets.plain.capacity.size()) - 1;
    return sets;
}

namespace {

// What fit i of params did not estimate that `trials` need, in words; empty
// when nothing.
std::string not_estimated_note(const mxArray* params, std::size_t i, const qelfit::Trials& trials) {
    // Most params end here: plain parameters have no such field, and a fit that estimated
    // everything has an empty one.
    const mxArray* missing = mxGetField(params, i, "not_estimated");
    if (!missing || !mxIsCell(missing) || mxIsEmpty(missing)) return "";
    qelfit::FitResult f;
    // Collects the strings of a cell and skips the rest without an error, as this serves a warning
    // and should not stop the call.
    auto names_in = [](const mxArray* cell) {
        std::vector<std::string> out;
        if (cell && mxIsCell(cell))
            for (std::size_t j = 0; j < mxGetNumberOfElements(cell); ++j)
                if (is_text(mxGetCell(cell, j))) out.push_back(text_of(mxGetCell(cell, j)));
        return out;
    };
    // A partial fit is enough: only the fields filled here are set before the library is asked
    // which of the values not estimated these trials need.
    f.not_estimated = names_in(missing);
    f.per_condition = names_in(mxGetField(params, i, "per_condition"));
    f.names = names_in(mxGetField(params, i, "names"));
    const mxArray* estimate = mxGetField(params, i, "estimate");
    // Estimates are taken only when there is one per name, so that index j means the same in both
    // lists.
    if (estimate && is_real_double(estimate) && mxGetNumberOfElements(estimate) == f.names.size())
        f.estimate.assign(mxGetPr(estimate), mxGetPr(estimate) + f.names.size());
    const mxArray* who = mxGetField(params, i, "participant");
    f.participant = is_text(who) ? text_of(who) : "1";
    const std::vector<std::string> needed = qelfit::not_estimated_for(f, trials);
    return needed.empty() ? "" : qelfit::not_estimated_message(f, needed);
}

}  // namespace

void warn_not_estimated(const mxArray* params, const std::vector<ParticipantParameters>& each) {
    // Element i of params is paired with each[i], whose trials may be one participant's share.
    // Where the counts differ there is no such pairing and no warning is given.
    if (!mxIsStruct(params) || mxGetNumberOfElements(params) != each.size()) return;
    std::string message;
    for (std::size_t i = 0; i < each.size(); ++i) {
        const std::string note = not_estimated_note(params, i, each[i].trials);
        if (!note.empty()) message += (message.empty() ? "" : "; ") + note;
    }
    if (message.empty()) return;
    // The host names the plug-in before the text.
    const char* id = qelfit::info(qelfit::WarningKind::extrapolation).identifier;
    // All notes go into one warning, joined by "; ", and the identifier is repeated in the text so
    // that the user can switch it off. The same id is passed to the host, which is what makes that
    // command work.
    message += std::string(". (warning('off', '") + id + "') silences this.)";
    mexWarnMsgIdAndTxt(id, "%s", message.c_str());
}

double read_whole_number(const mxArray* a, const std::string& label, double low, double high) {
    return qelfit::checked_whole_number(label, value_of(a), low, high);
}

namespace {

// Name and value pairs, from the arguments or from one struct's fields.
std::vector<std::pair<std::string, const mxArray*>> option_pairs(int count, const mxArray* const args[],
                                                                 const char* example) {
    // The values are the host's own arrays, borrowed and not copied, so the pairs are good only
    // during the call. Both forms keep the order in which the user gave the options.
    std::vector<std::pair<std::string, const mxArray*>> pairs;
    if (count == 1 && mxIsStruct(args[0])) {
        if (mxGetNumberOfElements(args[0]) != 1) fail("The options struct must be 1-by-1.");
        for (int f = 0; f < mxGetNumberOfFields(args[0]); ++f)
            pairs.emplace_back(mxGetFieldNameByNumber(args[0], f), mxGetFieldByNumber(args[0], 0, f));
        return pairs;
    }
    // Tested before the odd count below, which a single cell would also fail, to give the message
    // that tells how to unpack it.
    if (count == 1 && mxIsCell(args[0]))
        fail(std::string("Options come as name/value pairs (") + example +
             ", ...) or as one struct, not as a cell array; to pass a cell c of them, give c{:}.");
    if (count % 2 != 0)
        fail(std::string("Options come as name/value pairs (") + example +
             ", ...) or as one struct; the last name has no value.");
    for (int i = 0; i < count; i += 2) {
        // Messages count the inputs of the whole call from 1, with the options starting at the
        // second: i = 0 is input 2, i = 2 is input 4.
        if (!is_text(args[i])) fail("Option names must be strings; input " + std::to_string(i + 2) + " is not one.");
        pairs.emplace_back(text_of(args[i]), args[i + 1]);
    }
    return pairs;
}

bool same_name(const std::string& given, const char* name) {
    if (given.size() != std::strlen(name)) return false;
    // Compares without regard to case. The cast to unsigned char is needed because tolower is
    // undefined for negative values, which bytes from 0x80 up would be as signed char.
    for (std::size_t i = 0; i < given.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(given[i])) != std::tolower(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

std::vector<std::string> words(const mxArray* a, const std::string& label) {
    if (is_text(a)) return {text_of(a)};
    std::vector<std::string> out;
    if (mxIsCell(a))
        for (std::size_t i = 0; i < mxGetNumberOfElements(a); ++i) {
            const mxArray* s = mxGetCell(a, i);
            if (!s || !(is_text(s) || (mxIsChar(s) && mxIsEmpty(s)))) {
                // One entry that is not a string drops the whole list, so that this case, an empty
                // cell and a value of another class all end in the one refusal below.
                out.clear();
                break;
            }
            out.push_back(text_of(s));
        }
    if (out.empty()) fail(label + " must be a string or a cell array of strings.");
    return out;
}

}  // namespace

qelfit::ReadOptions read_reader_options(int count, const mxArray* const args[]) {
    static const char* const names[] = {"columns", "masked_words", "unmasked_words", "exposure_unit", "refresh_rate"};
    qelfit::ReadOptions o;
    std::vector<std::string> seen;
    for (const auto& [given, value] : option_pairs(count, args, "'exposure_unit', 'frames'")) {
        // From here on the option goes by the spelling of the table, whatever case was given, so
        // 'Columns' and 'columns' count as the same option given twice.
        std::string name;
        for (const char* n : names)
            if (same_name(given, n)) name = n;
        if (name.empty())
            fail("Unknown option \"" + given + "\"; the options are columns, masked_words, unmasked_words, "
                 "exposure_unit, refresh_rate.");
        for (const std::string& s : seen)
            if (s == name) fail("Option " + name + " is given twice.");
        seen.push_back(name);
        const std::string label = "Option " + name;
        if (name == "columns") {
            if (!mxIsStruct(value) || mxGetNumberOfElements(value) != 1)
                fail(label + " must be a 1-by-1 struct naming the file's column of each of the model's columns "
                     "(struct('participant', 'subject')).");
            // The field's name is the model's column and its value the name in the file:
            // struct('participant', 'subject') reads participants from the column "subject".
            // Whether the field names a column of the model is left to set_column.
            for (int f = 0; f < mxGetNumberOfFields(value); ++f) {
                const std::string column = mxGetFieldNameByNumber(value, f);
                const mxArray* file_column = mxGetFieldByNumber(value, 0, f);
                if (!is_text(file_column)) fail(label + "." + column + " must be a string, the file's column name.");
                qelfit::set_column(o, column, text_of(file_column));
            }
        } else if (name == "masked_words") {
            o.masked_words = words(value, label);
        } else if (name == "unmasked_words") {
            o.unmasked_words = words(value, label);
        } else if (name == "exposure_unit") {
            if (!is_text(value)) fail(label + " must be a string, 'ms' or 'frames'.");
            o.exposure_unit = text_of(value);
        } else {
            // The last branch stands for refresh_rate without a test, so a name added to the table
            // above needs its own branch before this one.
            o.refresh_rate = real_scalar(value, label);
        }
    }
    // Run once on the finished set, so the user may give the options in any order and a rule that
    // joins two of them sees both.
    qelfit::check_read_options(o);
    return o;
}

std::string read_file_name(const mxArray* a, const char* name) {
    // Judges the argument alone; whether the file exists or can be written shows when the caller
    // opens it.
    if (!is_text(a)) fail(std::string(name) + " must be the name of a file, a string.");
    std::string path = text_of(a);
    if (path.empty()) fail(std::string(name) + " is an empty file name.");
    return path;
}

std::vector<std::string> read_texts(const mxArray* a, const char* name) {
    // A single string is a list of one, so one trial needs no cell array; an empty cell array
    // gives an empty list.
    if (is_text(a)) return {text_of(a)};
    const std::string rule = std::string(name) + " must be a cell array of strings, one per trial.";
    if (!mxIsCell(a) || (!mxIsEmpty(a) && !is_vector(a))) fail(rule);
    std::vector<std::string> out;
    for (std::size_t i = 0; i < mxGetNumberOfElements(a); ++i) {
        const mxArray* s = mxGetCell(a, i);
        if (!s || !(is_text(s) || (mxIsChar(s) && mxIsEmpty(s))))
            fail(std::string(name) + "{" + std::to_string(i + 1) + "} is not a string.");
        out.push_back(text_of(s));
    }
    return out;
}

char32_t read_target_code(int count, const mxArray* const args[]) {
    // 0 means "no option given" to the caller, so it cannot also be a valid code: a value that
    // comes out as 0 is refused below.
    char32_t code = 0;
    for (const auto& [given, value] : option_pairs(count, args, "'target_code', 'R'")) {
        if (!same_name(given, "target_code")) fail("Unknown option \"" + given + "\"; the option is target_code.");
        // One letter, which Octave holds as the bytes of its UTF-8 text.
        const std::string text = is_text(value) ? text_of(value) : std::string();
        try {
            // Three ways of being wrong end in the same 0 and the same message: a value that is no
            // text, an empty text, and a text the library refuses with invalid_argument.
            code = text.empty() ? 0 : qelfit::typed_target_code(text);
        } catch (const std::invalid_argument&) {
            code = 0;
        }
        if (code == 0) fail("Option target_code must be one character.");
    }
    return code;
}

qelfit::FitOptions read_fit_options(int count, const mxArray* const args[], int positions) {
    const auto pairs = option_pairs(count, args, "'sigma', 0");
    qelfit::FitOptions o;
    bool progress = true;
    std::vector<std::string> seen;
    for (const auto& [given, value] : pairs) {
        // The library's table decides which names exist; name is then taken from the rule, so that
        // repeats are found by the table's spelling and not the user's.
        const qelfit::OptionRule* rule = qelfit::find_fit_option(given);
        if (!rule) fail(qelfit::unknown_option_message(given));
        const std::string name = rule->name;
        for (const std::string& s : seen)
            if (s == name) fail("Option " + name + " is given twice.");
        // Recorded before the test for an empty value, so an option given once empty and once with
        // a value still counts as given twice.
        seen.push_back(name);
        // An empty value leaves the option at its default.
        if (mxIsEmpty(value)) continue;
        const std::string label = "Option " + name;
        // The two options that take cells or struct arrays are read here because an OptionValue
        // carries only numbers, flags and text. The others share one path, which also sets
        // `progress`, kept out of FitOptions since here it only decides whether the callback is
        // installed.
        if (name == "per_condition") o.per_condition = condition_kinds(value, label);
        else if (name == "fixed_by_condition") o.fixed_by_condition = fixed_by_condition(value, label, positions);
        else qelfit::set_fit_option(o, name, value_of(value), positions, &progress);
    }
    // Waits for the end of the loop, as a rule on two options can be judged only when both are
    // known.
    qelfit::check_fit_option_pairs(o);
    // Progress lines in the session, from the thread that called in.
    if (progress) o.progress = [](const std::string& line) { mexPrintf("qelfit: %s\n", line.c_str()); };
    return o;
}

Owned number(double x) { return Owned(mxCreateDoubleScalar(x)); }

Owned typed_scores_struct(const std::vector<qelfit::TypedScore>& scores) {
    StructArray s(1, 1, {"display", "reported", "intrusions", "distractor_reports", "repeats"});
    // The first display gives the number of columns for all trials, so the scores must have
    // displays of one length. No scores give 0-by-0 arrays, and the condition on n keeps scores[0]
    // from being read then.
    const std::size_t n = scores.size(), P = n ? scores[0].display.size() : 0;
    std::vector<std::string> display(n);
    std::vector<double> intrusions(n), distractors(n), repeats(n);
    Owned reported(mxCreateLogicalMatrix(n, P));
    mxLogical* r = mxGetLogicals(reported.get());
    for (std::size_t t = 0; t < n; ++t) {
        display[t] = scores[t].display;
        intrusions[t] = scores[t].intrusions;
        distractors[t] = scores[t].distractors;
        repeats[t] = scores[t].repeats;
        // Bit p of the set becomes column p + 1: a set of 5 over four positions gives the row 1 0
        // 1 0. The matrix is filled through r before it is moved into the struct.
        for (std::size_t p = 0; p < P; ++p) r[t + p * n] = (scores[t].reported >> p & 1u) != 0;
    }
    s.set(0, "display", texts(display));
    s.set(0, "reported", std::move(reported));
    s.set(0, "intrusions", column(intrusions));
    s.set(0, "distractor_reports", column(distractors));
    s.set(0, "repeats", column(repeats));
    return s.release();
}

Owned matrix(std::size_t m, std::size_t n, const std::vector<double>& column_major) {
    // memcpy below trusts m and n, so the length is checked here for each array built this way. It
    // is a logic_error because a mismatch means that the sizes inside the call disagree, not that
    // the user's input is wrong.
    if (column_major.size() != m * n)
        throw std::logic_error("The fitting library returned " + std::to_string(column_major.size()) +
                               " values where " + std::to_string(m * n) + " were expected.");
    Owned a(mxCreateDoubleMatrix(m, n, mxREAL));
    // Nothing is copied for an empty matrix, whose data pointers may be null; memcpy must not get
    // those even for 0 bytes.
    if (m * n > 0) std::memcpy(mxGetPr(a.get()), column_major.data(), m * n * sizeof(double));
    return a;
}

Owned column(const std::vector<double>& x) { return matrix(x.size(), 1, x); }

Owned texts(const std::vector<std::string>& items) {
    Owned c(mxCreateCellMatrix(items.size(), 1));
    // The cell owns its texts once they are set, so each is released from its Owned as it goes in.
    for (std::size_t i = 0; i < items.size(); ++i) mxSetCell(c.get(), i, text(items[i]).release());
    return c;
}

// Texts as an m x k cell array (column c of it `columns[c]`, m texts each).
// A file of many trials holds few distinct labels and displays, so each
// distinct text is made once and the session's own indexing fills the cells
// with it: the cells then share that text, where an array per cell would
// take hundreds of bytes a trial. The project's host layer, which has no
// indexing of its own, gets an array per cell.
Owned text_cells(const std::vector<const std::vector<std::string>*>& columns, std::size_t m) {
    const std::size_t k = columns.size();
#ifdef QEL_HOST_MEX_H
    Owned c(mxCreateCellMatrix(m, k));
    for (std::size_t j = 0; j < k; ++j)
        for (std::size_t i = 0; i < m; ++i) mxSetCell(c.get(), i + j * m, text((*columns[j])[i]).release());
    return c;
#else
    // The keys are views into the strings of `columns`, and `distinct` holds pointers to them, so
    // those vectors must not change while this function runs. Numbers are doubles because the host
    // indexes with doubles.
    std::unordered_map<std::string_view, double> first;
    std::vector<const std::string*> distinct;
    Owned index(mxCreateDoubleMatrix(m, k, mxREAL));
    double* at = mxGetPr(index.get());
    for (std::size_t j = 0; j < k; ++j)
        for (std::size_t i = 0; i < m; ++i) {
            const std::string& s = (*columns[j])[i];
            // Numbers start at 1, as the host's indices do. The labels a, b, a give the indices 1,
            // 2, 1 and two distinct texts; a text met before keeps its first number, as
            // try_emplace changes nothing then.
            auto [it, added] = first.try_emplace(s, static_cast<double>(distinct.size() + 1));
            if (added) distinct.push_back(&s);
            at[i + j * m] = it->second;
        }
    // A row of distinct texts for one trial, so that indexing keeps the
    // index's shape.
    Owned pool(m == 1 ? mxCreateCellMatrix(1, distinct.size()) : mxCreateCellMatrix(distinct.size(), 1));
    for (std::size_t d = 0; d < distinct.size(); ++d) mxSetCell(pool.get(), d, text(*distinct[d]).release());
    // This is the struct that subsref takes for pool(index): type "()" and subs, a cell with one
    // index matrix. The result has the shape of that matrix, m-by-k.
    StructArray subscript(1, 1, {"type", "subs"});
    subscript.set(0, "type", text("()"));
    Owned subs(mxCreateCellMatrix(1, 1));
    mxSetCell(subs.get(), 0, index.release());
    subscript.set(0, "subs", std::move(subs));
    Owned how = subscript.release();
    // The call only borrows its inputs: pool and how keep them and free them at the end of the
    // function, while the new array in `out` is ours and goes into an Owned.
    mxArray* in[2] = {pool.get(), how.get()};
    mxArray* out = nullptr;
    if (mexCallMATLAB(1, &out, 2, in, "subsref") != 0 || !out)
        throw std::runtime_error("The session could not index the trials' texts.");
    return Owned(out);
#endif
}

Owned trials_struct(const qelfit::Trials& trials) {
    // The condition field only for trials with a condition column.
    std::vector<const char*> fields = {"participant", "exposure", "masked", "display", "reported"};
    // Placed right after participant, so the struct shows its columns in the order of
    // kTrialFields. The fields made here are among those trials_from_struct accepts, so the struct
    // can be passed back as trials.
    if (!trials.condition.empty()) fields.insert(fields.begin() + 1, "condition");
    if (!trials.extra.empty()) fields.insert(fields.end(), {"extra_names", "extra"});
    StructArray s(1, 1, fields);
    const std::size_t n = trials.size(), P = static_cast<std::size_t>(trials.positions);
    s.set(0, "participant", text_cells({&trials.participant}, n));
    if (!trials.condition.empty()) s.set(0, "condition", text_cells({&trials.condition}, n));
    s.set(0, "exposure", column(trials.exposure));
    s.set(0, "masked", logical_column(trials.masked));
    s.set(0, "display", text_cells({&trials.display}, n));
    Owned reported(mxCreateLogicalMatrix(n, P));
    mxLogical* r = mxGetLogicals(reported.get());
    // Undoes what reported_sets does: bit p of trial t goes to element t + p * n of the logical
    // matrix.
    for (std::size_t t = 0; t < n; ++t)
        for (std::size_t p = 0; p < P; ++p) r[t + p * n] = (trials.reported[t] >> p & 1u) != 0;
    s.set(0, "reported", std::move(reported));
    if (!trials.extra.empty()) {
        Owned names(mxCreateCellMatrix(1, trials.extra.size()));
        std::vector<const std::vector<std::string>*> values;
        // Names and columns are matched by position, so extra_names must have an entry for each
        // column of extra.
        for (std::size_t c = 0; c < trials.extra.size(); ++c) {
            mxSetCell(names.get(), c, text(trials.extra_names[c]).release());
            values.push_back(&trials.extra[c]);
        }
        s.set(0, "extra_names", std::move(names));
        s.set(0, "extra", text_cells(values, n));
    }
    return s.release();
}

namespace {

// The fields of a fit's struct, in the order fieldnames shows them: each
// field of the list of a fit's fields that Octave carries, and those Octave
// derives from them. A field of the list this order leaves out, or a name
// the list does not have, is a fault of this file.
const std::vector<const char*>& fit_struct_fields() {
    // Built and checked on the first call, then reused. If the check throws, the static is not
    // initialized, and the next call runs it and throws again.
    static const std::vector<const char*> fields = [] {
        const std::vector<const char*> order{
            "participant", "ok", "message", "conditions", "per_condition", "estimates", "se", "free",
            "at_bound", "by_condition", "names", "estimate", "standard_error", "covariance", "meanK",
            "meanK_se", "capacity_model", "capacity_profile", "capacity_K", "capacity_K_set", "loglik",
            "n_free", "n_trials", "aic", "bic", "iterations", "converged", "capacity_evaluated",
            "warnings", "warning_kinds", "ci", "summary", "trials_digest", "not_estimated", "options"};
        std::vector<std::string> listed;
        for (const qelfit::ResultField& f : qelfit::kFitResultFields)
            if (*f.octave) listed.push_back(f.octave);
        for (const qelfit::DerivedField& d : qelfit::kFitResultDerivedFields)
            if (std::string(d.host) == "octave") listed.push_back(d.name);
        // The lists are compared both ways. This loop finds a field that has no place in the
        // struct, which StructArray::set could not store; the next finds a place for which no
        // value would ever be set.
        for (const std::string& name : listed)
            if (std::find(order.begin(), order.end(), name) == order.end())
                throw std::logic_error("fit_struct_fields: the field " + name + " has no place in Octave's struct");
        for (const char* name : order)
            if (std::find(listed.begin(), listed.end(), name) == listed.end())
                throw std::logic_error(std::string("fit_struct_fields: ") + name + " is no field of a fit");
        return order;
    }();
    return fields;
}

}  // namespace

namespace {

// Values by the fit's names as the first condition's parameters (the fit's
// own without conditions), in parameter_names order.
std::vector<double> first_condition_values(const qelfit::FitResult& f, const std::vector<double>& by_name,
                                           int positions, int kmax) {
    // Without conditions the names are the plain ones already, so the list is returned unchanged;
    // with them the first condition stands for the fit in the fields that hold one set of
    // parameters.
    return f.conditions.empty() ? by_name : condition_values(f, by_name, f.conditions.front(), positions, kmax);
}

// One field of a fit as Octave's struct holds it: parameters and flags as
// sets of parameters (the first condition's), values by name as columns,
// the covariance as a matrix, kinds by identifier; a failed fit's fields
// that only a fit that succeeded has are empty, NaN, 0 or false.
template <class T>
Owned octave_field(const qelfit::FitResult& f, const qelfit::ResultField& field, const T& value, int positions) {
    // Each member type is handled at compile time, as only the branch for T has to compile. This
    // block gives a failed fit the field's type without values, so that the elements of a struct
    // array of fits can be handled alike: an empty struct array with the usual fields, an empty
    // cell, NaN, 0 or false.
    if (!f.ok && field.only_when_ok) {
        if constexpr (std::is_same_v<T, qelfit::ConditionParameters>)
            return StructArray(0, 1, by_condition_fields()).release();
        else if constexpr (std::is_same_v<T, std::vector<std::string>>)
            return texts({});
        else if constexpr (std::is_same_v<T, double>)
            return number(std::nan(""));
        else if constexpr (std::is_same_v<T, int>)
            return number(0);
        else if constexpr (std::is_same_v<T, bool>)
            return logical(false);
        else
            return empty();
    }
    const int kmax = static_cast<int>(f.estimates.capacity.size()) - 1;
    if constexpr (std::is_same_v<T, std::string>) {
        return text(value);
    } else if constexpr (std::is_same_v<T, bool>) {
        return logical(value);
    } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
        return texts(value);
    } else if constexpr (std::is_same_v<T, qelfit::Parameters>) {
        // Goes through the flat list, which parameter_struct splits again, so estimates, errors
        // and flags get their fields from the same code.
        return parameter_struct(qelfit::to_vector(value), positions, kmax, false);
    } else if constexpr (std::is_same_v<T, qelfit::ConditionParameters>) {
        return by_condition_struct(f, std::vector<double>(f.is_free.begin(), f.is_free.end()),
                                   std::vector<double>(f.at_bound.begin(), f.at_bound.end()), positions, kmax);
    } else if constexpr (std::is_same_v<T, std::vector<double>>) {
        // Row-major and symmetric: the same numbers column-major.
        if (field.shape == qelfit::FieldShape::matrix_by_names) return matrix(f.names.size(), f.names.size(), value);
        return column(value);
    } else if constexpr (std::is_same_v<T, std::vector<char>>) {
        return parameter_struct(first_condition_values(f, std::vector<double>(value.begin(), value.end()), positions,
                                                       kmax),
                                positions, kmax, true);
    } else if constexpr (std::is_same_v<T, qelfit::CapacityModel>) {
        return text(capacity_model_name(value));
    } else if constexpr (std::is_same_v<T, int>) {
        // A negative whole number stands for "none" in the library and becomes NaN here;
        // read_whole_fits turns NaN in capacity_K back into -1.
        return number(value >= 0 ? value : std::nan(""));  // capacity_K -1: no K
    } else if constexpr (std::is_same_v<T, std::vector<int>>) {
        return column(std::vector<double>(value.begin(), value.end()));
    } else if constexpr (std::is_same_v<T, double> || std::is_same_v<T, std::size_t>) {
        return number(static_cast<double>(value));
    } else if constexpr (std::is_same_v<T, std::vector<qelfit::WarningKind>>) {
        // One identifier per warning, whatever the length of the list of kinds: a warning without
        // a recorded kind gets that of WarningKind::other, so the two cells of the struct stay in
        // step.
        std::vector<std::string> kinds;
        for (std::size_t w = 0; w < f.warnings.size(); ++w)
            kinds.push_back(qelfit::info(w < value.size() ? value[w] : qelfit::WarningKind::other).identifier);
        return texts(kinds);
    } else {
        return empty();  // the model and search: Octave's struct gives them through the options
    }
}

}  // namespace

Owned fit_struct(const std::vector<qelfit::FitResult>& fits, int positions) {
    StructArray s(fits.size(), 1, fit_struct_fields());
    for (std::size_t i = 0; i < fits.size(); ++i) {
        const qelfit::FitResult& f = fits[i];
        // The library calls this once per field with the field's description and a pointer to the
        // member; its type picks the branch of octave_field. A field with an empty Octave name is
        // not shown in the struct, and fit_struct_fields has seen to it that the others have a
        // place.
        qelfit::for_each_fit_result_field([&](const qelfit::ResultField& field, auto member) {
            if (*field.octave) s.set(i, field.octave, octave_field(f, field, f.*member, positions));
        });
        // Beside them: the standard errors as a set of parameters, the
        // intervals at 95% on the fit's scales (inside the ranges), the
        // summary, and how many capacity values the search evaluated.
        const int kmax = static_cast<int>(f.estimates.capacity.size()) - 1;
        // Follows the estimates in showing the first condition's values; a failed fit has none and
        // gets an empty matrix.
        s.set(i, "se", f.ok ? parameter_struct(first_condition_values(f, f.standard_error, positions, kmax),
                                               positions, kmax, false)
                            : empty());
        // Each fit carries its own 1-by-1 struct of intervals, made by the function that also
        // serves a whole list of them.
        s.set(i, "ci", intervals_struct({qelfit::confidence_intervals(f)}, {f.participant}));
        s.set(i, "summary", text(qelfit::summary(f)));
        s.set(i, "capacity_evaluated", number(qelfit::capacity_evaluated(f)));
    }
    return s.release();
}

namespace {
// Predictions, with a first field participant when `participants` is given.
Owned predictions_of(const std::vector<qelfit::ConditionPrediction>& predictions,
                     const std::vector<std::string>* participants) {
    std::vector<const char*> fields{"condition", "display", "masked", "exposure", "n", "score", "mean_score",
                                    "position", "observed_score", "observed_mean", "observed_mean_se",
                                    "observed_position", "observed_position_se"};
    // One function serves both forms, so the other fields stay the same; the column participant
    // comes first and only when names were given.
    if (participants) fields.insert(fields.begin(), "participant");
    StructArray s(predictions.size(), 1, fields);
    for (std::size_t i = 0; i < predictions.size(); ++i) {
        const qelfit::ConditionPrediction& c = predictions[i];
        // Names are matched to predictions by index; a list that is too short gives "" for the
        // rest instead of a read past its end.
        if (participants) s.set(i, "participant", text(i < participants->size() ? (*participants)[i] : std::string()));
        s.set(i, "condition", text(c.condition));
        s.set(i, "display", text(c.display));
        s.set(i, "masked", logical(c.masked));
        s.set(i, "exposure", number(c.exposure));
        s.set(i, "n", number(static_cast<double>(c.n)));
        s.set(i, "score", row(c.score));
        s.set(i, "mean_score", number(c.mean_score));
        s.set(i, "position", row(c.position));
        s.set(i, "observed_score", row(c.observed_score));
        s.set(i, "observed_mean", number(c.observed_mean));
        s.set(i, "observed_mean_se", number(c.observed_mean_se));
        s.set(i, "observed_position", row(c.observed_position));
        s.set(i, "observed_position_se", row(c.observed_position_se));
    }
    return s.release();
}
}  // namespace

Owned prediction_struct(const std::vector<qelfit::ConditionPrediction>& predictions) {
    return predictions_of(predictions, nullptr);
}

Owned prediction_struct(const std::vector<qelfit::ConditionPrediction>& predictions,
                        const std::vector<std::string>& participants) {
    return predictions_of(predictions, &participants);
}

Owned intervals_struct(const std::vector<qelfit::ConfidenceIntervals>& intervals,
                       const std::vector<std::string>& participants) {
    // One element per entry of `intervals`, with participants matched by index and "" where that
    // list ends early. names, lower and upper are columns, so entry j of each speaks of the same
    // parameter.
    StructArray s(intervals.size(), 1, {"participant", "names", "lower", "upper", "level", "method"});
    for (std::size_t i = 0; i < intervals.size(); ++i) {
        const qelfit::ConfidenceIntervals& c = intervals[i];
        s.set(i, "participant", text(i < participants.size() ? participants[i] : std::string()));
        s.set(i, "names", texts(c.names));
        s.set(i, "lower", column(c.lower));
        s.set(i, "upper", column(c.upper));
        s.set(i, "level", number(c.level));
        s.set(i, "method", text(c.method));
    }
    return s.release();
}

Owned group_table_struct(const qelfit::GroupTable& t) {
    StructArray s(1, 1, {"participant", "columns", "values", "status", "message"});
    const std::size_t rows = t.participants.size(), cols = t.columns.size();
    std::vector<double> column_major(rows * cols);
    // The table is stored row by row and the host wants column by column: with 2 rows and 3
    // columns, values[3], the first entry of row 2, goes to column_major[1].
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < cols; ++c) column_major[r + c * rows] = t.values[r * cols + c];
    s.set(0, "participant", texts(t.participants));
    s.set(0, "columns", texts(t.columns));
    s.set(0, "values", matrix(rows, cols, column_major));
    s.set(0, "status", texts(t.status));
    s.set(0, "message", texts(t.message));
    return s.release();
}

// Tests for the field, not for a value in it, so an empty struct array of fits is still recognised
// and read_participant_parameters can say that it is empty.
bool is_fit_struct(const mxArray* a) { return a && mxIsStruct(a) && mxGetFieldNumber(a, "estimates") >= 0; }

namespace {

// Element i of fits as parameters: each condition's (by_condition), or the
// estimates for every trial.
ParameterSets fit_parameter_sets(const mxArray* a, std::size_t i, int positions, const std::string& at) {
    // Does for element i of an array what read_parameter_sets does for a single fit, in the same
    // order: failed fits are refused, by_condition is preferred, then the estimates. `at` names
    // the element in the messages.
    ParameterSets sets;
    const mxArray* ok = mxGetField(a, i, "ok");
    if (ok && mxIsLogical(ok) && mxGetNumberOfElements(ok) == 1 && !mxGetLogicals(ok)[0]) {
        const mxArray* who = mxGetField(a, i, "participant");
        const mxArray* why = mxGetField(a, i, "message");
        fail(at + " is a fit that failed (participant " + (is_text(who) ? text_of(who) : std::string("?")) + ": " +
             (is_text(why) ? text_of(why) : std::string("?")) + ").");
    }
    const mxArray* by_condition = mxGetField(a, i, "by_condition");
    if (by_condition && mxIsStruct(by_condition) && !mxIsEmpty(by_condition)) {
        read_condition_sets(by_condition, at + ".by_condition", positions, false, sets);
        return sets;
    }
    const mxArray* e = mxGetField(a, i, "estimates");
    if (!e || !mxIsStruct(e) || mxGetNumberOfElements(e) != 1)
        fail(at + " must be a fit from qelfit, with its estimates (a 1-by-1 struct).");
    sets.plain = parameters_of(e, 0, at, positions, true);
    sets.kmax = static_cast<int>(sets.plain.capacity.size()) - 1;
    return sets;
}

// The fit's participant; "" for a struct without one (then it is taken
// for every trial, as parameters are).
std::string participant_of(const mxArray* a, std::size_t i) {
    const mxArray* who = mxGetField(a, i, "participant");
    if (is_text(who)) return text_of(who);
    if (who && mxIsDouble(who) && !mxIsComplex(who) && mxGetNumberOfElements(who) == 1)
        return format_number(mxGetScalar(who));
    return "";
}

std::string listed(const std::vector<std::string>& items, std::size_t most = 8) {
    std::string s;
    // At most `most` names are written, then the total: ten participants give eight names and ",
    // .. (10 in all)".
    for (std::size_t i = 0; i < items.size() && i < most; ++i) s += (i ? ", " : "") + items[i];
    if (items.size() > most) s += ", .. (" + std::to_string(items.size()) + " in all)";
    return s;
}

}  // namespace

std::vector<ParticipantParameters> read_participant_parameters(const mxArray* a, const qelfit::Trials& trials,
                                                               int positions, const char* trials_name) {
    std::vector<ParticipantParameters> out;
    if (!is_fit_struct(a)) {
        // Plain parameters belong to nobody: the participant is "" and the one entry gets all the
        // trials.
        out.push_back({std::string(), read_parameter_sets(a, positions), trials});
        return out;
    }
    const std::vector<std::string> ids = qelfit::participants(trials);
    const std::size_t n = mxGetNumberOfElements(a);
    if (n == 0) fail("params is an empty struct array of fits; give one fit or more.");
    // Trials of one participant whom no fit names (a design, say) serve
    // every fit.
    bool serve_all = ids.size() <= 1;
    // One fit that names the trials' participant is enough to turn this off. Trials of "1" with
    // fits of "a" and "b" serve both; with fits of "1" and "a" they go to "1", and "a" is refused
    // below as having no trials. The test for empty ids guards front().
    for (std::size_t i = 0; i < n && serve_all; ++i) serve_all = ids.empty() || participant_of(a, i) != ids.front();
    for (std::size_t i = 0; i < n; ++i) {
        const std::string at = n == 1 ? "params" : "params(" + std::to_string(i + 1) + ")";
        ParticipantParameters p;
        p.participant = participant_of(a, i);
        p.sets = fit_parameter_sets(a, i, positions, at);
        if (serve_all || p.participant.empty()) {
            p.trials = trials;
        } else if (std::find(ids.begin(), ids.end(), p.participant) != ids.end()) {
            // Each fit gets only its own participant's trials, so that predictions or likelihoods
            // of one are not mixed with the data of another.
            p.trials = qelfit::trials_of(trials, p.participant);
        } else {
            fail(at + " is the fit of participant " + p.participant + ", who has no trials in " + trials_name +
                 " (participants " + listed(ids) + ").");
        }
        out.push_back(std::move(p));
    }
    std::vector<std::string> named;
    // Fits without a participant are left out, or several of them would count as the same one.
    for (const ParticipantParameters& p : out)
        if (!p.participant.empty()) named.push_back(p.participant);
    qelfit::check_one_fit_per_participant(named);
    return out;
}

std::vector<qelfit::FitResult> read_fit_results(const mxArray* a, const std::string& label) {
    if (!a || !mxIsStruct(a) || mxIsEmpty(a)) fail(label + " must be fits as qelfit returns them.");
    std::vector<qelfit::FitResult> out;
    const std::size_t n = mxGetNumberOfElements(a);
    std::vector<std::string> participants;
    for (std::size_t i = 0; i < n; ++i) {
        // Unlike in read_participant_parameters, a fit without a participant has become "1" here,
        // and so takes part in the check for repeats below.
        out.push_back(fit_result_of(a, i, n == 1 ? label : label + "(" + std::to_string(i + 1) + ")"));
        participants.push_back(out.back().participant);
    }
    qelfit::check_one_fit_per_participant(participants);
    return out;
}

namespace {

std::vector<std::string> texts_in(const mxArray* a, const std::string& label) {
    std::vector<std::string> out;
    // An absent or empty field is an empty list, so [] serves as well as {}. Which fields must be
    // there is checked by the caller, not here.
    if (!a || mxIsEmpty(a)) return out;
    if (!mxIsCell(a)) fail(label + " must be a cell array of strings.");
    for (std::size_t j = 0; j < mxGetNumberOfElements(a); ++j) {
        const mxArray* t = mxGetCell(a, j);
        if (!(is_text(t) || (t && mxIsChar(t) && mxIsEmpty(t)))) fail(label + " must be a cell array of strings.");
        out.push_back(mxIsEmpty(t) ? std::string() : text_of(t));
    }
    return out;
}

std::string text_in(const mxArray* a, std::size_t i, const char* field) {
    const mxArray* x = mxGetField(a, i, field);
    // An absent field and one that is not text both give "", so a caller that must have the field
    // asks fit_field first.
    return is_text(x) ? text_of(x) : std::string();
}

double scalar_in(const mxArray* a, std::size_t i, const char* field, const std::string& at) {
    const mxArray* x = mxGetField(a, i, field);
    // Accepts logicals beside numbers, as converged is written as a logical, and lets NaN through,
    // as in the capacity_K of a fit without one.
    if (!x || !(is_real_double(x) || mxIsLogical(x)) || mxGetNumberOfElements(x) != 1)
        fail(at + "." + field + " must be a real scalar.");
    return mxIsLogical(x) ? (mxGetLogicals(x)[0] ? 1 : 0) : mxGetScalar(x);
}

// A set of parameters as a fit holds them, value for value.
qelfit::Parameters raw_parameters(const mxArray* a, std::size_t i, const std::string& at) {
    // Does not use the checked_* functions that parameters_of calls, so the rules for user input
    // are not applied to stored estimates. Each number is required, while an absent block becomes
    // an empty list.
    qelfit::Parameters p;
    for (const qelfit::ParameterKind& k : qelfit::parameter_kinds()) {
        if (k.block())
            p.*k.values = fit_values(mxGetField(a, i, k.kind), at + "." + k.kind);
        else
            p.*k.value = scalar_in(a, i, k.kind, at);
    }
    return p;
}

}  // namespace

std::vector<qelfit::FitResult> read_whole_fits(const mxArray* a, const std::string& label) {
    // The shared part (participant, counts, names, estimates, flags) is read first by the function
    // the tests use; the loop then adds the remaining fields to the same results, element by
    // element.
    std::vector<qelfit::FitResult> out = read_fit_results(a, label);
    const std::size_t n = out.size();
    for (std::size_t i = 0; i < n; ++i) {
        qelfit::FitResult& f = out[i];
        const std::string at = n == 1 ? label : label + "(" + std::to_string(i + 1) + ")";
        // Done before any value is read, because text_in and texts_in take an absent field as
        // empty, and a struct from elsewhere would pass with blanks. The warnings and their kinds
        // are not in the list and may be absent.
        for (const char* field : {"message", "conditions", "per_condition", "capacity_model", "capacity_profile",
                                  "capacity_K", "capacity_K_set", "aic", "bic", "iterations", "converged",
                                  "trials_digest", "not_estimated", "options"})
            fit_field(a, i, field, at, true);
        f.message = text_in(a, i, "message");
        f.conditions = texts_in(mxGetField(a, i, "conditions"), at + ".conditions");
        f.per_condition = texts_in(mxGetField(a, i, "per_condition"), at + ".per_condition");
        f.not_estimated = texts_in(mxGetField(a, i, "not_estimated"), at + ".not_estimated");
        f.options = text_in(a, i, "options");
        f.warnings = texts_in(mxGetField(a, i, "warnings"), at + ".warnings");
        // Each warning's kind by its identifier; a struct made before the
        // kinds were has them recovered from the sentences.
        const mxArray* kinds = mxGetField(a, i, "warning_kinds");
        const std::vector<std::string> ids = kinds ? texts_in(kinds, at + ".warning_kinds") : std::vector<std::string>();
        // One kind per warning: by identifier as long as the list reaches, from the sentence after
        // that, so a list that is too short still leaves both vectors equally long.
        for (std::size_t w = 0; w < f.warnings.size(); ++w)
            f.warning_kinds.push_back(w < ids.size() ? qelfit::warning_kind_of_identifier(ids[w])
                                                     : qelfit::warning_kind_of_text(f.warnings[w]));
        const std::string model = text_in(a, i, "capacity_model");
        // A text that names no model gives CapacityModel::free instead of an error.
        f.capacity_model = qelfit::parse_capacity_model(model).value_or(qelfit::CapacityModel::free);
        f.capacity_profile = fit_values(mxGetField(a, i, "capacity_profile"), at + ".capacity_profile");
        const double K = scalar_in(a, i, "capacity_K", at);
        // NaN is tested before the cast, which would be undefined for it; -1 is the library's "no
        // K".
        f.capacity_K = std::isnan(K) ? -1 : static_cast<int>(K);
        for (double k : fit_values(mxGetField(a, i, "capacity_K_set"), at + ".capacity_K_set"))
            f.capacity_K_set.push_back(static_cast<int>(k));
        f.aic = scalar_in(a, i, "aic", at);
        f.bic = scalar_in(a, i, "bic", at);
        f.iterations = static_cast<int>(scalar_in(a, i, "iterations", at));
        f.converged = scalar_in(a, i, "converged", at) != 0;
        if (!f.ok) {
            // A failed fit ends here: the fields below are empty in its struct, and raw_parameters
            // would refuse estimates that have no numbers.
            f.names.clear();
            qelfit::restore_model(f);
            continue;
        }
        const mxArray* estimates = fit_field(a, i, "estimates", at, true);
        if (!mxIsStruct(estimates)) fail(at + ".estimates must be a struct.");
        f.estimates = raw_parameters(estimates, 0, at + ".estimates");
        const mxArray* by = fit_field(a, i, "by_condition", at, true);
        // Labels and values are added together, so entry c of one belongs to entry c of the other,
        // as by_condition_struct expects.
        for (std::size_t c = 0; by && mxIsStruct(by) && c < mxGetNumberOfElements(by); ++c) {
            f.by_condition.labels.push_back(text_in(by, c, "condition"));
            f.by_condition.values.push_back(raw_parameters(by, c, at + ".by_condition"));
        }
        f.mean_capacity = fit_values(fit_field(a, i, "meanK", at, true), at + ".meanK");
        f.mean_capacity_se = fit_values(fit_field(a, i, "meanK_se", at, true), at + ".meanK_se");
        // The names of the mean capacities: one, or one per condition.
        const bool per = std::find(f.per_condition.begin(), f.per_condition.end(), "capacity") != f.per_condition.end();
        // With capacity fitted per condition and as many means as conditions, the names carry the
        // labels, "meanK[cue]" for condition cue; in any other case each mean is called "meanK".
        if (per && f.mean_capacity.size() == f.conditions.size()) {
            for (const std::string& c : f.conditions) f.mean_capacity_names.push_back("meanK[" + c + "]");
        } else {
            f.mean_capacity_names.assign(f.mean_capacity.size(), "meanK");
        }
        // read_fit_results called this when the fit was only partly filled; it is run again now
        // that the estimates and the capacity model are in place.
        qelfit::restore_model(f);
    }
    return out;
}

Owned test_struct(const std::vector<qelfit::LikelihoodRatioTest>& tests) {
    StructArray s(tests.size(), 1,
                  {"g", "df", "p_value", "p_plain", "null_distribution", "boundary", "weights", "bootstrap_sets",
                   "note"});
    // One element per test, in the order given, so no tests give a 0-by-1 struct array that still
    // has its fields. boundary is a cell column and weights a row, as their lengths differ from
    // test to test.
    for (std::size_t i = 0; i < tests.size(); ++i) {
        const qelfit::LikelihoodRatioTest& t = tests[i];
        s.set(i, "g", number(t.statistic));
        s.set(i, "df", number(t.df));
        s.set(i, "p_value", number(t.p_value));
        s.set(i, "p_plain", number(t.p_plain));
        s.set(i, "null_distribution", text(t.null_distribution));
        s.set(i, "boundary", texts(t.boundary));
        s.set(i, "weights", row(t.weights));
        s.set(i, "bootstrap_sets", number(t.bootstrap_sets));
        s.set(i, "note", text(t.note));
    }
    return s.release();
}

}  // namespace front_end
