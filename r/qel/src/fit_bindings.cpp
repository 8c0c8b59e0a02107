// The fitting library as the R package sees it: trials as columns,
// parameters as lists, fit results as lists that come back whole (so that a
// saved fit still tests and summarises), every long call stoppable by
// Ctrl-C. R objects are read and made on R's thread only, before and after
// the library's work; the library's worker threads never see R.
#include "model_fit.h"
#include "refits.h"
#include "result_fields.h"
#include "option_checks.h"
#include "parameter_table.h"
#include "r_host.h"
#include "summary_table.h"
#include "trials.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

using Rcpp::List;
using Rcpp::Named;

namespace {

// ---- small conversions ------------------------------------------------------

std::vector<std::string> texts(SEXP x) {
    // NULL stands for "not given" throughout the R side, and an empty vector says the same to the
    // library. Without this test the conversion below would see NULL itself.
    if (Rf_isNull(x)) return {};
    return Rcpp::as<std::vector<std::string>>(x);
}

// The same rule for NULL as texts. Integer and logical vectors are accepted too, since Rcpp
// converts them to doubles.
std::vector<double> numbers(SEXP x) {
    if (Rf_isNull(x)) return {};
    return Rcpp::as<std::vector<double>>(x);
}

// Flags are held as chars in the library; any nonzero char becomes TRUE, so the result never
// contains NA.
Rcpp::LogicalVector logicals(const std::vector<char>& flags) {
    Rcpp::LogicalVector out(flags.size());
    for (std::size_t i = 0; i < flags.size(); ++i) out[i] = flags[i] != 0;
    return out;
}

// The reverse of logicals. Comparing with TRUE makes NA count as false, because R stores NA as a
// distinct integer value that a plain truth test would take for true.
std::vector<char> flags(SEXP x) {
    std::vector<char> out;
    if (Rf_isNull(x)) return out;
    Rcpp::LogicalVector v(x);
    for (R_xlen_t i = 0; i < v.size(); ++i) out.push_back(v[i] == TRUE);
    return out;
}

// A reported set as the CSV format writes it: "1 4 6".
std::string positions_text(std::uint32_t set) {
    // Bit p - 1 stands for position p. The set 41 is 32 + 8 + 1, so bits 0, 3 and 5 are on and the
    // text is "1 4 6". An empty set gives an empty string.
    std::string out;
    for (int p = 1; p <= 32; ++p)
        if (set >> (p - 1) & 1u) out += (out.empty() ? "" : " ") + std::to_string(p);
    return out;
}

// ---- trials -----------------------------------------------------------------

// The trials as named columns: participant, condition (when the trials
// have one), exposure, masked, display, reported (when they have
// outcomes), then the extra columns, all text but exposure and masked.
List trial_columns(const qelfit::Trials& t) {
    const std::size_t n = t.size();
    List out;
    std::vector<std::string> names;
    // Trials without participants are treated as one participant called "1", repeated for every
    // row, so R code can rely on the column being there. Condition, by contrast, is left out when
    // absent.
    out.push_back(Rcpp::wrap(t.participant.empty() ? std::vector<std::string>(n, "1") : t.participant));
    names.push_back("participant");
    if (!t.condition.empty()) {
        out.push_back(Rcpp::wrap(t.condition));
        names.push_back("condition");
    }
    out.push_back(Rcpp::wrap(t.exposure));
    names.push_back("exposure");
    out.push_back(logicals(t.masked));
    names.push_back("masked");
    out.push_back(Rcpp::wrap(t.display));
    names.push_back("display");
    // No outcomes at all means no column, as for a design yet to be simulated. A trial in which
    // nothing was reported is different: its entry is an empty string in a column that exists.
    if (!t.reported.empty()) {
        Rcpp::CharacterVector reported(t.reported.size());
        for (std::size_t i = 0; i < t.reported.size(); ++i) reported[i] = positions_text(t.reported[i]);
        out.push_back(reported);
        names.push_back("reported");
    }
    // The extra columns and their names are parallel vectors, so index c must mean the same column
    // in both.
    for (std::size_t c = 0; c < t.extra.size(); ++c) {
        out.push_back(Rcpp::wrap(t.extra[c]));
        names.push_back(t.extra_names[c]);
    }
    // The names are attached at the end in one step. Each push onto the list above must therefore
    // be paired with a push onto names, or later columns would be mislabelled.
    out.attr("names") = Rcpp::wrap(names);
    return out;
}

// Options that are absent keep the defaults of ReadOptions, and so do most that are NULL. The
// final check runs once everything is set, so it sees the options together.
qelfit::ReadOptions read_options(SEXP options_) {
    qelfit::ReadOptions o;
    if (Rf_isNull(options_)) return o;
    List l(options_);
    // This must be a named vector: each name is the model's own word for a column and each value
    // is the column's name in the file. The names are indexed in step with the values.
    if (l.containsElementNamed("columns") && !Rf_isNull(l["columns"])) {
        Rcpp::CharacterVector columns(l["columns"]);
        std::vector<std::string> model = texts(columns.attr("names"));
        for (R_xlen_t i = 0; i < columns.size(); ++i)
            qelfit::set_column(o, model[static_cast<std::size_t>(i)], Rcpp::as<std::string>(columns[i]));
    }
    if (l.containsElementNamed("masked_words") && !Rf_isNull(l["masked_words"])) o.masked_words = texts(l["masked_words"]);
    if (l.containsElementNamed("unmasked_words") && !Rf_isNull(l["unmasked_words"]))
        o.unmasked_words = texts(l["unmasked_words"]);
    if (l.containsElementNamed("exposure_unit")) o.exposure_unit = Rcpp::as<std::string>(l["exposure_unit"]);
    if (l.containsElementNamed("refresh_rate") && !Rf_isNull(l["refresh_rate"]))
        o.refresh_rate = Rcpp::as<double>(l["refresh_rate"]);
    qelfit::check_read_options(o);
    return o;
}

// A table's columns from R: list(list(name, text or NULL, numbers or NULL), ...).
qelfit::Trials trials_of(SEXP table_) {
    List table(table_);
    std::vector<qelfit::TrialColumn> columns;
    columns.reserve(static_cast<std::size_t>(table.size()));
    for (R_xlen_t i = 0; i < table.size(); ++i) {
        List entry(table[i]);
        qelfit::TrialColumn c;
        c.name = Rcpp::as<std::string>(entry[0]);
        c.text = texts(entry[1]);
        c.numbers = numbers(entry[2]);
        columns.push_back(std::move(c));
    }
    return rqel::stoppable([&] { return qelfit::trials_from_columns(columns, "trials"); });
}

// ---- parameters ---------------------------------------------------------------

// A set of parameters as a list of its kinds (the parameter table's order).
List parameters_list(const qelfit::Parameters& p) {
    List out;
    for (const qelfit::ParameterKind& k : qelfit::parameter_kinds()) {
        if (k.block())
            out.push_back(Rcpp::wrap(p.*k.values), k.kind);
        else
            out.push_back(Rcpp::wrap(p.*k.value), k.kind);
    }
    return out;
}

qelfit::Parameters parameters_of(SEXP x) {
    List l(x);
    qelfit::Parameters p;
    for (const qelfit::ParameterKind& k : qelfit::parameter_kinds()) {
        if (k.block())
            p.*k.values = numbers(l[k.kind]);
        else
            p.*k.value = Rcpp::as<double>(l[k.kind]);
    }
    return p;
}

List condition_parameters_list(const qelfit::ConditionParameters& c) {
    List values;
    for (const qelfit::Parameters& p : c.values) values.push_back(parameters_list(p));
    return List::create(Named("labels") = c.labels, Named("values") = values);
}

// Labels and values belong together by position: the label at i names the parameters at i. Their
// order is kept as given, and nothing here compares the two lengths.
qelfit::ConditionParameters condition_parameters_of(SEXP x) {
    List l(x);
    qelfit::ConditionParameters c;
    c.labels = texts(l["labels"]);
    List values(l["values"]);
    for (R_xlen_t i = 0; i < values.size(); ++i) c.values.push_back(parameters_of(values[i]));
    return c;
}

// ---- fit options and results ---------------------------------------------------

qelfit::CapacityModel capacity_model_of(const std::string& name) {
    if (const std::optional<qelfit::CapacityModel> m = qelfit::parse_capacity_model(name)) return *m;
    throw std::invalid_argument("capacity_model must be " + qelfit::capacity_model_choices() + "; got '" + name + "'");
}

// An R value as the library's checks take it: doubles and integers as
// numbers (NA as NaN), logicals as logicals (NA refused as of no class the
// checks take), one string as text, NULL as empty; a matrix with more than
// one row and column is no vector.
qelfit::OptionValue option_value(SEXP x) {
    using Class = qelfit::OptionValue::Class;
    qelfit::OptionValue v;
    if (Rf_isNull(x)) {
        // NULL has the class of a number but no values, which lets the library's checks treat it
        // as an empty vector.
        v.type = Class::number;
        return v;
    }
    // Counts the dimensions longer than one. A 1 by 5 matrix has one, so it passes as a vector; a
    // 2 by 3 matrix has two and does not. Objects without dimensions keep the default.
    SEXP dim = Rf_getAttrib(x, R_DimSymbol);
    if (!Rf_isNull(dim)) {
        int big = 0;
        for (R_xlen_t i = 0; i < Rf_xlength(dim); ++i) big += INTEGER(dim)[i] > 1;
        v.is_vector = big <= 1;
    }
    const R_xlen_t n = Rf_xlength(x);
    // Factors are stored as integers and dates usually as doubles, so they must be turned away
    // before the switch, which would otherwise accept their internal codes as plain numbers.
    if (Rf_isFactor(x) || Rf_inherits(x, "Date") || Rf_inherits(x, "POSIXt")) return v;
    switch (TYPEOF(x)) {
        case REALSXP:
            v.type = Class::number;
            v.values.assign(REAL(x), REAL(x) + n);
            return v;
        case INTSXP:
            v.type = Class::number;
            // R marks a missing integer with a reserved int value. It has to be replaced before
            // the cast, or it would arrive as a huge negative number; a missing double is already
            // a NaN and needs no such step.
            for (R_xlen_t i = 0; i < n; ++i)
                v.values.push_back(INTEGER(x)[i] == NA_INTEGER ? NAN : static_cast<double>(INTEGER(x)[i]));
            return v;
        case LGLSXP:
            for (R_xlen_t i = 0; i < n; ++i) {
                // The class is set only after the loop, so one NA leaves the value without the
                // logical class however many good entries came before it.
                if (LOGICAL(x)[i] == NA_LOGICAL) return v;
                v.values.push_back(LOGICAL(x)[i] ? 1 : 0);
            }
            v.type = Class::logical;
            return v;
        case STRSXP:
            // Only a single string that is not NA becomes text. A longer character vector or a
            // missing string keeps the default class, and the checks can then refuse it with the
            // option's own label.
            if (n == 1 && STRING_ELT(x, 0) != NA_STRING) {
                v.type = Class::text;
                v.text = CHAR(STRING_ELT(x, 0));
            }
            return v;
        default: return v;
    }
}

qelfit::FixedValues fixed_values_of(SEXP x) {
    List l(x);
    qelfit::FixedValues f;
    auto number = [&](const char* name) -> std::optional<double> {
        if (!l.containsElementNamed(name) || Rf_isNull(l[name])) return std::nullopt;
        return Rcpp::as<double>(l[name]);
    };
    auto vector = [&](const char* name) -> std::optional<std::vector<double>> {
        if (!l.containsElementNamed(name) || Rf_isNull(l[name])) return std::nullopt;
        return numbers(l[name]);
    };
    for (const qelfit::ParameterKind& k : qelfit::parameter_kinds()) {
        if (k.block())
            f.*k.fixed_values = vector(k.kind);
        else
            f.*k.fixed = number(k.kind);
    }
    return f;
}

// The options of qel_fit as given (a named list; NULL leaves an option at
// its default), each through the library's checks for trials of
// `positions` positions. per_condition and fixed_by_condition come as the
// R side has read them (their names and numbers); their values are checked
// here with the rest.
qelfit::FitOptions fit_options(SEXP options_, int positions) {
    List l(options_);
    qelfit::FitOptions o;
    // Progress is on unless an option turns it off. It is kept beside the options because the
    // library holds a callback, not a flag; set_fit_option changes it through the pointer.
    bool progress = true;
    // The loop runs over the names, so a list without names sets nothing and all defaults stay.
    // Options are applied in the order given.
    const std::vector<std::string> names = texts(l.attr("names"));
    for (std::size_t i = 0; i < names.size(); ++i) {
        SEXP value = l[static_cast<R_xlen_t>(i)];
        if (names[i] == "per_condition") {
            o.per_condition = texts(value);
        } else if (names[i] == "fixed_by_condition") {
            // NULL means nothing is fixed by condition, so there are no labels to read.
            if (Rf_isNull(value)) continue;
            List fixed(value);
            // The names of this list are condition labels and index the map, so it must be a named
            // list. If a label occurs twice, the later entry replaces the earlier one.
            std::vector<std::string> labels = texts(fixed.attr("names"));
            for (R_xlen_t j = 0; j < fixed.size(); ++j)
                o.fixed_by_condition[labels[static_cast<std::size_t>(j)]] = fixed_values_of(fixed[j]);
        } else {
            qelfit::set_fit_option(o, names[i], option_value(value), positions, &progress);
        }
    }
    // Runs after the loop because the two options handled above bypass set_fit_option, and because
    // their values can only be judged once all options are in place.
    qelfit::check_fit_option_values(o, positions);
    // The lines go to R's error stream, apart from printed results. The callback captures nothing,
    // so the returned options can be copied and kept beyond this function.
    if (progress) o.progress = [](const std::string& line) { REprintf("qel_fit: %s\n", line.c_str()); };
    return o;
}

// One value through a check of the table, as an R number: kind "number",
// "time", "whole_number", "flag", "weights" or "capacity".
SEXP checked_value(const std::string& label, const std::string& kind, SEXP x, const std::string& sign, double low,
                   double high, int positions) {
    // Lets R code use the same checks, and so the same messages, as the fit options. A sign word
    // other than the two tested means any sign; low and high matter only for whole numbers, and
    // positions only for weights and capacity.
    const qelfit::OptionValue v = option_value(x);
    const qelfit::Sign s = sign == "positive" ? qelfit::Sign::positive
                           : sign == "non_negative" ? qelfit::Sign::non_negative : qelfit::Sign::any;
    if (kind == "number" || kind == "time") return Rcpp::wrap(qelfit::checked_number(label, v, s, kind == "time"));
    if (kind == "whole_number") return Rcpp::wrap(qelfit::checked_whole_number(label, v, low, high));
    if (kind == "flag") return Rcpp::wrap(qelfit::checked_flag(label, v));
    if (kind == "weights") return Rcpp::wrap(qelfit::checked_weights(label, v, positions));
    if (kind == "capacity") return Rcpp::wrap(qelfit::checked_capacity(label, v, positions));
    // A logic_error, not the invalid_argument used for bad user input: the kind is chosen by
    // calling code, so an unknown one is a programming mistake.
    throw std::logic_error("checked_value: unknown kind " + kind);
}

// The library stores rows one after another while R stores columns, so elements are copied by
// index and not as a block. With n = 2, row 0 column 1 is read from place 0 * 2 + 1 = 1. With n =
// 0 the result is a 0 by 0 matrix.
Rcpp::NumericMatrix square(const std::vector<double>& row_major, std::size_t n) {
    Rcpp::NumericMatrix out(static_cast<int>(n), static_cast<int>(n));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) out(static_cast<int>(i), static_cast<int>(j)) = row_major[i * n + j];
    return out;
}

