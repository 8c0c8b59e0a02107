// Writes the hosts' lists of the parameter kinds and the capacity models
// from the library's tables: the fields of Python's qel.Parameters with
// their type hints and help, the keywords of qel.fit and their help, the
// arguments of R's qel_parameters() and qel_fit() with their help pages'
// lines, the lines of Octave's help of qelfit and qelloglik that list the
// parameters, and each host's help of capacity_model. Each block sits
// between two lines of its file that stay as they are: marker comments
// where comments are not shown, lines of the help text itself where they
// are (a docstring, an .m help).
//
//   qel_parameter_blocks SOURCE_DIR          rewrites the blocks that differ
//   qel_parameter_blocks --check SOURCE_DIR  names the files whose blocks
//                                            differ, and fails if any does
#include "capacity_models.h"
#include "parameter_table.h"
#include "trials.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using qelfit::InformedBy;
using qelfit::ParameterKind;
using qelfit::ParameterShape;
using qelfit::Sign;
using Lines = std::vector<std::string>;

// Has to stay a reference: required_first(), r_arguments() and rd_items() hand on pointers to the
// table's elements, which would dangle if this returned a copy.
const std::vector<ParameterKind>& kinds() { return qelfit::parameter_kinds(); }

// The kinds a set of parameters must give first, then the others, each in
// the table's order: the order of a call's arguments.
std::vector<const ParameterKind*> required_first() {
    // Two passes keep the table's order within both groups. Kinds with a default go last because
    // python_parameters() writes them as "name: type = value", and a Python dataclass refuses a
    // field without a default after one that has it.
    std::vector<const ParameterKind*> out;
    for (const ParameterKind& k : kinds())
        if (k.required) out.push_back(&k);
    for (const ParameterKind& k : kinds())
        if (!k.required) out.push_back(&k);
    return out;
}

// Fifteen significant digits print a decimal as it was typed, 0.1 as "0.1", and a whole number
// without a point, 1 as "1". The longest such text, with sign, point and exponent, is well within
// the 32 bytes.
std::string number(double x) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.15g", x);
    std::string s = buf;
    const std::size_t plus = s.find("e+");
    // Only the plus sign goes: "1e+100" becomes "1e100", while a negative exponent such as "1e-06"
    // is not matched and stays.
    if (plus != std::string::npos) s.erase(plus + 1, 1);  // 1e100, as the help writes it
    return s;
}

// A Python float literal: 1.0, 0.5.
std::string python_float(double x) {
    // A text with a point or an exponent already reads as a float in Python, so "0.5" and "1e100"
    // pass unchanged; "1" would be an int and becomes "1.0".
    std::string s = number(x);
    return s.find_first_of(".e") == std::string::npos ? s + ".0" : s;
}

// Changes an ASCII lower-case first letter and nothing else, so a meaning that starts with a
// capital, a digit or a symbol comes back as it was. The test for empty comes first because s[0]
// is read next.
std::string capitalised(std::string s) {
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 'a' + 'A');
    return s;
}

// "a, b and c".
std::string listed(const std::vector<std::string>& names) {
    // The test for the first name precedes the test for the last, so a single name gets no " and
    // ". With three names the separators are "", ", " and " and ", giving "a, b and c"; no names
    // give an empty text.
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i)
        out += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return out;
}

// The range of a value, in words: "; above 0", "; not negative".
std::string sign_words(Sign sign, bool time) {
    // \x1f stands for a space at which the line must not break: wrapped() splits at white space,
    // which \x1f is not, and turns it into a space at the end. The literal is in two pieces
    // because "\x1f0" would be read as one longer hexadecimal escape.
    if (sign == Sign::positive) return "; above\x1f" "0";
    if (sign == Sign::non_negative) return "; not negative";
    // Reached only for a kind without a bound. Just the times say that they may be negative; for
    // other kinds the help says nothing about the range.
    return time ? "; may be negative" : "";
}

