# The Python side of kavro.MsFile: indexing, iteration, arrays handed over without a copy,
# chromatograms, options, closing, and the exceptions a file's faults become.
import gc
import gzip
import os
import re
import shutil
import subprocess
import sys

import numpy as np
import pytest

import kavro

MZML = "LCMS-centroided.mzML"          # 112 MS1 spectra
GZ = "MzMLFile_6_uncompressed.mzML.gz"  # 4 spectra, read as they are found
CHROM = "Spyogenes.chrom.mzML"          # 106 chromatograms, no spectra


def test_indexing_slicing_and_iteration_agree(testdata):
    with kavro.open(testdata / MZML) as f:
        n = len(f)
        assert n == f.spectrum_count() == 112
        ids = [s.native_id for s in f]
        assert len(ids) == n
        assert [s.native_id for s in f[::-1]] == ids[::-1]
        assert [s.index for s in f[10:14]] == [10, 11, 12, 13]
        assert f[-1].native_id == ids[-1] and f[-n].native_id == ids[0]
        for bad in (n, -n - 1):
            with pytest.raises(IndexError, match="out of range; the file has 112"):
                f[bad]
        with pytest.raises(IndexError):
            f.peaks(n)
        with pytest.raises(IndexError):
            f.chromatogram(0)


def test_peaks_come_with_the_spectrum_or_when_asked(testdata):
    with kavro.open(testdata / MZML) as f:
        for s in f.spectra():
            p = f.peaks(s.index)
            lazy = f[s.index]
            for a, b in ((s.mz, p.mz), (s.intensity, p.intensity), (lazy.mz, p.mz)):
                assert a.dtype == np.float64 and a.ndim == 1
                np.testing.assert_array_equal(a, b)
            assert len(s.mz) == len(s.intensity) == s.peak_count
            assert s.total_ion_current == pytest.approx(float(s.intensity.sum()), rel=1e-6)


def test_peak_arrays_are_views_of_the_decoded_values(testdata):
    with kavro.open(testdata / MZML) as f:
        s = f.spectrum(3, peaks=True)
        mz = s.mz
    # Held by a capsule over the reader's arrays, not owned by numpy, and still valid
    # after the file is closed.
    assert not mz.flags.owndata and type(mz.base).__name__ == "PyCapsule"
    assert not mz.flags.writeable
    with pytest.raises(ValueError):
        mz[0] = 1.0
    assert np.all(np.diff(mz) >= 0) and mz.size > 0
    copy = np.array(mz)
    copy[0] = 1.0


def test_arrays_outlive_their_spectrum_and_each_other(testdata):
    # m/z and intensity share one owner: either array alone keeps its values, whatever
    # goes first; the spectrum's Peaks is made once and hands out the same arrays.
    with kavro.open(testdata / MZML) as f:
        expected = f.peaks(5)
        s = f[5]
        assert s.peaks is s.peaks and s.peaks.mz is s.mz and s.peaks.intensity is s.intensity
        mz, intensity = s.mz, s.intensity
        t = f[6]
        peaks = t.peaks
    del s, t
    gc.collect()
    np.testing.assert_array_equal(mz, expected.mz)
    del mz
    gc.collect()
    np.testing.assert_array_equal(intensity, expected.intensity)
    assert len(peaks) == len(peaks.mz) == len(peaks.intensity) > 0


def test_chromatograms_and_their_owned_arrays(testdata):
    with kavro.open(testdata / CHROM) as f:
        assert len(f) == 0 and list(f) == []
        assert f.chromatogram_count() == 106
        c = f.chromatogram(-1)
        assert c.index == 105 and len(c) == len(c.time) == len(c.intensity) > 0
        assert c.time.flags.writeable and type(c.time.base).__name__ == "PyCapsule"
        assert [x.id for x in f.chromatograms()][-1] == c.id


def test_gzip_spectra_found_as_read_and_saved_index(testdata, tmp_path):
    saved = tmp_path / "index"
    first = []
    with kavro.open(testdata / GZ, saved_index_dir=saved) as f:
        first = [(s.native_id, s.mz.sum()) for s in f]
    assert os.listdir(saved)
    with kavro.open(testdata / GZ, saved_index_dir=saved) as f:
        assert f.known_spectrum_count() == 4
        assert [(s.native_id, s.mz.sum()) for s in f] == first


def test_lookups(testdata):
    with kavro.open(testdata / "scans-and-titles.mgf") as f:
        s = f.find_by_scan_number(1300)
        assert s is not None and s.index == 1
        assert f.find_by_scan_number(999999) is None


