# Every value the Python module gives for each data file of testdata/ equals what the Java
# MsFile API gives: every spectrum field, peak and data array sums (with each array's type,
# unit, compression, texts and exact integers), every term, chromatograms, run, instrument,
# the lookups by scan number and id, time lookups at fixed times, precursor links, groups,
# ion chromatograms of fixed targets, the file check's codes, and the failures (class and
# message) where a file is damaged. The Java side is MsFileDump.java, run with the built jar (KAVRO_JAR).
import functools
import gzip
import json
import math
import operator
import os
import pathlib
import subprocess

import pytest

import kavro
from conftest import TESTDATA

HERE = pathlib.Path(__file__).resolve().parent
# As MsFileDump.java's TIMES and TARGETS.
TIMES = [-1, 0, 30, 300, 1000, 4114.53, 4200, 1e9, math.nan]
TARGETS = [99.0, 199.0, 445.12, 651.2614, 1000.0]
FILES = sorted(str(p.relative_to(TESTDATA)) for p in TESTDATA.rglob("*")
               if p.is_file() and p.name != "PROVENANCE" and not p.name.startswith(".") and p.parts[len(TESTDATA.parts)] != "golden")


def num(x):
    """A number as MsFileDump writes it: NaN and infinities as Java's text."""
    if x is None:
        return None
    if isinstance(x, float) and not math.isfinite(x):
        return "NaN" if math.isnan(x) else ("Infinity" if x > 0 else "-Infinity")
    return x


def total(a):
    """The sum in array order, as MsFileDump adds them."""
    return num(functools.reduce(operator.add, a.tolist(), 0.0))


def index(s):
    return None if s is None else s.index


def terms(ts):
    return [[t.where, t.accession, t.name, t.value, t.unit_accession, t.unit_name, t.type] for t in ts]


def guarded(part, *args):
    """part(*args), or the failure in its place."""
    try:
        return part(*args)
    except kavro.Error as e:
        return error(e)


def times(f, n):
    return {
        "at": [[index(f.spectrum_at(t)), index(f.spectrum_at(t, 1)), index(f.spectrum_at(t, ms_level=2))]
               for t in TIMES],
        "between": [f.indices_between(0, 300).tolist(), [s.index for s in f.between(4000, 4300, 1)],
                    f.indices_between(-math.inf, math.inf, ms_level=2).tolist()],
        "precursor_of": [index(f.precursor_of(i)) for i in range(n)],
        "fragments_of": [[s.index for s in f.fragments_of(i)] for i in range(n)],
        "groups": [[g.survey.index, [s.index for s in g.fragments]] for g in f.groups()],
    }


def xic(f):
    runs = [f.xic(TARGETS, ppm=20), f.xic(TARGETS, da=0.5, start=4000, end=4300, mode="max")]
    return [[r.spectra.tolist(), [num(t) for t in r.times.tolist()]] + [[num(v) for v in row] for row in r.intensities.tolist()]
            for r in runs]


def check(path):
    r = kavro.check(path)
    return {"format": r.format, "gzip": r.gzip,
            "problems": [[p.code, p.severity.name, p.spectrum_index] for p in r.problems],
            "omitted": r.omitted_problems}


def error(e):
    return {"error": type(e).__name__.replace("Error", "Exception"), "message": str(e)}


def spectrum(f, i):
    try:
        s = f[i]
        w = s.isolation_window
        found = f.find_by_scan_number(s.scan_number)
        p = f.peaks(i)
        return {
            "index": s.index, "native_id": s.native_id, "scan_number": s.scan_number, "ms_level": s.ms_level,
            "retention_time": num(s.retention_time), "polarity": s.polarity.name, "centroid": s.centroid,
            "peak_count": s.peak_count, "total_ion_current": num(s.total_ion_current),
            "total_ion_current_from_file": s.total_ion_current_from_file, "base_peak_mz": num(s.base_peak_mz),
            "base_peak_intensity": num(s.base_peak_intensity), "base_peak_from_file": s.base_peak_from_file,
            "precursor_mz": num(s.precursor_mz), "precursor_charge": s.precursor_charge,
            "precursor_intensity": num(s.precursor_intensity), "precursor_native_id": s.precursor_native_id,
            "isolation_window": None if w is None else [num(w.target_mz if w.target_mz is not None else math.nan),
                                                        num(w.lower_offset if w.lower_offset is not None else math.nan),
                                                        num(w.upper_offset if w.upper_offset is not None else math.nan)],
            "activation": s.activation, "collision_energy": num(s.collision_energy),
            "ion_mobility": None if s.ion_mobility is None else [num(s.ion_mobility.value), s.ion_mobility.kind.name],
            "title": s.title, "file_position": s.file_position,
            "found_by_scan_number": None if found is None else found.index,
            "all_by_scan_number": f.find_all_by_scan_number(s.scan_number),
            "found_by_id": index(f.find_by_id(s.native_id)),
            "terms": terms(f.terms(i)),
            "peaks": {
                "size": len(p), "mz_sum": total(p.mz), "intensity_sum": total(p.intensity),
                "ion_mobility_sum": None if p.ion_mobility is None else total(p.ion_mobility),
                "ion_mobility_kind": None if p.ion_mobility_kind is None else p.ion_mobility_kind.name,
            },
            "data_arrays": [[a.accession, a.name, a.unit_accession, len(a.values), total(a.values), a.data_type,
                             a.compression, a.strings,
                             None if a.integers is None else [len(a.integers), int(a.integers.sum())]]
                            for a in f.data_arrays(i)],
        }
    except kavro.Error as e:
        return error(e)


