// Reading trials from CSV text and checking trials built from arrays. Every
// value goes through one checker per column, shared by both routes; the CSV
// reader puts the file, line and column in front of the checker's words, the
// array check the trial number.
#include "cancellation.h"
#include "trials.h"
#include "utf8_text.h"

#include <cerrno>
#include <charconv>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>

namespace qelfit {
namespace {

// Positions are bits of a 32-bit report set, of which a display uses at
// most kMaxPositions.
constexpr int kReportBits = 32;
// The set code shifts 1u by p - 1 for positions up to the display length, which C++ defines only
// for shifts below 32. This limit must therefore stay at or below kReportBits; a longer display
// would need a wider set type in the parser and the checks first.
constexpr int kMaxPositions = kMaxDisplayPositions;
// Long fields are cut in messages, so that a message stays one readable line.
constexpr std::size_t kQuotedLength = 40;
// Trials between two cancellation points of the long loops.
constexpr unsigned kLinesPerStopCheck = 4096;

// What a column checker throws: the problem in words, without a location.
struct FieldProblem {
    // The text is only the message; whoever catches it adds the place. The type has no base class,
    // so a handler for std::exception does not see it. Checkers that throw it must run inside the
    // try blocks of TrialBuilder::add or check_trials, which turn it into a DataError.
    std::string what;
};

// Being noreturn lets a checker end in a call to it without a return value, as parse_masked does,
// and lets the code after a failed test rely on the test having passed.
[[noreturn]] void problem(std::string what) { throw FieldProblem{std::move(what)}; }

// The length of the UTF-8 sequence at text[i] and its code point; 0 when
// the bytes there are not UTF-8.
std::size_t utf8_at(std::string_view text, std::size_t i, unsigned long& code) { return utf8::at(text, i, code); }

// A field as it appears in a message: quoted, control characters escaped,
// long text cut.

std::string in_quotes(std::string_view text) {
    std::string out = "\"";
    std::size_t shown = 0;
    for (std::size_t i = 0; i < text.size();) {
        // The limit counts characters, not bytes: a valid multi-byte sequence counts once and is
        // copied whole, so the cut does not split it. An escaped byte also counts once, although
        // it prints as four characters.
        if (++shown > kQuotedLength) {
            out += "...";
            break;
        }
        unsigned long code = 0;
        const std::size_t n = utf8_at(text, i, code);
        const unsigned char u = static_cast<unsigned char>(text[i]);
        // When n is 0 the bytes form no valid sequence, so just one byte is escaped and decoding
        // tries again at the next. A stray byte in the middle of a field thus leaves the text
        // after it readable.
        if (n == 0 || u < 0x20 || u == 0x7f) {
            // Control characters and bytes that are not UTF-8, escaped.
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
            ++i;
        } else {
            out += text.substr(i, n);
            i += n;
        }
    }
    return out + "\"";
}

std::string character(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7f) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "'\\x%02X'", u);
        return hex;
    }
    return std::string("'") + c + "'";
}

// A character of a display or label named in a message: a non-ASCII one
// with its code point, "'Т' (U+0422, not ASCII)", so that a look-alike
// letter is told from the letter.
std::string character_at(std::string_view text, std::size_t i) {
    unsigned long code = 0;
    const std::size_t n = utf8_at(text, i, code);
    // One byte decoded is plain ASCII and goes to character(), which escapes control codes. Zero
    // decoded means a broken sequence, where no code point exists to name, so the raw byte is
    // given in hex instead.
    if (n <= 1) return n == 1 ? character(text[i]) : "byte 0x" + [&] {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(text[i]));
        return std::string(hex);
    }() + " (not UTF-8)";
    char name[16];
    std::snprintf(name, sizeof name, "U+%04lX", code);
    return "'" + std::string(text.substr(i, n)) + "' (" + name + ", not ASCII)";
}

// The shortest of 15, 16 and 17 digits that reads back as x.
std::string number(double x) {
    std::string text;
    // 0.1 already reads back at 15 digits and prints as 0.1, while the sum 0.1 + 0.2 needs 17 and
    // prints as 0.30000000000000004. A NaN equals nothing, itself included, so it runs through to
    // 17 digits and is returned as printed then.
    for (int digits = 15; digits <= 17; ++digits) {
        std::ostringstream s;
        s.precision(digits);
        s << x;
        text = s.str();
        if (std::strtod(text.c_str(), nullptr) == x) break;
    }
    return text;
}

// ---- column checkers -------------------------------------------------------

void check_exposure(double tau, std::string_view text) {
    // This test has to come first: NaN compares false with both limits below and would pass them.
    // `text` is what the message shows, so a caller that converted the value passes the converted
    // text.
    if (!std::isfinite(tau)) problem("exposure " + in_quotes(text) + " is not a finite number");
    if (tau < 0) problem("exposure " + std::string(text) + " is negative; it is a duration in ms");
    if (tau > kMaxTimeMs) problem("exposure " + std::string(text) + " ms is beyond the model's longest time, 1e100 ms");
}

// `positions` is the display length of the other trials, 0 before the first.
void check_display(std::string_view display, int positions) {
    // The tests run from the plainest fault to the most relative one: empty, too long, a wrong
    // character, nothing shown, too many elements, and last the length against the other trials.
    // After a normal return the display holds only T, D and '.', and check_position relies on that
    // to tell its cases apart.
    if (display.empty()) problem("display is empty");
    if (display.size() > static_cast<std::size_t>(kMaxPositions))
        problem("display has " + std::to_string(display.size()) + " positions; at most " +
                std::to_string(kMaxPositions) + " are supported");
    bool any = false;
    for (std::size_t i = 0; i < display.size(); ++i) {
        char c = display[i];
        if (c != 'T' && c != 'D' && c != '.')
            problem("display " + in_quotes(display) + " has " + character_at(display, i) + " at position " +
                    std::to_string(i + 1) + "; each position is T (target), D (distractor) or . (empty)");
        any = any || c != '.';
    }
    if (!any) problem("display " + in_quotes(display) + " shows no element");
    const auto elements = std::count_if(display.begin(), display.end(), [](char c) { return c != '.'; });
    if (elements > kMaxDisplayElements)
        problem("display " + in_quotes(display) + " shows " + std::to_string(elements) + " elements; at most " +
                std::to_string(kMaxDisplayElements) + " are supported");
    // TrialBuilder::add searches the message for the words "positions; the other trials" in order
    // to append the line of the first trial. A change of the wording here has to be made there
    // too.
    if (positions > 0 && display.size() != static_cast<std::size_t>(positions))
        problem("display " + in_quotes(display) + " has " + std::to_string(display.size()) +
                " positions; the other trials have " + std::to_string(positions));
}