// The reverse of square. The row count is used for both dimensions, so the matrix must have as
// many columns as rows.
std::vector<double> row_major(SEXP x) {
    Rcpp::NumericMatrix m(x);
    const std::size_t n = static_cast<std::size_t>(m.nrow());
    std::vector<double> out(n * n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) out[i * n + j] = m(static_cast<int>(i), static_cast<int>(j));
    return out;
}

// A field of a fit as R holds it: flags as logicals, the covariance as a
// matrix by the names, kinds and the model by name, the rest as Rcpp wraps it.
template <class T>
SEXP field_value(const qelfit::FitResult& f, const qelfit::ResultField& field, const T& value) {
    if constexpr (std::is_same_v<T, std::vector<double>>) {
        const std::size_t n = f.names.size();
        if (field.shape != qelfit::FieldShape::matrix_by_names) return Rcpp::wrap(value);
        const bool by_names = value.size() == n * n;
        return square(by_names ? value : std::vector<double>(), by_names ? n : 0);
    } else if constexpr (std::is_same_v<T, qelfit::Parameters>) {
        return parameters_list(value);
    } else if constexpr (std::is_same_v<T, qelfit::ConditionParameters>) {
        return condition_parameters_list(value);
    } else if constexpr (std::is_same_v<T, std::vector<char>>) {
        return logicals(value);
    } else if constexpr (std::is_same_v<T, qelfit::CapacityModel>) {
        return Rcpp::wrap(capacity_model_name(value));
    } else if constexpr (std::is_same_v<T, qelfit::Model>) {
        return Rcpp::wrap(f.model_missing.empty() ? qelfit::model_text(value) : std::string());
    } else if constexpr (std::is_same_v<T, std::vector<qelfit::WarningKind>>) {
        std::vector<std::string> kinds;
        for (std::size_t w = 0; w < f.warnings.size(); ++w)
            kinds.push_back(qelfit::info(w < value.size() ? value[w] : qelfit::WarningKind::other).name);
        return Rcpp::wrap(kinds);
    } else if constexpr (std::is_same_v<T, std::size_t>) {
        return Rcpp::wrap(static_cast<double>(value));
    } else if constexpr (std::is_same_v<T, qelfit::SearchSettings>) {
        return R_NilValue;  // R carries no name for it: its list gives the search through the options

    } else {
        return Rcpp::wrap(value);
    }
}