def chromatogram(f, i):
    try:
        c = f.chromatogram(i)
        found = f.find_chromatogram_by_id(c.id)
        return {"id": c.id, "size": len(c), "time_sum": total(c.time), "intensity_sum": total(c.intensity),
                "precursor_mz": num(c.precursor_mz), "product_mz": num(c.product_mz),
                "found_by_id": None if found is None else found.index, "terms": terms(f.chromatogram_terms(i))}
    except kavro.Error as e:
        return error(e)


def python_dump(path):
    try:
        with kavro.open(path) as f:
            n = len(f)
            r, ins = f.run_info(), f.instrument()
            out = {
                "spectrum_count": n,
                "run_info": {"run_id": r.run_id, "start_time_stamp": r.start_time_stamp,
                             "file_format": r.file_format, "native_id_format": r.native_id_format,
                             "source_files": r.source_files, "file_content": r.file_content,
                             "software": r.software},
                "instrument": {"id": ins.id, "manufacturer": ins.manufacturer, "model": ins.model,
                               "ionisation": ins.ionisation, "analyzer": ins.analyzer, "detector": ins.detector},
                "spectra": [spectrum(f, i) for i in range(n)],
            }
            c = f.chromatogram_count()
            out["chromatogram_count"] = c
            out["chromatograms"] = [chromatogram(f, i) for i in range(c)]
            out["run_terms"] = guarded(lambda: terms(f.run_terms()))
            out["times"] = guarded(times, f, n)
            out["xic"] = guarded(xic, f)
            return out
    except kavro.Error as e:
        return error(e)


# Damaged forms of the test files, made in the test: the failures (class and message)
# must be the same on both sides.
def damaged_binary(data):
    at = data.index(b"<binary>") + len(b"<binary>")
    return data[:at] + b"!!!!" + data[at + 4:]


DAMAGED = {
    "damaged-binary.mzML": lambda: damaged_binary((TESTDATA / "LCMS-centroided.mzML").read_bytes()),
    "cut.mzML.gz": lambda: gzip.compress((TESTDATA / "LCMS-centroided.mzML").read_bytes(), mtime=0)[:20000],
    "cut.mzXML": lambda: (TESTDATA / "MzXMLFile_1.mzXML").read_bytes()[:3000],
    "cut.mgf": lambda: (TESTDATA / "GNPSExport_1_out.mgf").read_bytes()[:5000].replace(b"PEPMASS=", b"PEPMASS=x"),
    "notes.txt": lambda: b"just some text\n",
}


@pytest.fixture(scope="module")
def damaged(tmp_path_factory):
    folder = tmp_path_factory.mktemp("damaged")
    for name, make in DAMAGED.items():
        (folder / name).write_bytes(make())
    return folder


@pytest.fixture(scope="module")
def java_dump(damaged):
    jar, java = os.environ.get("KAVRO_JAR"), os.environ.get("KAVRO_JAVA", "java")
    if not jar or not os.path.exists(jar):
        pytest.skip("KAVRO_JAR names no built kavro-vask.jar")
    paths = [str(TESTDATA / f) for f in FILES] + [str(damaged / f) for f in DAMAGED]
    env = dict(os.environ, LC_ALL="C.UTF-8")
    env.pop("LD_LIBRARY_PATH", None)
    run = subprocess.run([java, "-cp", jar, str(HERE / "MsFileDump.java"), *paths], env=env,
                         capture_output=True, text=True, timeout=600)
    assert run.returncode == 0, run.stderr
    return json.loads(run.stdout)


def first_difference(a, b, where=""):
    """Where a and b first differ, as a path of keys and positions, with both values."""
    if isinstance(a, dict) and isinstance(b, dict):
        for k in sorted(set(a) | set(b)):
            if a.get(k, "<missing>") != b.get(k, "<missing>"):
                return first_difference(a.get(k, "<missing>"), b.get(k, "<missing>"), f"{where}.{k}")
    if isinstance(a, list) and isinstance(b, list) and len(a) == len(b):
        for k, (x, y) in enumerate(zip(a, b)):
            if x != y:
                return first_difference(x, y, f"{where}[{k}]")
    return f"{where}: python {a!r} != java {b!r}"


@pytest.mark.parametrize("name", FILES + [f"damaged/{f}" for f in DAMAGED])
def test_every_value_matches_java(name, java_dump, damaged):
    path = str(damaged / name[len("damaged/"):]) if name.startswith("damaged/") else str(TESTDATA / name)
    mine = dict(python_dump(path), check=check(path))
    theirs = java_dump[path]
    assert mine == theirs, first_difference(mine, theirs)