// One reported position p (1-based) against the display; `seen` holds the
// positions listed before it.
void check_position(long long p, const std::string& display, std::uint32_t seen, std::string_view field) {
    const long long P = static_cast<long long>(display.size());
    // The good case leaves in one test, before any message text is built. The range is tested
    // before the display is indexed and before the shift, so neither can go out of bounds. What
    // follows only works out which of the conditions failed.
    if (p >= 1 && p <= P && display[static_cast<std::size_t>(p - 1)] == 'T' && !(seen >> (p - 1) & 1u)) return;
    const std::string where = "reported " + in_quotes(field) + ": position ";
    if (p < 1 || p > P)
        problem(where + std::to_string(p) + " is outside the display (1.." + std::to_string(P) + ")");
    char c = display[static_cast<std::size_t>(p - 1)];
    if (c == 'D') problem(where + std::to_string(p) + " holds a distractor, not a target");
    if (c == '.') problem(where + std::to_string(p) + " is empty, not a target");
    if (seen >> (p - 1) & 1u) problem(where + std::to_string(p) + " is listed twice");
}

// Turns "1 3" on the display "TDT" into bits 0 and 2, the value 5. Empty text gives the empty set,
// which is a valid answer: nothing was reported. The order of the positions does not matter, but a
// repeated one is refused through `set`, which doubles as the list of those seen.
std::uint32_t parse_reported(std::string_view text, const std::string& display) {
    std::uint32_t set = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ' || text[i] == '\t') {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < text.size() && text[j] != ' ' && text[j] != '\t') ++j;
        std::string_view token = text.substr(i, j - i);
        long long p = 0;
        // from_chars skips no spaces and takes no leading '+', so "+3" is refused as no position
        // number. Comparing `end` with the token's end catches trailing text such as "3a" or
        // "3,4", of which only the 3 would be read.
        auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), p);
        if (end != token.data() + token.size() || error == std::errc::invalid_argument)
            problem("reported " + in_quotes(text) + ": " + in_quotes(token) +
                    " is not a position number (positions are whole numbers separated by spaces)");
        // A number too large for long long leaves p at 0, so p is set to a value just outside the
        // display on the matching side. The range test below then refuses it, and its message
        // quotes the token as written rather than this replacement.
        if (error == std::errc::result_out_of_range) p = token[0] == '-' ? -1 : static_cast<long long>(display.size()) + 1;
        if (p < 1 || p > static_cast<long long>(display.size()))
            problem("reported " + in_quotes(text) + ": position " + std::string(token) + " is outside the display (1.." +
                    std::to_string(display.size()) + ")");
        check_position(p, display, set, text);
        set |= 1u << (p - 1);
        i = j;
    }
    return set;
}

// The reported set as written in the CSV format, for messages about arrays.
std::string position_list(std::uint32_t set) {
    // The set 5 (bits 0 and 2) gives "1 3". The loop covers the full 32 bits rather than the
    // display length, so that a bit past the end of the display still shows up in the message.
    std::string out;
    for (int p = 1; p <= kReportBits; ++p)
        if (set >> (p - 1) & 1u) out += (out.empty() ? "" : " ") + std::to_string(p);
    return out;
}

// Whether every position of the set holds a target of the display.
bool only_targets(std::uint32_t set, const std::string& display) {
    // Clears the bit of each target; whatever is left lies on a distractor, on an empty position
    // or past the end. With the display "TD.T", the set of positions 1 and 4 clears to 0 and
    // passes, while 1 and 2 leaves the bit of position 2 and fails.
    for (std::size_t p = 0; p < display.size(); ++p)
        if (display[p] == 'T') set &= ~(1u << p);
    return set == 0;
}

void check_reported(std::uint32_t set, const std::string& display) {
    // Reached from check_trials once only_targets has said no, so its work is to find the first
    // bad position and word the problem. The bits of a set cannot repeat; `seen` is kept because
    // check_position, shared with the CSV route, asks for it.
    std::string text = position_list(set);
    std::uint32_t seen = 0;
    for (int p = 1; p <= kReportBits; ++p)
        if (set >> (p - 1) & 1u) {
            check_position(p, display, seen, text);
            seen |= 1u << (p - 1);
        }
}

// ---- the header ---------------------------------------------------------------

enum Column { PARTICIPANT, CONDITION, EXPOSURE, MASKED, DISPLAY, REPORTED, N_COLUMNS };
// The enum values index this table, kRequired, kSynonyms, Layout::at and the pointer arrays in
// option_name and set_column. A new or moved column has to change in the same place in each. The
// names are lower case because the header's names are lowered before they are compared.
const char* const kColumnNames[N_COLUMNS] = {"participant", "condition", "exposure", "masked", "display", "reported"};
// A file may lack the other three: without participants each trial gets participant "1", without
// conditions Trials::condition stays empty, and without a masked column each trial counts as
// masked.
const bool kRequired[N_COLUMNS] = {false, false, true, false, true, true};

// Names labs give the model's columns, in the near-match form of `folded`.
const std::vector<std::vector<std::string>> kSynonyms = {
    {"subject", "subj", "sub", "id", "subjectid", "participantid", "subjectnumber", "participantnumber", "pp", "ppn",
     "vp", "observer", "sid", "pid"},
    {"cond", "cue", "cueing", "cuecondition", "experimentalcondition", "treatment"},
    {"exposurems", "exposuretime", "exposureduration", "duration", "dur", "soa", "presentationtime",
     "stimulusduration", "exposureframes", "frames"},
    {"mask", "masking", "postmask", "ismasked", "maskcondition"},
    {"stimulus", "stimuli", "array", "layout", "displaycode"},
    {"report", "reports", "response", "responses", "correct", "hits", "reportedpositions", "correctpositions"},
};
// Names this many letters apart (insertions, deletions, substitutions) are
// near; the model's names have at least six letters, so that no short name
// is near one by accident.
constexpr std::size_t kNearLetters = 2;

