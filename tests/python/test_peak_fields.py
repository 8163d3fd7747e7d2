# What files hold beside m/z and intensity, as the Python module shows it: the annotated
# and charge-column MGF peak lines, unmapped MGF keys as user parameters, MGF numbers no
# writer writes, and a string array that would inflate to millions of texts.
import numpy as np
import pytest

import kavro

NULS_MESSAGE = ("Array lengths differ: declared 3, found 41943040 texts, more than the 40777 bytes"
                " the string array is stored in.")


def test_annotated_peak_lines_read_with_their_annotations(testdata):
    annotations = [
        ["b1+1", "y1+1", "b2+1", "y2+1", "b3+1", "y3+1", "b4+1", "y4+1"],
        ["y1-NH3+1", "y1+1", "", "b2+1", "y2+1", "b3+1", "", "y6+2", "y4+1", "y5+1", "y6+1"],
    ]
    with kavro.open(testdata / "annotated.mgf") as f:
        assert len(f) == 2
        for i, texts in enumerate(annotations):
            assert len(f.peaks(i)) == len(f[i].mz) == f[i].peak_count == len(texts)
            arrays = f.data_arrays(i)
            assert len(arrays) == 3
            a = arrays[2]
            assert a.is_strings and a.name == "peak annotation" and a.integers is None
            assert a.strings == texts and len(a) == len(texts)


def test_a_charge_column_is_a_charge_array(testdata):
    with kavro.open(testdata / "pyteomics-test.mgf") as f:
        assert len(f.data_arrays(0)) == 2
        charges = f.data_arrays(1)[2]
        assert charges.accession == "MS:1000516" and charges.data_type == "MS:1000519"
        np.testing.assert_array_equal(charges.integers, [3, 2, 1, 1, 1, 1])
        np.testing.assert_array_equal(charges.values, [3, 2, 1, 1, 1, 1])
        assert charges.strings == []


def test_unmapped_keys_are_user_parameters_of_the_spectrum(testdata):
    with kavro.open(testdata / "GNPSExport_1_out.mgf") as f:
        params = [(t.name, t.value) for t in f.terms(0) if t.is_user_param and t.where == "spectrum"]
        assert params == [("OUTPUT", "most_intense"), ("FEATURE_ID", "e_2271573247273184149"), ("MSLEVEL", "2"),
                          ("FILE_INDEX", "379")]


@pytest.mark.parametrize("line", ["nan inf", "100 inf", "0x1p3 5", "100 0x10", "100 1e"])
def test_numbers_no_writer_writes_are_refused(tmp_path, line):
    path = tmp_path / "odd.mgf"
    path.write_text("BEGIN IONS\nTITLE=t\n100 1\n" + line + "\nEND IONS\n")
    with kavro.open(path) as f:
        with pytest.raises(kavro.MalformedDataError, match="Error parsing line 4, offset 25: " + line):
            f.peaks(0)


def test_a_string_array_of_millions_of_nuls_is_refused(testdata):
    path = testdata / "string-array-nuls.mzML"
    with kavro.open(path) as f:
        assert len(f) == 2
        for read in (lambda: f.peaks(0), lambda: f.data_arrays(0), lambda: f[0].mz):
            with pytest.raises(kavro.MalformedDataError) as caught:
                read()
            assert NULS_MESSAGE in str(caught.value)
        assert f.data_arrays(1)[2].strings == ["b1", "y2", ""]
    report = kavro.check(path)
    assert report.has_errors
    first = [p for p in report.problems if p.spectrum_index == 0]
    assert [p.code for p in first] == ["array-length"], report.problems
    assert NULS_MESSAGE in first[0].message
