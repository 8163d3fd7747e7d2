# Writing indexed mzML from Python: kavro.convert (filters, a predicate, progress and
# cancelling), kavro.MzmlWriter (read spectra with new numpy arrays, spectra made from
# arrays, what an unfinished writer leaves), "python3 -m kavro convert", and pymzML
# reading every output form with the values kavro reads from the input.
import os
import subprocess
import sys
import warnings

import numpy as np
import pytest

import kavro

INPUTS = ["LCMS-centroided.mzML", "FileConverter_29_output.mzML", "MzMLFile_6_compressed.mzML", "MzXMLFile_1.mzXML",
          "GNPSExport_1_out.mgf"]
FORMS = {"plain": {}, "gzip": {"gzip": True}, "indexed gzip": {"indexed_gzip": True}}


@pytest.mark.parametrize("name", INPUTS)
@pytest.mark.parametrize("form", FORMS)
@pytest.mark.parametrize("compression", ["zlib", "none"])
def test_pymzml_reads_what_kavro_reads_from_the_input(testdata, tmp_path, name, form, compression):
    pymzml = pytest.importorskip("pymzml")
    out = tmp_path / ("out.mzML" + ("" if form == "plain" else ".gz"))
    read, written, _ = kavro.convert(testdata / name, out, compression=compression, **FORMS[form])
    assert read == written
    with kavro.open(testdata / name) as f, warnings.catch_warnings():
        warnings.simplefilter("ignore")
        run = pymzml.run.Reader(str(out))
        n = 0
        for spectrum in run:
            s = f[n]
            assert spectrum.ID == s.scan_number or str(spectrum.ID) in s.native_id
            np.testing.assert_array_equal(spectrum.mz, s.mz)
            np.testing.assert_array_equal(spectrum.i, s.intensity)
            n += 1
        assert n == len(f)


def test_convert_with_filters_a_predicate_and_progress(testdata, tmp_path):
    source = testdata / "FileConverter_29_output.mzML"
    told = []
    out = tmp_path / "ms2.mzML"
    read, written, chromatograms = kavro.convert(
        source, out, compression="numpress", ms_levels=[2], rt=(1.0, None),
        predicate=lambda s: s.peak_count > 100, progress=lambda done, total: told.append((done, total)))
    with kavro.open(source) as f, kavro.open(out) as g:
        kept = [s for s in f.spectra(peaks=False) if s.ms_level == 2 and s.retention_time >= 1.0 and s.peak_count > 100]
        assert (read, written, chromatograms) == (100, len(kept), 0)
        assert [s.native_id for s in g.spectra(peaks=False)] == [s.native_id for s in kept]
        for a, b in zip(kept, g.spectra()):
            np.testing.assert_allclose(b.mz, f[a.index].mz, rtol=1e-9)  # MS-Numpress linear prediction
        assert [t.value for t in g.run_terms() if t.name == "filter"] == [
            "scan start time 1 to the end", "MS levels 2", "a predicate of the caller"]
    assert told and told[-1][0] == 100
    assert not kavro.check(out).has_errors


def test_a_cancelled_conversion_leaves_no_file(testdata, tmp_path):
    with pytest.raises(kavro.CancelledError):
        kavro.convert(testdata / "LCMS-centroided.mzML", tmp_path / "out.mzML", progress=lambda done, total: False)
    with pytest.raises(ZeroDivisionError):
        kavro.convert(testdata / "LCMS-centroided.mzML", tmp_path / "out.mzML", predicate=lambda s: 1 / 0)
    assert os.listdir(tmp_path) == []