// Folds only A to Z, independent of the locale; bytes of non-ASCII letters pass unchanged, so
// UTF-8 text stays intact.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Compares without regard to ASCII case and without building strings, which matters for the masked
// words tested on each row. An empty word equals only another empty one.
bool same_word(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// A column name without byte-order marks, letter case, spaces, '_', '-', '.'.
std::string folded(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // The mark is three bytes long: two are skipped here and the third by the loop's own step.
        // Marks are dropped anywhere in the name, since joined files can carry one in the middle
        // of a header. "Subject_ID" becomes "subjectid", which is how kSynonyms spells it.
        if (name.substr(i, 3) == "\xEF\xBB\xBF") {
            i += 2;
            continue;
        }
        char c = name[i];
        if (c == ' ' || c == '\t' || c == '_' || c == '-' || c == '.') continue;
        out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return out;
}

// Edit distance held in a single row: after step i, row[j] is the distance between the first i
// letters of `a` and the first j of `b`. For "ab" and "b" the row goes from 0,1 to 1,1 and then
// 2,1, so the answer is 1, the one deletion.
std::size_t letters_apart(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // At this point row[j] still belongs to the previous letter of `a`, row[j - 1] already
            // to the current one, and `diagonal` holds the old row[j - 1], saved before it was
            // overwritten. The save on the next line has to stay ahead of the store.
            std::size_t next = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = row[j];
            row[j] = next;
        }
    }
    return row[b.size()];
}

// The tests go from exact to loose: the folded name, a known synonym, then a small spelling slip
// such as "exposre". A match only leads to a message or a suggestion; no column is adopted because
// of it.
bool is_near(std::string_view name, int c) {
    const std::string f = folded(name);
    if (f == kColumnNames[c]) return true;
    for (const std::string& s : kSynonyms[static_cast<std::size_t>(c)])
        if (f == s) return true;
    return letters_apart(f, kColumnNames[c]) <= kNearLetters;
}

std::string column_list() {
    std::string out;
    for (int c = 0; c < N_COLUMNS; ++c) out += (c ? ", " : "") + std::string(kColumnNames[c]);
    return out;
}

// Located problems: "source:line:column: what".
[[noreturn]] void fail_at(const std::string& source, std::size_t line, std::size_t column, const std::string& what) {
    throw DataError(source + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + what);
}

// An empty name means that the option was not given. The result refers into `o`, so it lives as
// long as the options do.
const std::string& option_name(const ReadOptions& o, int c) {
    const std::string* names[N_COLUMNS] = {&o.participant, &o.condition, &o.exposure,
                                           &o.masked,      &o.display,   &o.reported};
    return *names[c];
}

// Where each column sits in the header (0-based field index, or -1), and
// which fields are extra columns.
struct Layout {
    // Has no initial value of its own; read_header sets it to -1 before anything reads it. `extra`
    // and `extra_names` run in parallel, and `fields` is the count that each CSV row must match.
    int at[N_COLUMNS];
    std::vector<std::size_t> extra;
    std::vector<std::string> extra_names;
    std::size_t fields = 0;
};

// Settles the header in a fixed order: columns named by the options, columns with the model's
// names, extras, then what is missing. On return the three required columns have an index of 0 or
// more, so TrialBuilder uses them without a test, while the optional ones may still be -1.
Layout read_header(const std::vector<std::string>& names, const ReadOptions& options, const std::string& source) {
    const std::size_t line = 1;
    Layout h;
    for (int& a : h.at) a = -1;
    h.fields = names.size();
    for (std::size_t f = 0; f < names.size(); ++f)
        if (names[f].empty()) fail_at(source, line, f + 1, "empty column name in the header");

    // The columns the options name, then the model's columns by their names.
    std::vector<int> claimed(names.size(), -1);
    // Options go first so that a column they name is taken before its own name can give it another
    // role. `claimed` remembers for each field which model column took it, which also exposes one
    // field named for two columns.
    for (int c = 0; c < N_COLUMNS; ++c) {
        const std::string& wanted = option_name(options, c);
        if (wanted.empty()) continue;
        std::size_t f = 0;
        while (f < names.size() && !same_word(names[f], wanted)) ++f;
        if (f == names.size())
            fail_at(source, line, 1, "the header has no column " + in_quotes(wanted) + ", given as the " +
                                         kColumnNames[c] + " column");
        if (claimed[f] >= 0)
            fail_at(source, line, f + 1, "column " + in_quotes(names[f]) + " is given as both the " +
                                             kColumnNames[claimed[f]] + " and the " + kColumnNames[c] + " column");
        claimed[f] = c;
        h.at[c] = static_cast<int>(f);
    }
    for (std::size_t f = 0; f < names.size(); ++f) {
        int c = claimed[f];
        if (c < 0) {
            const std::string name = lower(names[f]);
            // `c` looks for a model column of this name that the options leave alone, `m` for one
            // of this name whatever the options say. With exposure given as "soa" and a header
            // holding both "soa" and "exposure", the second field finds no `c` but does find `m`.
            // It is refused instead of slipping in as an extra column.
            c = 0;
            while (c < N_COLUMNS && (name != kColumnNames[c] || !option_name(options, c).empty())) ++c;
            int m = 0;
            while (m < N_COLUMNS && name != kColumnNames[m]) ++m;
            if (m < N_COLUMNS && !option_name(options, m).empty())
                fail_at(source, line, f + 1,
                        "column " + in_quotes(names[f]) + " has the name of the " + kColumnNames[m] +
                            " column, which the options give as " + in_quotes(option_name(options, m)) +
                            "; rename one of them");
            if (c < N_COLUMNS && h.at[c] >= 0)
                fail_at(source, line, f + 1, "column \"" + std::string(kColumnNames[c]) +
                                                 "\" appears twice (also column " + std::to_string(h.at[c] + 1) + ")");
            if (c < N_COLUMNS) {
                h.at[c] = static_cast<int>(f);
                continue;
            }
        }
        // Extras and the fields claimed by the options get here; fields matched by name have
        // already left the loop. Comparing with the earlier fields only is enough to catch each
        // pair once, and the message points at the later of the two.
        for (std::size_t g = 0; g < f; ++g)
            if (same_word(names[g], names[f]))
                fail_at(source, line, f + 1,
                        "column " + in_quotes(names[f]) + " appears twice (also column " + std::to_string(g + 1) + ")");
        // A claimed field has its place in h.at already, so only the unclaimed ones are kept as
        // extras.
        if (claimed[f] < 0) {
            h.extra.push_back(f);
            h.extra_names.push_back(names[f]);
        }
    }

    bool required_missing = false;
    for (int c = 0; c < N_COLUMNS; ++c) required_missing = required_missing || (kRequired[c] && h.at[c] < 0);
    // A line split at commas that yields a single field, while required columns are missing,
    // usually means another separator: "exposure;display;reported" arrives here as one name. This
    // comes before the near-match test, which would otherwise judge the whole line as if it were a
    // column name.
    if (required_missing && names.size() == 1)
        for (char sep : {';', '\t'})
            if (names[0].find(sep) != std::string::npos)
                fail_at(source, line, 1,
                        "unknown column " + in_quotes(names[0]) + "; the columns are " + column_list() +
                            " (fields are separated by commas, not " + (sep == ';' ? "';'" : "tabs") + ")");
    // A missing column of the model's is never silently defaulted while a
    // column of nearly its name is there.
    for (int c = 0; c < N_COLUMNS; ++c) {
        // Optional columns are tested as well, and for them it matters most: a header with
        // "subject" but no "participant" would otherwise pool the trials of all subjects under
        // participant "1" without a word.
        if (h.at[c] >= 0) continue;
        for (std::size_t e = 0; e < h.extra.size(); ++e)
            if (is_near(h.extra_names[e], c))
                fail_at(source, line, h.extra[e] + 1,
                        "column " + in_quotes(h.extra_names[e]) + " looks like \"" + kColumnNames[c] +
                            "\", which the header lacks; rename it \"" + kColumnNames[c] + "\", or name it as the " +
                            kColumnNames[c] + " column in the reader's options");
    }
    for (int c = 0; c < N_COLUMNS; ++c)
        if (kRequired[c] && h.at[c] < 0)
            fail_at(source, line, 1, "the header has no column \"" + std::string(kColumnNames[c]) +
                                         "\"; it needs exposure, display and reported");
    return h;
}

