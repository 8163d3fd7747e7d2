# Shared fixtures of the Python tests: the test data folder and the built Java side.
import os
import pathlib

import pytest

TESTDATA = pathlib.Path(os.environ.get("KAVRO_TESTDATA", pathlib.Path(__file__).resolve().parents[2] / "testdata"))


@pytest.fixture
def testdata():
    return TESTDATA