// Where the trials cannot inform the kind, in words.
std::string informed_words(const ParameterKind& k) {
    // The texts start with a space because fixed_words() puts them straight after its full stop. A
    // kind that any trial informs leaves the switch and adds nothing.
    switch (k.informed_by) {
        case InformedBy::distractors:
            return " Free only where some display shows a distractor, otherwise " + number(k.uninformed) + ".";
        case InformedBy::unmasked_trials:
            return " Free only where some trial is unmasked, otherwise " + number(k.uninformed) + ".";
        case InformedBy::any_trial: break;
    }
    return "";
}

// What a fixed block must be.
std::string block_words(const ParameterKind& k) {
    // Fixed blocks get these words in place of sign_words(), since their rule concerns the sum of
    // the entries as well as their signs. The limit on kmax applies only to a block with one entry
    // per capacity.
    if (!k.block()) return "";
    std::string s = " (non-negative, within 1e-6; other sums are refused, not rescaled)";
    if (k.shape == ParameterShape::per_capacity) s += ", kmax at most the number of positions";
    return s;
}

// Words wrapped into lines of at most `width` characters, the first after
// `first`, the others after `rest`.
Lines wrapped(const std::string& words, const std::string& first, const std::string& rest, std::size_t width = 79) {
    // Fills lines greedily. Reading by words collapses runs of white space and drops a trailing
    // space, which r_arguments() relies on. The prefixes count towards the width, and input
    // without words still gives one line, holding just `first`.
    Lines out;
    std::istringstream in(words);
    std::string word, line = first;
    bool empty = true;
    while (in >> word) {
        // The 1 is the space before the word: at width 79 a line of 74 characters still takes a
        // word of 4, while one of 5 starts the next line. With `empty` set the word is taken
        // whatever its length, so a word too long for the width gets a line to itself instead of
        // leaving a bare prefix behind.
        if (!empty && line.size() + 1 + word.size() > width) {
            out.push_back(line);
            line = rest;
            empty = true;
        }
        line += (empty ? "" : " ") + word;
        empty = false;
    }
    out.push_back(line);
    // Done after the breaks are chosen, and one character for one, so the line lengths still hold.
    for (std::string& l : out) std::replace(l.begin(), l.end(), '\x1f', ' ');  // a space that does not break
    return out;
}

// A value of the kind in a set of parameters, in words: "Processing
// capacity, elements per second; not negative" (a block's own rule is in
// its meaning).
std::string own_sign_words(const ParameterKind& k) {
    // Asks parameter_sign() where fixed_words() reads k.sign, so the help for a set of parameters
    // and the help for a fixed value can state different ranges for the same kind.
    return k.block() ? "" : sign_words(k.parameter_sign(), k.time);
}

// A fixed value of the kind, in words.
std::string fixed_words(const ParameterKind& k) {
    // octave_fit_options() cuts the leading "Fixed " off by its length of six characters, so a
    // change to that word must be made there too.
    return "Fixed " + std::string(k.meaning) + (k.block() ? block_words(k) : sign_words(k.sign, k.time)) + "." +
           informed_words(k);
}

void append(Lines& to, const Lines& more) { to.insert(to.end(), more.begin(), more.end()); }

// Pads to the column where the help text starts. A name that already fills the width still gets
// one space, so that the first word of the text, which wrapped() adds without a space, does not
// run into it.
std::string padded(std::string s, std::size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    else s += ' ';
    return s;
}

// ---- Python -------------------------------------------------------------