def test_closing(testdata):
    f = kavro.open(testdata / MZML)
    header = f.spectrum(0, peaks=False)
    with f:
        assert not f.closed
    assert f.closed
    f.close()
    for call in (lambda: len(f), lambda: f[0], lambda: f.run_info(), lambda: header.mz, f.__enter__):
        with pytest.raises(ValueError, match="closed file"):
            call()
    with pytest.raises(ValueError, match="closed file"):
        with f:
            pass
    assert "closed" in repr(f)


FRAGMENTED = "FileConverter_29_output.mzML"  # MS1 and MS2 in turn, every spectrum with peaks

# However a spectrum was had, it carries its peaks from the read that gave it.
OBTAINED = {
    "index": lambda f: [f[3], f[-1]],
    "slice": lambda f: f[2:5],
    "spectrum()": lambda f: [f.spectrum(3)],
    "iteration": lambda f: [next(iter(f))],
    "between()": lambda f: list(f.between(0.5, 2.5)),
    "spectrum_at()": lambda f: [f.spectrum_at(2.0, ms_level=1)],
    "precursor_of()": lambda f: [f.precursor_of(3)],
    "fragments_of()": lambda f: f.fragments_of(0),
    "groups()": lambda f: [s for g in f.groups() for s in [g.survey, *g.fragments]][:4],
    "find_by_id()": lambda f: [f.find_by_id("spectrum=5")],
    "find_by_scan_number()": lambda f: [f.find_by_scan_number(7)],
}


@pytest.mark.parametrize("take", OBTAINED.values(), ids=OBTAINED.keys())
def test_spectra_keep_their_peaks_after_close(testdata, take):
    with kavro.open(testdata / FRAGMENTED) as f:
        spectra = take(f)
        want = [(np.array(f.peaks(s.index).mz), np.array(f.peaks(s.index).intensity)) for s in spectra]
    assert spectra and all(mz.size > 0 for mz, _ in want)
    for s, (mz, intensity) in zip(spectra, want):
        np.testing.assert_array_equal(s.mz, mz)
        np.testing.assert_array_equal(s.peaks.intensity, intensity)


def test_positions_beyond_every_int_are_index_errors(testdata):
    with kavro.open(testdata / CHROM) as c, kavro.open(testdata / MZML) as f:
        for index in (2 ** 64, -2 ** 64, 2 ** 63, np.uint64(2 ** 64 - 1)):
            for call in (f.__getitem__, f.spectrum, f.peaks, f.data_arrays, f.terms, f.precursor_of,
                         c.chromatogram, c.chromatogram_terms):
                with pytest.raises(IndexError, match=f"index {index} is out of range"):
                    call(index)
        assert f[np.int64(-1)].index == 111
        with pytest.raises(TypeError):
            f[1.0]


def write(path, data):
    path.write_bytes(data)
    return path


def damaged_mzml(testdata, tmp_path):
    text = (testdata / MZML).read_bytes()
    at = text.index(b"<binary>") + len(b"<binary>")
    return write(tmp_path / "damaged.mzML", text[:at] + b"!!!!" + text[at + 4:])


@pytest.mark.parametrize("make, error, bases", [
    (lambda d, t: t / "missing.mzML", kavro.MsFileNotFoundError, (FileNotFoundError, OSError)),
    (lambda d, t: "", kavro.MsFileNotFoundError, (FileNotFoundError,)),
    (lambda d, t: t, kavro.FileNotReadableError, (OSError,)),
    (lambda d, t: write(t / "notes.txt", b"just some text\n"), kavro.UnsupportedFormatError, (ValueError,)),
    (lambda d, t: write(t / "cut.mzML.gz", gzip.compress((d / MZML).read_bytes())[:3000]),
     kavro.MalformedDataError, (ValueError,)),
], ids=["missing", "empty name", "directory", "unknown format", "cut gzip"])
def test_open_failures(testdata, tmp_path, make, error, bases):
    with pytest.raises(error) as caught:
        with kavro.open(make(testdata, tmp_path)) as f:
            list(f)
    assert isinstance(caught.value, kavro.Error) and isinstance(caught.value, bases)


@pytest.mark.parametrize("make, error, args", [
    (lambda t: t / "missing.mzML", kavro.MsFileNotFoundError, lambda t: (2, "no such file", str(t / "missing.mzML"))),
    (lambda t: "", kavro.MsFileNotFoundError, lambda t: ("no file name given",)),
    (lambda t: t, kavro.FileNotReadableError, lambda t: (21, "is a directory", str(t))),
], ids=["missing", "empty name", "directory"])
def test_open_refusals_say_why_as_oserrors_do(tmp_path, make, error, args):
    with pytest.raises(error) as caught:
        kavro.open(make(tmp_path))
    assert type(caught.value) is error
    expected = args(tmp_path)
    if len(expected) == 3:
        assert (caught.value.errno, caught.value.strerror, caught.value.filename) == expected
    else:
        assert str(caught.value) == expected[0]


