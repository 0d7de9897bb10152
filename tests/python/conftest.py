# The module from the build tree (PYTHONPATH=<build>/python, set by CTest), against the simulated
# CT and a recording made from it: the same tests run on both sources.
import os

import pytest

import ktp8xx

# A lightly loaded simulated CT: 200 frames a second keeps the busy test machine ahead.
SIM_RATE = 200


@pytest.fixture(scope="session")
def recording(tmp_path_factory):
    """Three seconds of the simulated CT, recorded with the module itself."""
    path = tmp_path_factory.mktemp("rec") / "session.txt"
    with ktp8xx.open("sim", rate=SIM_RATE) as ct:
        ct.record(path, 3.0)
    assert os.path.getsize(path) > 0
    return path


@pytest.fixture(params=["sim", "recording"])
def device(request, recording):
    """An open device of each source."""
    if request.param == "sim":
        ct = ktp8xx.open("sim", rate=SIM_RATE)
    else:
        ct = ktp8xx.open(recording)
    yield ct
    ct.close()


@pytest.fixture
def sim():
    with ktp8xx.open("sim", rate=SIM_RATE) as ct:
        yield ct