Lines python_parameters() {
    // The block runs from the line after "class Parameters:" to the line before __post_init__, so
    // it holds the whole docstring and all the fields, and anything written by hand between those
    // two lines is replaced.
    Lines out = {"    \"\"\"Parameters of the race model in natural units.", "", "    Attributes", "    ----------"};
    std::vector<std::string> times;
    for (const ParameterKind* k : required_first()) {
        std::string head = std::string("    ") + k->kind + " : " + (k->block() ? "ndarray" : "float");
        // The documented default and the field's default further down both come from `uninformed`,
        // so they agree; here 1 is written "1", there python_float() makes it "1.0".
        if (!k->required) head += ", default " + number(k->uninformed);
        out.push_back(head);
        append(out, wrapped(capitalised(k->meaning) + own_sign_words(*k) + ".", "        ", "        "));
    }
    for (const ParameterKind& k : kinds())
        if (k.time) times.push_back(k.kind);
    out.push_back("");
    append(out, wrapped("The times " + listed(times) + " are at most " + number(qelfit::kMaxTimeMs) +
                            " ms in size, the model's longest time (as are the exposures of the trials).",
                        "    ", "    "));
    out.push_back("    \"\"\"");
    out.push_back("");
    // This note lies inside the replaced lines, so it has to be generated with them or the next
    // run would remove it.
    out.push_back("    # The fields, one per parameter kind, and the help above are written by");
    out.push_back("    # scripts/generate from the library's parameter table.");
    for (const ParameterKind* k : required_first()) {
        std::string line = std::string("    ") + k->kind + ": " + (k->block() ? "np.ndarray" : "float");
        if (!k->required) line += " = " + python_float(k->uninformed);
        out.push_back(line);
    }
    // The blank line separates the last field from __post_init__, the line that ends the block.
    out.push_back("");
    return out;
}

// None marks a parameter as not fixed, so all the keywords have a default and the table's own
// order can be used, without putting the required kinds first. The final comma stays because the
// signature continues after the block.
Lines python_fit_keywords() {
    Lines out;
    for (const ParameterKind& k : kinds())
        out.push_back(std::string("        ") + k.kind + ": " + (k.block() ? "Sequence[float]" : "float") +
                      " | None = None,");
    return out;
}

// Walks the kinds in the same order as python_fit_keywords(), so that the help lists them as the
// signature does.
Lines python_fit_help() {
    Lines out;
    for (const ParameterKind& k : kinds()) {
        out.push_back(std::string("    ") + k.kind + " : " + (k.block() ? "sequence of float" : "float") + ", optional");
        append(out, wrapped(fixed_words(k), "        ", "        "));
    }
    return out;
}

// ---- R --------------------------------------------------------------------

// "C, w, capacity, alpha = 1, ..." (qel_parameters) or "C = NULL, ..."
// (qel_fit), wrapped after `first` and `rest`.
Lines r_arguments(bool fit, const std::string& first, const std::string& rest, bool last) {
    // Builds the arguments as words and leaves the line breaks to wrapped(). A break may fall
    // inside "alpha = 1", which R accepts within the parentheses.
    std::string words;
    std::vector<const ParameterKind*> order;
    if (fit)
        for (const ParameterKind& k : kinds()) order.push_back(&k);
    else
        order = required_first();
    for (std::size_t i = 0; i < order.size(); ++i) {
        const ParameterKind* k = order[i];
        words += k->kind;
        if (fit) words += " = NULL";
        else if (!k->required) words += " = " + number(k->uninformed);
        // `last` says that nothing follows the block in the argument list. It is true for
        // qel_parameters, where a comma after the final name would leave an empty argument, and
        // false for qel_fit, whose list goes on.
        if (i + 1 < order.size() || !last) words += ",";
        words += " ";
    }
    return wrapped(words, first, rest, 110);
}

// Text as an Rd page holds it; a name between \x02 and \x03 as code.
std::string rd_escaped(const std::string& s) {
    // Percent signs, braces and backslashes have a meaning in Rd and get a backslash. Names to be
    // set as code are marked with control characters instead of Rd markup, because the braces of
    // real markup would be escaped here; \x02a\x03 comes out as \code{"a"}.
    std::string out;
    for (char c : s) {
        if (c == '\x02') {
            out += "\\code{\"";
        } else if (c == '\x03') {
            out += "\"}";
        } else {
            if (c == '%' || c == '{' || c == '}' || c == '\\') out += '\\';
            out += c;
        }
    }
    return out;
}

