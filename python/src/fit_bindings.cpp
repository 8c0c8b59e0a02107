// The fitting library as the Python package sees it: trials, parameters
// (one set, or one per experimental condition), the log-likelihood, fits,
// predictions and the sampler, with every long
// computation run with the interpreter lock released and stoppable by
// Ctrl-C (KeyboardInterrupt). Trials, parameters and
// fit results pickle, so that they travel between processes.
#include "fit_bindings.h"

#include "cancellation.h"
#include "model_fit.h"
#include "result_fields.h"
#include "option_checks.h"
#include "summary_table.h"
#include "refits.h"
#include "parameter_table.h"
#include "trials.h"

#include <pybind11/functional.h>
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace {

using qelpython::stoppable;
using qelpython::test_dict;

using qelfit::Trials;

// The array is built from a size and a pointer without an owning object, so pybind11 copies the
// numbers and the vector may be destroyed straight afterwards. An empty vector gives an array of
// length 0.
py::array_t<double> doubles(const std::vector<double>& values) {
    return py::array_t<double>(static_cast<py::ssize_t>(values.size()), values.data());
}

// Makes a new n x n array that owns its memory. The caller must pass exactly n * n numbers, since
// neither this function nor the copy checks the length.
py::array_t<double> matrix(const std::vector<double>& row_major, std::size_t n) {
    py::array_t<double> out({n, n});
    // A new numpy array is laid out row by row, as the input is, so a flat copy is enough. With n
    // = 2, element 2 of the vector becomes entry [1][0].
    std::copy(row_major.begin(), row_major.end(), out.mutable_data());
    return out;
}

// Intervals by name: names, lower, upper, level and method.
py::dict intervals_dict(const qelfit::ConfidenceIntervals& ci) {
    // The three vectors run in parallel: names[i] belongs to lower[i] and upper[i]. The names
    // become a Python list and the limits float arrays, so Python code can do arithmetic on the
    // limits directly.
    py::dict d;
    d["names"] = ci.names;
    d["lower"] = doubles(ci.lower);
    d["upper"] = doubles(ci.upper);
    d["level"] = ci.level;
    d["method"] = ci.method;
    return d;
}

// A set of parameters as a tuple of its kinds (the parameter table's order).
py::tuple parameters_tuple(const qelfit::Parameters& p) {
    // Collected in a list because the number of kinds is known only by walking the table. The
    // tuple carries no names, so parameters_of must walk the same table in the same order to read
    // it back.
    py::list out;
    for (const qelfit::ParameterKind& k : qelfit::parameter_kinds()) {
        // A kind is either a block (a vector) or a single number, and k.block() decides which of
        // its two member pointers is followed. Scalars go in as plain floats, not as lists of
        // length one.
        if (k.block())
            out.append(py::cast(p.*k.values));
        else
            out.append(py::cast(p.*k.value));
    }
    return py::tuple(out);
}

// The inverse of parameters_tuple. Entries are matched to kinds by position alone, so adding,
// removing or reordering kinds in the table changes which tuples can be read back correctly. An
// entry of the wrong Python type makes the cast throw.
qelfit::Parameters parameters_of(const py::tuple& s) {
    qelfit::Parameters p;
    std::size_t i = 0;
    for (const qelfit::ParameterKind& k : qelfit::parameter_kinds()) {
        // The index advances once per kind in either branch, keeping it in step with the table
        // whatever mix of blocks and scalars comes before.
        if (k.block())
            p.*k.values = s[i++].cast<std::vector<double>>();
        else
            p.*k.value = s[i++].cast<double>();
    }
    return p;
}

// A field of the library's struct C (or of a base of C) as a Python attribute.
template <class C, class Base, class Member>
void def_member(py::class_<C>& c, const char* name, Member Base::*member) {
    // Base may differ from C, so a member pointer declared in a base struct works on the derived
    // one without the base being registered in Python. Getter and setter both copy: for a vector
    // member Python receives a new list, and appending to that list leaves the struct unchanged
    // until the attribute is assigned again.
    c.def_property(
        name, [member](const C& x) { return x.*member; }, [member](C& x, const Member& v) { x.*member = v; });
}

// A pair: the labels, then one parameters_tuple per condition in the same order. labels[i] and
// values[i] belong together, so the order of both must survive the trip.
py::tuple condition_parameters_tuple(const qelfit::ConditionParameters& c) {
    py::list values;
    for (const qelfit::Parameters& p : c.values) values.append(parameters_tuple(p));
    return py::make_tuple(c.labels, values);
}

// Reads the pair written by condition_parameters_tuple. The values are appended in list order,
// which keeps them aligned with the labels. The two lengths are not compared here.
qelfit::ConditionParameters condition_parameters_of(const py::tuple& s) {
    qelfit::ConditionParameters c;
    c.labels = s[0].cast<std::vector<std::string>>();
    for (const py::handle& p : s[1].cast<py::list>()) c.values.push_back(parameters_of(p.cast<py::tuple>()));
    return c;
}

// The log-likelihood as a dict: value, gradient, information, the
// impossible trials and the first problem.
template <class P>
py::dict log_likelihood_of(const Trials& trials, const P& p, int kmax, bool derivatives) {
    // Only C++ objects are used inside the callable, as it runs without the interpreter lock. The
    // Python dict is built after stoppable has returned and the lock is held again; moving any of
    // that work into the lambda would touch Python objects unprotected.
    const qelfit::LogLikelihood result =
        stoppable([&] { return qelfit::log_likelihood(trials, p, kmax, derivatives); });
    py::dict out;
    out["value"] = result.value;
    out["gradient"] = doubles(result.gradient);
    // The side of the matrix is taken from the gradient's length, one row and column per
    // parameter. An empty gradient therefore gives a 0 x 0 array.
    out["information"] = matrix(result.information, result.gradient.size());
    out["impossible_trials"] = result.impossible_trials;
    out["problem"] = result.problem;
    return out;
}


// Turns a name from Python or from a pickle into the library's value. An unknown name becomes a
// std::invalid_argument, which pybind11 raises as ValueError, and the message lists the accepted
// choices.
qelfit::CapacityModel capacity_model_of(const std::string& name) {
    if (const std::optional<qelfit::CapacityModel> m = qelfit::parse_capacity_model(name)) return *m;
    throw std::invalid_argument("capacity_model must be " + qelfit::capacity_model_choices() + "; got '" + name + "'");
}


// A reported set as the CSV format writes it: "1 4 6".
std::string positions_text(std::uint32_t set) {
    // Bit p - 1 of the set stands for position p. For set = 41 (bits 0, 3 and 5: 1 + 8 + 32) the
    // loop appends 1, 4 and 6. The space is put before a number only when something precedes it,
    // so there is none at either end, and an empty set gives an empty string.
    std::string out;
    for (int p = 1; p <= 32; ++p)
        if (set >> (p - 1) & 1u) out += (out.empty() ? "" : " ") + std::to_string(p);
    return out;
}

// A numpy array of Python strings, one per value; equal values share one
// string object, so that a column of few distinct labels costs a pointer a
// trial.
py::array object_column(const std::vector<std::string>& values, bool shared) {
    // numpy.empty fills an object array with None, which each slot gives up.
    py::array out = py::module_::import("numpy").attr("empty")(values.size(), "object");
    // The slots are written as raw object pointers, so this function does its own reference
    // counting: when it returns, each slot must own exactly one reference to its object.
    auto** data = static_cast<PyObject**>(out.mutable_data());
    // The keys are views into the strings of values, which outlives the map and is not modified,
    // so no label is copied. The pointers are borrowed: the slot that first received an object
    // keeps it alive while the map refers to it.
    std::unordered_map<std::string_view, PyObject*> made;
    for (std::size_t i = 0; i < values.size(); ++i) {
        PyObject* text = nullptr;
        if (shared) {
            auto found = made.find(values[i]);
            if (found != made.end()) {
                text = found->second;
                // The object found belongs to an earlier slot, so this slot needs a reference of
                // its own. Without it, destroying the array would release the string more often
                // than it was taken.
                Py_INCREF(text);
            }
        }
        if (!text) {
            // Labels come from files and need not be valid UTF-8. With surrogateescape an
            // undecodable byte becomes a lone surrogate (0xFF becomes U+DCFF) instead of an error,
            // and encoding with the same handler restores the byte. A new string's own reference
            // goes to the slot, so no increment is needed in this branch.
            text = PyUnicode_DecodeUTF8(values[i].data(), static_cast<Py_ssize_t>(values[i].size()), "surrogateescape");
            // A null result means Python has already set an error, such as running out of memory;
            // error_already_set carries it out. The array then releases the slots filled so far.
            if (!text) throw py::error_already_set();
            if (shared) made.emplace(values[i], text);
        }
        // Gives up what the slot held before it is overwritten. The X form also accepts a null
        // slot.
        Py_XDECREF(data[i]);
        data[i] = text;
    }
    return out;
}

// A canonical integer: "0", or an optional minus and digits without a
// leading zero, within 64 bits.
bool canonical_integer(const std::string& s, long long& value) {
    // start is 1 when there is a minus sign and 0 otherwise, so it serves both as the index of the
    // first digit and as the length of the sign. The value is written only when the function
    // returns true.
    std::size_t start = !s.empty() && s[0] == '-';
    // The first test rejects an empty string and a lone "-". The second allows at most 18 digits:
    // the largest such number, 999999999999999999, is below the 64-bit limit of about 9.22e18, so
    // std::stoll further down cannot overflow.
    if (s.size() == start || s.size() - start > 18) return false;
    // Converting to an integer must not lose how the label was written. "007" is refused because a
    // digit follows the zero, "-0" because start is 1, and plain "0" passes.
    if (s[start] == '0' && (s.size() > start + 1 || start)) return false;
    // Checked by hand because std::stoll would skip leading blanks and stop quietly at the first
    // non-digit, taking "12a" as 12.
    for (std::size_t i = start; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    value = std::stoll(s);
    return true;
}

// Participant labels as integers when every one is a canonical integer, so
// that 7 in a file compares equal to 7 in Python; otherwise their text.
py::array participant_column(const std::vector<std::string>& labels) {
    // Numbers are written straight into the result while the labels are being checked. The first
    // label that fails discards this array and the whole column is made as text, so a column does
    // not mix types: "1", "2", "P3" stays three strings.
    py::array_t<long long> numbers(static_cast<py::ssize_t>(labels.size()));
    long long* out = numbers.mutable_data();
    for (std::size_t i = 0; i < labels.size(); ++i)
        if (!canonical_integer(labels[i], out[i])) return object_column(labels, true);
    // The return type is py::array, not the array_t held here. The explicit move passes on the
    // reference that numbers holds instead of taking another and dropping it.
    return std::move(numbers);
}

// The columns of a DataFrame of trials, made without a Python loop.
py::dict frame_columns(const Trials& t) {
    // Keys are added in the order in which the columns appear, because a Python dict keeps
    // insertion order. The optional columns are left out entirely when the trials lack them,
    // rather than filled with blanks.
    py::dict out;
    const std::size_t n = t.size();
    out["participant"] = t.participant.empty() ? object_column(std::vector<std::string>(n, "1"), true)
                                               : participant_column(t.participant);
    if (!t.condition.empty()) out["condition"] = object_column(t.condition, true);
    out["exposure"] = doubles(t.exposure);
    py::array_t<bool> masked(static_cast<py::ssize_t>(n));
    // Any non-zero flag becomes True, so the column has numpy's bool type and can be used directly
    // as a mask.
    for (std::size_t i = 0; i < n; ++i) masked.mutable_data()[i] = t.masked[i] != 0;
    out["masked"] = masked;
    out["display"] = object_column(t.display, true);
    std::vector<std::string> reported(t.reported.size());
    // The text of each distinct set is made once and looked up afterwards, since many trials
    // usually share few sets. object_column then shares the Python strings in the same way.
    std::unordered_map<std::uint32_t, std::string> texts;
    for (std::size_t i = 0; i < t.reported.size(); ++i) {
        auto found = texts.find(t.reported[i]);
        if (found == texts.end()) found = texts.emplace(t.reported[i], positions_text(t.reported[i])).first;
        reported[i] = found->second;
    }
    // Trials without outcomes, such as those from without_outcomes, have an empty reported vector
    // and get no such column. A trial on which nothing was reported is different: its set is 0 and
    // its text an empty string.
    if (!t.reported.empty()) out["reported"] = object_column(reported, true);
    for (std::size_t c = 0; c < t.extra.size(); ++c) out[py::str(t.extra_names[c])] = object_column(t.extra[c], true);
    return out;
}

qelfit::OptionValue option_value(const std::string& cls, const std::vector<double>& values, bool is_vector,
                                 const std::string& text) {
    using Class = qelfit::OptionValue::Class;
    // Packs what Python knows of an argument into the form the library's checks take. The class is
    // matched by exact spelling, and a string other than "number", "logical" or "text" becomes
    // Class::other. Nothing is refused here; the checks decide what to accept.
    qelfit::OptionValue v;
    v.type = cls == "number" ? Class::number : cls == "logical" ? Class::logical : cls == "text" ? Class::text
                                                                                                  : Class::other;
    v.values = values;
    v.is_vector = is_vector;
    v.text = text;
    return v;
}

// A check whose refusal of a value's class is Python's TypeError (the
// registered qel.OptionTypeError, a TypeError).
template <class F>
void typed_check(F&& f) {
    // Nothing is caught or converted here. The exception of a failed check passes through
    // unchanged, and the registrations in bind_fit decide which Python error it becomes.
    f();
}

// The kinds of a fit's warnings by name ("not_converged", message_kinds.h).
std::vector<std::string> warning_kind_names(const qelfit::FitResult& f) {
    // The result has one name per warning. Where warning_kinds is shorter than warnings, the
    // remaining warnings are named as kind "other", so Python can pair the two lists without
    // comparing lengths.
    std::vector<std::string> out;
    for (std::size_t i = 0; i < f.warnings.size(); ++i)
        out.push_back(qelfit::info(i < f.warning_kinds.size() ? f.warning_kinds[i] : qelfit::WarningKind::other).name);
    return out;
}

// A field of a fit as an attribute under its Python name: numbers by name
// as arrays, flags as booleans, the covariance as a matrix, kinds and the
// model by name; the rest as the library holds them.
template <class T>
void bind_fit_field(py::class_<qelfit::FitResult>& c, const qelfit::ResultField& field, T qelfit::FitResult::*member) {
    using qelfit::FitResult;
    // A field whose Python name is empty in the table is not made an attribute of FitResult.
    if (!*field.python) return;
    if constexpr (std::is_same_v<T, std::vector<double>>) {
        // The shape decides, not the type: a covariance is stored as a flat vector<double> just
        // like a list of estimates, and only its shape tells that it should become a square
        // matrix.
        if (field.shape == qelfit::FieldShape::matrix_by_names)
            c.def_property_readonly(field.python, [member](const FitResult& f) {
                // Side length and row order both follow f.names, so entry [i][j] belongs to
                // names[i] and names[j].
                return matrix(f.*member, f.names.size());
            });
        else
            c.def_property_readonly(field.python, [member](const FitResult& f) { return doubles(f.*member); });
    } else if constexpr (std::is_same_v<T, std::vector<char>>) {
        // pybind11 turns a char into a one-character string, so a vector<char> of flags would
        // reach Python as a list of strings. Going through vector<bool> gives True and False.
        c.def_property_readonly(field.python, [member](const FitResult& f) {
            return std::vector<bool>((f.*member).begin(), (f.*member).end());
        });
    } else if constexpr (std::is_same_v<T, qelfit::CapacityModel>) {
        // An enumeration that is not registered with pybind11 cannot be handed to Python, so the
        // getter gives its name. The same spelling is accepted by capacity_model_of.
        c.def_property_readonly(field.python,
                                [member](const FitResult& f) { return capacity_model_name(f.*member); });
    } else if constexpr (std::is_same_v<T, qelfit::Model>) {
        // When model_missing is not empty the fit has no usable model, and the attribute is an
        // empty string instead of a description. The pickle code follows the same convention.
        c.def_property_readonly(field.python, [member](const FitResult& f) {
            return f.model_missing.empty() ? qelfit::model_text(f.*member) : std::string();
        });
    } else if constexpr (std::is_same_v<T, std::vector<qelfit::WarningKind>>) {
        // The member pointer is not used for this type: the names depend on the list of warnings
        // as well as on the kinds, so warning_kind_names needs the whole fit.
        c.def_property_readonly(field.python, &warning_kind_names);
    } else {
        // Handles the types that pybind11 converts by itself or that are registered as classes,
        // such as strings, counts and Parameters. A new field of an unregistered type would
        // compile here, but reading it from Python would raise TypeError; it needs a branch above.
        c.def_readonly(field.python, member);
    }
}

}  // namespace

// Fills the module with the fitting library's classes and functions. The order matters in two
// places: exception translators registered later are tried earlier, and a class used as a default
// argument must be registered before the function that has it.
void bind_fit(py::module_& m) {
    // Bad trial data: a ValueError whose message names the line and field
    // of a file or the trial.
    py::register_exception<qelfit::DataError>(m, "DataError", PyExc_ValueError);
    // The kinds of a refusal (message_kinds.h), each a subclass of the
    // error Python raised for it before it had a kind.
    py::register_exception<qelfit::OptionValueError>(m, "OptionValueError", PyExc_ValueError);
    py::register_exception<qelfit::ModelError>(m, "ModelError", PyExc_ValueError);
    // Refusing the class of a value is kept apart from refusing the value itself: this one derives
    // from TypeError, so callers that catch ValueError do not catch it.
    py::register_exception<qelfit::OptionTypeError>(m, "OptionTypeError", PyExc_TypeError);
    m.def("warning_kinds", [] {
        std::vector<std::pair<std::string, std::string>> out;
        for (const qelfit::WarningKindInfo& k : qelfit::warning_kinds()) out.emplace_back(k.name, k.identifier);
        return out;
    });
    m.def("error_kinds", [] {
        std::vector<std::pair<std::string, std::string>> out;
        for (const qelfit::ErrorKindInfo& k : qelfit::error_kinds()) out.emplace_back(k.name, k.identifier);
        return out;
    });
    m.def("per_condition_rule", [] { return qelfit::per_condition_rule(); });
    // Registered after DataError, so tried before it: a file that cannot be
    // written is the file system's error.
    py::register_exception_translator([](std::exception_ptr p) {
        // Rethrowing is how a translator finds out the type. An exception other than FileError
        // leaves this function again, and pybind11 then offers it to the translators registered
        // earlier, so the missing catch-all is deliberate in effect: adding one would hide
        // DataError and the others.
        try {
            if (p) std::rethrow_exception(p);
        } catch (const qelfit::FileError& e) {
            PyErr_SetString(PyExc_OSError, e.what());
        }
    });

    // No constructor is bound and the attributes have no setters, so Python gets trials from the
    // readers, from functions that return Trials, or by unpickling. Vector attributes are
    // converted to new lists or arrays at each access; code that reads them in a loop should keep
    // the result in a variable.
    py::class_<Trials>(m, "Trials")
        .def_readonly("positions", &Trials::positions)
        .def_readonly("participant", &Trials::participant)
        .def_readonly("condition", &Trials::condition)
        .def_property_readonly("exposure", [](const Trials& t) { return doubles(t.exposure); })
        .def_property_readonly("masked", [](const Trials& t) {
            py::array_t<bool> out(static_cast<py::ssize_t>(t.masked.size()));
            for (std::size_t i = 0; i < t.masked.size(); ++i) out.mutable_data()[i] = t.masked[i] != 0;
            return out;
        })
        .def_readonly("display", &Trials::display)
        .def_readonly("extra_names", &Trials::extra_names)
        .def_readonly("extra", &Trials::extra)
        .def_property_readonly("reported", [](const Trials& t) {
            // Each set as its positions, 1-based, in increasing order.
            py::list out;
            // The same decoding as positions_text, but into numbers. A set of 41 becomes (1, 4, 6)
            // and a set of 0 an empty tuple, so the list has one entry per stored outcome.
            for (std::uint32_t set : t.reported) {
                py::list positions;
                for (int p = 1; p <= 32; ++p)
                    if (set >> (p - 1) & 1u) positions.append(p);
                out.append(py::tuple(positions));
            }
            return out;
        })
        .def("__len__", &Trials::size)
        .def(py::pickle(
            [](const Trials& t) {
                // The position of an entry is its only label, and the reader below must use the
                // same numbering. A new field belongs at the end, with a size check when it is
                // read, or existing pickles would be misread. The mask flags travel as ints so
                // that they arrive as numbers.
                return py::make_tuple(t.positions, t.participant, t.exposure,
                                      std::vector<int>(t.masked.begin(), t.masked.end()), t.display, t.reported,
                                      t.condition, t.extra_names, t.extra);
            },
            [](const py::tuple& s) {
                Trials t;
                t.positions = s[0].cast<int>();
                t.participant = s[1].cast<std::vector<std::string>>();
                t.exposure = s[2].cast<std::vector<double>>();
                std::vector<int> masked = s[3].cast<std::vector<int>>();
                t.masked.assign(masked.begin(), masked.end());
                t.display = s[4].cast<std::vector<std::string>>();
                t.reported = s[5].cast<std::vector<std::uint32_t>>();
                // A tuple of six entries is accepted too and gives trials without condition
                // labels.
                if (s.size() > 6) t.condition = s[6].cast<std::vector<std::string>>();
                // Entries 7 and 8 belong together, the names of the extra columns and their
                // contents, so both must be present before either is read.
                if (s.size() > 8) {
                    t.extra_names = s[7].cast<std::vector<std::string>>();
                    t.extra = s[8].cast<std::vector<std::vector<std::string>>>();
                }
                return t;
            }));

    // Registered ahead of the readers below because their default argument is a ReadOptions
    // object, which pybind11 converts to a Python object while this function runs. Defining a
    // reader first would make the import fail.
    py::class_<qelfit::ReadOptions>(m, "ReadOptions")
        .def(py::init<>())
        .def_readwrite("masked_words", &qelfit::ReadOptions::masked_words)
        .def_readwrite("unmasked_words", &qelfit::ReadOptions::unmasked_words)
        .def_readwrite("exposure_unit", &qelfit::ReadOptions::exposure_unit)
        .def_readwrite("refresh_rate", &qelfit::ReadOptions::refresh_rate)
        .def("set_column", &qelfit::set_column, py::arg("model_column"), py::arg("file_column"))
        .def("check", &qelfit::check_read_options);

    m.def("read_trials_csv", [](const std::string& path, const qelfit::ReadOptions& o) {
        return stoppable([&] { return qelfit::read_trials_csv(path, o); });
    }, py::arg("path"), py::arg("options") = qelfit::ReadOptions{});
    m.def("parse_trials_csv", [](const std::string& text, const std::string& source, const qelfit::ReadOptions& o) {
        return stoppable([&] { return qelfit::parse_trials_csv(text, source, o); });
    }, py::arg("text"), py::arg("source"), py::arg("options") = qelfit::ReadOptions{});
    // A table's columns: (name, texts or None, float64 numbers or None) each.
    m.def("trials_from_columns", [](const py::list& table, const std::string& source,
                                    const qelfit::ReadOptions& options) {
        // The Python table is copied completely into C++ columns while the interpreter lock is
        // held. The parsing that follows works on the copies alone and can therefore run without
        // it.
        std::vector<qelfit::TrialColumn> columns;
        columns.reserve(table.size());
        for (const py::handle& entry : table) {
            py::tuple t = entry.cast<py::tuple>();
            qelfit::TrialColumn c;
            c.name = t[0].cast<std::string>();
            // None leaves the vector empty. The two tests are independent, so a column may carry
            // texts, numbers or both.
            if (!t[1].is_none()) c.text = t[1].cast<std::vector<std::string>>();
            if (!t[2].is_none()) {
                // forcecast converts other numeric types to double, and c_style makes the data
                // contiguous, copying if needed. The plain pointer range on the next line depends
                // on both: a strided slice of a larger array would otherwise yield its neighbours'
                // values.
                auto numbers = t[2].cast<py::array_t<double, py::array::c_style | py::array::forcecast>>();
                c.numbers.assign(numbers.data(), numbers.data() + numbers.size());
            }
            columns.push_back(std::move(c));
        }
        return stoppable([&] { return qelfit::trials_from_columns(columns, source, options); });
    }, py::arg("columns"), py::arg("source"), py::arg("options") = qelfit::ReadOptions{});
    m.def("frame_columns", &frame_columns, py::arg("trials"));
    m.def("format_trials_csv", [](const Trials& t) { return stoppable([&] { return qelfit::format_trials_csv(t); }); },
          py::arg("trials"));
    m.def("write_trials_csv", [](const Trials& t, const std::string& path) {
        // The true is a dummy result for stoppable, as write_trials_csv is called for its effect.
        // The outer lambda drops it, so Python sees None.
        stoppable([&] {
            qelfit::write_trials_csv(t, path);
            return true;
        });
    }, py::arg("trials"), py::arg("path"));
    m.def("score_typed", [](const std::vector<std::string>& shown, const std::vector<std::string>& targets,
                            const std::string& target_code, const std::vector<std::string>& typed) {
        // The code is resolved before the long computation starts, so an unacceptable one is
        // refused at once.
        const char32_t code = qelfit::typed_target_code(target_code);
        const std::vector<qelfit::TypedScore> scores =
            stoppable([&] { return qelfit::score_typed(shown, targets, code, typed); });
        const std::size_t n = scores.size();
        std::vector<std::string> display(n), reported(n);
        py::array_t<long long> intrusions(static_cast<py::ssize_t>(n)), distractors(static_cast<py::ssize_t>(n)),
            repeats(static_cast<py::ssize_t>(n));
        // Splits the list of scores into five parallel columns. Index t is the same typed response
        // in each of them, in the order in which the responses were given.
        for (std::size_t t = 0; t < n; ++t) {
            display[t] = scores[t].display;
            reported[t] = positions_text(scores[t].reported);
            intrusions.mutable_data()[t] = scores[t].intrusions;
            distractors.mutable_data()[t] = scores[t].distractors;
            repeats.mutable_data()[t] = scores[t].repeats;
        }
        return py::make_tuple(display, reported, intrusions, distractors, repeats);
    }, py::arg("shown"), py::arg("targets"), py::arg("target_code"), py::arg("typed"));
    // A design: the trials' conditions without their outcomes.
    m.def("without_outcomes", [](Trials t) {
        // The trials are taken by value, so the outcomes are cleared in a copy and the caller's
        // object keeps its own. The conditions, exposures and displays stay as they are, ready to
        // be passed to simulate as a design.
        t.reported.clear();
        return t;
    }, py::arg("trials"));
    // Here and in the next lines the library function is bound directly, without stoppable, so it
    // runs with the interpreter lock held.
    m.def("participants", &qelfit::participants, py::arg("trials"));
    m.def("trials_of", &qelfit::trials_of, py::arg("trials"), py::arg("participant"));
    m.def("condition_labels", &qelfit::condition_labels, py::arg("trials"));
    m.def("trials_in_condition", &qelfit::trials_in_condition, py::arg("trials"), py::arg("condition"));
    // overload_cast picks one of the C++ overloads by its parameter types. In Python both share a
    // name and are told apart by the number of arguments: two here, four in the next one, which
    // has no defaults.
    m.def("parameter_names", py::overload_cast<int, int>(&qelfit::parameter_names), py::arg("positions"),
          py::arg("kmax"));
    m.def("parameter_names",
          py::overload_cast<int, int, const std::vector<std::string>&, const std::vector<std::string>&>(
              &qelfit::parameter_names),
          py::arg("positions"), py::arg("kmax"), py::arg("conditions"), py::arg("per_condition"));
    m.def("condition_parameter_kinds", &qelfit::condition_parameter_kinds);

    // One field per kind of the parameter table, in the three structs that
    // hold the kinds.
    py::class_<qelfit::Parameters> parameters(m, "Parameters");
    py::class_<qelfit::FixedValues> fixed_values(m, "FixedValues");
    py::class_<qelfit::FitOptions> fit_options(m, "FitOptions");
    for (const qelfit::ParameterKind& k : qelfit::parameter_kinds()) {
        if (k.block()) {
            def_member(parameters, k.kind, k.values);
            def_member(fixed_values, k.kind, k.fixed_values);
            // Uses the same member pointer as FixedValues, which def_member can apply to
            // FitOptions because it accepts members of a base.
            def_member(fit_options, k.kind, k.fixed_values);
        } else {
            def_member(parameters, k.kind, k.value);
            def_member(fixed_values, k.kind, k.fixed);
            def_member(fit_options, k.kind, k.fixed);
        }
    }

    // A set of parameters pickles as the bare tuple of its values. The same pair of functions
    // serves the estimates inside a pickled FitResult, so a change to that form affects both.
    parameters
        .def(py::init<>())
        .def(py::pickle(
            [](const qelfit::Parameters& p) { return parameters_tuple(p); },
            [](const py::tuple& s) { return parameters_of(s); }));

    // Each experimental condition's parameters: trials of labels[i] run
    // under values[i].
    py::class_<qelfit::ConditionParameters>(m, "ConditionParameters")
        .def(py::init<>())
        .def_readwrite("labels", &qelfit::ConditionParameters::labels)
        .def_readwrite("values", &qelfit::ConditionParameters::values)
        .def(py::pickle([](const qelfit::ConditionParameters& c) { return condition_parameters_tuple(c); },
                        [](const py::tuple& s) { return condition_parameters_of(s); }));

    // One Python function with two overloads, chosen by the class of the parameters argument. Both
    // instantiate the same template and return the same keys, so callers can treat the results
    // alike.
    m.def("log_likelihood", &log_likelihood_of<qelfit::Parameters>, py::arg("trials"), py::arg("parameters"),
          py::arg("kmax"), py::arg("derivatives"));
    m.def("log_likelihood", &log_likelihood_of<qelfit::ConditionParameters>, py::arg("trials"),
          py::arg("parameters"), py::arg("kmax"), py::arg("derivatives"));

    // What a fit holds fixed in one experimental condition (its kinds above).
    fixed_values.def(py::init<>());

    // The capacity model is exchanged by name. On an unknown name the conversion throws before the
    // assignment, so the option keeps its former value.
    fit_options
        .def(py::init<>())
        .def_readwrite("equal_weights", &qelfit::FitOptions::equal_weights)
        .def_readwrite("weight_groups", &qelfit::FitOptions::weight_groups)
        .def_property("capacity_model",
                      [](const qelfit::FitOptions& o) { return capacity_model_name(o.capacity_model); },
                      [](qelfit::FitOptions& o, const std::string& name) { o.capacity_model = capacity_model_of(name); })
        .def_readwrite("per_condition", &qelfit::FitOptions::per_condition)
        .def_readwrite("fixed_by_condition", &qelfit::FitOptions::fixed_by_condition)
        .def_readwrite("kmax", &qelfit::FitOptions::kmax)
        .def_readwrite("starts", &qelfit::FitOptions::starts)
        .def_readwrite("seed", &qelfit::FitOptions::seed)
        .def_readwrite("max_iterations", &qelfit::FitOptions::max_iterations)
        .def_readwrite("tolerance", &qelfit::FitOptions::tolerance)
        .def_readwrite("threads", &qelfit::FitOptions::threads)
        .def_readwrite("min_trials_per_parameter", &qelfit::FitOptions::min_trials_per_parameter)
        .def_readwrite("progress", &qelfit::FitOptions::progress)
        .def_readwrite("progress_after", &qelfit::FitOptions::progress_after)
        .def_readwrite("progress_every", &qelfit::FitOptions::progress_every);

    // The fitting library's checks of an option or a fixed value, given as
    // (class, values, is_vector, text) with class "number", "logical",
    // "text" or "other": a value of the wrong class raises TypeError, a
    // bad value ValueError, with the same message as the host front end's.
    m.def("set_fit_option", [](qelfit::FitOptions& o, const std::string& name, const std::string& cls,
                               const std::vector<double>& values, bool is_vector, const std::string& text,
                               int positions) {
        // The progress switch is returned instead of being stored by this binding: set_fit_option
        // may write it through the pointer, and it stays true when the option being set does not
        // concern it. The Python side has to act on the returned value.
        bool progress = true;
        typed_check([&] { qelfit::set_fit_option(o, name, option_value(cls, values, is_vector, text), positions,
                                                 &progress); });
        return progress;
    }, py::arg("options"), py::arg("name"), py::arg("cls"), py::arg("values"), py::arg("is_vector"),
          py::arg("text"), py::arg("positions"));
    // The same checks for other arguments, by kind: a number (`sign` "any",
    // "non_negative" or "positive"; `time`: at most the model's longest),
    // a whole number in [low, high], a flag, weights or a capacity.
    // What is wrong with inputs a plug-in's core refused, in Python's
    // indices: the lengths of v, R, T, D (-1 where not an input), nDenc and
    // xd (NaN where not an input).
    m.def("core_refusal", [](const std::string& message, long v, long R, long T, long D, double nDenc,
                             double xd) -> py::object {
        // A message that does not come from such a refusal gives None, which tells the caller to
        // keep the message it already has.
        if (!qelfit::is_core_refusal(message)) return py::none();
        qelfit::RefusedInputs in;
        in.v = v;
        in.R = R;
        in.T = T;
        in.D = D;
        in.nDenc = nDenc;
        in.xd = xd;
        return py::str(qelfit::core_refusal(in, 0));
    });
    // The parameter table: each kind's name, block shape, the sign of its
    // values in a set of parameters, whether a time, whether it may vary by
    // condition, whether a set must give it, its value when not given, and
    // its meaning, in the order of the parameter vector.
    m.def("parameter_kinds", [] {
        py::list out;
        for (const qelfit::ParameterKind& k : qelfit::parameter_kinds()) {
            // The sign and shape are passed on as words because the enumerations are not
            // registered. The sign words are the ones checked_value accepts as its sign argument,
            // so a value from this table can be handed straight back.
            const qelfit::Sign sign = k.parameter_sign();
            py::dict d;
            d["kind"] = k.kind;
            d["name"] = k.name;
            d["shape"] = k.shape == qelfit::ParameterShape::scalar         ? "scalar"
                         : k.shape == qelfit::ParameterShape::per_position ? "per_position"
                                                                            : "per_capacity";
            d["sign"] = sign == qelfit::Sign::any ? "any" : sign == qelfit::Sign::positive ? "positive" : "non_negative";
            d["time"] = k.time;
            d["per_condition"] = k.per_condition;
            d["required"] = k.required;
            d["default"] = k.uninformed;
            d["meaning"] = k.meaning;
            out.append(d);
        }
        return out;
    });
    m.def("capacity_model_names", &qelfit::capacity_model_names);
    // The fit options' names, in the order the help lists them.
    m.def("fit_option_names", [] {
        std::vector<std::string> names;
        // The names are copied from the library's rule table, so Python can list or test option
        // names without a list of its own that might drift from it.
        for (const qelfit::OptionRule& r : qelfit::fit_option_rules()) names.push_back(r.name);
        return names;
    });

    m.def("checked_value", [](const std::string& label, const std::string& kind, const std::string& cls,
                              const std::vector<double>& values, bool is_vector, const std::string& text,
                              const std::string& sign, bool time, double low, double high, int positions) {
        const qelfit::OptionValue v = option_value(cls, values, is_vector, text);
        // The result is a list for any kind, also when it holds one number: a flag comes back as
        // [1.0] or [0.0], while weights and capacities may fill several entries. The caller
        // unpacks it according to the kind it asked for.
        std::vector<double> out;
        typed_check([&] {
            // Only the two named signs restrict the value; another string means no restriction.
            const qelfit::Sign s = sign == "positive"       ? qelfit::Sign::positive
                                   : sign == "non_negative" ? qelfit::Sign::non_negative
                                                            : qelfit::Sign::any;
            // Each kind uses its own subset of the arguments: sign and time apply to "number", low
            // and high to "whole_number", positions to "weights" and "capacity". The defaults of
            // the rest can be left alone. Note that "whole_number" without limits would run with
            // low = high = 0.
            if (kind == "number") out.push_back(qelfit::checked_number(label, v, s, time));
            else if (kind == "whole_number") out.push_back(qelfit::checked_whole_number(label, v, low, high));
            else if (kind == "flag") out.push_back(qelfit::checked_flag(label, v) ? 1 : 0);
            else if (kind == "weights") out = qelfit::checked_weights(label, v, positions);
            else if (kind == "capacity") out = qelfit::checked_capacity(label, v, positions);
            else throw std::logic_error("checked_value: unknown kind " + kind);
        });
        // Reached only if the check passed. An unknown kind is a std::logic_error, which arrives
        // as RuntimeError, so a mistake in the calling code is not mistaken for a bad value from
        // the user.
        return out;
    }, py::arg("label"), py::arg("kind"), py::arg("cls"), py::arg("values"), py::arg("is_vector"), py::arg("text"),
          py::arg("sign") = "any", py::arg("time") = false, py::arg("low") = 0, py::arg("high") = 0,
          py::arg("positions") = 0);
    m.def("check_fit_option_pairs", [](const qelfit::FitOptions& o) { qelfit::check_fit_option_pairs(o); },
          py::arg("options"));
    m.def("checked_fixed_value", [](const std::string& label, const std::string& parameter, const std::string& cls,
                                    const std::vector<double>& values, bool is_vector, const std::string& text,
                                    int positions) {
        const qelfit::OptionValue v = option_value(cls, values, is_vector, text);
        std::vector<double> out;
        typed_check([&] {
            // The names "w" and "capacity" are tested before the rule is used, because their
            // values are blocks that depend on the number of positions. Other names must be fit
            // options of kind number or time, and their rule supplies the sign. A name without a
            // rule, or with a rule of another kind, ends in the logic_error.
            const qelfit::OptionRule* rule = qelfit::find_fit_option(parameter);
            if (parameter == "w") out = qelfit::checked_weights(label, v, positions);
            else if (parameter == "capacity") out = qelfit::checked_capacity(label, v, positions);
            else if (rule && (rule->kind == qelfit::OptionKind::number || rule->kind == qelfit::OptionKind::time))
                out.push_back(qelfit::checked_number(label, v, rule->sign, rule->kind == qelfit::OptionKind::time));
            else throw std::logic_error("checked_fixed_value: " + parameter + " is not a parameter");
        });
        return out;
    }, py::arg("label"), py::arg("parameter"), py::arg("cls"), py::arg("values"), py::arg("is_vector"),
          py::arg("text"), py::arg("positions"));

    // The attributes come from the library's field table. The generic lambda is compiled once per
    // member type, and bind_fit_field picks the conversion for that type, so a new field of a
    // known type needs no line here.
    py::class_<qelfit::FitResult> fit_result(m, "FitResult");
    qelfit::for_each_fit_result_field(
        [&](const qelfit::ResultField& field, auto member) { bind_fit_field(fit_result, field, member); });
    fit_result.def_property_readonly("capacity_evaluated",
                                     [](const qelfit::FitResult& f) { return qelfit::capacity_evaluated(f); });
    // The list of fields with each host's name: (library, Octave, Python, R).
    m.def("fit_result_fields", [] {
        std::vector<std::tuple<std::string, std::string, std::string, std::string>> out;
        for (const qelfit::ResultField& f : qelfit::kFitResultFields) out.emplace_back(f.name, f.octave, f.python, f.r);
        return out;
    });
    fit_result
        .def(py::pickle(
            [](const qelfit::FitResult& f) {
                // The tuple has 23 entries, 0 to 22, read back by position below. Related values
                // are nested: 13 holds the two criteria, 16 the conditions, 17 the mean
                // capacities, 18 the capacity model, 19 the digest and options, 22 the model and
                // search texts. Append new entries at the end; inserting one shifts all later
                // indices.
                return py::make_tuple(
                    f.participant, f.ok, f.message, f.names, parameters_tuple(f.estimates), f.estimate,
                    f.standard_error, std::vector<int>(f.is_free.begin(), f.is_free.end()),
                    std::vector<int>(f.at_bound.begin(), f.at_bound.end()), f.covariance, f.log_likelihood,
                    f.n_free, f.n_trials, py::make_tuple(f.aic, f.bic), f.iterations, f.converged,
                    py::make_tuple(f.conditions, f.per_condition, condition_parameters_tuple(f.by_condition)),
                    py::make_tuple(f.mean_capacity_names, f.mean_capacity, f.mean_capacity_se),
                    py::make_tuple(capacity_model_name(f.capacity_model), f.capacity_profile, f.capacity_K,
                                   f.capacity_K_set),
                    py::make_tuple(f.trials_digest, f.not_estimated, f.options),
                    f.warnings, warning_kind_names(f),
                    py::make_tuple(f.model_missing.empty() ? qelfit::model_text(f.model) : std::string(),
                                   qelfit::search_text(f.search)));
            },
            [](const py::tuple& s) {
                // Entries 0 to 15 are required; a shorter tuple makes one of the accesses throw.
                // Later groups are read only if the tuple is long enough, and otherwise the fields
                // keep the defaults of a new FitResult.
                qelfit::FitResult f;
                f.participant = s[0].cast<std::string>();
                f.ok = s[1].cast<bool>();
                f.message = s[2].cast<std::string>();
                f.names = s[3].cast<std::vector<std::string>>();
                f.estimates = parameters_of(s[4].cast<py::tuple>());
                f.estimate = s[5].cast<std::vector<double>>();
                f.standard_error = s[6].cast<std::vector<double>>();
                // Read into int vectors first because the flags were written as ints; assign then
                // narrows each to the element type of the fit's own vector.
                std::vector<int> is_free = s[7].cast<std::vector<int>>();
                std::vector<int> at_bound = s[8].cast<std::vector<int>>();
                f.is_free.assign(is_free.begin(), is_free.end());
                f.at_bound.assign(at_bound.begin(), at_bound.end());
                f.covariance = s[9].cast<std::vector<double>>();
                f.log_likelihood = s[10].cast<double>();
                f.n_free = s[11].cast<int>();
                f.n_trials = s[12].cast<std::size_t>();
                py::tuple criteria = s[13].cast<py::tuple>();
                f.aic = criteria[0].cast<double>();
                f.bic = criteria[1].cast<double>();
                f.iterations = s[14].cast<int>();
                f.converged = s[15].cast<bool>();
                // The test is for 17, not 16, because the block reads both entry 16 and entry 17.
                if (s.size() > 17) {
                    py::tuple conditions = s[16].cast<py::tuple>();
                    f.conditions = conditions[0].cast<std::vector<std::string>>();
                    f.per_condition = conditions[1].cast<std::vector<std::string>>();
                    f.by_condition = condition_parameters_of(conditions[2].cast<py::tuple>());
                    py::tuple mean = s[17].cast<py::tuple>();
                    f.mean_capacity_names = mean[0].cast<std::vector<std::string>>();
                    f.mean_capacity = mean[1].cast<std::vector<double>>();
                    f.mean_capacity_se = mean[2].cast<std::vector<double>>();
                }
                if (s.size() > 18) {
                    py::tuple capacity = s[18].cast<py::tuple>();
                    // The model was stored by name, so a name this library does not know stops the
                    // unpickling with a ValueError instead of leaving a wrong model in the fit.
                    f.capacity_model = capacity_model_of(capacity[0].cast<std::string>());
                    f.capacity_profile = capacity[1].cast<std::vector<double>>();
                    f.capacity_K = capacity[2].cast<int>();
                    f.capacity_K_set = capacity[3].cast<std::vector<int>>();
                }
                if (s.size() > 19) {
                    py::tuple provenance = s[19].cast<py::tuple>();
                    f.trials_digest = provenance[0].cast<std::string>();
                    f.not_estimated = provenance[1].cast<std::vector<std::string>>();
                    f.options = provenance[2].cast<std::string>();
                }
                if (s.size() > 20) f.warnings = s[20].cast<std::vector<std::string>>();
                // The kinds are stored by name, not by enumeration value, so renumbering the
                // enumeration does not change what a pickle means. Without stored kinds, each is
                // worked out from its warning's text. Both ways append in the order of the
                // warnings, which keeps the two lists parallel.
                if (s.size() > 21) {
                    for (const std::string& k : s[21].cast<std::vector<std::string>>())
                        f.warning_kinds.push_back(qelfit::warning_kind_named(k));
                } else {
                    for (const std::string& w : f.warnings) f.warning_kinds.push_back(qelfit::warning_kind_of_text(w));
                }
                // The model as the fit carried it; a fit pickled without one
                // takes it from its options.
                const std::string model = s.size() > 22 ? s[22].cast<py::tuple>()[0].cast<std::string>() : "";
                // The text is also empty when the fit was pickled with a non-empty model_missing.
                // restore_model works from the options, so this step has to stay after the one
                // that reads f.options.
                if (model.empty()) {
                    qelfit::restore_model(f);
                } else {
                    f.model = qelfit::model_from_text(model);
                    f.search = qelfit::search_from_text(s[22].cast<py::tuple>()[1].cast<std::string>());
                }
                return f;
            }));

    // The trials and options are converted before the lambda runs, and the result becomes a Python
    // object after stoppable returns. fit gives one result for the trials passed; fit_participants
    // below hands over the same arguments for its per-participant fits.
    m.def("fit", [](const Trials& t, const qelfit::FitOptions& o) { return stoppable([&] { return qelfit::fit(t, o); }); },
          py::arg("trials"), py::arg("options"));
    m.def("fit_participants", [](const Trials& t, const qelfit::FitOptions& o) {
        return stoppable([&] { return qelfit::fit_participants(t, o); });
    }, py::arg("trials"), py::arg("options"));
    m.def("summary", &qelfit::summary, py::arg("fit"));
    // The summary's rows, with the intervals given by name (any may be
    // left out): name, estimate, standard error, interval and note as
    // printed, each row a tuple.
    m.def("summary_table", [](const qelfit::FitResult& f, const std::vector<std::string>& names,
                              const std::vector<double>& lower, const std::vector<double>& upper) {
        // summary_table pairs the three lists by index, so unequal lengths are refused as a
        // ValueError. The defaults are three empty lists, which pass the test and mean that no
        // intervals are given.
        if (lower.size() != names.size() || upper.size() != names.size())
            throw std::invalid_argument("summary_table: names, lower and upper must be of one length");
        qelfit::ConfidenceIntervals ci;
        ci.names = names;
        ci.lower = lower;
        ci.upper = upper;
        py::list rows;
        for (const qelfit::SummaryRow& r : qelfit::summary_table(f, &ci).rows)
            rows.append(py::make_tuple(r.name, r.estimate_text, r.standard_error_text, r.interval_text, r.note));
        return rows;
    }, py::arg("fit"), py::arg("names") = std::vector<std::string>{}, py::arg("lower") = std::vector<double>{},
       py::arg("upper") = std::vector<double>{});
    m.def("rounded_with_error", &qelfit::rounded_with_error, py::arg("value"), py::arg("se"));
    m.def("confidence_intervals", [](const qelfit::FitResult& f, double level) {
        return intervals_dict(qelfit::confidence_intervals(f, level));
    }, py::arg("fit"), py::arg("level") = 0.95);
    // There are two overloads of intervals. This one requires a FitOptions as its third argument,
    // which cannot be taken for a number, so a call with only trials and fit, or with a level in
    // third place, falls through to the overload without options.
    m.def("intervals", [](const Trials& t, const qelfit::FitResult& f, const qelfit::FitOptions& o, double level) {
        return intervals_dict(stoppable([&] { return qelfit::intervals(t, f, o, level); }));
    }, py::arg("trials"), py::arg("fit"), py::arg("options"), py::arg("level") = 0.95);
    m.def("profile_intervals", [](const Trials& t, const qelfit::FitResult& f, const qelfit::FitOptions& o,
                                  const std::vector<std::string>& names, double level) {
        return intervals_dict(stoppable([&] { return qelfit::profile_intervals(t, f, o, names, level); }));
    }, py::arg("trials"), py::arg("fit"), py::arg("options"), py::arg("names") = std::vector<std::string>{},
       py::arg("level") = 0.95);
    // The same under the fit's own model.
    m.def("intervals", [](const Trials& t, const qelfit::FitResult& f, double level, int threads) {
        return intervals_dict(stoppable([&] { return qelfit::intervals(t, f, level, threads); }));
    }, py::arg("trials"), py::arg("fit"), py::arg("level") = 0.95, py::arg("threads") = 0);
    // Here names has no default, unlike in the overload with options: a call must give either the
    // options or the list of names as its third argument.
    m.def("profile_intervals", [](const Trials& t, const qelfit::FitResult& f, const std::vector<std::string>& names,
                                  double level, int threads) {
        return intervals_dict(stoppable([&] { return qelfit::profile_intervals(t, f, names, level, threads); }));
    }, py::arg("trials"), py::arg("fit"), py::arg("names"), py::arg("level") = 0.95, py::arg("threads") = 0);
    // The seed is an unsigned C++ integer, so pybind11 refuses a negative or too large Python int
    // with TypeError before the computation starts.
    m.def("bootstrap_fit_statistics", [](const Trials& t, const qelfit::FitResult& f, int sets, unsigned seed,
                                         const std::vector<int>& chosen, int threads) {
        return stoppable([&] { return qelfit::bootstrap_fit_statistics(t, f, sets, seed, chosen, threads); });
    }, py::arg("trials"), py::arg("fit"), py::arg("sets"), py::arg("seed"), py::arg("chosen") = std::vector<int>{},
       py::arg("threads") = 0);
    // The group table: participants, columns, values (participants x
    // columns), status and message per participant.
    m.def("group_table", [](const std::vector<qelfit::FitResult>& fits) {
        const qelfit::GroupTable t = qelfit::group_table(fits);
        // A participants x columns array in row order, the layout of t.values. With 3 columns, the
        // value for participant 1 in column 2 is element 1 * 3 + 2 = 5. The copy does not check
        // the length, so t.values must hold exactly that many numbers.
        py::array_t<double> values({t.participants.size(), t.columns.size()});
        std::copy(t.values.begin(), t.values.end(), values.mutable_data());
        py::dict d;
        d["participants"] = t.participants;
        d["columns"] = t.columns;
        d["values"] = values;
        d["status"] = t.status;
        d["message"] = t.message;
        return d;
    }, py::arg("fits"));
    m.def("condition_parameters", &qelfit::condition_parameters, py::arg("fit"));

    py::class_<qelfit::ConditionPrediction>(m, "ConditionPrediction")
        .def_readonly("condition", &qelfit::ConditionPrediction::condition)
        .def_readonly("display", &qelfit::ConditionPrediction::display)
        .def_readonly("masked", &qelfit::ConditionPrediction::masked)
        .def_readonly("exposure", &qelfit::ConditionPrediction::exposure)
        .def_readonly("n", &qelfit::ConditionPrediction::n)
        .def_readonly("score", &qelfit::ConditionPrediction::score)
        .def_readonly("mean_score", &qelfit::ConditionPrediction::mean_score)
        .def_readonly("position", &qelfit::ConditionPrediction::position)
        .def_readonly("observed_score", &qelfit::ConditionPrediction::observed_score)
        .def_readonly("observed_mean", &qelfit::ConditionPrediction::observed_mean)
        .def_readonly("observed_mean_se", &qelfit::ConditionPrediction::observed_mean_se)
        .def_readonly("observed_position", &qelfit::ConditionPrediction::observed_position)
        .def_readonly("observed_position_se", &qelfit::ConditionPrediction::observed_position_se);
    // As with log_likelihood, the class of the parameters argument selects between this overload
    // and the next: one set for all trials, or a set per experimental condition.
    m.def("predict", [](const Trials& t, const qelfit::Parameters& p, int kmax) {
        return stoppable([&] { return qelfit::predict(t, p, kmax); });
    }, py::arg("trials"), py::arg("parameters"), py::arg("kmax"));
    m.def("predict", [](const Trials& t, const qelfit::ConditionParameters& p, int kmax) {
        return stoppable([&] { return qelfit::predict(t, p, kmax); });
    }, py::arg("trials"), py::arg("parameters"), py::arg("kmax"));

    m.def("goodness_of_fit", [](const Trials& trials, const qelfit::FitResult& f) {
        const qelfit::GoodnessOfFit g = stoppable([&] { return qelfit::goodness_of_fit(trials, f); });
        // A plain tuple, so the Python side depends on this order: statistic, degrees of freedom,
        // p value, the approximate flag, the note and the conditions.
        return py::make_tuple(g.g2, g.df, g.p_value, g.approximate, g.note, g.conditions);
    }, py::arg("trials"), py::arg("fit"));
    // Two fits select this overload and two lists of fits the next one. A FitResult is not a
    // sequence, so a call cannot match both. The order of the arguments matters: the restricted
    // fit comes before the full one.
    m.def("likelihood_ratio_test", [](const qelfit::FitResult& restricted, const qelfit::FitResult& full) {
        return test_dict(qelfit::likelihood_ratio_test(restricted, full));
    }, py::arg("restricted"), py::arg("full"));
    // Summed over participants, with the mixture over them.
    m.def("likelihood_ratio_test", [](const std::vector<qelfit::FitResult>& restricted,
                                      const std::vector<qelfit::FitResult>& full) {
        return test_dict(qelfit::likelihood_ratio_test(restricted, full));
    }, py::arg("restricted"), py::arg("full"));
    // The test can be asked for with the options of the two models, as here, or with two finished
    // fits, as in the next overload. Either way the trials are needed, because new sets are
    // generated and fitted; the conversion to a dict waits until stoppable has returned.
    m.def("bootstrap_likelihood_ratio_test", [](const Trials& trials, const qelfit::FitOptions& restricted,
                                                const qelfit::FitOptions& full, int sets, unsigned seed) {
        return test_dict(stoppable(
            [&] { return qelfit::bootstrap_likelihood_ratio_test(trials, restricted, full, sets, seed); }));
    }, py::arg("trials"), py::arg("restricted"), py::arg("full"), py::arg("sets"), py::arg("seed"));
    m.def("bootstrap_likelihood_ratio_test", [](const Trials& trials, const qelfit::FitResult& restricted,
                                                const qelfit::FitResult& full, int sets, unsigned seed) {
        return test_dict(stoppable(
            [&] { return qelfit::bootstrap_likelihood_ratio_test(trials, restricted, full, sets, seed); }));
    }, py::arg("trials"), py::arg("restricted"), py::arg("full"), py::arg("sets"), py::arg("seed"));
    m.def("chi_square_upper_tail", &qelfit::chi_square_upper_tail, py::arg("x"), py::arg("df"));
    m.def("trials_digest", &qelfit::trials_digest, py::arg("trials"));
    m.def("write_fits", &qelfit::write_fits, py::arg("fits"), py::arg("path"));
    m.def("read_fits", &qelfit::read_fits, py::arg("path"));
    m.def("check_one_fit_per_participant", &qelfit::check_one_fit_per_participant, py::arg("participants"));
    m.def("library_version", [] { return std::string(qelfit::kLibraryVersion); });
    m.def("not_estimated_for", &qelfit::not_estimated_for, py::arg("fit"), py::arg("trials"));
    m.def("not_estimated_message", &qelfit::not_estimated_message, py::arg("fit"), py::arg("names"));
    m.def("compare_models", [](const std::vector<qelfit::FitResult>& fits, const std::vector<std::string>& labels) {
        // One dict per model, in the order in which compare_models returns them. The key "model"
        // holds the label the caller gave, so rows can be identified whatever that order is.
        py::list rows;
        for (const qelfit::ModelComparison& c : qelfit::compare_models(fits, labels)) {
            py::dict row;
            row["model"] = c.label;
            row["mean_capacity_names"] = c.mean_capacity_names;
            row["mean_capacity"] = c.mean_capacity;
            row["mean_capacity_se"] = c.mean_capacity_se;
            row["log_likelihood"] = c.log_likelihood;
            row["n_free"] = c.n_free;
            row["aic"] = c.aic;
            row["bic"] = c.bic;
            row["delta_aic"] = c.delta_aic;
            row["delta_bic"] = c.delta_bic;
            row["aic_weight"] = c.aic_weight;
            rows.append(row);
        }
        return rows;
    }, py::arg("fits"), py::arg("labels"));
    m.def("comparison_table", [](const std::vector<qelfit::FitResult>& fits, const std::vector<std::string>& labels) {
        // Runs the comparison again from the fits instead of taking the rows from compare_models,
        // so the printed table does not depend on anything Python did to those dicts.
        return qelfit::comparison_table(qelfit::compare_models(fits, labels));
    }, py::arg("fits"), py::arg("labels"));

    // Takes a design, which may be any Trials, and returns new trials for it. The seed is an
    // unsigned 64-bit number here, wider than the one the bootstrap functions take.
    m.def("simulate", [](const Trials& d, const qelfit::Parameters& p, unsigned long long seed) {
        return stoppable([&] { return qelfit::simulate(d, p, seed); });
    }, py::arg("design"), py::arg("parameters"), py::arg("seed"));
    m.def("simulate", [](const Trials& d, const qelfit::ConditionParameters& p, unsigned long long seed) {
        return stoppable([&] { return qelfit::simulate(d, p, seed); });
    }, py::arg("design"), py::arg("parameters"), py::arg("seed"));
}

namespace qelpython {

// A likelihood-ratio test as a dict of its fields.
pybind11::dict test_dict(const qelfit::LikelihoodRatioTest& t) {
    // Lives in the named namespace, unlike the helpers above, so that other binding sources can
    // call it through the header and return tests with the same keys. It creates Python objects,
    // so the interpreter lock must be held: the callers above pass it the result of stoppable
    // instead of calling it inside.
    pybind11::dict out;
    out["statistic"] = t.statistic;
    out["df"] = t.df;
    out["p_value"] = t.p_value;
    out["p_plain"] = t.p_plain;
    out["null_distribution"] = t.null_distribution;
    out["boundary"] = t.boundary;
    out["weights"] = doubles(t.weights);
    out["bootstrap_sets"] = t.bootstrap_sets;
    out["note"] = t.note;
    return out;
}

}  // namespace qelpython