// ---- one trial --------------------------------------------------------------

bool default_words(const ReadOptions& o) {
    // Compares with freshly built options, so the simpler 1-or-0 message appears only while
    // neither word list was changed.
    const ReadOptions d;
    return o.masked_words == d.masked_words && o.unmasked_words == d.unmasked_words;
}

std::string word_list(const std::vector<std::string>& words) {
    std::string out;
    // Joins the words as in a sentence: three words a, b and c give "a", "b" or "c", and a single
    // word stands alone.
    for (std::size_t i = 0; i < words.size(); ++i)
        out += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + in_quotes(words[i]);
    return out;
}

char parse_masked(std::string_view text, const ReadOptions& o) {
    // The order of the two loops has no effect on the result, because check_read_options refuses a
    // word that is in both lists. Both routes into TrialBuilder call it first.
    for (const std::string& w : o.masked_words)
        if (same_word(text, w)) return 1;
    for (const std::string& w : o.unmasked_words)
        if (same_word(text, w)) return 0;
    if (default_words(o)) problem("masked " + in_quotes(text) + " must be 1 (masked) or 0 (unmasked)");
    problem("masked " + in_quotes(text) + " must be " + word_list(o.masked_words) + " (masked) or " +
            word_list(o.unmasked_words) + " (unmasked)");
}

// An exposure in the file's unit, in ms.
double exposure_ms(double value, std::string_view text, const ReadOptions& o) {
    // A negative zero passes the sign test, since -0.0 < 0 is false; it is stored as plain 0 here,
    // and likewise at the end for frames.
    if (o.exposure_unit != "frames") {
        check_exposure(value, text);
        return value == 0 ? 0.0 : value;
    }
    if (!std::isfinite(value)) problem("exposure " + in_quotes(text) + " is not a finite number");
    if (value < 0) problem("exposure " + std::string(text) + " is negative; it is a duration in frames");
    // Ten frames at 100 Hz give 10 * (1000 / 100) = 100 ms. The two tests above look at the value
    // in frames, so their messages show the file's own number; the range is tested after the
    // conversion, with the text in ms. The division relies on a positive refresh rate, which
    // check_read_options has made sure of.
    double tau = value * (1000.0 / o.refresh_rate);
    check_exposure(tau, number(tau));
    return tau == 0 ? 0.0 : tau;
}

double parse_number(std::string_view text) {
    if (text.empty()) problem("exposure is empty");
    std::string_view digits = text;
    // from_chars takes no leading '+', so one is removed. It stays when a '-' follows, because
    // dropping it would turn "+-5" into a valid -5; as it is, the text is refused.
    if (digits.size() > 1 && digits[0] == '+' && digits[1] != '-') digits.remove_prefix(1);
    double value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Text left over after the number, as in "50ms" or "0,5", is refused here and not cut off.
    // This goes before the range test, so that a huge number with trailing letters is reported as
    // no number. The words "inf" and "nan" do parse, and exposure_ms refuses them later.
    if (end != digits.data() + digits.size()) problem("exposure " + in_quotes(text) + " is not a number");
    if (error == std::errc::result_out_of_range)
        problem("exposure " + in_quotes(text) + " is outside the range of double precision numbers");
    if (error != std::errc()) problem("exposure " + in_quotes(text) + " is not a number");
    return value;
}

