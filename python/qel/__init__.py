"""QEL: exact race-model probabilities for report experiments, from Python.

A parallel race model of visual encoding into a short-term store of random
capacity: every display element is processed at its own rate, elements enter
the store in the order in which they finish until it is full, and these
functions return the exact probabilities of report outcomes with their
derivatives. The computations are those of the C++ core behind the MATLAB
and Octave plug-ins, with the plug-ins' own checks: the same numbers and the
same messages.

Probabilities
-------------
encoding_probability            one element is encoded (qelcorepenc)
whole_report_probability        the store holds exactly R (qelcorepwho)
partial_report_probability      the targets stored are exactly R (qelcoreppar)
distractor_sets_probability     R and nDenc distractors stored (qelcorexrddist)
distractor_encoding_probability the same, a given distractor among them (qelcorexrdpenc)

Fitting (the host's qelreadtrials, qelfit, qelloglik, qelpredict, qelsimulate)
-------
read_trials         trials from a CSV file (a lab's own columns and words) into a pandas DataFrame
write_trials        trials to a CSV file that reads back as they are
score_typed         typed letters scored into the target positions reported
fit                 maximum-likelihood fit per participant, with fixed parameters as options:
                    FitResults, one FitResult each (fits[0], fits["s01"]), with the
                    statsmodels names params, bse, conf_int(), llf, nobs, cov_params(), aic, bic
group_table         one row per participant: estimates, standard errors, log L, AIC, BIC, status
log_likelihood      the log-likelihood with its gradient and information
predict             predicted and observed scores and report probabilities per condition
simulate            trials drawn from the model
goodness_of_fit (with the bootstrap), likelihood_ratio_test, bootstrap_likelihood_ratio_test,
compare_models      over every participant, as qelgof, qellrtest and qelcompare
FitWarning          fits not converged, singular, or with few trials per free parameter, one
                    subclass per kind (NotConvergedWarning, ...), all QelWarning (a UserWarning);
                    refusals: OptionTypeError (a TypeError), OptionValueError, ModelError,
                    DataError (ValueErrors); each class's identifier is the kind's in every host
save_fits, load_fits  fits saved with what they rest on (trials digest, options, library version)
plot_fit, plot_mean_score, plot_positions, plot_capacity   figures with matplotlib

Planning a study (qelstudy, qelpowercurve)
-----------------
simulation_study    parameter recovery and the power of the tests over simulated studies, on local
                    threads or any concurrent.futures executor (Dask, MPI), with a checkpoint
power_curve         the power over a list of sample sizes, its figure and the smallest size reaching a target
bootstrap_test      bootstrap_likelihood_ratio_test's data sets on local threads or an executor, the same p values

Experimental conditions: a ``condition`` column in the trials; ``fit(...,
per_condition="C")`` fits C per condition and shares the other parameters
(names such as ``C[cue]``, each condition's values in ``by_condition``);
the log-likelihood, predictions, simulation and figures take a fit with
conditions, or a dict of Parameters by condition label.

Smaller models: ``fit(..., weight_groups=[1, 1, 2, 2])`` shares one weight
within each group of positions; ``capacity_model="one"`` fits one capacity K
on every trial by profile likelihood, ``capacity_model="mean"`` a
non-integer mean capacity. The likelihood-ratio tests know when a
restriction lies on the boundary of the parameter space (sigma = 0) and say
which null distribution they used.
"""
from ._fit import (
    FitResult,
    FitResults,
    GoodnessOfFit,
    LikelihoodRatioTest,
    LogLikelihood,
    Parameters,
    bootstrap_likelihood_ratio_test,
    compare_models,
    fit,
    goodness_of_fit,
    group_table,
    likelihood_ratio_test,
    log_likelihood,
    predict,
    simulate,
)
from ._figures import plot_capacity, plot_fit, plot_mean_score, plot_positions, position_accuracy
from ._study import PowerCurve, SimulationStudy, WorkerLost, bootstrap_test, power_curve, simulation_study
from ._probabilities import (
    InferenceTerms,
    ProbabilityDerivatives,
    distractor_encoding_probability,
    distractor_sets_probability,
    encoding_probability,
    partial_report_probability,
    whole_report_probability,
)

from ._kinds import (
    ApproximateTestWarning,
    DataError,
    ExtrapolationWarning,
    FewTrialsWarning,
    FitFailedWarning,
    FitWarning,
    MaximumInDoubtWarning,
    ModelError,
    NotConvergedWarning,
    NotInformedWarning,
    OptionTypeError,
    OptionValueError,
    QelWarning,
    SingularInformationWarning,
    StartValuesWarning,
)
from ._provenance import load_fits, save_fits
from ._trials import read_trials, score_typed, write_trials

__version__ = "0.1.0"

__all__ = [
    "ApproximateTestWarning",
    "DataError",
    "ExtrapolationWarning",
    "FewTrialsWarning",
    "FitFailedWarning",
    "MaximumInDoubtWarning",
    "ModelError",
    "NotConvergedWarning",
    "NotInformedWarning",
    "OptionTypeError",
    "OptionValueError",
    "QelWarning",
    "SingularInformationWarning",
    "StartValuesWarning",
    "FitResult",
    "FitResults",
    "FitWarning",
    "GoodnessOfFit",
    "LikelihoodRatioTest",
    "LogLikelihood",
    "Parameters",
    "bootstrap_likelihood_ratio_test",
    "bootstrap_test",
    "compare_models",
    "fit",
    "goodness_of_fit",
    "group_table",
    "likelihood_ratio_test",
    "load_fits",
    "log_likelihood",
    "plot_capacity",
    "plot_fit",
    "plot_mean_score",
    "plot_positions",
    "position_accuracy",
    "power_curve",
    "PowerCurve",
    "SimulationStudy",
    "simulation_study",
    "WorkerLost",
    "predict",
    "read_trials",
    "save_fits",
    "score_typed",
    "simulate",
    "write_trials",
    "InferenceTerms",
    "ProbabilityDerivatives",
    "distractor_encoding_probability",
    "distractor_sets_probability",
    "encoding_probability",
    "partial_report_probability",
    "whole_report_probability",
]
