// Reading trials from CSV text and checking trials built from arrays. Every
// value goes through one checker per column, shared by both routes; the CSV
// reader puts the file, line and column in front of the checker's words, the
// array check the trial number.
#include "trials.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>

namespace qelfit {
namespace {

// Positions are bits of a 32-bit report set.
constexpr int kMaxPositions = 32;
// Long fields are cut in messages, so that a message stays one readable line.
constexpr std::size_t kQuotedLength = 40;

// What a column checker throws: the problem in words, without a location.
struct FieldProblem {
    std::string what;
};

[[noreturn]] void problem(std::string what) { throw FieldProblem{std::move(what)}; }

// A field as it appears in a message: quoted, control characters escaped,
// long text cut.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    std::size_t shown = 0;
    for (char c : text) {
        if (++shown > kQuotedLength) {
            out += "...";
            break;
        }
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        } else {
            out += c;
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

// The shortest of 15, 16 and 17 digits that reads back as x.
std::string number(double x) {
    std::string text;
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
    if (!std::isfinite(tau)) problem("exposure " + quoted(text) + " is not a finite number");
    if (tau < 0) problem("exposure " + std::string(text) + " is negative; it is a duration in ms");
    if (tau > kMaxTimeMs) problem("exposure " + std::string(text) + " ms is beyond the model's longest time, 1e100 ms");
}

double parse_exposure(std::string_view text) {
    if (text.empty()) problem("exposure is empty");
    std::string_view digits = text;
    if (digits.size() > 1 && digits[0] == '+' && digits[1] != '-') digits.remove_prefix(1);
    double tau = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), tau);
    if (end != digits.data() + digits.size()) problem("exposure " + quoted(text) + " is not a number");
    if (error == std::errc::result_out_of_range)
        problem("exposure " + quoted(text) + " is outside the range of double precision numbers");
    if (error != std::errc()) problem("exposure " + quoted(text) + " is not a number");
    check_exposure(tau, text);
    return tau == 0 ? 0.0 : tau;
}

char parse_masked(std::string_view text) {
    if (text == "1") return 1;
    if (text == "0") return 0;
    problem("masked " + quoted(text) + " must be 1 (masked) or 0 (unmasked)");
}

// `positions` is the display length of the other trials, 0 before the first.
void check_display(std::string_view display, int positions) {
    if (display.empty()) problem("display is empty");
    if (display.size() > static_cast<std::size_t>(kMaxPositions))
        problem("display has " + std::to_string(display.size()) + " positions; at most " +
                std::to_string(kMaxPositions) + " are supported");
    bool any = false;
    for (std::size_t i = 0; i < display.size(); ++i) {
        char c = display[i];
        if (c != 'T' && c != 'D' && c != '.')
            problem("display " + quoted(display) + " has " + character(c) + " at position " +
                    std::to_string(i + 1) + "; each position is T (target), D (distractor) or . (empty)");
        any = any || c != '.';
    }
    if (!any) problem("display " + quoted(display) + " shows no element");
    if (positions > 0 && display.size() != static_cast<std::size_t>(positions))
        problem("display " + quoted(display) + " has " + std::to_string(display.size()) +
                " positions; the other trials have " + std::to_string(positions));
}

// One reported position p (1-based) against the display; `seen` holds the
// positions listed before it.
void check_position(long long p, const std::string& display, std::uint32_t seen, std::string_view field) {
    const long long P = static_cast<long long>(display.size());
    std::string where = "reported " + quoted(field) + ": position ";
    if (p < 1 || p > P)
        problem(where + std::to_string(p) + " is outside the display (1.." + std::to_string(P) + ")");
    char c = display[static_cast<std::size_t>(p - 1)];
    if (c == 'D') problem(where + std::to_string(p) + " holds a distractor, not a target");
    if (c == '.') problem(where + std::to_string(p) + " is empty, not a target");
    if (seen >> (p - 1) & 1u) problem(where + std::to_string(p) + " is listed twice");
}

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
        auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), p);
        if (end != token.data() + token.size() || error == std::errc::invalid_argument)
            problem("reported " + quoted(text) + ": " + quoted(token) +
                    " is not a position number (positions are whole numbers separated by spaces)");
        if (error == std::errc::result_out_of_range) p = token[0] == '-' ? -1 : static_cast<long long>(display.size()) + 1;
        if (p < 1 || p > static_cast<long long>(display.size()))
            problem("reported " + quoted(text) + ": position " + std::string(token) + " is outside the display (1.." +
                    std::to_string(display.size()) + ")");
        check_position(p, display, set, text);
        set |= 1u << (p - 1);
        i = j;
    }
    return set;
}