// A label of a participant or a condition is kept exactly as given, so it
// may hold no NUL byte, which some hosts' texts end at.
void check_label(std::string_view label, const char* what) {
    if (label.find('\0') != std::string_view::npos)
        problem(std::string(what) + " " + in_quotes(label) + " holds a NUL byte (\\x00); labels are text without NUL "
                                                          "bytes");
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Only spaces and tabs go, so other whitespace stays and reaches the checkers. The result points
// into the same text, and blank text gives an empty view.
std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// Builds the trials one row at a time, from any source of fields: a row
// gives each field's text (text(f)) and, when the host holds one, its number
// (number(f, x), false for text).
class TrialBuilder {
public:
    // The layout, the options and the source name are held by reference and have to outlive the
    // builder. The extra columns are created here, one for each name, so that add() can append to
    // them by index.
    TrialBuilder(const Layout& layout, const ReadOptions& options, const std::string& source)
        : h_(layout), o_(options), source_(source) {
        trials_.extra_names = h_.extra_names;
        trials_.extra.resize(h_.extra.size());
    }

    template <class Row>
    void add(const Row& row, std::size_t line) {
        // Follows the field being read, so that a problem thrown further down is reported at its
        // column. The `label` and `field` helpers set it themselves; the exposure sets it by hand
        // because it may be read as a number.
        std::size_t current = 0;
        // Labels as given; the model's coded columns without surrounding
        // spaces and tabs.
        auto label = [&](Column c) {
            current = static_cast<std::size_t>(h_.at[c]);
            return row.text(current);
        };
        auto field = [&](Column c) { return trim(label(c)); };
        try {
            if (h_.at[PARTICIPANT] >= 0) {
                std::string_view p = label(PARTICIPANT);
                if (p.empty()) problem("participant is empty");
                check_label(p, "participant");
                // The text is copied before the next field is fetched. That order is needed: for
                // number columns ColumnRow::text returns a view of one shared buffer, which its
                // next call overwrites.
                trials_.participant.emplace_back(p);
            } else {
                trials_.participant.emplace_back("1");
            }
            if (h_.at[CONDITION] >= 0) {
                std::string_view c = label(CONDITION);
                if (c.empty()) problem("condition is empty");
                check_label(c, "condition");
                trials_.condition.emplace_back(c);
            }
            current = static_cast<std::size_t>(h_.at[EXPOSURE]);
            double value = 0;
            if (row.number(current, value)) {
                if (std::isnan(value)) problem("exposure is empty");
                // The number's text is made only for a message.
                const double scale = o_.exposure_unit == "frames" ? 1000.0 / o_.refresh_rate : 1.0;
                // NaN has been refused above, and the scale is the one exposure_ms uses. A value
                // that fails here therefore fails there too: that call is made to throw the
                // fitting message, and its return value is not used. Adding 0.0 turns a negative
                // zero, which passes value >= 0, into plain 0.
                const bool good = value >= 0 && value * scale <= kMaxTimeMs;
                trials_.exposure.push_back(good ? value * scale + 0.0 : exposure_ms(value, number(value), o_));
            } else {
                std::string_view text = trim(row.text(current));
                trials_.exposure.push_back(exposure_ms(parse_number(text), text, o_));
            }
            trials_.masked.push_back(h_.at[MASKED] >= 0 ? parse_masked(field(MASKED), o_) : 1);
            std::string_view display = field(DISPLAY);
            try {
                check_display(display, trials_.positions);
            } catch (FieldProblem& p) {
                // Only a wrong length gets the line of the first trial added, since that line is
                // what set the length. The problem is caught by reference and changed in place, so
                // the bare throw passes the longer text on to the outer handler.
                if (trials_.positions > 0 && !display.empty() && display.size() <= kMaxPositions &&
                    display.size() != static_cast<std::size_t>(trials_.positions) &&
                    p.what.find("positions; the other trials") != std::string::npos)
                    p.what += ", as on line " + std::to_string(first_trial_line_);
                throw;
            }
            // The display is stored before the reported field is fetched, for two reasons: the
            // fetch may overwrite the buffer that `display` points into, and parse_reported checks
            // its positions against the stored copy.
            trials_.display.emplace_back(display);
            trials_.reported.push_back(parse_reported(field(REPORTED), trials_.display.back()));
            for (std::size_t e = 0; e < h_.extra.size(); ++e) trials_.extra[e].emplace_back(row.text(h_.extra[e]));
        } catch (const FieldProblem& p) {
            // A row that fails part way has already filled some columns and not others. That does
            // no harm as long as the error ends the read, as it does in both callers; the builder
            // must not be used after a failed add.
            fail_at(source_, line, current + 1, p.what);
        }
        // The first good trial sets the display length for the file. While `positions` is 0,
        // check_display skips its length comparison.
        if (trials_.positions == 0) {
            trials_.positions = static_cast<int>(trials_.display.back().size());
            first_trial_line_ = line;
        }
    }

    // Room for n trials, so that the columns grow without copying.
    void reserve(std::size_t n) {
        trials_.participant.reserve(n);
        // The condition column stays empty when the header has none, and check_trials accepts an
        // empty one as "no conditions". Participants are filled for each row either way, with "1"
        // when the column is absent.
        if (h_.at[CONDITION] >= 0) trials_.condition.reserve(n);
        trials_.exposure.reserve(n);
        trials_.masked.reserve(n);
        trials_.display.reserve(n);
        trials_.reported.reserve(n);
        for (std::vector<std::string>& e : trials_.extra) e.reserve(n);
    }

    // Moves the trials out, so it is to be called once, after the last add.
    Trials take() { return std::move(trials_); }

private:
    const Layout& h_;
    const ReadOptions& o_;
    const std::string& source_;
    Trials trials_;
    std::size_t first_trial_line_ = 0;
};

// ---- CSV lines ---------------------------------------------------------------

// One line of the file as text: UTF-8 without NUL bytes, at most
// kMaxTrialLineBytes long. A bad byte is named with its field (the commas
// before it) and its place in the line.
void check_text_line(std::string_view line, const std::string& source, std::size_t number) {
    if (line.size() > kMaxTrialLineBytes)
        fail_at(source, number, 1, "the line is " + std::to_string(line.size()) + " bytes long; a line holds at most " +
                                       std::to_string(kMaxTrialLineBytes) + " bytes");
    // Plain ASCII bytes pass with one comparison; only bytes from 0x80 up are decoded. After a
    // valid sequence i moves by n - 1, and the loop's own step supplies the last one.
    for (std::size_t i = 0; i < line.size(); ++i) {
        const unsigned char u = static_cast<unsigned char>(line[i]);
        if (u != 0 && u < 0x80) continue;
        unsigned long code = 0;
        const std::size_t n = u == 0 ? 0 : utf8_at(line, i, code);
        if (n > 0) {
            i += n - 1;
            continue;
        }
        const std::size_t field = static_cast<std::size_t>(std::count(line.begin(), line.begin() + i, ',')) + 1;
        const std::string at = " at byte " + std::to_string(i + 1) + " of the line";
        if (u == 0) {
            // ASCII text in UTF-16 has a NUL in about every second byte, so a line with at least a
            // quarter of NULs is taken for that encoding. In a line of 40 bytes, 10 NULs are
            // enough; with fewer, the message speaks of a single stray NUL.
            if (std::count(line.begin(), line.end(), '\0') * 4 >= static_cast<std::ptrdiff_t>(line.size()))
                fail_at(source, number, field, "NUL bytes" + at + ": the file is not UTF-8 text (UTF-16 without a "
                                                "byte order mark?); save it as UTF-8 text");
            fail_at(source, number, field, "a NUL byte (\\x00)" + at + "; fields are text without NUL bytes");
        }
        char hex[8];
        std::snprintf(hex, sizeof hex, "0x%02X", u);
        fail_at(source, number, field, "byte " + std::string(hex) + at + " is not UTF-8 text; save the file as "
                                       "UTF-8 (it may be Latin-1 or Windows-1252 text)");
    }
}

// The fields of one line. A field may be quoted ("..."), with "" for a quote
// inside; it may then hold commas, and spaces around its quotes are no part
// of it. An unquoted field is the text between its commas, spaces included:
// a label is kept exactly whichever writer made the file (pandas quotes
// "A " only when it must), and the model's columns drop the spaces
// themselves. The fields point into the line, or into `unquoted` for quoted
// fields with doubled quotes; both are reused from line to line.
class CsvLine {
public:
    // The views of the previous line end here: the fields point into `line` or into `unquoted_`,
    // and are good only until the next split and while the line's own text lives.
    void split(std::string_view line, const std::string& source, std::size_t line_number) {
        fields_.clear();
        if (!unquoted_.empty()) unquoted_.clear();
        std::size_t i = 0;
        for (;;) {
            const std::size_t column = fields_.size() + 1;
            std::size_t quote = i;
            while (quote < line.size() && is_blank(line[quote])) ++quote;
            if (quote < line.size() && line[quote] == '"') {
                i = quote;
                fields_.push_back(quoted_field(line, i, source, line_number, column));
            } else {
                std::size_t j = line.find(',', i);
                if (j == std::string_view::npos) j = line.size();
                std::string_view raw = line.substr(i, j - i);
                if (raw.find('"') != std::string_view::npos)
                    fail_at(source, line_number, column, "a quote inside an unquoted field " + in_quotes(raw) +
                                                             "; quote the whole field and double the quotes inside");
                fields_.push_back(raw);
                i = j;
            }
            // After either branch i stands on a comma or at the end. A comma as the last character
            // moves i to the end and runs the loop once more, which adds an empty field: "a,b,"
            // has three fields, and an empty line has one.
            if (i >= line.size()) break;
            ++i;  // the comma
        }
    }

    std::size_t size() const { return fields_.size(); }
    std::string_view text(std::size_t f) const { return fields_[f]; }
    bool number(std::size_t, double&) const { return false; }

private:
    // `i` comes in on the opening quote and goes out on the comma after the field or at the end of
    // the line, which is what split() expects to find.
    std::string_view quoted_field(std::string_view line, std::size_t& i, const std::string& source,
                                  std::size_t line_number, std::size_t column) {
        const std::size_t start = ++i;
        std::string* text = nullptr;
        bool closed = false;
        while (i < line.size()) {
            if (line[i] == '"') {
                if (i + 1 < line.size() && line[i + 1] == '"') {
                    // Nothing is copied until the first doubled quote; a field without one stays a
                    // view into the line. For the text "a ""b""" the start `a ` is copied at the
                    // first pair, each pair then adds one quote, and the result is a "b".
                    if (!text) {
                        unquoted_.emplace_back(line.substr(start, i - start));
                        text = &unquoted_.back();
                    }
                    *text += '"';
                    i += 2;
                    continue;
                }
                closed = true;
                break;
            }
            if (text) *text += line[i];
            ++i;
        }
        if (!closed)
            fail_at(source, line_number, column, "the quoted field has no closing quote on its line; a quoted field "
                                                 "may not span lines (remove the line break inside the quotes)");
        std::string_view out = text ? std::string_view(*text) : line.substr(start, i - start);
        ++i;
        while (i < line.size() && is_blank(line[i])) ++i;
        if (i < line.size() && line[i] != ',')
            fail_at(source, line_number, column, "text after the closing quote of a quoted field");
        return out;
    }

    std::vector<std::string_view> fields_;
    std::deque<std::string> unquoted_;  // stable addresses as fields are added
};

// The header's names as text of their own, without surrounding spaces.
std::vector<std::string> names_of(const CsvLine& line) {
    std::vector<std::string> names;
    // The names are copied because the same CsvLine is split again for the rows that follow, which
    // drops its views.
    for (std::size_t f = 0; f < line.size(); ++f) names.emplace_back(trim(line.text(f)));
    return names;
}

// A host's columns as rows.
class ColumnRow {
public:
    ColumnRow(const std::vector<TrialColumn>& columns) : columns_(columns) {}
    std::size_t row = 0;
    // A number is written as a CSV file would hold it, so the same parsers serve both routes. NaN
    // becomes empty text, which stands for a missing value. 3.0 comes out as "3", a valid
    // position, while 3.5 stays "3.5" and is refused by parse_reported.
    std::string_view text(std::size_t f) const {
        const TrialColumn& c = columns_[f];
        if (!c.text.empty()) return c.text[row];
        const double x = c.numbers[row];
        if (std::isnan(x)) return {};
        // This also catches -0.0, which to_chars would write as "-0" and which then would not
        // match the word "0".
        if (x == 0) return "0";
        if (x == 1) return "1";
        char digits[32];
        auto end = std::to_chars(digits, digits + sizeof digits, x).ptr;
        // One buffer serves the whole row object, so a view returned from here is good only until
        // the next call for a number column. It is mutable because text() is const.
        scratch_.assign(digits, end);
        return scratch_;
    }
    bool number(std::size_t f, double& x) const {
        const TrialColumn& c = columns_[f];
        // False sends the caller to text(). A number column hands over its value directly, NaN
        // included, so the caller has to test for that.
        if (!c.text.empty() || c.numbers.empty()) return false;
        x = c.numbers[row];
        return true;
    }

private:
    const std::vector<TrialColumn>& columns_;
    mutable std::string scratch_;
};

}  // namespace