// Every field of a fit result under its R name, so that fit_result_of
// gives it back whole.
List fit_list(const qelfit::FitResult& f) {
    List out;
    qelfit::for_each_fit_result_field([&](const qelfit::ResultField& field, auto member) {
        if (!*field.r) return;
        out[field.r] = field_value(f, field, f.*member);
        // How many capacity values the search evaluated, after whether it converged.
        if (std::string(field.name) == "converged") out["capacity_evaluated"] = qelfit::capacity_evaluated(f);
    });
    return out;
}

// A field of a fit from its R value, the inverse of field_value; `f` has
// the fields before it (the warnings before their kinds).
template <class T>
void read_field(SEXP x, const qelfit::FitResult& f, const qelfit::ResultField& field, T& value) {
    if constexpr (std::is_same_v<T, std::vector<double>>) {
        value = field.shape == qelfit::FieldShape::matrix_by_names ? row_major(x) : numbers(x);
    } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
        value = texts(x);
    } else if constexpr (std::is_same_v<T, qelfit::Parameters>) {
        value = parameters_of(x);
    } else if constexpr (std::is_same_v<T, qelfit::ConditionParameters>) {
        value = condition_parameters_of(x);
    } else if constexpr (std::is_same_v<T, std::vector<char>>) {
        value = flags(x);
    } else if constexpr (std::is_same_v<T, qelfit::CapacityModel>) {
        value = capacity_model_of(Rcpp::as<std::string>(x));
    } else if constexpr (std::is_same_v<T, std::vector<int>>) {
        for (double k : numbers(x)) value.push_back(static_cast<int>(k));
    } else if constexpr (std::is_same_v<T, std::size_t>) {
        value = static_cast<std::size_t>(Rcpp::as<double>(x));
    } else if constexpr (std::is_same_v<T, std::vector<qelfit::WarningKind>>) {
        const std::vector<std::string> kinds = Rf_isNull(x) ? std::vector<std::string>() : texts(x);
        for (std::size_t w = 0; w < f.warnings.size(); ++w)
            value.push_back(w < kinds.size() ? qelfit::warning_kind_named(kinds[w])
                                             : qelfit::warning_kind_of_text(f.warnings[w]));
    } else if constexpr (std::is_same_v<T, qelfit::Model> || std::is_same_v<T, qelfit::SearchSettings>) {
        static_cast<void>(x);  // restored from the options
    } else {
        value = Rcpp::as<T>(x);
    }
}

