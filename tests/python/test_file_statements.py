# What a file states, told apart from what kavro adds: header terms kavro adds, ids several
# spectra share, "scan=N" ids under another declared format, an mzXML precursor without a
# scan, every precursor with its selected ions, the format read, and pre-release mzML.
import pytest

import kavro

SHARED_IDS = "ids/shared-ids.mzML"


@pytest.mark.parametrize("name", ["terms/terms.mzML", SHARED_IDS, "MzXMLFile_1.mzXML", "pyteomics-test.mgf"])
def test_kavros_software_is_not_the_files(testdata, name):
    with kavro.open(testdata / name) as f:
        kavro_rows = [t.where for t in f.run_terms() if t.accession == "MS:1000615"]
    assert kavro_rows == ["software, added by kavro"]


@pytest.mark.parametrize("name", [SHARED_IDS, SHARED_IDS + ".gz"])
def test_shared_ids_and_scan_ids(testdata, name):
    with kavro.open(testdata / name) as f:
        assert f.find_by_id("spectrum=11").index == 1
        assert f.find_all_by_id("spectrum=11") == [1, 2]
        assert f.find_all_by_id("scan=80") == [3]
        assert f.find_all_by_id("spectrum=12") == []
        assert [s.scan_number for s in f] == [79, 11, 11, 80]
        assert f.find_all_by_scan_number(79) == [0]
        assert f.find_by_scan_number(79).index == 0
        assert f.find_all_by_scan_number(1) == []


def test_no_precursor_reference_without_a_precursor_scan(testdata):
    with kavro.open(testdata / "ids/precursor-without-scan.mzXML") as f:
        without = f[1]
        assert without.precursor_native_id is None
        assert without.precursors[0].spectrum_native_id is None
        assert without.precursor_mz == pytest.approx(445.3)
        assert f[2].precursor_native_id == f[0].native_id


@pytest.mark.parametrize("precursor, ion, mz, charge, intensity, possible", [
    (0, 0, 445.34, 2, 1200.0, []),
    (0, 1, 445.84, None, None, [3]),  # a possible charge state only
    (1, 0, 600.51, 3, 50.0, []),
])
def test_every_precursor_with_its_selected_ions(testdata, precursor, ion, mz, charge, intensity, possible):
    for name in [SHARED_IDS, SHARED_IDS + ".gz"]:
        with kavro.open(testdata / name) as f:
            s = f[1]
            assert len(s.precursors) == 2
            found = s.precursors[precursor].selected_ions[ion]
            assert found.mz == pytest.approx(mz)
            assert found.charge == charge
            assert found.intensity == intensity
            assert found.possible_charges == possible
            assert {t.where for t in found.terms} == {"selected ion"}


def test_precursors_keep_the_first_precursors_properties(testdata):
    with kavro.open(testdata / SHARED_IDS) as f:
        s = f[1]
        first, second = s.precursors
        assert first.spectrum_native_id == s.precursor_native_id == "scan=79"
        assert first.isolation_window.target_mz == s.isolation_window.target_mz == pytest.approx(445.3)
        assert first.collision_energy == pytest.approx(35)
        assert second.spectrum_native_id is None
        assert second.activation == "high-energy collision-induced dissociation"
        assert second.collision_energy is None
        assert [t.where for t in second.terms] == ["isolation window", "activation"]
        assert s.precursor_mz == pytest.approx(445.34) and s.precursor_charge == 2
        assert f[0].precursors == []


@pytest.mark.parametrize("name, read", [
    ("terms/terms.mzML.gz", ("mzML", "1.1.0", False, "gzip")),
    ("FileConverter_29_output.mzML", ("mzML", "1.1.0", True, "none")),
    ("igzip/FileConverter_29_output.small.mzML.gz", ("mzML", "1.1.0", True, "self-indexed gzip")),
    ("pyteomics-test.mzXML", ("mzXML", "2.0", True, "none")),
    ("pyteomics-test.mgf", ("MGF", None, False, "none")),
])
def test_the_format_read_beside_the_source_files(testdata, name, read):
    with kavro.open(testdata / name) as f:
        r = f.run_info().read_format
        assert (r.name, r.version, r.indexed, r.compression) == read


def test_the_source_files_format_stays_the_files(testdata):
    with kavro.open(testdata / SHARED_IDS) as f:
        run = f.run_info()
        assert run.file_format == "PSI mzData file"
        assert run.read_format.name == "mzML"


@pytest.mark.parametrize("name", ["ids/mzml-0.99.mzML", "ids/mzml-0.99-unversioned.mzML"])
def test_pre_release_mzml_is_unsupported(testdata, name):
    with pytest.raises(kavro.UnsupportedFormatError, match="a pre-release form of mzML that kavro does not read"):
        kavro.open(testdata / name)