// Faults in the options throw std::invalid_argument, while faults in the data throw DataError, so
// a host can tell them apart. The later steps rely on what is settled here: a usable refresh rate
// and two word lists that share no word.
void check_read_options(const ReadOptions& o) {
    if (o.exposure_unit != "ms" && o.exposure_unit != "frames")
        throw std::invalid_argument("exposure_unit " + in_quotes(o.exposure_unit) + " must be \"ms\" or \"frames\"");
    if (o.exposure_unit == "frames" && !(std::isfinite(o.refresh_rate) && o.refresh_rate > 0))
        throw std::invalid_argument("refresh_rate must be a positive number of frames per second (Hz) when the "
                                    "exposure is in frames");
    // A refresh rate of 0 means not given. One set together with ms suggests that the exposures
    // are really frames, so it is refused rather than ignored.
    if (o.exposure_unit == "ms" && o.refresh_rate != 0)
        throw std::invalid_argument("refresh_rate is given, but the exposure is in ms; set exposure_unit to "
                                    "\"frames\"");
    if (o.masked_words.empty() || o.unmasked_words.empty())
        throw std::invalid_argument("masked_words and unmasked_words each need at least one word");
    for (const std::string& m : o.masked_words)
        for (const std::string& u : o.unmasked_words)
            if (same_word(m, u))
                throw std::invalid_argument("the word " + in_quotes(m) + " is among both the masked and the unmasked words");
    for (int c = 0; c < N_COLUMNS; ++c)
        for (int d = c + 1; d < N_COLUMNS; ++d)
            if (!option_name(o, c).empty() && same_word(option_name(o, c), option_name(o, d)))
                throw std::invalid_argument("column " + in_quotes(option_name(o, c)) + " is given as both the " +
                                            kColumnNames[c] + " and the " + kColumnNames[d] + " column");
}