// The order matches r_arguments() for the same `fit`, so the help items follow the usage lines:
// the table's order for qel_fit, required kinds first for qel_parameters.
Lines rd_items(bool fit) {
    Lines out;
    std::vector<const ParameterKind*> order;
    if (fit)
        for (const ParameterKind& k : kinds()) order.push_back(&k);
    else
        order = required_first();
    for (const ParameterKind* k : order) {
        const std::string text = fit ? fixed_words(*k) : capitalised(k->meaning) + own_sign_words(*k) + ".";
        // Only the text is escaped. The \item and its braces are put around it afterwards, since
        // escaping them would turn the markup into plain characters.
        append(out, wrapped("\\item{" + std::string(k->kind) + "}{" + rd_escaped(text) + "}", "  ", "    ", 104));
    }
    return out;
}

// ---- Octave ---------------------------------------------------------------

Lines octave_fit_options() {
    Lines out;
    for (const ParameterKind& k : kinds()) {
        // Drops the six characters of "Fixed " and starts the sentence anew: "Fixed processing
        // capacity" would become "fix the processing capacity".
        std::string text = "fix the " + fixed_words(k).substr(6);
        if (k.shape == ParameterShape::per_position) text += " A vector of P values.";
        if (k.shape == ParameterShape::per_capacity) text += " A vector of kmax + 1 values.";
        // The name is padded to 23 characters and later lines start with "%" and 22 spaces, so the
        // text stands in one column. The two numbers have to change together, as do 27 and 26 in
        // octave_loglik_fields() and 31 and 30 in octave_capacity_model().
        append(out, wrapped(text, padded("%     '" + std::string(k.kind) + "'", 23), std::string("%") + std::string(22, ' '),
                            76));
    }
    return out;
}

// These are the fields of a parameter struct, not fixed values, so the range comes from
// own_sign_words() and the required fields are listed first. The entries are phrases and end
// without a full stop.
Lines octave_loglik_fields() {
    Lines out;
    for (const ParameterKind* k : required_first()) {
        std::string text = k->meaning + own_sign_words(*k);
        if (!k->required) text += " (default " + number(k->uninformed) + ")";
        append(out, wrapped(text, padded("%                " + std::string(k->kind), 27),
                            std::string("%") + std::string(26, ' '), 76));
    }
    return out;
}

// ---- Lists of the kinds in help ------------------------------------------------

// The kinds (those that may vary by condition, or all) as `quoted` writes
// their names, a block's with what it stands for: "C, w (the weights as a
// block), ..." and `end`, wrapped after `prefix`.
Lines kind_list(bool per_condition, const std::function<std::string(const std::string&)>& quoted,
                const std::string& end, const std::string& prefix, std::size_t width) {
    // The separator depends on whether anything has been written, not on the position in the
    // table: a kind skipped at the start would otherwise leave a comma in front of the first name.
    std::string words;
    for (const ParameterKind& k : kinds()) {
        if (per_condition && !k.per_condition) continue;
        words += (words.empty() ? "" : ", ") + quoted(k.kind);
        if (per_condition && k.block()) words += std::string(" (the ") + k.members + " as a block)";
    }
    // `end` is joined on before wrapping, so a full stop stays attached to the last name and
    // counts towards the width.
    return wrapped(words + end, prefix, prefix, width);
}

// ---- The capacity models ------------------------------------------------------

std::vector<const qelfit::detail::CapacityModelKind*> capacity_models() { return qelfit::detail::capacity_models(); }
// Read from a default-constructed Model, so the default named in the help follows the library when
// that changes.
std::string default_capacity_model() { return qelfit::capacity_model_name(qelfit::Model{}.capacity_model); }