def test_a_gzip_file_is_opened_once(testdata, tmp_path):
    strace = shutil.which("strace")
    if not strace:
        pytest.skip("strace is not installed")
    path = str((testdata / GZ).resolve())
    log = tmp_path / "opens.log"
    script = "import kavro, sys\nwith kavro.open(sys.argv[1]) as f:\n    assert len(f) == 4\n"
    subprocess.run([strace, "-f", "-qq", "-e", "trace=openat,open", "-o", str(log), sys.executable, "-c", script, path],
                   check=True)
    opens = [line for line in log.read_text().splitlines() if f'"{path}"' in line and re.search(r"= \d+$", line)]
    assert len(opens) == 1, opens


@pytest.mark.parametrize("packed", [False, True], ids=["plain", "gzip"])
def test_a_document_cut_between_spectra_raises_at_the_cut(testdata, tmp_path, packed):
    # Ends before the 51st spectrum with no closing tags: the 50 before are served, and
    # the count and the iteration raise at the end, naming the spectra declared and found.
    text = (testdata / MZML).read_bytes()
    at = -1
    for _ in range(51):
        at = text.index(b"<spectrum ", at + 1)
    path = write(tmp_path / ("cut.mzML.gz" if packed else "cut.mzML"),
                 gzip.compress(text[:at]) if packed else text[:at])
    message = "The file ends before its spectrumList is closed: 112 spectra declared, 50 found; it is cut short."
    with kavro.open(path) as f:
        assert f[49].index == 49
        served = []
        with pytest.raises(kavro.MalformedDataError, match=message):
            for s in f:
                served.append(s.index)
        assert served == list(range(50))
        with pytest.raises(kavro.MalformedDataError, match=message) as caught:
            len(f)
        assert caught.value.offset == len(text[:at])
        with pytest.raises(kavro.MalformedDataError, match=message):
            f[50]


@pytest.mark.parametrize("name", ["igzip/tiny3.after-root.mzML.gz", "igzip/tiny3.in-comment.mzML.gz"])
def test_a_member_table_naming_spectra_outside_the_list_is_not_followed(testdata, tmp_path, name):
    # The table's spectra lie after the root element or inside a comment: each read gives
    # what the plain content gives (its spectra or its failure), last first or in order.
    content = write(tmp_path / "content.mzML", gzip.decompress((testdata / name).read_bytes()))

    def outcome(f, i):
        try:
            mz = list(f.peaks(i).mz)
        except kavro.MalformedDataError as e:
            return "failure: " + e.library_message
        assert mz != [10.0, 20.0], "a spectrum of the member table was served"
        return mz

    with kavro.open(content) as plain, kavro.open(testdata / name) as last_first, kavro.open(testdata / name) as f:
        for i in (2, 1, 0):
            assert outcome(last_first, i) == outcome(plain, i)
        for i in (0, 1, 2):
            assert outcome(f, i) == outcome(plain, i)


def test_damaged_spectrum_names_file_and_spectrum(testdata, tmp_path):
    path = damaged_mzml(testdata, tmp_path)
    with kavro.open(path) as f:
        with pytest.raises(kavro.MalformedDataError) as caught:
            f.peaks(0)
        e = caught.value
        assert str(e).startswith(f"{path}: spectrum 0 (id \"{f.spectrum(0).native_id}\"): ")
        assert e.library_message and e.library_message in str(e)
        with pytest.raises(kavro.MalformedDataError):
            list(f.spectra())
        assert f.peaks(1).mz.size > 0  # the file stays usable
        header = f[0]  # the header is served; its peaks raise their failure, also after close
    with pytest.raises(kavro.MalformedDataError, match="spectrum 0"):
        header.mz


def test_path_forms(testdata):
    p = testdata / MZML
    for form in (p, str(p), os.fsencode(str(p))):
        with kavro.open(form) as f:
            assert f.name == str(p) and len(f) == 112


def test_non_ascii_name(testdata, tmp_path):
    p = tmp_path / "Läufe ✓.mgf"
    shutil.copy(testdata / "scans-and-titles.mgf", p)
    with kavro.open(p) as f:
        assert len(f) == 4 and f.name == str(p)