def test_read_spectra_with_new_numpy_arrays(testdata, tmp_path):
    source = testdata / "LCMS-centroided.mzML"
    out = tmp_path / "recalibrated.mzML"
    with kavro.open(source) as f, kavro.MzmlWriter(out, source=f, compression="zstd-shuffle") as w:
        for s in f.spectra():
            if s.index % 2:
                w.write(s, mz=s.mz * (1 + 2e-6), intensity=s.intensity[:])
            else:
                w.write(s)  # as read
        with pytest.raises(ValueError):
            w.write(f[0], mz=np.zeros(3), intensity=np.zeros(2))
        w.write_chromatograms(f)
    with kavro.open(source) as f, kavro.open(out) as g:
        assert len(g) == len(f)
        for a, b in zip(f.spectra(), g.spectra()):
            np.testing.assert_array_equal(b.mz, a.mz * (1 + 2e-6) if a.index % 2 else a.mz)
            np.testing.assert_array_equal(b.intensity, a.intensity)
            assert b.native_id == a.native_id and b.retention_time == a.retention_time
        assert any(t.accession == "MS:1000569" and t.where == "source file" for t in g.run_terms())
    assert not kavro.check(out).has_errors


def test_new_spectra_from_arrays(tmp_path):
    out = tmp_path / "new.mzML.gz"
    mz = np.array([[100.5, 0], [200.25, 0], [300.125, 0]])[:, 0]  # not contiguous: converted once
    intensity = np.array([3, 9, 4], dtype=np.int32)                 # not float64: converted once
    with kavro.MzmlWriter(out, indexed_gzip=True) as w:
        w.write_spectrum(mz, intensity, retention_time=12.5, polarity=kavro.Polarity.POSITIVE, centroid=True)
        w.write_spectrum(mz, intensity, id="scan=42", ms_level=2, precursor_mz=445.12, precursor_charge=3,
                         terms=[("MS:1000512", "ITMS + c NSI d Full ms2"), ("MS:1000927", "35.5", "UO:0000028")])
        with pytest.raises(ValueError):
            w.write_spectrum(mz, intensity, terms=[("MS:9999999", "")])
    with kavro.open(out) as f:
        a, b = f[0], f[1]
        assert (a.native_id, a.ms_level, a.retention_time, a.polarity, a.centroid) == (
            "scan=1", 1, 12.5, kavro.Polarity.POSITIVE, True)
        assert a.total_ion_current == 16 and a.total_ion_current_from_file
        np.testing.assert_array_equal(a.mz, [100.5, 200.25, 300.125])
        assert (b.native_id, b.ms_level, b.precursor_mz, b.precursor_charge) == ("scan=42", 2, 445.12, 3)
        assert {(t.accession, t.value) for t in f.terms(1)} >= {("MS:1000512", "ITMS + c NSI d Full ms2"),
                                                                 ("MS:1000927", "35.5")}


def test_an_unfinished_writer_leaves_nothing(testdata, tmp_path):
    with pytest.raises(RuntimeError):
        with kavro.MzmlWriter(tmp_path / "out.mzML") as w:
            w.write_spectrum(np.array([1.0]), np.array([2.0]))
            raise RuntimeError("stop")
    w = kavro.MzmlWriter(tmp_path / "out.mzML")
    w.close()
    assert os.listdir(tmp_path) == []
    (tmp_path / "keep.mzML").write_text("keep")
    with pytest.raises(kavro.WriteFailedError, match="the file exists"):
        kavro.convert(testdata / "LCMS-centroided.mzML", tmp_path / "keep.mzML")
    assert (tmp_path / "keep.mzML").read_text() == "keep"
    with kavro.open(testdata / "LCMS-centroided.mzML") as f:
        with pytest.raises(kavro.WriteFailedError, match="it is the input file"):
            kavro.MzmlWriter(testdata / "LCMS-centroided.mzML", source=f, overwrite=True)


def test_the_command(testdata, tmp_path):
    def run(*args):
        return subprocess.run([sys.executable, "-m", "kavro", *map(str, args)], capture_output=True, text=True)
    out = tmp_path / "out.mzML"
    r = run("convert", testdata / "MzXMLFile_1.mzXML", out, "--scans", "10-12")
    assert (r.returncode, r.stdout) == (0, "%s: 3 of 4 spectra, 0 chromatograms\n" % out)
    r = run("convert", testdata / "MzXMLFile_1.mzXML", out)
    assert r.returncode == 1 and "the file exists" in r.stderr
    r = run("convert", testdata / "MzXMLFile_1.mzXML", out, "--compression", "lzma")
    assert r.returncode == 2 and "Unknown compression" in r.stderr
