# The native ion chromatograms against a plain numpy loop over the peaks, the time
# lookups' edge cases, and the long work's progress callback, cancelling and Ctrl-C
# (xic, the time index, kavro.check).
import _thread
import gzip
import math
import os
import threading
import time

import numpy as np
import pytest

import kavro

TARGETS = [99.0, 199.0, 445.12, 651.2614, 651.7576, 1000.0]


def reference_xic(f, targets, *, ppm=None, da=None, start=-math.inf, end=math.inf, mode="sum", ms_level=1):
    """Per spectrum of ms_level with a time in [start, end], per target, the sum or largest
    intensity of the peaks in the window (bounds included), 0 without peaks."""
    targets = np.asarray(targets, dtype=np.float64)
    half = targets * ppm * 1e-6 if da is None else np.full(len(targets), da)
    times, columns = [], []
    for s in f.spectra():
        t = s.retention_time
        if s.ms_level != ms_level or t is None or not start <= t <= end:
            continue
        column = []
        for lo, hi in zip(targets - half, targets + half):
            inside = s.intensity[(s.mz >= lo) & (s.mz <= hi)]
            column.append(0.0 if inside.size == 0 else (inside.sum() if mode == "sum" else inside.max()))
        times.append(t)
        columns.append(column)
    return np.array(times), np.array(columns, dtype=np.float64).T.reshape(len(targets), len(times))


XIC_CASES = [
    ("LCMS-centroided.mzML", dict(ppm=20)),
    ("LCMS-centroided.mzML", dict(da=0.5, mode="max")),
    ("LCMS-centroided.mzML", dict(ppm=50, start=4150.0, end=4300.0)),
    ("zstd/LCMS-centroided.shuffle-zstd.mzML.gz", dict(da=0.02)),
    ("FileConverter_29_output.mzML", dict(da=1.0, ms_level=2, mode="max")),
    ("MzXMLFile_1.mzXML", dict(ppm=10)),
    ("MzMLFile_6_uncompressed.mzML.gz", dict(da=5.0)),
]


@pytest.mark.parametrize("name,options", XIC_CASES)
def test_xic_equals_a_plain_loop(testdata, name, options):
    with kavro.open(testdata / name) as f:
        want_times, want = reference_xic(f, TARGETS, **{"ppm": None, **options})
        if "ppm" not in options and "da" not in options:
            options = dict(options, ppm=10)
        x = f.xic(TARGETS, **options)
        np.testing.assert_array_equal(x.times, want_times)
        np.testing.assert_allclose(x.intensities, want, rtol=1e-12, atol=0)
        assert x.intensities.shape == (len(TARGETS), len(x.spectra))
        assert [f[int(i)].retention_time for i in x.spectra] == list(x.times)
        times, intensities = kavro.xic(f, TARGETS, **options)
        np.testing.assert_array_equal(intensities, x.intensities)


@pytest.mark.parametrize("options,error", [
    (dict(ppm=10, da=0.1), ValueError),
    (dict(ppm=-1), ValueError),
    (dict(da=math.inf), ValueError),
    (dict(mode="mean"), ValueError),
    (dict(ms_level=0), ValueError),
])
def test_xic_refuses_bad_arguments(testdata, options, error):
    with kavro.open(testdata / "LCMS-centroided.mzML") as f:
        with pytest.raises(error):
            f.xic(TARGETS, **options)
        with pytest.raises(ValueError):
            f.xic([445.12, math.nan])


def test_xic_of_no_targets_and_an_empty_range(testdata):
    with kavro.open(testdata / "LCMS-centroided.mzML") as f:
        x = f.xic([], ppm=10)
        assert x.intensities.shape == (0, len(x.times)) and len(x.times) > 0
        times, intensities = f.xic(TARGETS, start=10.0, end=5.0)
        assert times.size == 0 and intensities.shape == (len(TARGETS), 0)