// The reported set as written in the CSV format, for messages about arrays.
std::string position_list(std::uint32_t set) {
    std::string out;
    for (int p = 1; p <= kMaxPositions; ++p)
        if (set >> (p - 1) & 1u) out += (out.empty() ? "" : " ") + std::to_string(p);
    return out;
}

void check_reported(std::uint32_t set, const std::string& display) {
    std::string text = position_list(set);
    std::uint32_t seen = 0;
    for (int p = 1; p <= kMaxPositions; ++p)
        if (set >> (p - 1) & 1u) {
            check_position(p, display, seen, text);
            seen |= 1u << (p - 1);
        }
}

// ---- CSV lines ---------------------------------------------------------------

enum Column { PARTICIPANT, CONDITION, EXPOSURE, MASKED, DISPLAY, REPORTED, N_COLUMNS };
const char* const kColumnNames[N_COLUMNS] = {"participant", "condition", "exposure", "masked", "display", "reported"};
const bool kRequired[N_COLUMNS] = {false, false, true, false, true, true};

struct Field {
    std::string text;
    std::size_t column;  // 1-based
};

// Located problems: "source:line:column: what".
[[noreturn]] void fail_at(const std::string& source, std::size_t line, std::size_t column, const std::string& what) {
    throw DataError(source + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + what);
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// Splits one line at its commas. A field may be quoted ("..."), with "" for
// a quote inside; it may then hold commas. Unquoted fields lose their
// surrounding spaces and tabs.
std::vector<Field> split(std::string_view line, const std::string& source, std::size_t line_number) {
    std::vector<Field> fields;
    std::size_t i = 0;
    for (;;) {
        std::size_t column = fields.size() + 1;
        while (i < line.size() && is_blank(line[i])) ++i;
        std::string text;
        if (i < line.size() && line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                if (line[i] == '"') {
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        text += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                text += line[i++];
            }
            if (!closed) fail_at(source, line_number, column, "the quoted field has no closing quote");
            while (i < line.size() && is_blank(line[i])) ++i;
            if (i < line.size() && line[i] != ',')
                fail_at(source, line_number, column, "text after the closing quote of a quoted field");
        } else {
            std::size_t j = line.find(',', i);
            if (j == std::string_view::npos) j = line.size();
            std::string_view raw = trim(line.substr(i, j - i));
            if (raw.find('"') != std::string_view::npos)
                fail_at(source, line_number, column, "a quote inside an unquoted field " + quoted(raw) +
                                                         "; quote the whole field and double the quotes inside");
            text.assign(raw);
            i = j;
        }
        fields.push_back({std::move(text), column});
        if (i >= line.size()) break;
        ++i;  // the comma
    }
    return fields;
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string column_list() {
    std::string out;
    for (int c = 0; c < N_COLUMNS; ++c) out += (c ? ", " : "") + std::string(kColumnNames[c]);
    return out;
}

// Where each known column sits in the header (0-based field index, or -1).
struct Header {
    int at[N_COLUMNS];
    std::size_t fields = 0;
};

Header read_header(const std::vector<Field>& fields, const std::string& source, std::size_t line) {
    Header h;
    for (int& a : h.at) a = -1;
    h.fields = fields.size();
    for (std::size_t f = 0; f < fields.size(); ++f) {
        std::string name = lower(fields[f].text);
        if (name.empty()) fail_at(source, line, f + 1, "empty column name in the header");
        int c = 0;
        while (c < N_COLUMNS && name != kColumnNames[c]) ++c;
        if (c == N_COLUMNS) {
            std::string hint;
            for (char sep : {';', '\t'})
                if (name.find(sep) != std::string::npos)
                    hint = std::string(" (fields are separated by commas, not ") + (sep == ';' ? "';'" : "tabs") + ")";
            fail_at(source, line, f + 1,
                    "unknown column " + quoted(fields[f].text) + "; the columns are " + column_list() + hint);
        }
        if (h.at[c] >= 0)
            fail_at(source, line, f + 1, "column \"" + std::string(kColumnNames[c]) + "\" appears twice (also column " +
                                              std::to_string(h.at[c] + 1) + ")");
        h.at[c] = static_cast<int>(f);
    }
    for (int c = 0; c < N_COLUMNS; ++c)
        if (kRequired[c] && h.at[c] < 0)
            fail_at(source, line, 1, "the header has no column \"" + std::string(kColumnNames[c]) +
                                         "\"; it needs exposure, display and reported");
    return h;
}

}  // namespace

Trials parse_trials_csv(const std::string& text, const std::string& source) {
    std::string_view rest = text;
    if (rest.substr(0, 3) == "\xEF\xBB\xBF") rest.remove_prefix(3);
    if (rest.substr(0, 2) == "\xFF\xFE" || rest.substr(0, 2) == "\xFE\xFF")
        fail_at(source, 1, 1, "the file is UTF-16 text; save it as UTF-8 or plain ASCII text");

    // Lines end in LF or CRLF; the last may have no ending.
    std::vector<std::string_view> lines;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        rest.remove_prefix(end + 1);
    }
    // Blank lines at the end are no trials; anywhere else they are refused.
    while (!lines.empty() && trim(lines.back()).empty()) lines.pop_back();
    if (lines.empty())
        fail_at(source, 1, 1, "the file is empty; it needs a header naming the columns (" + column_list() +
                                  ") and one line per trial");

    if (trim(lines[0]).empty())
        fail_at(source, 1, 1, "the first line is blank; it must be the header naming the columns (" +
                                  column_list() + ")");
    const Header h = read_header(split(lines[0], source, 1), source, 1);
    if (lines.size() == 1) fail_at(source, 2, 1, "no trials after the header");

    Trials trials;
    std::size_t first_trial_line = 0;
    for (std::size_t l = 1; l < lines.size(); ++l) {
        const std::size_t line = l + 1;
        if (trim(lines[l]).empty())
            fail_at(source, line, 1, "blank line; every line after the header is one trial");
        std::vector<Field> fields = split(lines[l], source, line);
        if (fields.size() != h.fields)
            fail_at(source, line, std::min(fields.size(), h.fields) + 1,
                    std::to_string(fields.size()) + " field" + (fields.size() == 1 ? "" : "s") +
                        ", but the header names " + std::to_string(h.fields) + " columns");
        auto at = [&](Column c) -> const Field& { return fields[static_cast<std::size_t>(h.at[c])]; };
        const Field* current = nullptr;
        try {
            std::string participant = "1";
            if (h.at[PARTICIPANT] >= 0) {
                current = &at(PARTICIPANT);
                if (current->text.empty()) problem("participant is empty");
                participant = current->text;
            }
            std::string condition;
            if (h.at[CONDITION] >= 0) {
                current = &at(CONDITION);
                if (current->text.empty()) problem("condition is empty");
                condition = current->text;
            }
            current = &at(EXPOSURE);
            double exposure = parse_exposure(current->text);
            char masked = 1;
            if (h.at[MASKED] >= 0) {
                current = &at(MASKED);
                masked = parse_masked(current->text);
            }
            current = &at(DISPLAY);
            try {
                check_display(current->text, trials.positions);
            } catch (FieldProblem& p) {
                if (trials.positions > 0 && current->text.size() != static_cast<std::size_t>(trials.positions))
                    p.what += ", as on line " + std::to_string(first_trial_line);
                throw;
            }
            const std::string& display = current->text;
            current = &at(REPORTED);
            std::uint32_t reported = parse_reported(current->text, display);

            if (trials.positions == 0) {
                trials.positions = static_cast<int>(display.size());
                first_trial_line = line;
            }
            trials.participant.push_back(std::move(participant));
            if (h.at[CONDITION] >= 0) trials.condition.push_back(std::move(condition));
            trials.exposure.push_back(exposure);
            trials.masked.push_back(masked);
            trials.display.push_back(display);
            trials.reported.push_back(reported);
        } catch (const FieldProblem& p) {
            fail_at(source, line, current ? current->column : 1, p.what);
        }
    }
    return trials;
}