qelfit::FitResult fit_result_of(SEXP x) {
    List l(x);
    qelfit::FitResult f;
    qelfit::for_each_fit_result_field([&](const qelfit::ResultField& field, auto member) {
        if (!*field.r || field.reading == qelfit::FieldReading::restored) return;
        if (field.reading == qelfit::FieldReading::required)
            read_field(l[field.r], f, field, f.*member);
        else if (l.containsElementNamed(field.r))
            read_field(l[field.r], f, field, f.*member);
        else if constexpr (std::is_same_v<std::decay_t<decltype(f.*member)>, std::vector<qelfit::WarningKind>>)
            // A fit made before the kinds were has them recovered from the sentences.
            read_field(R_NilValue, f, field, f.*member);
    });
    // The model, which the fit's options give.
    qelfit::restore_model(f);
    return f;
}

// Order is kept, which matters to callers that match the fits with something else by position,
// such as the labels in qel_compare_models.
std::vector<qelfit::FitResult> fit_results_of(SEXP x) {
    List l(x);
    std::vector<qelfit::FitResult> out;
    for (R_xlen_t i = 0; i < l.size(); ++i) out.push_back(fit_result_of(l[i]));
    return out;
}

// The names, lower and upper vectors run in step, one place per parameter. Both kinds of interval
// come back in this shape, and method tells them apart.
List intervals_list(const qelfit::ConfidenceIntervals& c) {
    return List::create(Named("names") = c.names, Named("lower") = c.lower, Named("upper") = c.upper,
                        Named("level") = c.level, Named("method") = c.method);
}

// Shared by the single, summed and bootstrap tests, so R code can print any of them the same way.
List test_list(const qelfit::LikelihoodRatioTest& t) {
    return List::create(Named("statistic") = t.statistic, Named("df") = t.df, Named("p_value") = t.p_value,
                        Named("p_plain") = t.p_plain, Named("null_distribution") = t.null_distribution,
                        Named("boundary") = t.boundary, Named("weights") = t.weights,
                        Named("bootstrap_sets") = t.bootstrap_sets, Named("note") = t.note);
}

// One set of parameters (is_conditions FALSE) or one per condition.
template <class F>
auto with_parameters(SEXP parameters_, SEXP by_condition_, F&& f) {
    // The function f is compiled for both parameter types, which is why callers pass lambdas
    // taking auto. Both branches must give the same return type, or the deduced type of this
    // template fails to compile.
    if (Rcpp::as<bool>(by_condition_)) return f(condition_parameters_of(parameters_));
    return f(parameters_of(parameters_));
}

}  // namespace