// Each model as `quoted` writes its name, "name: what it is", joined.
std::string capacity_model_words(const std::function<std::string(const std::string&)>& quoted) {
    // `quoted` lets one text serve Python and R: the Python help passes double backquotes, the Rd
    // page the control characters that rd_escaped() turns into code.
    std::string out;
    for (const auto* m : capacity_models())
        out += (out.empty() ? "" : " ") + quoted(m->name()) + ": " + m->help() + ".";
    return out;
}

Lines python_capacity_model() {
    std::string names;
    for (const auto* m : capacity_models()) names += (names.empty() ? "\"" : ", \"") + std::string(m->name()) + "\"";
    // The header is added without wrapping, so it grows with the number of models; only the
    // description below it is broken into lines.
    Lines out = {"    capacity_model : {" + names + "}, default \"" + default_capacity_model() + "\""};
    append(out, wrapped("The model of the capacity K (None or ``\"\"``: ``\"" + default_capacity_model() + "\"``). " +
                            capacity_model_words([](const std::string& n) { return "``\"" + n + "\"``"; }) +
                            " Not with a fixed `capacity`.",
                        "        ", "        "));
    return out;
}

Lines rd_capacity_model() {
    // The models' words are escaped on their own. The closing sentence already holds Rd markup and
    // is added after that, or its backslash and braces would show up as text.
    return wrapped("\\item{capacity_model}{" +
                       rd_escaped(capacity_model_words([](const std::string& n) { return "\x02" + n + "\x03"; })) +
                       " Not with a fixed \\code{capacity}.}",
                   "  ", "    ", 104);
}

Lines octave_capacity_model() {
    Lines out = {"%     'capacity_model' the model of the capacity K, a string:"};
    // The const reference keeps the returned vector alive until the function ends.
    const auto& models = capacity_models();
    for (std::size_t i = 0; i < models.size(); ++i) {
        std::string text = models[i]->help();
        if (models[i]->name() == default_capacity_model()) text += " (default)";
        // The models form one sentence, so a semicolon follows each but the last, which gets the
        // full stop. The mark comes after " (default)", giving "... (default);".
        text += i + 1 < models.size() ? ";" : ".";
        append(out, wrapped(text, padded("%                      '" + std::string(models[i]->name()) + "'", 31),
                            std::string("%") + std::string(30, ' '), 76));
    }
    out.push_back("%                      Not with a fixed 'capacity'.");
    return out;
}

// ---- The blocks and their files ------------------------------------------------

struct Block {
    // Relative to SOURCE_DIR. Several blocks may name the same file; main() gathers them and
    // writes that file once.
    const char* file;
    const char* within;  // the block is the first after this line ("": from the top)
    const char* begin;   // the lines around it, compared without their indentation
    const char* end;
    // Gives the lines to put between `begin` and `end`, already indented as the file needs them;
    // main() adds no indentation.
    std::function<Lines()> lines;
};

// These texts must equal whole lines of the host files apart from the white space around them.
// Changing one here without changing those files makes main() stop with an error.
const char* kBegin = "# BEGIN generated from the parameter table by scripts/generate";
const char* kEnd = "# END generated from the parameter table";
const char* kRdBegin = "% BEGIN generated from the parameter table by scripts/generate";
const char* kRdEnd = "% END generated from the parameter table";

