/*
 * Ties warning and error kinds to fixed strings in two tables and looks them up both ways: from a
 * kind to its row, and from a saved name, an identifier or the sentence itself back to a kind. The
 * tables are walked in order and the first match wins. Text that matches nothing becomes
 * WarningKind::other instead of an error, while an exception is sorted by its dynamic type and may
 * have no kind.
 */
#include "message_kinds.h"

#include "option_checks.h"
#include "trials.h"

namespace qelfit {
namespace {

const std::vector<WarningKindInfo> kWarningKinds = {
    {WarningKind::not_converged, "qel:fit:notConverged", "not_converged"},
    {WarningKind::singular_information, "qel:fit:singularInformation", "singular_information"},
    {WarningKind::few_trials, "qel:fit:fewTrials", "few_trials"},
    {WarningKind::start_values, "qel:fit:startValues", "start_values"},
    {WarningKind::maximum_in_doubt, "qel:fit:maximumInDoubt", "maximum_in_doubt"},
    {WarningKind::not_informed, "qel:fit:notInformed", "not_informed"},
    {WarningKind::failed, "qel:fit:failed", "fit_failed"},
    {WarningKind::not_estimated, "qel:fit:notEstimated", "not_estimated"},
    {WarningKind::extrapolation, "qel:predict:extrapolation", "extrapolation"},
    {WarningKind::approximate_test, "qel:gof:approximate", "approximate_test"},
    {WarningKind::other, "qel:fit:warning", "other"},  // last: what no other kind is
};

const std::vector<ErrorKindInfo> kErrorKinds = {
    {ErrorKind::type, "qel:type", "type_error"},
    {ErrorKind::value, "qel:value", "value_error"},
    {ErrorKind::model, "qel:model", "model_error"},
    {ErrorKind::data, "qel:data", "data_error"},
};

// How the sentences of each kind begin or what they hold, for warnings
// saved before kinds were.
struct Sentence {
    WarningKind kind;
    const char* holds;
};
// Searched for anywhere in the text, so each fragment has to stay word for word what saved
// warnings hold. Kinds without a row here, such as extrapolation, come back as other.
const Sentence kSentences[] = {
    {WarningKind::not_converged, "the fit stopped at max_iterations"},
    {WarningKind::not_converged, "the fit did not converge"},
    {WarningKind::singular_information, "the expected information is singular"},
    {WarningKind::few_trials, "trials per free parameter"},
    {WarningKind::start_values, "the fit ended at its start values"},
    {WarningKind::maximum_in_doubt, "the maximum is in doubt"},
    {WarningKind::not_informed, "the data do not inform "},
};

}  // namespace

const std::vector<WarningKindInfo>& warning_kinds() { return kWarningKinds; }
const std::vector<ErrorKindInfo>& error_kinds() { return kErrorKinds; }

const WarningKindInfo& info(WarningKind kind) {
    for (const WarningKindInfo& k : kWarningKinds)
        if (k.kind == kind) return k;
    // Reached for a value without a row; back() gives other only as long as that row stays last.
    return kWarningKinds.back();
}

const ErrorKindInfo& info(ErrorKind kind) {
    for (const ErrorKindInfo& k : kErrorKinds)
        if (k.kind == kind) return k;
    return kErrorKinds.front();
}

WarningKind warning_kind_of_text(const std::string& text) {
    for (const Sentence& s : kSentences)
        if (text.find(s.holds) != std::string::npos) return s.kind;
    return WarningKind::other;
}

WarningKind warning_kind_named(const std::string& name) {
    // An exact comparison with the name column, which can differ from the enumerator: "fit_failed"
    // gives failed, but "failed" gives other.
    for (const WarningKindInfo& k : kWarningKinds)
        if (name == k.name) return k.kind;
    return WarningKind::other;
}

WarningKind warning_kind_of_identifier(const std::string& identifier) {
    for (const WarningKindInfo& k : kWarningKinds)
        if (identifier == k.identifier) return k.kind;
    return WarningKind::other;
}

const ErrorKindInfo* error_kind_of(const std::exception& e) {
    // A pointer dynamic_cast also matches derived classes, so order decides for an exception that
    // fits two tests: FileError has to come before DataError to end as nullptr.
    if (dynamic_cast<const OptionTypeError*>(&e)) return &info(ErrorKind::type);
    if (dynamic_cast<const OptionValueError*>(&e)) return &info(ErrorKind::value);
    if (dynamic_cast<const ModelError*>(&e)) return &info(ErrorKind::model);
    // A file that cannot be written is the file system's, not the data's.
    if (dynamic_cast<const FileError*>(&e)) return nullptr;
    if (dynamic_cast<const DataError*>(&e)) return &info(ErrorKind::data);
    return nullptr;
}

}  // namespace qelfit
