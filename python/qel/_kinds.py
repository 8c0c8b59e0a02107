"""The kinds of qel's warnings and errors, as Python classes.

Every warning is a `QelWarning` (a UserWarning, so filters on UserWarning
keep working); the warnings of a fit are `FitWarning`, one subclass per
kind. Every refusal keeps the class Python gave it before it had a kind:
`OptionValueError`, `ModelError` and `DataError` are ValueErrors,
`OptionTypeError` a TypeError. Each class's ``identifier`` is the kind's
identifier in every host (Octave's warning and error identifiers).

========================== ============================= ==========================================
class                      identifier                    what
========================== ============================= ==========================================
NotConvergedWarning        qel:fit:notConverged          the search stopped before converging
SingularInformationWarning qel:fit:singularInformation   no standard errors
FewTrialsWarning           qel:fit:fewTrials             fewer than min_trials_per_parameter
StartValuesWarning         qel:fit:startValues           the fit ended at its start values
MaximumInDoubtWarning      qel:fit:maximumInDoubt        a search from the boundary did not converge
NotInformedWarning         qel:fit:notInformed           the data do not inform a parameter
FitFailedWarning           qel:fit:failed                a participant's fit failed on its trials
FitWarning                 qel:fit:warning               any other remark on a fit
ExtrapolationWarning       qel:predict:extrapolation     a prediction needs what the fit did not estimate
ApproximateTestWarning     qel:gof:approximate           a chi-square p value that is no test
OptionTypeError            qel:type                      a value of the wrong class
OptionValueError           qel:value                     a value outside its rule
ModelError                 qel:model                     options that give no model
DataError                  qel:data                      bad trial data or a bad file
========================== ============================= ==========================================
"""
from __future__ import annotations

from . import _qel
from ._qel import DataError, ModelError, OptionTypeError, OptionValueError


class QelWarning(UserWarning):
    """Every warning of qel. ``warnings.simplefilter("ignore",
    qel.QelWarning)`` silences them all."""

    identifier = ""


class FitWarning(QelWarning):
    """A fit to look at before trusting it: not converged, its information
    singular (some estimates without a standard error), or fewer trials per
    free parameter than ``min_trials_per_parameter``; also a fit that
    failed. ``warnings.simplefilter("ignore", qel.FitWarning)`` silences
    them. Each call warns once per kind, naming the participants concerned;
    each kind has its own subclass."""

    identifier = "qel:fit:warning"


class NotConvergedWarning(FitWarning):
    """The search stopped before converging (max_iterations, or a step that
    found nothing higher)."""

    identifier = "qel:fit:notConverged"


class SingularInformationWarning(FitWarning):
    """The expected information is singular at the estimates: no standard
    errors."""

    identifier = "qel:fit:singularInformation"


class FewTrialsWarning(FitWarning):
    """Fewer trials per free parameter than ``min_trials_per_parameter``, in
    all or in one condition."""

    identifier = "qel:fit:fewTrials"


class StartValuesWarning(FitWarning):
    """The fit ended at its start values: the data may not inform the
    parameters."""

    identifier = "qel:fit:startValues"


class MaximumInDoubtWarning(FitWarning):
    """A search from the boundary rose but did not converge: the maximum is
    in doubt."""

    identifier = "qel:fit:maximumInDoubt"


class NotInformedWarning(FitWarning):
    """The data do not inform a parameter: its standard error exceeds its
    range, or C ran to 0."""

    identifier = "qel:fit:notInformed"


class FitFailedWarning(FitWarning):
    """A participant's fit failed on its own trials (the others went on)."""

    identifier = "qel:fit:failed"


class ExtrapolationWarning(QelWarning):
    """A prediction or simulation needs a parameter the fit did not estimate.

    A fit of trials without distractors leaves alpha at 1, one without
    unmasked trials leaves mu at 0; predicting or simulating such trials
    from that fit uses those values as if they had been estimated. Silence
    it with ``warnings.simplefilter("ignore", qel.ExtrapolationWarning)``.
    """

    identifier = "qel:predict:extrapolation"


class ApproximateTestWarning(FitWarning):
    """A chi-square p value whose approximation does not hold (sparse
    counts, or as many degrees of freedom as trials): no test of the fit."""

    identifier = "qel:gof:approximate"


# The library's kinds by name, each with its class.
WARNING_CLASSES: dict[str, type[QelWarning]] = {
    "not_converged": NotConvergedWarning,
    "singular_information": SingularInformationWarning,
    "few_trials": FewTrialsWarning,
    "start_values": StartValuesWarning,
    "maximum_in_doubt": MaximumInDoubtWarning,
    "not_informed": NotInformedWarning,
    "fit_failed": FitFailedWarning,
    "not_estimated": FitWarning,
    "extrapolation": ExtrapolationWarning,
    "approximate_test": ApproximateTestWarning,
    "other": FitWarning,
}

ERROR_CLASSES: dict[str, type[Exception]] = {
    "type_error": OptionTypeError,
    "value_error": OptionValueError,
    "model_error": ModelError,
    "data_error": DataError,
}

for _error, _identifier in ((OptionTypeError, "qel:type"), (OptionValueError, "qel:value"),
                            (ModelError, "qel:model"), (DataError, "qel:data")):
    _error.identifier = _identifier  # type: ignore[attr-defined]

assert {name for name, _ in _qel.warning_kinds()} == set(WARNING_CLASSES)