// `within` tells apart blocks that share their markers: r/qel/R/fit.R has the same BEGIN and END
// lines in qel_fit and in qel_parameters, and the function's first line decides which pair is
// meant. Plain functions are named directly, while those that need arguments are wrapped in a
// lambda.
std::vector<Block> blocks() {
    return {
        {"python/qel/_fit.py", "", "class Parameters:", "def __post_init__(self) -> None:", python_parameters},
        {"python/qel/_fit.py", "def fit(trials: TrialsLike, *,", kBegin, kEnd, python_fit_keywords},
        {"python/qel/_fit.py", "def fit(trials: TrialsLike, *,", "every participant is fitted on their own.",
         "equal_weights : bool, default False", python_fit_help},
        {"python/qel/_fit.py", "def fit(trials: TrialsLike, *,", "`w` or `equal_weights`, not more than one.",
         "per_condition : str or sequence of str, optional", python_capacity_model},
        {"python/qel/_fit.py", "def fit(trials: TrialsLike, *,",
         "the trials' ``condition`` column (at least two conditions), any of",
         "The others are shared across a participant's conditions. A fixed",
         [] { return kind_list(true, [](const std::string& n) { return "``\"" + n + "\"``"; }, ".", "        ", 79); }},
        {"python/qel/_fit.py", "def fit(trials: TrialsLike, *,", "holds any of", "(None: not fixed). Labels are text, or numbers as the trials'",
         [] { return kind_list(false, [](const std::string& n) { return "``" + n + "``"; }, "", "        ", 79); }},
        {"r/qel/R/fit.R", "qel_fit <- function(trials,", kBegin, kEnd, [] { return r_arguments(true, "  ", "  ", false); }},
        {"r/qel/R/fit.R", "qel_parameters <- function(", kBegin, kEnd,
         [] { return r_arguments(false, "  ", "  ", true); }},
        {"r/qel/man/qel_fit.Rd", "\\usage{", kRdBegin, kRdEnd,
         [] { return r_arguments(true, "        ", "        ", false); }},
        {"r/qel/man/qel_fit.Rd", "\\arguments{", kRdBegin, kRdEnd, [] { return rd_items(true); }},
        {"r/qel/man/qel_fit.Rd", "\\arguments{", "\\code{w} or \\code{equal_weights}, not more than one.}",
         "\\item{per_condition}{The parameters that take one value per experimental condition of the trials'",
         rd_capacity_model},
        {"r/qel/man/qel_fit.Rd", "\\arguments{", "\\code{condition} column (two or more conditions), any of",
         "Per-condition values are named \\code{C[cue]}, \\code{w1[cue]}, \\dots}",
         [] { return kind_list(true, [](const std::string& n) { return "\\code{\"" + n + "\"}"; }, ".", "    ", 104); }},
        {"r/qel/man/qel_parameters.Rd", "\\usage{", kRdBegin, kRdEnd,
         [] { return r_arguments(false, "               ", "               ", true); }},
        {"r/qel/man/qel_parameters.Rd", "\\arguments{", kRdBegin, kRdEnd, [] { return rd_items(false); }},
        {"toolbox/qelfit.m", "", "%   The parameters, each held fixed at the value given:",
         "%   The other options:", octave_fit_options},
        {"toolbox/qelfit.m", "", "%                      or 'equal_weights', not more than one.",
         "%     'per_condition'  the parameters that take one value per experimental", octave_capacity_model},
        {"toolbox/qelfit.m", "", "%                      condition: a string or a cell array of strings of",
         "%                      (default {}: all shared). The trials",
         [] { return kind_list(true, [](const std::string& n) { return "'" + n + "'"; }, "", "%" + std::string(22, ' '), 76); }},
        {"toolbox/qelfit.m", "", "%                      condition (the label) and any of",
         "%                      ([]: not fixed there), e.g.",
         [] { return kind_list(false, [](const std::string& n) { return n; }, "", "%" + std::string(22, ' '), 76); }},
        {"toolbox/qelloglik.m", "", "%     PARAMS   A struct with the fields (see QELFIT for the model)",
         "%              or fits of QELFIT (their estimates), one or several.", octave_loglik_fields},
    };
}

