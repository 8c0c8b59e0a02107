"""What fits rest on: the warning of predictions for trials a fit never saw."""
from __future__ import annotations

import warnings

from . import _qel


class ExtrapolationWarning(UserWarning):
    """A prediction or simulation needs a parameter the fit did not estimate.

    A fit of trials without distractors leaves alpha at 1, one without
    unmasked trials leaves mu at 0; predicting or simulating such trials
    from that fit uses those values as if they had been estimated. Silence
    it with ``warnings.simplefilter("ignore", qel.ExtrapolationWarning)``.
    """


def warn_not_estimated(fit_result, trials: "_qel.Trials", what: str, stacklevel: int = 3) -> None:
    """Warns once when `trials` need parameters `fit_result` (a FitResult)
    did not estimate."""
    result = getattr(fit_result, "_result", None)
    if result is None or not result.ok:
        return
    names = _qel.not_estimated_for(result, trials)
    if names:
        warnings.warn(f"{what}: {_qel.not_estimated_message(result, names)}", ExtrapolationWarning,
                      stacklevel=stacklevel)
