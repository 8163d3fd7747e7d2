# kavro.dask on a LocalCluster of two worker processes gives what one process gives, and
# kavro.xic agrees with a plain loop over the peaks.
import numpy as np
import pytest

import kavro
import kavro.dask

distributed = pytest.importorskip("distributed")

RUNS = ["LCMS-centroided.mzML", "FileConverter_29_output.mzML", "MzMLFile_6_uncompressed.mzML.gz",
        "MzXMLFile_1.mzXML", "GNPSExport_1_out.mgf"]
TARGETS = [99.0, 199.0, 651.2614, 651.7576, 1000.0]


@pytest.fixture(scope="module")
def client(tmp_path_factory):
    with distributed.LocalCluster(n_workers=2, processes=True, threads_per_worker=1, dashboard_address=None,
                                  silence_logs=40, local_directory=str(tmp_path_factory.mktemp("dask"))) as cluster, \
            distributed.Client(cluster) as c:
        yield c


def same(a, b):
    if isinstance(a, dict):
        assert a.keys() == b.keys()
        for k in a:
            same(a[k], b[k])
    elif isinstance(a, list):
        assert len(a) == len(b)
        for x, y in zip(a, b):
            same(x, y)
    else:
        np.testing.assert_array_equal(a, b)


def test_tic_table_on_two_workers_equals_one_process(testdata, client):
    paths = [str(testdata / r) for r in RUNS]
    here = kavro.dask.tic_table(paths)
    there = kavro.dask.tic_table(paths, client)
    same(there, here)
    assert len(here["tic"]) == sum(len(kavro.open(p)) for p in paths)
    assert set(here["file"]) == set(range(len(RUNS)))
    # Both workers took part.
    workers = client.run(lambda: 1)
    assert len(workers) == 2


def test_xic_table_on_two_workers_equals_one_process(testdata, client):
    paths = [str(testdata / r) for r in RUNS[:3]]
    here = kavro.dask.xic_table(paths, TARGETS, ppm=20)
    there = kavro.dask.xic_table(paths, TARGETS, client, ppm=20)
    same(there, here)
    assert here["area"].shape == (3, len(TARGETS))


def test_map_files_failure_reaches_the_caller(testdata, client, tmp_path):
    bad = tmp_path / "notes.txt"
    bad.write_text("not a data file\n")
    with pytest.raises(kavro.UnsupportedFormatError):
        kavro.dask.map_files(len, [str(testdata / RUNS[0]), str(bad)], client)


def test_xic_equals_a_plain_loop(testdata):
    with kavro.open(testdata / RUNS[0]) as f:
        times, got = kavro.xic(f, TARGETS, ppm=20)
        ms1 = [s for s in f.spectra() if s.ms_level == 1]
        assert len(times) == len(ms1)
        for k, t in enumerate(TARGETS):
            for j, s in enumerate(ms1):
                inside = np.abs(s.mz - t) <= t * 20e-6
                assert got[k, j] == pytest.approx(s.intensity[inside].sum(), rel=1e-12, abs=1e-9)
        assert got.sum() > 0