def test_time_lookups_at_the_edges(testdata):
    with kavro.open(testdata / "FileConverter_29_output.mzML") as f:
        assert f.spectrum_at(math.nan) is None
        assert f.spectrum_at(1e9).index == f.spectrum_at(math.inf).index
        assert f.spectrum_at(0, 7) is None
        with pytest.raises(ValueError):
            f.spectrum_at(0, -1)
        with pytest.raises(IndexError):
            f.precursor_of(len(f))
        assert f.precursor_of(-1).index == f.precursor_of(len(f) - 1).index
        assert f.indices_between(5, 1).size == 0
        groups = list(f.groups())
        members = sorted([g.survey.index for g in groups] + [s.index for g in groups for s in g.fragments])
        assert members == list(range(len(f)))
        for g in groups:
            for s in g.fragments:
                assert f.precursor_of(s.index) is not None
        between = f.between(0, math.inf, ms_level=2)
        assert len(between) == len(f.indices_between(0, math.inf, 2))
        assert all(s.ms_level == 2 for s in between)


def test_lookups_of_what_is_not_there(testdata):
    with kavro.open(testdata / "LCMS-centroided.mzML") as f:
        assert f.find_by_id("no such id") is None
        assert f.find_all_by_scan_number(10 ** 6) == []
        assert f.find_chromatogram_by_id("no such id") is None
        assert f.find_by_id(f[7].native_id).index == 7


def test_integer_and_string_arrays(testdata):
    with kavro.open(testdata / "terms" / "terms.mzML") as f:
        arrays = [a for i in range(len(f)) for a in f.data_arrays(i)]
    integral = [a for a in arrays if a.data_type in ("MS:1000519", "MS:1000522")]
    texts = [a for a in arrays if a.is_strings]
    assert integral and texts
    for a in integral:
        assert a.integers.dtype == np.int64
        np.testing.assert_array_equal(a.integers.astype(np.float64), a.values)
    assert any(a.strings for a in texts)
    for a in texts:
        assert a.integers is None and a.values.size == 0 and len(a) == len(a.strings)


@pytest.fixture
def gzip_copy(testdata, tmp_path):
    path = tmp_path / "run.mzML.gz"
    path.write_bytes(gzip.compress((testdata / "LCMS-centroided.mzML").read_bytes(), mtime=0))
    return path


def test_progress_is_told_and_can_cancel(gzip_copy):
    told = []
    with kavro.open(gzip_copy) as f:
        with pytest.raises(kavro.CancelledError):
            f.spectrum_at(0, progress=lambda done, total: told.append((done, total)) is not None)
        assert told and all(isinstance(d, int) and isinstance(t, int) for d, t in told)
        # The cancelled index is built again by the next call.
        assert f.spectrum_at(0).index == 0
        with pytest.raises(kavro.CancelledError):
            f.xic(TARGETS, progress=lambda done, total: False)
        assert f.xic(TARGETS).times.size > 0


class Stop(Exception):
    pass


def test_the_callbacks_exception_stops_the_work(gzip_copy):
    def fail(done, total):
        raise Stop()
    with kavro.open(gzip_copy) as f:
        with pytest.raises(Stop):
            list(f.groups(progress=fail))
        with pytest.raises(Stop):
            f.xic(TARGETS, progress=fail)
    with pytest.raises(Stop):
        kavro.check(gzip_copy, progress=fail)


def test_ctrl_c_stops_the_work(gzip_copy):
    def interrupt(done, total):
        _thread.interrupt_main()
        return True
    with kavro.open(gzip_copy) as f:
        with pytest.raises(KeyboardInterrupt):
            f.xic(TARGETS, progress=interrupt)
        with pytest.raises(KeyboardInterrupt):
            f.spectrum_at(0, progress=interrupt)
    with pytest.raises(KeyboardInterrupt):
        kavro.check(gzip_copy, progress=interrupt)


# A call from inside a progress callback on the same file works, or raises at once: what
# needs the time index being built, and close() (the file stays open). Each would wait
# for good; a test that hangs fails by the runner's timeout.
REENTRANT = {
    "spectrum_at": (lambda f: f.spectrum_at(4200.0).index, "time index is being built"),
    "xic": (lambda f: f.xic(TARGETS).times.size, "time index is being built"),
    "close": (lambda f: f.close(), "inside a call on the same file"),
    "with block end": (lambda f: f.__exit__(None, None, None), "inside a call on the same file"),
    "a spectrum": (lambda f: f[5].mz.size, None),
    "the count": (lambda f: len(f), None),
    "a chromatogram count": (lambda f: f.chromatogram_count(), None),
}
WORK = {
    "xic": lambda f, progress: f.xic(TARGETS, progress=progress),
    "spectrum_at": lambda f, progress: f.spectrum_at(4200.0, progress=progress),
    "groups": lambda f, progress: list(f.groups(progress=progress)),
}