std::string column_like(const std::string& name, const std::vector<std::string>& present) {
    for (int c = 0; c < N_COLUMNS; ++c) {
        bool there = false;
        // A model column counts as present when its own name is there, apart from letter case;
        // near names do not count. The first absent column that `name` resembles is returned, in
        // the order of the enum, and empty text means no resemblance.
        for (const std::string& p : present) there = there || same_word(p, kColumnNames[c]);
        if (!there && is_near(name, c)) return kColumnNames[c];
    }
    return {};
}

void set_column(ReadOptions& options, const std::string& model_column, const std::string& file_column) {
    // The same order as in option_name, here with pointers that can be written through. The
    // model's column name must match exactly, letter case included.
    std::string* names[N_COLUMNS] = {&options.participant, &options.condition, &options.exposure,
                                     &options.masked,      &options.display,   &options.reported};
    for (int c = 0; c < N_COLUMNS; ++c)
        if (model_column == kColumnNames[c]) {
            if (file_column.empty())
                throw std::invalid_argument("columns: the " + model_column + " column is given no name");
            *names[c] = file_column;
            return;
        }
    throw std::invalid_argument("columns: " + in_quotes(model_column) + " is not a column of the model's; they are " +
                                column_list());
}

// The checks of the whole text come before any splitting, so a file in the wrong encoding or with
// the wrong line ends gets one clear message about that instead of a puzzling one about its
// columns.
Trials parse_trials_csv(const std::string& text, const std::string& source, const ReadOptions& options) {
    check_read_options(options);
    std::string_view rest = text;
    if (text.size() > kMaxTrialFileBytes)
        fail_at(source, 1, 1, "the text is " + std::to_string(text.size()) + " bytes long; a file of trials holds at "
                                  "most " + std::to_string(kMaxTrialFileBytes) + " bytes");
    // One byte order mark is dropped, as many programs write one at the start of UTF-8 text. A
    // second would stick to the first column's name unseen, so it is refused.
    if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
    if (rest.substr(0, 3) == "\xEF\xBB\xBF")
        fail_at(source, 1, 1, "the file starts with two byte order marks (U+FEFF); remove the second");
    if (rest.substr(0, 2) == "\xFF\xFE" || rest.substr(0, 2) == "\xFE\xFF")
        fail_at(source, 1, 1, "the file is UTF-16 text; save it as UTF-8 or plain ASCII text");
    {
        // Only the text up to the first LF is searched. In a CRLF file the CR is its last
        // character and passes; a CR with text after it means that the whole file, or at least its
        // header, is broken by CR alone.
        const std::string_view first = rest.substr(0, rest.find('\n'));
        const std::size_t cr = first.find('\r');
        if (cr != std::string_view::npos && cr + 1 < first.size())
            fail_at(source, 1, 1, "the lines end in CR alone (old Mac line ends); save the file with LF or CRLF line "
                                  "ends");
    }

    // Lines end in LF or CRLF; the last may have no ending.
    auto next_line = [&rest](std::string_view& line) {
        if (rest.empty()) return false;
        std::size_t end = rest.find('\n');
        line = rest.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // The end of the line is removed along with it, so a file that ends in LF yields no extra
        // blank line. `rest` is shared with the code around: after the header has been read it
        // holds just the lines of trials.
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        return true;
    };
    std::string_view line;
    const bool any = next_line(line);
    if (!any || (trim(line).empty() && trim(rest).find_first_not_of(" \t\r\n") == std::string_view::npos))
        fail_at(source, 1, 1, "the file is empty; it needs a header naming the columns (" + column_list() +
                                  ") and one line per trial");
    if (trim(line).empty())
        fail_at(source, 1, 1, "the first line is blank; it must be the header naming the columns (" +
                                  column_list() + ")");
    check_text_line(line, source, 1);
    CsvLine fields;
    fields.split(line, source, 1);
    const Layout h = read_header(names_of(fields), options, source);

    // Blank lines at the end are no trials; anywhere else they are refused.
    TrialBuilder trials(h, options, source);
    // The number of LFs plus one for a last line without an ending is never less than the number
    // of trials left; blank lines at the end only make it a little larger.
    trials.reserve(static_cast<std::size_t>(std::count(rest.begin(), rest.end(), '\n')) + 1);
    std::size_t number = 1, first_blank = 0;
    bool any_trial = false;
    // Ctrl-C stops a long read; a line takes well under a microsecond.
    qel::CheckEvery stop_point(kLinesPerStopCheck);
    while (next_line(line)) {
        ++number;
        stop_point.tick();
        if (trim(line).empty()) {
            if (!first_blank) first_blank = number;
            continue;
        }
        if (first_blank) fail_at(source, first_blank, 1, "blank line; every line after the header is one trial");
        check_text_line(line, source, number);
        fields.split(line, source, number);
        if (fields.size() != h.fields)
            fail_at(source, number, std::min(fields.size(), h.fields) + 1,
                    std::to_string(fields.size()) + " field" + (fields.size() == 1 ? "" : "s") +
                        ", but the header names " + std::to_string(h.fields) + " columns");
        trials.add(fields, number);
        any_trial = true;
    }
    if (!any_trial) fail_at(source, 2, 1, "no trials after the header");
    return trials.take();
}

Trials read_trials_csv(const std::string& path, const ReadOptions& options) {
    if (path.empty()) throw DataError("the path of the file of trials is empty");
    std::error_code ec;
    // The error_code form does not throw. A path that does not exist gives false here and fails
    // when it is opened, where the system's reason can be added.
    if (std::filesystem::is_directory(path, ec))
        throw DataError(path + ": is a folder, not a file of trials");
    // Binary mode keeps the bytes as they are on platforms that would otherwise translate line
    // ends; next_line removes the CR itself.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // Read at once, before another library call can change it. A value of 0 means that no
        // reason is known, and the message then leaves it out.
        int code = errno;
        throw DataError(path + ": cannot open the file" + (code ? std::string(": ") + std::strerror(code) : ""));
    }
    // Read in pieces up to the limit, so that an endless or huge file
    // (a device, a pipe) is refused before memory runs out.
    std::string text;
    constexpr std::size_t kPiece = std::size_t(1) << 20;
    while (in) {
        qel::check_stop();
        const std::size_t had = text.size();
        text.resize(had + kPiece);
        in.read(text.data() + had, static_cast<std::streamsize>(kPiece));
        // The last read is usually short: it sets the end and fail flags, which ends the loop, and
        // gcount() cuts the text back to the bytes that really arrived.
        text.resize(had + static_cast<std::size_t>(in.gcount()));
        if (text.size() > kMaxTrialFileBytes)
            throw DataError(path + ": the file is larger than " + std::to_string(kMaxTrialFileBytes) +
                            " bytes, the most a file of trials holds");
        // Not text at all: refused at once rather than read to the limit.
        if (had == 0 && text.size() >= 64 && std::count(text.begin(), text.begin() + 64, '\0') == 64)
            throw DataError(path + ":1:1: the file holds NUL bytes, not text; a file of trials is UTF-8 text");
    }
    // Reaching the end sets only the end and fail flags. The bad flag means a real read error, and
    // without this test a text cut short by one could pass as a complete file.
    if (in.bad()) throw DataError(path + ": reading the file failed");
    return parse_trials_csv(text, path, options);
}