extern "C" {

SEXP qel_read_trials_csv(SEXP path_, SEXP options_) {
    QEL_BEGIN
    const qelfit::ReadOptions options = read_options(options_);
    const std::string path = Rcpp::as<std::string>(path_);
    return trial_columns(rqel::stoppable([&] { return qelfit::read_trials_csv(path, options); }));
    QEL_END
}

// The trials of a table, checked as a file is (messages name "trials:line:field").
SEXP qel_check_trials(SEXP table_) {
    // Returning the converted trials, not just a yes or no, gives R the table in the library's own
    // form, with the same columns a file would give.
    QEL_BEGIN
    return trial_columns(trials_of(table_));
    QEL_END
}

SEXP qel_write_trials_csv(SEXP table_, SEXP path_) {
    QEL_BEGIN
    const qelfit::Trials trials = trials_of(table_);
    const std::string path = Rcpp::as<std::string>(path_);
    rqel::stoppable([&] {
        qelfit::write_trials_csv(trials, path);
        return true;
    });
    return R_NilValue;
    QEL_END
}

SEXP qel_fit_participants(SEXP table_, SEXP options_) {
    QEL_BEGIN
    const qelfit::Trials trials = trials_of(table_);
    // The trials must come first because checks on options such as weights depend on how many
    // positions the displays have.
    const qelfit::FitOptions options = fit_options(options_, trials.positions);
    // Everything the work needs is in plain C++ objects by now, and the R lists are built only
    // after it returns. The lambda must therefore not touch table_ or options_.
    const std::vector<qelfit::FitResult> fits =
        rqel::stoppable([&] { return qelfit::fit_participants(trials, options); });
    List out;
    for (const qelfit::FitResult& f : fits) out.push_back(fit_list(f));
    return out;
    QEL_END
}

SEXP qel_summary(SEXP fit_) {
    QEL_BEGIN
    return Rcpp::wrap(qelfit::summary(fit_result_of(fit_)));
    QEL_END
}

// The summary's rows as printed: names, rounded estimates and standard
// errors (empty where none is shown) and notes.
SEXP qel_summary_table(SEXP fit_) {
    QEL_BEGIN
    const qelfit::SummaryTable t = qelfit::summary_table(fit_result_of(fit_));
    std::vector<std::string> name, estimate, se, note;
    for (const qelfit::SummaryRow& r : t.rows) {
        name.push_back(r.name);
        estimate.push_back(r.estimate_text);
        se.push_back(r.standard_error_text);
        note.push_back(r.note);
    }
    return List::create(Named("name") = name, Named("estimate") = estimate, Named("std.error") = se,
                        Named("note") = note);
    QEL_END
}

// "54.6 +- 6.8" per element, as the library rounds a value beside its
// standard error.
SEXP qel_rounded(SEXP value_, SEXP se_) {
    QEL_BEGIN
    const std::vector<double> value = Rcpp::as<std::vector<double>>(value_), se = Rcpp::as<std::vector<double>>(se_);
    if (value.size() != se.size()) throw std::invalid_argument("value and se must be of one length");
    std::vector<std::string> out;
    for (std::size_t i = 0; i < value.size(); ++i) out.push_back(qelfit::rounded_with_error(value[i], se[i]));
    Rcpp::CharacterVector texts(out.size());
    for (std::size_t i = 0; i < out.size(); ++i) texts[i] = Rcpp::String(out[i], CE_UTF8);
    return texts;
    QEL_END
}

// Needs only the fit, so it runs directly. qel_profile_intervals also needs the trials and options
// and is run as stoppable work.
SEXP qel_confidence_intervals(SEXP fit_, SEXP level_) {
    QEL_BEGIN
    return intervals_list(qelfit::confidence_intervals(fit_result_of(fit_), Rcpp::as<double>(level_)));
    QEL_END
}

// The refits of both take the fit's own model.
SEXP qel_intervals(SEXP table_, SEXP fit_, SEXP level_, SEXP threads_) {
    QEL_BEGIN
    const qelfit::Trials trials = trials_of(table_);
    const qelfit::FitResult f = fit_result_of(fit_);
    const double level = Rcpp::as<double>(level_);
    const int threads = Rcpp::as<int>(threads_);
    return intervals_list(rqel::stoppable([&] { return qelfit::intervals(trials, f, level, threads); }));
    QEL_END
}

SEXP qel_profile_intervals(SEXP table_, SEXP fit_, SEXP names_, SEXP level_, SEXP threads_) {
    QEL_BEGIN
    const qelfit::Trials trials = trials_of(table_);
    const qelfit::FitResult f = fit_result_of(fit_);
    const std::vector<std::string> names = texts(names_);
    const double level = Rcpp::as<double>(level_);
    const int threads = Rcpp::as<int>(threads_);
    return intervals_list(
        rqel::stoppable([&] { return qelfit::profile_intervals(trials, f, names, level, threads); }));
    QEL_END
}

// The group table: participants, columns, values (participants x columns),
// status and message per participant.
SEXP qel_group_table(SEXP fits_) {
    QEL_BEGIN
    const qelfit::GroupTable t = qelfit::group_table(fit_results_of(fits_));
    const std::size_t rows = t.participants.size(), columns = t.columns.size();
    Rcpp::NumericMatrix values(static_cast<int>(rows), static_cast<int>(columns));
    // The table is not square in general, so it has its own loop in place of square. With 4
    // columns, row 1 column 2 is read from place 1 * 4 + 2 = 6.
    for (std::size_t i = 0; i < rows; ++i)
        for (std::size_t j = 0; j < columns; ++j)
            values(static_cast<int>(i), static_cast<int>(j)) = t.values[i * columns + j];
    return List::create(Named("participants") = t.participants, Named("columns") = t.columns,
                        Named("values") = values, Named("status") = t.status, Named("message") = t.message);
    QEL_END
}

// The restricted fit comes first and the full one second, here and in the other tests; both are
// lists of the same shape, so a swap is not caught by the conversion.
SEXP qel_likelihood_ratio_test(SEXP restricted_, SEXP full_) {
    QEL_BEGIN
    return test_list(qelfit::likelihood_ratio_test(fit_result_of(restricted_), fit_result_of(full_)));
    QEL_END
}

// Summed over participants: two lists of fits of the same participants.
SEXP qel_likelihood_ratio_test_all(SEXP restricted_, SEXP full_) {
    // fit_results_of gives vectors, which selects the library's overload for many participants.
    // The two lists are passed on in the order R gave them.
    QEL_BEGIN
    return test_list(qelfit::likelihood_ratio_test(fit_results_of(restricted_), fit_results_of(full_)));
    QEL_END
}

SEXP qel_goodness_of_fit(SEXP table_, SEXP fit_) {
    QEL_BEGIN
    const qelfit::Trials trials = trials_of(table_);
    const qelfit::FitResult f = fit_result_of(fit_);
    const qelfit::GoodnessOfFit g = rqel::stoppable([&] { return qelfit::goodness_of_fit(trials, f); });
    return List::create(Named("g2") = g.g2, Named("df") = g.df, Named("p_value") = g.p_value,
                        Named("approximate") = g.approximate, Named("note") = g.note);
    QEL_END
}

SEXP qel_log_likelihood(SEXP table_, SEXP parameters_, SEXP by_condition_, SEXP kmax_, SEXP derivatives_) {
    QEL_BEGIN
    const qelfit::Trials trials = trials_of(table_);
    const int kmax = Rcpp::as<int>(kmax_);
    const bool derivatives = Rcpp::as<bool>(derivatives_);
    // The choice between one set of parameters and one per condition is made outside stoppable,
    // since it reads R values; only the evaluation itself runs inside.
    const qelfit::LogLikelihood r = with_parameters(parameters_, by_condition_, [&](const auto& p) {
        return rqel::stoppable([&] { return qelfit::log_likelihood(trials, p, kmax, derivatives); });
    });
    // The information matrix takes its size from the gradient, one row and column per derivative.
    // An empty gradient therefore gives a 0 by 0 matrix. The count of impossible trials is a
    // double for the same reason as n_trials.
    return List::create(Named("value") = r.value, Named("gradient") = r.gradient,
                        Named("information") = square(r.information, r.gradient.size()),
                        Named("impossible_trials") = static_cast<double>(r.impossible_trials),
                        Named("problem") = r.problem);
    QEL_END
}

// Predictions by condition, as columns; the vectors of each row (score,
// position and their observed values) as lists.
SEXP qel_predict(SEXP table_, SEXP parameters_, SEXP by_condition_, SEXP kmax_) {
    QEL_BEGIN
    const qelfit::Trials trials = trials_of(table_);
    const int kmax = Rcpp::as<int>(kmax_);
    const std::vector<qelfit::ConditionPrediction> rows = with_parameters(parameters_, by_condition_, [&](const auto& p) {
        return rqel::stoppable([&] { return qelfit::predict(trials, p, kmax); });
    });
    // All columns are made at full length and filled by row index, so row i describes the same
    // condition in every one of them.
    const std::size_t n = rows.size();
    Rcpp::CharacterVector condition(n), display(n);
    Rcpp::LogicalVector masked(n);
    Rcpp::NumericVector exposure(n), count(n), mean_score(n), observed_mean(n), observed_mean_se(n);
    // These are lists because each row holds a whole vector, and the lengths may differ from row
    // to row. An ordinary R column could hold only one number per row.
    List score(n), observed_score(n), position(n), observed_position(n), observed_position_se(n);
    for (std::size_t i = 0; i < n; ++i) {
        const qelfit::ConditionPrediction& c = rows[i];
        condition[i] = c.condition;
        display[i] = c.display;
        masked[i] = c.masked;
        exposure[i] = c.exposure;
        count[i] = static_cast<double>(c.n);
        mean_score[i] = c.mean_score;
        observed_mean[i] = c.observed_mean;
        observed_mean_se[i] = c.observed_mean_se;
        score[i] = Rcpp::wrap(c.score);
        observed_score[i] = Rcpp::wrap(c.observed_score);
        position[i] = Rcpp::wrap(c.position);
        observed_position[i] = Rcpp::wrap(c.observed_position);
        observed_position_se[i] = Rcpp::wrap(c.observed_position_se);
    }
    return List::create(Named("condition") = condition, Named("display") = display, Named("masked") = masked,
                        Named("exposure") = exposure, Named("n") = count, Named("mean_score") = mean_score,
                        Named("observed_mean") = observed_mean, Named("observed_mean_se") = observed_mean_se,
                        Named("score") = score, Named("observed_score") = observed_score,
                        Named("position") = position, Named("observed_position") = observed_position,
                        Named("observed_position_se") = observed_position_se);
    QEL_END
}

SEXP qel_simulate(SEXP table_, SEXP parameters_, SEXP by_condition_, SEXP seed_) {
    QEL_BEGIN
    const qelfit::Trials design = trials_of(table_);
    // R has no 64-bit integer type, so the seed comes as a double. It must not be negative, and it
    // is exact only up to 2^53; beyond that, neighbouring seeds become the same number.
    const unsigned long long seed = static_cast<unsigned long long>(Rcpp::as<double>(seed_));
    const qelfit::Trials out = with_parameters(parameters_, by_condition_, [&](const auto& p) {
        return rqel::stoppable([&] { return qelfit::simulate(design, p, seed); });
    });
    // The result has the same form as a table read from a file, so simulated trials can go
    // straight back into a fit.
    return trial_columns(out);
    QEL_END
}

SEXP qel_bootstrap_test(SEXP table_, SEXP restricted_, SEXP full_, SEXP sets_, SEXP seed_) {
    QEL_BEGIN
    const qelfit::Trials trials = trials_of(table_);
    // Both models are checked against the same number of positions, since they are fitted to the
    // same trials. Each has its own progress setting.
    const qelfit::FitOptions restricted = fit_options(restricted_, trials.positions),
                             full = fit_options(full_, trials.positions);
    const int sets = Rcpp::as<int>(sets_);
    // Narrower than the seed of qel_simulate: this one has to fit an unsigned int, so it must lie
    // from 0 up to 2^32 - 1 on the usual platforms.
    const unsigned seed = static_cast<unsigned>(Rcpp::as<double>(seed_));
    return test_list(rqel::stoppable(
        [&] { return qelfit::bootstrap_likelihood_ratio_test(trials, restricted, full, sets, seed); }));
    QEL_END
}

// The parametric bootstrap of a fit's goodness of fit, under its own model.
SEXP qel_bootstrap_goodness_of_fit(SEXP table_, SEXP fit_, SEXP sets_, SEXP seed_) {
    QEL_BEGIN
    const qelfit::Trials trials = trials_of(table_);
    qelfit::FitResult f = fit_result_of(fit_);
    // Trials of one participant are the fit's, whatever their label.
    qelfit::Trials own = trials;
    if (qelfit::participants(own).size() == 1) own.participant.assign(own.size(), f.participant);
    const int sets = static_cast<int>(Rcpp::as<double>(sets_));
    const unsigned seed = static_cast<unsigned>(Rcpp::as<double>(seed_));
    const qelfit::BootstrapFit b =
        rqel::stoppable([&] { return qelfit::bootstrap_goodness_of_fit(own, f, sets, seed); });
    return List::create(Rcpp::Named("g2") = b.g2, Rcpp::Named("p_value") = b.p_value,
                        Rcpp::Named("sets") = b.sets);
    QEL_END
}

// The identity of one participant's trials, as every host gives it.
SEXP qel_trials_digest(SEXP table_) {
    QEL_BEGIN
    return Rcpp::wrap(qelfit::trials_digest(trials_of(table_)));
    QEL_END
}

// The bootstrap test of two fits of one participant's trials, each model
// the fit's own.
SEXP qel_bootstrap_test_of_fits(SEXP table_, SEXP restricted_, SEXP full_, SEXP sets_, SEXP seed_) {
    QEL_BEGIN
    const qelfit::Trials trials = trials_of(table_);
    const qelfit::FitResult restricted = fit_result_of(restricted_), full = fit_result_of(full_);
    const int sets = Rcpp::as<int>(sets_);
    const unsigned seed = static_cast<unsigned>(Rcpp::as<double>(seed_));
    return test_list(rqel::stoppable(
        [&] { return qelfit::bootstrap_likelihood_ratio_test(trials, restricted, full, sets, seed); }));
    QEL_END
}

// AIC and BIC of several fits of the same trials, as columns, and the
// library's text table.
SEXP qel_compare_models(SEXP fits_, SEXP labels_) {
    QEL_BEGIN
    const std::vector<qelfit::FitResult> fits = fit_results_of(fits_);
    // The labels are matched to the fits by position. The columns and the text table below are
    // both made from these rows, so they cannot disagree.
    const std::vector<qelfit::ModelComparison> rows = qelfit::compare_models(fits, texts(labels_));
    const std::size_t n = rows.size();
    Rcpp::NumericVector log_likelihood(n), n_free(n), aic(n), bic(n), delta_aic(n), delta_bic(n), weight(n);
    for (std::size_t i = 0; i < n; ++i) {
        log_likelihood[i] = rows[i].log_likelihood;
        n_free[i] = rows[i].n_free;
        aic[i] = rows[i].aic;
        bic[i] = rows[i].bic;
        delta_aic[i] = rows[i].delta_aic;
        delta_bic[i] = rows[i].delta_bic;
        weight[i] = rows[i].aic_weight;
    }
    return List::create(Named("log_likelihood") = log_likelihood, Named("n_free") = n_free, Named("aic") = aic,
                        Named("bic") = bic, Named("delta_aic") = delta_aic, Named("delta_bic") = delta_bic,
                        Named("aic_weight") = weight, Named("table") = qelfit::comparison_table(rows));
    QEL_END
}

SEXP qel_score_typed(SEXP shown_, SEXP targets_, SEXP code_, SEXP typed_) {
    QEL_BEGIN
    const char32_t code = qelfit::typed_target_code(Rcpp::as<std::string>(code_));
    const std::vector<std::string> shown = texts(shown_), targets = texts(targets_), typed = texts(typed_);
    const std::vector<qelfit::TypedScore> scores =
        rqel::stoppable([&] { return qelfit::score_typed(shown, targets, code, typed); });
    const std::size_t n = scores.size();
    Rcpp::CharacterVector display(n), reported(n);
    Rcpp::IntegerVector intrusions(n), distractors(n), repeats(n);
    for (std::size_t t = 0; t < n; ++t) {
        display[t] = scores[t].display;
        reported[t] = positions_text(scores[t].reported);
        intrusions[t] = scores[t].intrusions;
        distractors[t] = scores[t].distractors;
        repeats[t] = scores[t].repeats;
    }
    return List::create(Named("display") = display, Named("reported") = reported, Named("intrusions") = intrusions,
                        Named("distractor_reports") = distractors, Named("repeats") = repeats);
    QEL_END
}

// What is wrong with inputs a plug-in's core refused (its message
// `message`), in R's indices; NULL for any other message. `counts`: the
// lengths of v, R, T and D (-1 where not an input); nDenc and xd: NaN
// where not an input.
SEXP qel_core_refusal(SEXP message_, SEXP counts_, SEXP nDenc_, SEXP xd_) {
    QEL_BEGIN
    if (!qelfit::is_core_refusal(Rcpp::as<std::string>(message_))) return R_NilValue;
    const Rcpp::NumericVector c(counts_);
    qelfit::RefusedInputs in;
    in.v = static_cast<long>(c[0]);
    in.R = static_cast<long>(c[1]);
    in.T = static_cast<long>(c[2]);
    in.D = static_cast<long>(c[3]);
    in.nDenc = Rcpp::as<double>(nDenc_);
    in.xd = Rcpp::as<double>(xd_);
    return Rcpp::wrap(qelfit::core_refusal(in, 1));
    QEL_END
}

// Gives R the parameter names for a design without a fit. No conditions may be passed as NULL,
// which texts turns into an empty list.
SEXP qel_parameter_names(SEXP positions_, SEXP kmax_, SEXP conditions_, SEXP per_condition_) {
    QEL_BEGIN
    return Rcpp::wrap(qelfit::parameter_names(Rcpp::as<int>(positions_), Rcpp::as<int>(kmax_), texts(conditions_),
                                              texts(per_condition_)));
    QEL_END
}

// The rule a per_condition of the wrong class breaks, in every host's words.
SEXP qel_per_condition_rule() {
    QEL_BEGIN
    return Rcpp::wrap(qelfit::per_condition_rule());
    QEL_END
}

SEXP qel_checked_value(SEXP label_, SEXP kind_, SEXP x_, SEXP sign_, SEXP range_, SEXP positions_) {
    QEL_BEGIN
    const std::vector<double> range = numbers(range_);
    // The range is read with at, so it must hold two numbers even for kinds that ignore them; a
    // shorter one throws instead of reading past the end.
    return checked_value(Rcpp::as<std::string>(label_), Rcpp::as<std::string>(kind_), x_, Rcpp::as<std::string>(sign_),
                         range.at(0), range.at(1), Rcpp::as<int>(positions_));
    QEL_END
}

// One fit per participant in a collection of fits.
SEXP qel_check_one_fit_per_participant(SEXP participants_) {
    QEL_BEGIN
    qelfit::check_one_fit_per_participant(texts(participants_));
    return R_NilValue;
    QEL_END
}

// Writes the fits as the library's own objects, so what is saved is what fit_result_of could read
// from the lists. A single fit must be wrapped in a list.
SEXP qel_save_fits(SEXP fits_, SEXP path_) {
    QEL_BEGIN
    qelfit::write_fits(fit_results_of(fits_), Rcpp::as<std::string>(path_));
    return R_NilValue;
    QEL_END
}

// Goes through fit_list like a fresh fit, so R code cannot tell a loaded fit from a new one by its
// fields.
SEXP qel_load_fits(SEXP path_) {
    QEL_BEGIN
    List out;
    for (const qelfit::FitResult& f : qelfit::read_fits(Rcpp::as<std::string>(path_))) out.push_back(fit_list(f));
    return out;
    QEL_END
}

// The sentence of the extrapolation warning for predicting or simulating
// these trials from this fit; empty when the fit estimated all they need.
SEXP qel_not_estimated(SEXP fit_, SEXP table_) {
    QEL_BEGIN
    const qelfit::FitResult f = fit_result_of(fit_);
    const qelfit::Trials trials = trials_of(table_);
    // The sentence is made only if there are names to put in it. R code can test for an empty
    // string and needs no separate flag.
    const std::vector<std::string> names = qelfit::not_estimated_for(f, trials);
    return Rcpp::wrap(names.empty() ? std::string() : qelfit::not_estimated_message(f, names));
    QEL_END
}

// The parameter table, one element per kind in the order of the
// parameter vector: its name in options and in estimates, its block's
// shape, the sign of its values in a set of parameters, whether a time,
// whether it may vary by condition, whether a set must give it, its
// value when not given, and its meaning.
// The fit options' names, in the order the help lists them.
SEXP qel_fit_option_names() {
    QEL_BEGIN
    const std::vector<qelfit::OptionRule>& rules = qelfit::fit_option_rules();
    Rcpp::CharacterVector names(rules.size());
    for (std::size_t i = 0; i < rules.size(); ++i) names[i] = rules[i].name;
    return names;
    QEL_END
}

SEXP qel_parameter_kinds() {
    QEL_BEGIN
    Rcpp::CharacterVector kind, name, shape, sign, meaning;
    Rcpp::LogicalVector time, per_condition, required;
    Rcpp::NumericVector value;
    for (const qelfit::ParameterKind& k : qelfit::parameter_kinds()) {
        const qelfit::Sign s = k.parameter_sign();
        kind.push_back(k.kind);
        name.push_back(k.name);
        shape.push_back(k.shape == qelfit::ParameterShape::scalar         ? "scalar"
                        : k.shape == qelfit::ParameterShape::per_position ? "per_position"
                                                                           : "per_capacity");
        sign.push_back(s == qelfit::Sign::any ? "any" : s == qelfit::Sign::positive ? "positive" : "non_negative");
        time.push_back(k.time);
        per_condition.push_back(k.per_condition);
        required.push_back(k.required);
        value.push_back(k.uninformed);
        meaning.push_back(k.meaning);
    }
    return Rcpp::List::create(Rcpp::Named("kind") = kind, Rcpp::Named("name") = name, Rcpp::Named("shape") = shape,
                              Rcpp::Named("sign") = sign, Rcpp::Named("time") = time,
                              Rcpp::Named("per_condition") = per_condition, Rcpp::Named("required") = required,
                              Rcpp::Named("default") = value, Rcpp::Named("meaning") = meaning);
    QEL_END
}

// The fields of a fit, each with its name in every host ("" where the host
// does not carry it) and whether R's list gives it back to the library.
SEXP qel_fit_result_fields() {
    QEL_BEGIN
    std::vector<std::string> name, octave, python, r;
    std::vector<int> read_back;
    for (const qelfit::ResultField& f : qelfit::kFitResultFields) {
        name.push_back(f.name);
        octave.push_back(f.octave);
        python.push_back(f.python);
        r.push_back(f.r);
        read_back.push_back(*f.r && f.reading != qelfit::FieldReading::restored);
    }
    return Rcpp::List::create(Rcpp::Named("name") = name, Rcpp::Named("octave") = octave,
                              Rcpp::Named("python") = python, Rcpp::Named("r") = r,
                              Rcpp::Named("read_back") = Rcpp::LogicalVector(read_back.begin(), read_back.end()));
    QEL_END
}

// Only declared here: the table below needs its address, and the four arguments must agree with
// the count given there.
SEXP qel_call_plugin(SEXP, SEXP, SEXP, SEXP);

static const R_CallMethodDef kCallMethods[] = {
    {"qel_call_plugin", reinterpret_cast<DL_FUNC>(&qel_call_plugin), 4},
    {"qel_core_refusal", reinterpret_cast<DL_FUNC>(&qel_core_refusal), 4},
    {"qel_read_trials_csv", reinterpret_cast<DL_FUNC>(&qel_read_trials_csv), 2},
    {"qel_check_trials", reinterpret_cast<DL_FUNC>(&qel_check_trials), 1},
    {"qel_write_trials_csv", reinterpret_cast<DL_FUNC>(&qel_write_trials_csv), 2},
    {"qel_fit_participants", reinterpret_cast<DL_FUNC>(&qel_fit_participants), 2},
    {"qel_summary", reinterpret_cast<DL_FUNC>(&qel_summary), 1},
    {"qel_summary_table", reinterpret_cast<DL_FUNC>(&qel_summary_table), 1},
    {"qel_rounded", reinterpret_cast<DL_FUNC>(&qel_rounded), 2},
    {"qel_confidence_intervals", reinterpret_cast<DL_FUNC>(&qel_confidence_intervals), 2},
    {"qel_profile_intervals", reinterpret_cast<DL_FUNC>(&qel_profile_intervals), 5},
    {"qel_intervals", reinterpret_cast<DL_FUNC>(&qel_intervals), 4},
    {"qel_group_table", reinterpret_cast<DL_FUNC>(&qel_group_table), 1},
    {"qel_likelihood_ratio_test", reinterpret_cast<DL_FUNC>(&qel_likelihood_ratio_test), 2},
    {"qel_likelihood_ratio_test_all", reinterpret_cast<DL_FUNC>(&qel_likelihood_ratio_test_all), 2},
    {"qel_goodness_of_fit", reinterpret_cast<DL_FUNC>(&qel_goodness_of_fit), 2},
    {"qel_log_likelihood", reinterpret_cast<DL_FUNC>(&qel_log_likelihood), 5},
    {"qel_predict", reinterpret_cast<DL_FUNC>(&qel_predict), 4},
    {"qel_simulate", reinterpret_cast<DL_FUNC>(&qel_simulate), 4},
    {"qel_bootstrap_test", reinterpret_cast<DL_FUNC>(&qel_bootstrap_test), 5},
    {"qel_bootstrap_test_of_fits", reinterpret_cast<DL_FUNC>(&qel_bootstrap_test_of_fits), 5},
    {"qel_trials_digest", reinterpret_cast<DL_FUNC>(&qel_trials_digest), 1},
    {"qel_bootstrap_goodness_of_fit", reinterpret_cast<DL_FUNC>(&qel_bootstrap_goodness_of_fit), 4},
    {"qel_compare_models", reinterpret_cast<DL_FUNC>(&qel_compare_models), 2},
    {"qel_score_typed", reinterpret_cast<DL_FUNC>(&qel_score_typed), 4},
    {"qel_parameter_names", reinterpret_cast<DL_FUNC>(&qel_parameter_names), 4},
    {"qel_checked_value", reinterpret_cast<DL_FUNC>(&qel_checked_value), 6},
    {"qel_per_condition_rule", reinterpret_cast<DL_FUNC>(&qel_per_condition_rule), 0},
    {"qel_check_one_fit_per_participant", reinterpret_cast<DL_FUNC>(&qel_check_one_fit_per_participant), 1},
    {"qel_save_fits", reinterpret_cast<DL_FUNC>(&qel_save_fits), 2},
    {"qel_load_fits", reinterpret_cast<DL_FUNC>(&qel_load_fits), 1},
    {"qel_not_estimated", reinterpret_cast<DL_FUNC>(&qel_not_estimated), 2},
    {"qel_parameter_kinds", reinterpret_cast<DL_FUNC>(&qel_parameter_kinds), 0},
    {"qel_fit_option_names", reinterpret_cast<DL_FUNC>(&qel_fit_option_names), 0},
    {"qel_fit_result_fields", reinterpret_cast<DL_FUNC>(&qel_fit_result_fields), 0},
    {nullptr, nullptr, 0}};

// R finds this function by its name when it loads the library, so the part after R_init_ has to
// match the library's name.
void R_init_qel(DllInfo* info) {
    R_registerRoutines(info, nullptr, kCallMethods, nullptr, nullptr);
    // Turns off the search for symbols by name in the library, so .Call reaches only the functions
    // registered in the line before.
    R_useDynamicSymbols(info, FALSE);
}

}  // extern "C"
