# Python threads read one file side by side (the GIL is released while C++ reads): each
# gets the values one thread gets, nothing deadlocks, and close() waits for the readers.
import threading

import numpy as np
import pytest

import kavro

FILES = ["LCMS-centroided.mzML", "FileConverter_29_output.mzML", "MzMLFile_6_uncompressed.mzML.gz"]


def fingerprint(f, order):
    return [(i, f[i].retention_time, float(f.peaks(i).mz.sum()), float(f.peaks(i).intensity.sum())) for i in order]


def run_threads(targets, timeout=120):
    threads = [threading.Thread(target=t) for t in targets]
    for t in threads:
        t.start()
    for t in threads:
        t.join(timeout)
    assert not any(t.is_alive() for t in threads), "a reading thread hangs"


@pytest.mark.parametrize("name", FILES)
def test_two_threads_read_the_values_of_one(testdata, name):
    with kavro.open(testdata / name) as f:
        n = len(f)
        expected = fingerprint(f, range(n))
    with kavro.open(testdata / name) as f:
        results, failures = {}, []

        def read(key, order):
            try:
                results[key] = sorted(fingerprint(f, order))
            except Exception as e:  # reported below, in the test's thread
                failures.append(e)

        # One thread forwards, one backwards: they meet in the middle of the file.
        run_threads([lambda: read("forward", range(n)), lambda: read("backward", range(n - 1, -1, -1))])
        assert not failures
        assert results["forward"] == results["backward"] == expected


def test_threads_iterating_with_peaks(testdata):
    with kavro.open(testdata / FILES[0]) as f:
        expected = [float(s.intensity.sum()) for s in f]
        sums = [None, None]

        def read(k):
            sums[k] = [float(s.intensity.sum()) for s in f.spectra()]

        run_threads([lambda: read(0), lambda: read(1)])
        assert sums[0] == sums[1] == expected


def test_close_waits_for_readers(testdata):
    f = kavro.open(testdata / FILES[0])
    seen, failures = [], []

    def read():
        try:
            for s in f.spectra():
                seen.append(np.asarray(s.mz).sum())
        except ValueError as e:  # closed under it: the only failure allowed
            assert "closed file" in str(e)
        except Exception as e:
            failures.append(e)

    t = threading.Thread(target=read)
    t.start()
    f.close()
    t.join(60)
    assert not t.is_alive() and not failures and f.closed


def test_threads_share_the_time_index_and_xic(testdata):
    # Both threads race to build the gzip file's time index, with progress callbacks
    # (each taking the GIL from its own thread), while a third reads spectra.
    targets = [445.12, 651.2614, 1000.0]
    with kavro.open(testdata / FILES[2]) as f:
        expected = (f.spectrum_at(1000.0).index, [g.survey.index for g in f.groups()], f.xic(targets, ppm=20))
    with kavro.open(testdata / FILES[2]) as f:
        results, failures = [None, None], []

        def work(k):
            try:
                told = []
                at = f.spectrum_at(1000.0, progress=lambda done, total: told.append(done))
                x = f.xic(targets, ppm=20, progress=lambda done, total: told.append(done))
                results[k] = (at.index, [g.survey.index for g in f.groups()], x)
            except Exception as e:  # reported below, in the test's thread
                failures.append(e)

        run_threads([lambda: work(0), lambda: work(1), lambda: fingerprint(f, range(len(f)))])
        assert not failures
        for at, heads, x in results:
            assert (at, heads) == expected[:2]
            np.testing.assert_array_equal(x.intensities, expected[2].intensities)
            np.testing.assert_array_equal(x.times, expected[2].times)