Trials read_trials_csv(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        int code = errno;
        throw DataError(path + ": cannot open the file" + (code ? std::string(": ") + std::strerror(code) : ""));
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) throw DataError(path + ": reading the file failed");
    return parse_trials_csv(text.str(), path);
}

void check_trials(const Trials& trials) {
    const std::size_t n = trials.exposure.size();
    auto count = [](std::size_t k, const char* what) { return std::to_string(k) + " " + what; };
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
    if (trials.positions < 1 || trials.positions > kMaxPositions)
        throw DataError("trials: " + std::to_string(trials.positions) + " positions; a display has 1 to " +
                        std::to_string(kMaxPositions));
    for (std::size_t t = 0; t < n; ++t) {
        try {
            if (!trials.participant.empty() && trials.participant[t].empty()) problem("participant is empty");
            if (!trials.condition.empty() && trials.condition[t].empty()) problem("condition is empty");
            check_exposure(trials.exposure[t], number(trials.exposure[t]));
            if (trials.masked[t] != 0 && trials.masked[t] != 1)
                problem("masked " + std::to_string(static_cast<int>(trials.masked[t])) +
                        " must be 1 (masked) or 0 (unmasked)");
            check_display(trials.display[t], trials.positions);
            check_reported(trials.reported[t], trials.display[t]);
        } catch (const FieldProblem& p) {
            throw DataError("trial " + std::to_string(t + 1) + ": " + p.what);
        }
    }
}

}  // namespace qelfit