// The files are read as binary, so a line ending in CR LF keeps its CR; dropping it here lets such
// a line match a marker. A blank line gives an empty text.
std::string trimmed(const std::string& s) {
    const std::size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t\r");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// Compares whole lines, so a marker that is only part of a longer line is not found. "Not found"
// is lines.size(), and a start at or past the end gives the same, which lets main() chain three
// searches and test the results once.
std::size_t find_line(const Lines& lines, std::size_t from, const std::string& line) {
    const std::string wanted = trimmed(line);
    for (std::size_t i = from; i < lines.size(); ++i)
        if (trimmed(lines[i]) == wanted) return i;
    return lines.size();
}

// Appends to `lines`, so the caller passes an empty list. The line ends are not kept: a last line
// without one reads the same as a last line with one, and that alone does not make a file count as
// changed.
bool read_lines(const std::string& path, Lines& lines) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return true;
}

// The file written whole: into a neighbour first, then renamed over it.
bool write_lines(const std::string& path, const Lines& lines) {
    // In the same directory, so the rename does not have to cross file systems.
    const std::string temporary = path + ".generating";
    {
        // The inner scope closes the stream before the rename. A failed flush returns before the
        // rename, leaving the real file as it was.
        std::ofstream out(temporary, std::ios::binary);
        for (const std::string& line : lines) out << line << '\n';
        if (!out.flush()) return false;
    }
    return std::rename(temporary.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Exit status: 0 when done or up to date, 1 when a file cannot be read or written, a marker is
    // missing or --check finds a difference, 2 for wrong usage.
    const bool check = argc == 3 && std::string(argv[1]) == "--check";
    if (argc != 2 && !check) {
        std::cerr << "usage: qel_parameter_blocks [--check] SOURCE_DIR\n";
        return 2;
    }
    const std::string root = argv[argc - 1];
    std::vector<std::string> files;
    // Lists a file once however many blocks it has, in order of first appearance, so that all its
    // blocks go into one copy and one write.
    for (const Block& b : blocks())
        if (std::find(files.begin(), files.end(), b.file) == files.end()) files.push_back(b.file);
    int stale = 0;
    for (const std::string& file : files) {
        const std::string path = root + "/" + file;
        Lines lines;
        if (!read_lines(path, lines)) {
            std::cerr << "qel_parameter_blocks: cannot read " << path << "\n";
            return 1;
        }
        // The edits go into a copy and the original stays for the comparison below. The copy is
        // written only after all the file's blocks have been placed, so a missing marker leaves
        // this file untouched, though files earlier in the list may already be rewritten.
        Lines updated = lines;
        for (const Block& b : blocks()) {
            if (file != b.file) continue;
            // Searches the updated lines, not the original ones, because a block placed earlier
            // may have changed the number of lines and moved the markers.
            const std::size_t within = *b.within ? find_line(updated, 0, b.within) : 0;
            const std::size_t begin = find_line(updated, within, b.begin);
            // Starts one line further on, so the `begin` line cannot also serve as the `end` line.
            const std::size_t end = find_line(updated, begin + 1, b.end);
            if (within == updated.size() || begin >= updated.size() || end >= updated.size()) {
                std::cerr << "qel_parameter_blocks: " << file << " has no line \"" << trimmed(b.begin)
                          << "\" followed by \"" << trimmed(b.end) << "\""
                          << (*b.within ? " after \"" + trimmed(b.within) + "\"" : std::string()) << "\n";
                return 1;
            }
            const Lines block = b.lines();
            updated.erase(updated.begin() + static_cast<long>(begin) + 1, updated.begin() + static_cast<long>(end));
            updated.insert(updated.begin() + static_cast<long>(begin) + 1, block.begin(), block.end());
        }
        // A file that is already right is not written, so its modification time does not change
        // and nothing is rebuilt on its account.
        if (updated == lines) continue;
        ++stale;
        if (check) {
            std::cerr << file << " differs from what the parameter table gives; run scripts/generate\n";
        } else if (!write_lines(path, updated)) {
            std::cerr << "qel_parameter_blocks: cannot write " << path << "\n";
            return 1;
        } else {
            std::cout << "wrote " << file << "\n";
        }
    }
    // Differences count as a failure only under --check; otherwise they have just been written out
    // and the run succeeded.
    return check && stale ? 1 : 0;
}
