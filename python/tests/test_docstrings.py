"""Every example in the package's docstrings runs as written."""
import doctest

import pytest

import qel._probabilities

MODULES = [qel._probabilities]


@pytest.mark.parametrize("module", MODULES, ids=lambda m: m.__name__)
def test_examples_run_as_written(module):
    result = doctest.testmod(module, optionflags=doctest.NORMALIZE_WHITESPACE)
    assert result.attempted > 0 and result.failed == 0
