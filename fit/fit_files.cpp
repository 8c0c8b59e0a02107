// Fits saved to text and read back: every field of a result, doubles as
// %.17g so that they return bit for bit, with the library's version and
// the fits' provenance (trials digest, options and seed).
#include "model_fit.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

#include "cells.h"
#include "content_digest.h"

namespace qelfit {

// Written on the "library" line of each saved file. parse_fits reads that line and drops its
// value, so changing this string does not stop older files from loading; the format number decides
// that.
const char* const kLibraryVersion = "0.1.0";

namespace {

// The version of the file format; a reader refuses a later one. Format 1
// ends at "end"; format 2 adds a last line "digest <16 hex digits>", the
// 64-bit FNV-1a hash of every byte before it; format 3 adds each fit's
// "warning_kinds" after its warnings (older files: the kinds recovered
// from the sentences) and, after the options, the fit's model and its
// search's settings ("model" and "search", as model_text and search_text
// give them). A fit of an older format takes its model from its options
// (restore_model).
constexpr int kFormatVersion = 3;
// The key of the first line, followed by the format number, as in "qel-fits 3". parse_fits tests
// for it before reading anything else, so that an unrelated file gets a plain message.
constexpr const char* kMagic = "qel-fits";
// A saved file larger than this is not a file of fits.
constexpr std::size_t kLargestFile = std::size_t(1) << 30;

// NaN and the infinities are spelled out here because printf's spelling of them varies between C
// libraries, and Reader::real_of accepts exactly these three words. A NaN comes back as a NaN, but
// without its sign or payload.
std::string number(double x) {
    if (std::isnan(x)) return "nan";
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
    // The longest text %.17g gives for a double has 24 characters, as in -1.7976931348623157e+308,
    // so 40 leaves room to spare.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", x);
    return buf;
}

// Hashes the first length bytes of the text. The view avoids copying a large file, and a length
// past the end is cut to the size of the text. The writer passes its whole output, the reader the
// part before the digest's line.
std::string content_digest(const std::string& text, std::size_t length) {
    return detail::content_digest(std::string_view(text).substr(0, length));
}

// Keeps a text on one line and free of raw tabs, since a line end closes a field and a tab
// separates the items of Writer::texts. The backslash is doubled so that Reader::unescaped can
// undo the result without doubt: a real tab becomes backslash and t, while a backslash followed by
// t becomes two backslashes and t.
std::string escaped(const std::string& s) {
    std::string out;
    // Unsigned, so that bytes from 0x80 up are not taken for negative values below 0x20. They pass
    // through unchanged, which keeps UTF-8 text readable in the file.
    for (unsigned char c : s) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c < 0x20 || c == 0x7f) {
            // Holds a backslash, x, two hex digits and the closing zero: five of the eight bytes.
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// ---- writing ---------------------------------------------------------------

struct Writer {
    // Everything written so far. format_fits also hashes it for the digest, so whatever must be
    // covered has to be appended before that.
    std::string out;
    // The space after the key is written even for an empty text, so "end" is saved with a trailing
    // space. Reader::next_is counts on that space to tell a key from a longer one that begins
    // alike.
    void text(const char* key, const std::string& s) { out += std::string(key) + " " + escaped(s) + "\n"; }
    // The count comes first, then a tab before each item. This tells an empty list ("names 0")
    // from a list of one empty text ("names 1" and a tab).
    void texts(const char* key, const std::vector<std::string>& v) {
        out += std::string(key) + " " + std::to_string(v.size());
        for (const std::string& s : v) out += "\t" + escaped(s);
        out += "\n";
    }
    // The count lets the reader notice a line that lost or gained numbers: two values are written
    // as "estimate 2 0.5 nan".
    void numbers(const char* key, const std::vector<double>& v) {
        out += std::string(key) + " " + std::to_string(v.size());
        for (double x : v) out += " " + number(x);
        out += "\n";
    }
    // Widened to double so that the flags print as the digits 0 and 1, not as control characters.
    void flags(const char* key, const std::vector<char>& v) {
        numbers(key, std::vector<double>(v.begin(), v.end()));
    }
    void whole(const char* key, long long n) { out += std::string(key) + " " + std::to_string(n) + "\n"; }
    void real(const char* key, double x) { out += std::string(key) + " " + number(x) + "\n"; }
};

const char* model_name(CapacityModel m) {
    return capacity_model_name(m);
}

// ---- reading ---------------------------------------------------------------

struct Reader {
    std::vector<std::string> lines;
    // Counted from 0 for the next line, which makes it the number, counted from 1, of the line
    // just read. That is why fail can report it as it is, and why parse_fits copies it into
    // FitLines after a read.
    std::size_t at = 0;  // the next line
    std::string source;

    [[noreturn]] void fail(const std::string& what) const { fail_at(at, what); }
    // For checks made after reading has moved on: the caller gives the line that held the value.
    // Like fail, it throws DataError and does not return, so code after a call may rely on the
    // condition tested.
    [[noreturn]] void fail_at(std::size_t line, const std::string& what) const {
        throw DataError(source + ":" + std::to_string(line) + ": " + what);
    }
    // Whether the next line has this key.
    bool next_is(const char* key) const {
        // Compares the key together with its space, so "model" does not match a key such as
        // "model_x". It does not move on; the line is still there for value to read.
        return at < lines.size() && lines[at].compare(0, std::strlen(key) + 1, std::string(key) + " ") == 0;
    }
    // The value of the next line, which must have this key.
    std::string value(const char* key) {
        if (at >= lines.size()) {
            ++at;
            fail(std::string("the file ends before \"") + key + "\"");
        }
        // Moves on before the key is tested, so a failure here or in the caller's parsing of the
        // value names this line.
        const std::string& line = lines[at++];
        // Splits at the first space, so the value may hold spaces of its own. A line with no space
        // is all key, and its value is empty.
        const std::size_t space = line.find(' ');
        const std::string k = line.substr(0, space);
        if (k != key) fail(std::string("expected \"") + key + "\", found \"" + k + "\"");
        return space == std::string::npos ? std::string() : line.substr(space + 1);
    }
    // Undoes escaped. An escape that escaped does not produce, such as a backslash before q, is
    // refused and not passed through, so damage to a text shows.
    std::string unescaped(const std::string& s) {
        std::string out;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] != '\\') {
                out += s[i];
                continue;
            }
            if (++i >= s.size()) fail("a text ends in a lone backslash");
            switch (s[i]) {
                case '\\': out += '\\'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'x': {
                    // Here i stands on the x, so both digits exist if i + 2 is still inside the
                    // text.
                    if (i + 2 >= s.size()) fail("a \\x escape needs two hex digits");
                    const std::string hex = s.substr(i + 1, 2);
                    char* end = nullptr;
                    const long c = std::strtol(hex.c_str(), &end, 16);
                    if (hex.size() != 2 || *end) fail("a \\x escape needs two hex digits");
                    out += static_cast<char>(c);
                    // Steps onto the second digit; the loop's own ++i then moves past it.
                    i += 2;
                    break;
                }
                default: fail(std::string("unknown escape \\") + s[i]);
            }
        }
        return out;
    }
    std::string text(const char* key) { return unescaped(value(key)); }
    // Both limits are included. Passing the same number twice demands exactly that value, as
    // parse_fits does for the number of each fit.
    long long whole(const char* key, long long low, long long high) {
        const std::string v = value(key);
        char* end = nullptr;
        // strtoll reports overflow through errno but does not clear it on success, so an old error
        // would otherwise make a good number fail.
        errno = 0;
        const long long n = std::strtoll(v.c_str(), &end, 10);
        if (v.empty() || *end || errno || n < low || n > high)
            fail(std::string(key) + " must be a whole number from " + std::to_string(low) + " to " +
                 std::to_string(high) + ", not \"" + v + "\"");
        return n;
    }
    // Returns false for a token that is not entirely a number. The three special words must match
    // exactly; other spellings that strtod knows, such as "infinity", and overflowing numbers such
    // as 1e999 fail the finite test. errno is not consulted, because strtod may set it for a tiny
    // subnormal value that was read correctly.
    static bool real_of(const std::string& token, double& x) {
        if (token == "nan") x = std::nan("");
        else if (token == "inf") x = HUGE_VAL;
        else if (token == "-inf") x = -HUGE_VAL;
        else {
            char* end = nullptr;
            x = std::strtod(token.c_str(), &end);
            return !token.empty() && !*end && std::isfinite(x);
        }
        return true;
    }
    double real(const char* key) {
        const std::string v = value(key);
        double x;
        if (!real_of(v, x)) fail(std::string(key) + " must be a number, not \"" + v + "\"");
        return x;
    }
    // Reads the tokens to the end of the line and compares their number with the count afterwards,
    // so a damaged count reserves no memory. "3 0.1 0.2" fails as having 2 numbers, not 3.
    std::vector<double> numbers(const char* key) {
        std::istringstream in(value(key));
        std::size_t n = 0;
        if (!(in >> n)) fail(std::string(key) + " must begin with its count");
        std::vector<double> v;
        std::string token;
        while (in >> token) {
            double x;
            if (!real_of(token, x)) fail(std::string(key) + ": \"" + token + "\" is not a number");
            v.push_back(x);
        }
        if (v.size() != n) fail(std::string(key) + " has " + std::to_string(v.size()) + " numbers, not " +
                                std::to_string(n));
        return v;
    }
    // Checks each value before narrowing it to char; a NaN differs from both 0 and 1 and is
    // refused too.
    std::vector<char> flags(const char* key) {
        std::vector<char> out;
        for (double x : numbers(key)) {
            if (x != 0 && x != 1) fail(std::string(key) + " must hold 0 or 1");
            out.push_back(static_cast<char>(x));
        }
        return out;
    }
    // Splits at the tabs first and undoes the escapes afterwards. In the other order, a tab inside
    // a text would be taken for a separator.
    std::vector<std::string> texts(const char* key) {
        const std::string v = value(key);
        std::vector<std::string> parts;
        std::size_t start = 0;
        for (;;) {
            const std::size_t tab = v.find('\t', start);
            parts.push_back(v.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        // The first part is the count: "2", tab, "a", tab, "b" gives three parts, and 2 equals 3 -
        // 1. An empty list is the single part "0".
        char* end = nullptr;
        const unsigned long n = std::strtoul(parts[0].c_str(), &end, 10);
        if (parts[0].empty() || *end || n != parts.size() - 1)
            fail(std::string(key) + " must give its count, then as many texts");
        std::vector<std::string> out;
        for (std::size_t i = 1; i < parts.size(); ++i) out.push_back(unescaped(parts[i]));
        return out;
    }
};

// The error lists the names the library knows, so it stays right when a model is added there.
CapacityModel model_of(Reader& r) {
    const std::string m = r.text("capacity_model");
    if (const std::optional<CapacityModel> model = parse_capacity_model(m)) return *model;
    const std::vector<std::string> names = capacity_model_names();
    // Joins the names as a sentence would: three names a, b and c give "a, b or c".
    std::string list;
    for (std::size_t i = 0; i < names.size(); ++i)
        list += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
    r.fail("capacity_model must be " + list + ", not \"" + m + "\"");
}

// An empty list gives default Parameters and passes here, because a failed fit is written that
// way; check_layout refuses it for a fit that was made. The ranges and the length are checked
// before from_vector, so it gets a vector that fits its two sizes.
Parameters parameters_of(Reader& r, const char* key, int positions, int kmax) {
    const std::vector<double> x = r.numbers(key);
    if (x.empty()) return Parameters();
    if (positions < 1 || kmax < 0 || kmax > positions)
        r.fail(std::string(key) + " need positions of at least 1 and a kmax from 0 to the positions");
    // With 4 positions and a kmax of 2 the line must hold 4 + 2 + 6 = 12 numbers.
    if (static_cast<int>(x.size()) != positions + kmax + 6)
        r.fail(std::string(key) + " must hold " + std::to_string(positions + kmax + 6) + " numbers");
    return from_vector(x, positions, kmax);
}

// A fit's names as the library names its parameters, and one set of
// parameters per condition: what the hosts rely on to lay the fit out.
void check_layout(Reader& r, const FitResult& f, int positions, int kmax, long long which) {
    // Must run before check_values, which indexes the sets of parameters by f.by_condition.labels
    // and looks up each name. The comparison of names covers their order as well, since the
    // estimates are matched to them by place.
    const std::string fit = "fit " + std::to_string(which);
    if (positions < 1 || kmax < 0 || kmax > positions) r.fail(fit + ": positions and kmax do not describe a fit");
    std::vector<std::string> names;
    // parameter_names reports bad conditions as std::invalid_argument; it is turned into the
    // reader's error here so that the caller learns the source and the line.
    try {
        names = parameter_names(positions, kmax, f.conditions, f.per_condition);
    } catch (const std::invalid_argument& e) {
        r.fail(fit + ": " + e.what());
    }
    if (names != f.names) r.fail(fit + ": its names are not those of its conditions and parameters");
    if (f.estimates.w.empty() || f.by_condition.labels != f.conditions)
        r.fail(fit + ": its estimates by condition do not match its conditions");
}

// The lines each field of a fit was read from, for the checks of its values.
struct FitLines {
    // Line numbers counted from 1, copied from Reader::at right after each field was read.
    // conditions[c] belongs to by_condition.values[c].
    std::size_t estimates = 0, estimate = 0, standard_error = 0, covariance = 0, mean_capacity = 0,
                mean_capacity_se = 0, capacity_profile = 0, log_likelihood = 0, n_trials = 0, aic = 0, bic = 0;
    std::vector<std::size_t> conditions;
};

// The values of a fit that was made: each set of parameters in its range,
// the estimates by name the same numbers as the sets of parameters, bit
// for bit, a log-likelihood that is the log of a probability, and the
// criteria and the number of trials those of the fit.
void check_values(const Reader& r, const FitResult& f, int positions, int kmax, long long which,
                  const FitLines& at) {
    // Expects what parse_fits has checked by then: as many estimates and standard errors as names,
    // as many mean capacities as their names, and labels equal to the conditions. The loops below
    // index by those counts without testing them again.
    const std::string fit = "fit " + std::to_string(which) + " (participant " + f.participant + ")";
    // Turns the library's std::invalid_argument into an error at the line of the set being
    // checked.
    auto in_range = [&](const Parameters& p, std::size_t line, const std::string& what) {
        try {
            detail::check_parameters(p, positions, kmax);
            detail::check_sums(p);
        } catch (const std::invalid_argument& e) {
            r.fail_at(line, fit + ": " + what + ": " + e.what());
        }
    };
    in_range(f.estimates, at.estimates, "estimates");
    for (std::size_t c = 0; c < f.by_condition.values.size(); ++c)
        in_range(f.by_condition.values[c], at.conditions[c], "the estimates of condition " + f.by_condition.labels[c]);
    for (std::size_t j = 0; j < f.estimate.size(); ++j)
        if (!std::isfinite(f.estimate[j]))
            r.fail_at(at.estimate, fit + ": its estimate of " + f.names[j] + " is " + number(f.estimate[j]) +
                                       ", not a finite number");
    // Both copies of the estimates: by name, and as each condition's set.
    const std::vector<std::string> plain = parameter_names(positions, kmax);
    // One set per condition, or the single set of estimates for a fit without conditions, so that
    // the loop over the names treats both cases alike. set_lines holds the line of each.
    std::vector<std::vector<double>> sets;
    std::vector<std::size_t> set_lines;
    if (f.by_condition.values.empty()) {
        sets.push_back(to_vector(f.estimates));
        set_lines.push_back(at.estimates);
    } else {
        // With conditions, f.estimates repeats the first condition's set, so the two must agree
        // exactly.
        if (to_vector(f.estimates) != to_vector(f.by_condition.values[0]))
            r.fail_at(at.estimates, fit + ": its estimates are not those of its first condition, " +
                                        f.by_condition.labels[0] + ": the file was edited or damaged");
        for (std::size_t c = 0; c < f.by_condition.values.size(); ++c) {
            sets.push_back(to_vector(f.by_condition.values[c]));
            set_lines.push_back(at.conditions[c]);
        }
    }
    // A plain name stands for a value shared by all conditions and is compared with every set; a
    // name with a label in brackets is compared with that condition's set alone.
    for (std::size_t j = 0; j < f.names.size(); ++j) {
        const std::string& name = f.names[j];
        const std::size_t bracket = name.find('[');
        const std::string kind = name.substr(0, bracket);
        // The place of the name in the plain list is used as an index into the sets, so
        // parameter_names without conditions must keep the order of to_vector.
        const std::size_t k = static_cast<std::size_t>(std::find(plain.begin(), plain.end(), kind) - plain.begin());
        if (k == plain.size()) r.fail_at(at.estimate, fit + ": it names an unknown parameter " + name);
        std::size_t first = 0, last = sets.size();
        if (bracket != std::string::npos) {
            // Takes what lies between the first bracket and the last character: in "b[red]" the
            // bracket is at 1 and the size is 6, so 6 - 1 - 2 = 3 characters from place 2 give
            // "red". A label may itself hold brackets.
            const std::string label = name.substr(bracket + 1, name.size() - bracket - 2);
            first = static_cast<std::size_t>(
                std::find(f.by_condition.labels.begin(), f.by_condition.labels.end(), label) -
                f.by_condition.labels.begin());
            if (first == sets.size()) r.fail_at(at.estimate, fit + ": it names an unknown condition in " + name);
            last = first + 1;
        }
        // Exact equality is right here, because both copies were written with 17 significant
        // digits and read back to the same doubles.
        for (std::size_t c = first; c < last; ++c)
            if (!(sets[c][k] == f.estimate[j]))
                r.fail_at(set_lines[c], fit + ": its estimate of " + name + " is " + number(f.estimate[j]) +
                                            " by name but " + number(sets[c][k]) +
                                            " here: the file was edited or damaged");
    }
    // NaN is accepted as a standard error; a negative or infinite one is not. The covariance below
    // likewise may hold NaN but no infinity.
    for (std::size_t j = 0; j < f.standard_error.size(); ++j)
        if (!(std::isnan(f.standard_error[j]) || (f.standard_error[j] >= 0 && std::isfinite(f.standard_error[j]))))
            r.fail_at(at.standard_error, fit + ": the standard error of " + f.names[j] + " is " +
                                             number(f.standard_error[j]) + ", not a finite number of 0 or more");
    for (double x : f.covariance)
        if (std::isinf(x)) r.fail_at(at.covariance, fit + ": its covariance holds an infinite number");
    for (std::size_t j = 0; j < f.mean_capacity.size(); ++j) {
        // Written as a negated range so that a NaN, which fails both comparisons, is refused.
        if (!(f.mean_capacity[j] >= 0 && f.mean_capacity[j] <= kmax))
            r.fail_at(at.mean_capacity, fit + ": its mean capacity " + f.mean_capacity_names[j] + " is " +
                                            number(f.mean_capacity[j]) + ", not a number from 0 to kmax (" +
                                            std::to_string(kmax) + ")");
        const double se = f.mean_capacity_se[j];
        if (!(std::isnan(se) || (se >= 0 && std::isfinite(se))))
            r.fail_at(at.mean_capacity_se, fit + ": the standard error of " + f.mean_capacity_names[j] + " is " +
                                               number(se) + ", not a finite number of 0 or more");
    }
    // Minus infinity passes, being the log of a probability of 0. The fit's own log_likelihood
    // below must be finite.
    for (double x : f.capacity_profile)
        if (std::isnan(x) || x > 0)
            r.fail_at(at.capacity_profile, fit + ": its capacity profile holds " + number(x) +
                                               ", not a log-likelihood (0 or less)");
    if (!(std::isfinite(f.log_likelihood) && f.log_likelihood <= 0))
        r.fail_at(at.log_likelihood, fit + ": log_likelihood is " + number(f.log_likelihood) +
                                         ", not a finite number of 0 or less (the log of a probability)");
    // The digest of the trials ends with their number (modulo 2^32) in hex.
    if (f.trials_digest.size() == 24) {
        // With 300 trials the text is "0000012c", compared with characters 16 to 23 of the digest.
        // A digest of another length, an empty one included, skips this check.
        char buf[16];
        std::snprintf(buf, sizeof buf, "%08llx", static_cast<unsigned long long>(f.n_trials & 0xffffffffull));
        if (f.trials_digest.compare(16, 8, buf) != 0)
            r.fail_at(at.n_trials, fit + ": n_trials is " + std::to_string(f.n_trials) +
                                       ", not the number of trials of its trials_digest " + f.trials_digest);
    }
    // The tolerance is relative, and absolute for values below 1, since the sum worked out here
    // may round differently from the saved one. A NaN fails it.
    auto criterion = [&](double value, double expected, std::size_t line, const char* name) {
        if (!(std::fabs(value - expected) <= 1e-9 * std::max(1.0, std::fabs(expected))))
            r.fail_at(line, fit + ": " + name + " is " + number(value) + ", not " + number(expected) +
                                " as its log_likelihood, n_free and n_trials give");
    };
    // A log-likelihood of -1000 with 5 free parameters gives 2000 + 10 = 2010, and the saved value
    // may differ by about 2e-6.
    criterion(f.aic, -2 * f.log_likelihood + 2 * f.n_free, at.aic, "aic");
    // Without trials the logarithm would be minus infinity, so bic is then left unchecked.
    if (f.n_trials > 0)
        criterion(f.bic, -2 * f.log_likelihood + f.n_free * std::log(static_cast<double>(f.n_trials)), at.bic, "bic");
}

}  // namespace

// A new entry of the map starts at 0, so the second fit of a participant brings it to 2 and
// throws. An empty list passes.
void check_one_fit_per_participant(const std::vector<std::string>& participants) {
    std::map<std::string, int> seen;
    for (const std::string& p : participants)
        if (++seen[p] == 2)
            throw std::invalid_argument("the fits hold participant " + p + " twice; keep one fit per participant");
}

// The order of the lines is part of the format: parse_fits asks for the keys in this same order,
// so a line added or moved here needs the same change there, and a new format number if older
// files lack it.
std::string format_fits(const std::vector<FitResult>& fits) {
    // Refuses a repeated participant before any text is made, since parse_fits would not read such
    // a file back.
    std::vector<std::string> participants;
    for (const FitResult& f : fits) participants.push_back(f.participant);
    check_one_fit_per_participant(participants);
    Writer w;
    w.whole(kMagic, kFormatVersion);
    w.text("library", kLibraryVersion);
    w.whole("fits", static_cast<long long>(fits.size()));
    for (std::size_t i = 0; i < fits.size(); ++i) {
        const FitResult& f = fits[i];
        // Fits are numbered from 1, and the reader demands that exact sequence.
        w.whole("fit", static_cast<long long>(i + 1));
        w.text("participant", f.participant);
        w.whole("ok", f.ok);
        w.text("message", f.message);
        w.texts("warnings", f.warnings);
        // Makes exactly one kind per warning, because the reader refuses unequal counts. Warnings
        // beyond the end of warning_kinds are saved as other.
        std::vector<std::string> kinds;
        for (std::size_t k = 0; k < f.warnings.size(); ++k)
            kinds.push_back(info(k < f.warning_kinds.size() ? f.warning_kinds[k] : WarningKind::other).name);
        w.texts("warning_kinds", kinds);
        w.text("trials_digest", f.trials_digest);
        w.text("options", f.options);
        // A fit whose model is missing is saved with both texts empty. The reader takes an empty
        // model as the sign to call restore_model.
        w.text("model", f.model_missing.empty() ? model_text(f.model) : "");
        w.text("search", f.model_missing.empty() ? search_text(f.search) : "");
        w.texts("not_estimated", f.not_estimated);
        w.texts("conditions", f.conditions);
        w.texts("per_condition", f.per_condition);
        w.texts("names", f.names);
        // Both sizes come from the vectors themselves. A fit with no estimates gives 0 positions
        // and a kmax of -1, which is why the reader accepts -1.
        const int positions = static_cast<int>(f.estimates.w.size());
        const int kmax = static_cast<int>(f.estimates.capacity.size()) - 1;
        w.whole("positions", positions);
        w.whole("kmax", kmax);
        // A failed fit is saved with an empty list whatever its estimates hold; parse_fits refuses
        // a failed fit that has some.
        w.numbers("estimates", f.ok ? to_vector(f.estimates) : std::vector<double>());
        w.texts("by_condition", f.by_condition.labels);
        // The reader expects one such line for each label above, so labels and values must have
        // the same length.
        for (const Parameters& p : f.by_condition.values) w.numbers("condition_estimates", to_vector(p));
        w.numbers("estimate", f.estimate);
        w.numbers("standard_error", f.standard_error);
        w.flags("is_free", f.is_free);
        w.flags("at_bound", f.at_bound);
        w.numbers("covariance", f.covariance);
        w.texts("mean_capacity_names", f.mean_capacity_names);
        w.numbers("mean_capacity", f.mean_capacity);
        w.numbers("mean_capacity_se", f.mean_capacity_se);
        w.text("capacity_model", model_name(f.capacity_model));
        w.numbers("capacity_profile", f.capacity_profile);
        w.whole("capacity_K", f.capacity_K);
        w.numbers("capacity_K_set", std::vector<double>(f.capacity_K_set.begin(), f.capacity_K_set.end()));
        w.real("log_likelihood", f.log_likelihood);
        w.whole("n_free", f.n_free);
        w.whole("n_trials", static_cast<long long>(f.n_trials));
        w.real("aic", f.aic);
        w.real("bic", f.bic);
        w.whole("iterations", f.iterations);
        w.whole("converged", f.converged);
    }
    w.text("end", "");
    // The digest is worked out before text appends its line, so it covers everything up to and
    // including the line end after "end", but not itself.
    w.text("digest", content_digest(w.out, w.out.size()));
    return w.out;
}

// Reads in one pass and throws DataError at the first fault, so the caller gets either all the
// fits or none. Messages carry the source and a line number.
std::vector<FitResult> parse_fits(const std::string& text, const std::string& source) {
    Reader r;
    r.source = source;
    std::size_t start = 0;
    // Each line must close with a line end, the last one too; a missing one shows a file cut short
    // even in format 1, which has no digest.
    while (start < text.size()) {
        const std::size_t nl = text.find('\n', start);
        if (nl == std::string::npos) {
            // The unfinished line is not in r.lines, so its number is one more than their count.
            r.at = r.lines.size() + 1;
            r.fail("the last line has no line end: the file was cut short");
        }
        r.lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    if (r.lines.empty() || r.lines[0].rfind(std::string(kMagic) + " ", 0) != 0) {
        // Nothing has been read yet and r.at is 0, so the line is set by hand.
        r.at = 1;
        r.fail("not a file of saved fits (it does not begin \"qel-fits\")");
    }
    // The upper limit is far above kFormatVersion so that a later format gets the message below,
    // not one about a number out of range.
    const long long version = r.whole(kMagic, 1, 1000000);
    if (version > kFormatVersion)
        r.fail("saved in format " + std::to_string(version) + " by a later version of the library; this one reads "
               "format " + std::to_string(kFormatVersion));
    r.text("library");
    // The count reserves no memory; if it is too large, the loop fails at the first "fit" line
    // that is not there.
    const long long n = r.whole("fits", 0, 100000000);
    std::vector<FitResult> fits;
    std::map<std::string, long long> seen;  // each participant's fit
    for (long long i = 0; i < n; ++i) {
        FitResult f;
        FitLines at;
        r.whole("fit", i + 1, i + 1);
        f.participant = r.text("participant");
        // emplace leaves an existing entry alone, so on a repeat first.first->second is still the
        // number of the earlier fit, for the message.
        const auto first = seen.emplace(f.participant, i + 1);
        if (!first.second)
            r.fail("the fits hold participant " + f.participant + " twice (fits " +
                   std::to_string(first.first->second) + " and " + std::to_string(i + 1) + ")");
        f.ok = r.whole("ok", 0, 1) != 0;
        f.message = r.text("message");
        f.warnings = r.texts("warnings");
        // Required from format 3; read where an older file holds them.
        if (version >= 3 || r.next_is("warning_kinds")) {
            const std::vector<std::string> kinds = r.texts("warning_kinds");
            if (kinds.size() != f.warnings.size())
                r.fail("fit " + std::to_string(i + 1) + " has " + std::to_string(kinds.size()) +
                       " warning kinds for its " + std::to_string(f.warnings.size()) + " warnings");
            for (const std::string& k : kinds) f.warning_kinds.push_back(warning_kind_named(k));
        } else {
            for (const std::string& w : f.warnings) f.warning_kinds.push_back(warning_kind_of_text(w));
        }
        f.trials_digest = r.text("trials_digest");
        f.options = r.text("options");
        // Required from format 3; read where an older file holds them.
        bool restore = version < 3;
        if (version >= 3 || r.next_is("model")) {
            restore = false;
            const std::string model = r.text("model");
            const std::string search = r.text("search");
            if (model.empty()) {
                restore = true;
            } else {
                try {
                    f.model = model_from_text(model);
                    f.search = search_from_text(search);
                } catch (const std::invalid_argument& e) {
                    // Both lines have been read and r.at is the search's, so r.at - 1 is the
                    // model's, the first of the pair; an error in either text is reported there.
                    r.fail_at(r.at - 1, "fit " + std::to_string(i + 1) + ": its model or search cannot be read: " +
                                            e.what());
                }
            }
        }
        f.not_estimated = r.texts("not_estimated");
        f.conditions = r.texts("conditions");
        f.per_condition = r.texts("per_condition");
        f.names = r.texts("names");
        const int positions = static_cast<int>(r.whole("positions", 0, 32));
        const int kmax = static_cast<int>(r.whole("kmax", -1, 32));
        f.estimates = parameters_of(r, "estimates", positions, kmax);
        // Stored at once, before the next read moves r.at on; the same holds for the other lines
        // kept in at.
        at.estimates = r.at;
        // A failed fit is written without estimates; one that holds them was edited.
        if (!f.ok && !f.estimates.w.empty())
            r.fail("fit " + std::to_string(i + 1) + " (participant " + f.participant +
                   "): a failed fit holds no estimates");
        f.by_condition.labels = r.texts("by_condition");
        for (std::size_t c = 0; c < f.by_condition.labels.size(); ++c) {
            f.by_condition.values.push_back(parameters_of(r, "condition_estimates", positions, kmax));
            at.conditions.push_back(r.at);
        }
        f.estimate = r.numbers("estimate");
        at.estimate = r.at;
        f.standard_error = r.numbers("standard_error");
        at.standard_error = r.at;
        f.is_free = r.flags("is_free");
        f.at_bound = r.flags("at_bound");
        f.covariance = r.numbers("covariance");
        at.covariance = r.at;
        // Checked before check_layout and check_values, which index these vectors by name. The
        // covariance is a full square: 3 names need 9 numbers. Failed fits skip all three checks.
        const std::size_t k = f.names.size();
        if (f.ok && (f.estimate.size() != k || f.standard_error.size() != k || f.is_free.size() != k ||
                     f.at_bound.size() != k || f.covariance.size() != k * k))
            r.fail("fit " + std::to_string(i + 1) + ": its estimates do not match its " + std::to_string(k) +
                   " names");
        if (f.ok) check_layout(r, f, positions, kmax, i + 1);
        f.mean_capacity_names = r.texts("mean_capacity_names");
        f.mean_capacity = r.numbers("mean_capacity");
        at.mean_capacity = r.at;
        f.mean_capacity_se = r.numbers("mean_capacity_se");
        at.mean_capacity_se = r.at;
        if (f.mean_capacity.size() != f.mean_capacity_names.size() ||
            f.mean_capacity_se.size() != f.mean_capacity_names.size())
            r.fail("fit " + std::to_string(i + 1) + ": its mean capacities do not match their names");
        f.capacity_model = model_of(r);
        f.capacity_profile = r.numbers("capacity_profile");
        at.capacity_profile = r.at;
        f.capacity_K = static_cast<int>(r.whole("capacity_K", -1, 32));
        // A NaN fails the comparisons and a fraction differs from its floor, so the cast to int
        // below is exact.
        for (double K : r.numbers("capacity_K_set")) {
            if (!(K >= 0 && K <= 32 && K == std::floor(K))) r.fail("capacity_K_set must hold whole numbers from 0 to 32");
            f.capacity_K_set.push_back(static_cast<int>(K));
        }
        f.log_likelihood = r.real("log_likelihood");
        at.log_likelihood = r.at;
        f.n_free = static_cast<int>(r.whole("n_free", 0, 1000000));
        f.n_trials = static_cast<std::size_t>(r.whole("n_trials", 0, 1000000000000ll));
        at.n_trials = r.at;
        f.aic = r.real("aic");
        at.aic = r.at;
        f.bic = r.real("bic");
        at.bic = r.at;
        f.iterations = static_cast<int>(r.whole("iterations", 0, 1000000000));
        f.converged = r.whole("converged", 0, 1) != 0;
        // Waits until the whole fit is read, because it compares fields from both ends of it, such
        // as the log-likelihood with aic, n_free and n_trials.
        if (f.ok) check_values(r, f, positions, kmax, i + 1, at);
        if (restore) restore_model(f);
        fits.push_back(std::move(f));
    }
    r.value("end");
    if (version >= 2) {
        // Every byte before the digest's line, line ends included.
        std::size_t length = 0;
        // r.at is the number of lines read so far, "end" included. Each adds 1 for its line end:
        // the lines "ab" and "c" make 3 + 2 = 5 bytes. This has to come before the digest is read,
        // which moves r.at on.
        for (std::size_t l = 0; l < r.at; ++l) length += r.lines[l].size() + 1;
        const std::string written = r.text("digest");
        if (written != content_digest(text, length))
            r.fail("the file's digest " + written + " is not that of its content, " + content_digest(text, length) +
                   ": the file was edited or damaged after it was saved");
    }
    // Catches text added after the end, which the digest does not cover.
    if (r.at != r.lines.size()) r.fail("unexpected lines after the last fit");
    return fits;
}

// The text is complete before write_file_whole is called, so if format_fits throws, the file at
// path is not touched.
void write_fits(const std::vector<FitResult>& fits, const std::string& path) {
    write_file_whole(format_fits(fits), path);
}

std::vector<FitResult> read_fits(const std::string& path) {
    if (path.empty()) throw std::invalid_argument("the file name is empty");
    // Binary, so that no platform changes the line ends: the digest is taken over the exact bytes
    // that were saved.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw DataError(path + ": cannot open the file: " + std::strerror(errno));
    std::string text;
    char buf[1 << 16];
    // The last block is usually short, which makes read fail although bytes arrived; gcount lets
    // those through, and the loop stops when a read brings none.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        text.append(buf, static_cast<std::size_t>(in.gcount()));
        // Tested after each block, so an oversized file is given up at most 64 KiB past the limit
        // and is not read to its end.
        if (text.size() > kLargestFile) throw DataError(path + ": too large for a file of saved fits");
    }
    return parse_fits(text, path);
}

}  // namespace qelfit