@pytest.mark.parametrize("work", WORK.values(), ids=WORK.keys())
@pytest.mark.parametrize("call,refusal", REENTRANT.values(), ids=REENTRANT.keys())
def test_calls_from_a_progress_callback(gzip_copy, work, call, refusal):
    with kavro.open(gzip_copy) as f:
        outcomes = []

        def progress(done, total):
            try:
                outcomes.append(call(f))
            except RuntimeError as e:
                outcomes.append(e)
            return True

        work(f, progress)
        assert outcomes and not f.closed
        refused = [o for o in outcomes if isinstance(o, RuntimeError)]
        if refusal is None:
            assert not refused
        else:
            assert refused and all(refusal in str(e) for e in refused)
            assert isinstance(outcomes[0], RuntimeError)  # the first call comes while the index is built
        assert f[0].mz.size > 0


def gate():
    """An event the test sets once, and a progress callback that waits for it at its first call."""
    opened, started = threading.Event(), threading.Event()

    def progress(done, total):
        started.set()
        opened.wait()
        return True
    return opened, started, progress


def test_waiting_for_another_threads_index_ends_on_cancel_or_ctrl_c(gzip_copy):
    def interrupt(done, total):
        _thread.interrupt_main()
        return True
    with kavro.open(gzip_copy) as f:
        opened, started, holding = gate()
        builder = threading.Thread(target=lambda: f.spectrum_at(0, progress=holding))
        builder.start()
        try:
            started.wait()
            # The index is being built by the other thread, held in its callback: this
            # call waits for it, and its own progress ends the wait.
            with pytest.raises(kavro.CancelledError):
                f.spectrum_at(0, progress=lambda done, total: False)
            with pytest.raises(KeyboardInterrupt):
                f.xic(TARGETS, progress=interrupt)
        finally:
            opened.set()
            builder.join()
        assert f.spectrum_at(0).index == 0


def descriptors_on(path):
    """The open descriptors of this process on path."""
    def target(fd):
        try:
            return os.readlink(f"/proc/self/fd/{fd}")
        except OSError:  # closed meanwhile
            return None
    return sum(target(fd) == str(path) for fd in os.listdir("/proc/self/fd"))


def test_close_waiting_for_a_call_ends_on_ctrl_c(gzip_copy):
    f = kavro.open(gzip_copy)
    result = []

    def progress(done, total):
        if started.is_set():
            return True
        started.set()
        while not f.closed:  # close() has started waiting for this call
            time.sleep(0.001)
        _thread.interrupt_main()
        opened.wait()
        return True

    opened, started = threading.Event(), threading.Event()
    reader = threading.Thread(target=lambda: result.append(f.xic(TARGETS, progress=progress)))
    reader.start()
    try:
        started.wait()
        assert descriptors_on(gzip_copy) > 0
        with pytest.raises(KeyboardInterrupt):
            f.close()
        assert f.closed
        with pytest.raises(ValueError, match="closed file"):
            len(f)
    finally:
        opened.set()
        reader.join()
    assert result and result[0].times.size > 0  # the call in progress ended with its values
    assert descriptors_on(gzip_copy) == 0  # and closed the file
    f.close()
    assert f.closed


def test_check_reports_instead_of_raising(testdata, gzip_copy, tmp_path):
    good = kavro.check(gzip_copy)
    assert (good.format, good.gzip, good.has_errors) == ("mzML", True, False)
    assert good.count("spectra") == good.checked["spectra"] == 112
    cut = tmp_path / "cut.mzML.gz"
    cut.write_bytes(gzip_copy.read_bytes()[:20000])
    bad = kavro.check(cut)
    assert bad.has_errors and not bad
    assert {p.severity for p in bad.problems} >= {kavro.CheckSeverity.ERROR}
    missing = kavro.check(tmp_path / "missing.mzML")
    assert [p.code for p in missing.problems] == ["file-unreadable"]
    with pytest.raises(kavro.CancelledError):
        kavro.check(testdata / "LCMS-centroided.mzML", progress=lambda done, total: False)


def test_check_argument_errors_are_clear(tmp_path):
    with pytest.raises(TypeError, match="path is None"):
        kavro.check(None)
    with pytest.raises(TypeError, match="not int"):
        kavro.check(42)
    assert repr(kavro.check(tmp_path / "missing.mzML")) == "<kavro.CheckReport unknown format, 1 problem>"
