"""The warning of predictions and simulations for trials a fit never saw:
trials that need parameters the fit did not estimate."""
from __future__ import annotations

import warnings

from . import _qel
from ._kinds import ExtrapolationWarning


def warn_not_estimated(fit_result, trials: "_qel.Trials", what: str, stacklevel: int = 4) -> None:
    """Warns once when `trials` need parameters `fit_result` (a FitResult)
    did not estimate."""
    warn_not_estimated_each([(fit_result, trials)], what, stacklevel)


def warn_not_estimated_each(pairs, what: str, stacklevel: int = 3) -> None:
    """Warns once for all (fit, its trials) pairs whose trials need
    parameters the fit did not estimate, naming each."""
    notes = []
    for fit_result, trials in pairs:
        result = getattr(fit_result, "_result", None)
        if result is None or not result.ok:
            continue
        names = _qel.not_estimated_for(result, trials)
        if names:
            notes.append(_qel.not_estimated_message(result, names))
    if notes:
        warnings.warn(f"{what}: " + "; ".join(notes), ExtrapolationWarning, stacklevel=stacklevel)