Trials trials_from_columns(const std::vector<TrialColumn>& columns, const std::string& source,
                           const ReadOptions& options) {
    check_read_options(options);
    std::vector<std::string> names;
    for (const TrialColumn& c : columns) names.push_back(c.name);
    if (names.empty())
        fail_at(source, 1, 1, "there are no columns; the trials need exposure, display and reported");
    const Layout h = read_header(names, options, source);
    // A column carries its values either as text or as numbers, and text wins when it is there.
    // The first column sets the count that the others must match, so ColumnRow can index any
    // column with the same row number.
    const std::size_t n = columns[0].text.empty() ? columns[0].numbers.size() : columns[0].text.size();
    for (std::size_t f = 0; f < columns.size(); ++f) {
        const std::size_t k = columns[f].text.empty() ? columns[f].numbers.size() : columns[f].text.size();
        if (k != n)
            fail_at(source, 1, f + 1, "column " + in_quotes(columns[f].name) + " has " + std::to_string(k) +
                                          " values, but column " + in_quotes(columns[0].name) + " has " +
                                          std::to_string(n));
    }
    if (n == 0) fail_at(source, 2, 1, "no trials after the header");
    TrialBuilder trials(h, options, source);
    trials.reserve(n);
    ColumnRow row(columns);
    qel::CheckEvery stop_point(kLinesPerStopCheck);
    for (; row.row < n; ++row.row) {
        stop_point.tick();
        trials.add(row, row.row + 2);
    }
    return trials.take();
}

namespace {

// The extra columns: one name each, none a column of the model's or another's
// name, one value per trial.
void check_extra_columns(const Trials& trials) {
    if (trials.extra_names.size() != trials.extra.size())
        throw DataError("trials: " + std::to_string(trials.extra_names.size()) + " extra column names for " +
                        std::to_string(trials.extra.size()) + " extra columns");
    // Names are compared only with those before them, so of two equal names the later one is
    // reported. The model's names are refused even in another letter case.
    for (std::size_t c = 0; c < trials.extra.size(); ++c) {
        const std::string& name = trials.extra_names[c];
        const std::string where = "trials: extra column " + in_quotes(name);
        if (name.empty()) throw DataError("trials: extra column " + std::to_string(c + 1) + " has no name");
        for (const char* known : kColumnNames)
            if (same_word(name, known)) throw DataError(where + " has the name of a column of the model's");
        for (std::size_t d = 0; d < c; ++d)
            if (same_word(name, trials.extra_names[d])) throw DataError(where + " appears twice");
        if (trials.extra[c].size() != trials.size())
            throw DataError(where + " has " + std::to_string(trials.extra[c].size()) + " values for " +
                            std::to_string(trials.size()) + " trials");
    }
}

}  // namespace

void check_trials(const Trials& trials) {
    const std::size_t n = trials.exposure.size();
    auto count = [](std::size_t k, const char* what) { return std::to_string(k) + " " + what; };
    // Participants and conditions may be left out altogether, but when given they need one entry
    // per trial. The other columns must match the number of exposures, as the loop below indexes
    // them without further tests.
    if ((!trials.participant.empty() && trials.participant.size() != n) ||
        (!trials.condition.empty() && trials.condition.size() != n) || trials.masked.size() != n ||
        trials.display.size() != n || trials.reported.size() != n)
        throw DataError("trials: " + count(n, "exposures") + ", " + count(trials.participant.size(), "participants") +
                        (trials.condition.empty() ? "" : ", " + count(trials.condition.size(), "conditions")) +
                        ", " + count(trials.masked.size(), "masked flags") + ", " +
                        count(trials.display.size(), "displays") + ", " +
                        count(trials.reported.size(), "reported sets") +
                        "; every trial needs one of each (no participants: all are one participant's)");
    if (n == 0) throw DataError("trials: there are no trials");
    check_extra_columns(trials);
    // Has to come before the loop: a value of 0 would switch off the length test in check_display,
    // and the upper limit keeps the shifts in only_targets within the 32 bits of a set.
    if (trials.positions < 1 || trials.positions > kMaxPositions)
        throw DataError("trials: " + std::to_string(trials.positions) + " positions; a display has 1 to " +
                        std::to_string(kMaxPositions));
    qel::CheckEvery stop_point(kLinesPerStopCheck);
    for (std::size_t t = 0; t < n; ++t) {
        stop_point.tick();
        try {
            if (!trials.participant.empty() && trials.participant[t].empty()) problem("participant is empty");
            if (!trials.condition.empty() && trials.condition[t].empty()) problem("condition is empty");
            if (!trials.participant.empty()) check_label(trials.participant[t], "participant");
            if (!trials.condition.empty()) check_label(trials.condition[t], "condition");
            // The texts of messages are made only for a value refused.
            const double tau = trials.exposure[t];
            // Written as a negation so that NaN, for which both comparisons are false, goes to
            // check_exposure as well. A value that fails this test also fails one of the tests
            // there, so the call throws.
            if (!(tau >= 0 && tau <= kMaxTimeMs)) check_exposure(tau, number(tau));
            if (trials.masked[t] != 0 && trials.masked[t] != 1)
                problem("masked " + std::to_string(static_cast<int>(trials.masked[t])) +
                        " must be 1 (masked) or 0 (unmasked)");
            check_display(trials.display[t], trials.positions);
            // The display has to be checked first, because only_targets shifts by its length. A
            // set that holds nothing but targets is done after this quick test; otherwise
            // check_reported goes through it again to name the first bad position.
            if (!only_targets(trials.reported[t], trials.display[t])) check_reported(trials.reported[t], trials.display[t]);
        } catch (const FieldProblem& p) {
            throw DataError("trial " + std::to_string(t + 1) + ": " + p.what);
        }
    }
}

}  // namespace qelfit
