"""Fits saved and loaded with what they rest on."""
from __future__ import annotations

import os

from . import _qel
from ._fit import FitResult, FitResults
from ._trials import _canonical_integer


def save_fits(fits, path: "str | os.PathLike") -> None:
    """Saves fits with what they rest on, to be loaded by `load_fits` (or
    the Octave front end's qelloadfit).

    Parameters
    ----------
    fits : FitResult or FitResults
        As `fit` returns them.
    path : str or path-like
        The file: text, one field a line, every double as %.17g so that it
        reads back bit for bit, with the library's version and each fit's
        ``trials_digest`` and ``options`` (its seed among them), and a last
        line with a digest of the whole content. Written whole or not at
        all.

    Raises
    ------
    TypeError
        For anything but fits.
    ValueError
        For an empty path, or two fits of one participant ("the fits hold
        participant P1 twice; keep one fit per participant").
    OSError
        For a file that cannot be written, naming the path.
    """
    items = [fits] if isinstance(fits, FitResult) else list(fits) if isinstance(fits, (list, tuple)) else None
    if not items or not all(isinstance(f, FitResult) for f in items):
        raise TypeError(f"fits must be a FitResult or FitResults as fit returns them; got {type(fits).__name__}")
    _qel.write_fits([f._result for f in items], os.fspath(path))


def load_fits(path: "str | os.PathLike"):
    """Fits saved by `save_fits` (or qelsavefit), as `fit` returns them:
    FitResults, one FitResult per participant. They carry their
    ``trials_digest``, so the tests and comparisons refuse them against fits
    of other trials; they hold no trials (pass the trials to `predict` and
    `goodness_of_fit` of the fitting library yourself).

    Every fit's values are checked on reading: its parameters in their
    ranges, its estimates by name the same numbers as its parameters by
    condition, its log-likelihood finite and at most 0, its AIC, BIC and
    number of trials those of the fit, one fit per participant, and the
    file's digest (files saved before the digest was written load without
    it, their values checked all the same).

    Raises
    ------
    DataError
        For a file that is not one of saved fits, or one edited or damaged
        after it was saved, naming the file and line
        (``"fits.txt:31: fit 1 (participant p01): log_likelihood is 50, not
        a finite number of 0 or less (the log of a probability)"``).
    """
    results = [FitResult(r, None) for r in _qel.read_fits(os.fspath(path))]
    if results and all(_canonical_integer(r.participant) for r in results):
        for r in results:
            r.participant = int(r.participant)
    return FitResults(results)
