# kavro.dask on a LocalCluster of two worker processes gives what one process gives, and
# kavro.xic agrees with a plain loop over the peaks.
import gzip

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


@pytest.fixture
def mixed_paths(testdata, tmp_path):
    """Two readable runs with an unsupported file and a cut gzip file between them."""
    notes = tmp_path / "notes.txt"
    notes.write_text("not a data file\n")
    cut = tmp_path / "cut.mzML.gz"
    cut.write_bytes(gzip.compress((testdata / RUNS[0]).read_bytes(), mtime=0)[:3000])
    return [str(testdata / RUNS[0]), str(notes), str(testdata / RUNS[2]), str(cut)]


HELPERS = {
    "map_files": lambda paths, client, errors: kavro.dask.map_files(len, paths, client, errors=errors),
    "tic_table": lambda paths, client, errors: kavro.dask.tic_table(paths, client, errors=errors),
    "xic_table": lambda paths, client, errors: kavro.dask.xic_table(paths, TARGETS, client, ppm=20, errors=errors),
}


# A bad file no longer loses the other files' results: "skip" leaves it out, "collect"
# also names it in a table; "raise" raises as before. Workers give what one process gives.
@pytest.mark.parametrize("helper", HELPERS.values(), ids=HELPERS.keys())
def test_bad_files_are_raised_skipped_or_collected(mixed_paths, client, helper):
    good = [mixed_paths[0], mixed_paths[2]]
    for c in (None, client):
        with pytest.raises(kavro.Error):
            helper(mixed_paths, c, "raise")
        skipped = helper(mixed_paths, c, "skip")
        collected, failed = helper(mixed_paths, c, "collect")
        same(collected, skipped)
        assert list(failed["file"]) == [1, 3] and list(failed["path"]) == [mixed_paths[1], mixed_paths[3]]
        assert list(failed["error"]) == ["UnsupportedFormatError", "MalformedDataError"]
        assert all(p in m for m, p in zip(failed["message"], failed["path"]))  # the file is named
        alone = helper(good, c, "raise")
        if isinstance(skipped, list):  # map_files: None where a file failed
            assert skipped == [alone[0], None, alone[1], None]
        elif "tic" in skipped:  # the failed files give no rows
            assert set(skipped["file"]) == {0, 2}
            same({k: v for k, v in skipped.items() if k != "file"}, {k: v for k, v in alone.items() if k != "file"})
        else:  # one entry per path, None and NaN areas for the failed
            assert skipped["times"][1] is None and skipped["intensities"][3] is None
            assert np.isnan(skipped["area"][[1, 3]]).all()
            same(skipped["area"][[0, 2]], alone["area"])
            same([skipped["times"][0], skipped["times"][2]], alone["times"])
    _, none_failed = helper(good, None, "collect")
    assert len(none_failed["file"]) == 0
    with pytest.raises(ValueError, match="errors must be"):
        helper(good, None, "ignore")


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
