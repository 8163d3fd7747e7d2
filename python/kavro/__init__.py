"""Read mass-spectrometry data files: mzML (also indexed), mzXML, MGF and BTDX, each also
gzip-compressed.

    import kavro
    with kavro.open("run.mzML") as f:
        for s in f.spectra():
            print(s.index, s.retention_time, s.mz.size, s.intensity.sum())

Spectra are read from the file when asked for, in any order: ``len(f)``, ``f[i]`` (also
negative), ``f[a:b]``, ``f.spectra()``, ``f.peaks(i)``, ``f.data_arrays(i)``,
``f.chromatogram(i)``, ``f.run_info()``, ``f.instrument()``, ``f.find_by_scan_number(n)``,
``f.find_all_by_scan_number(n)``, ``f.find_by_id(id)``, ``f.find_all_by_id(id)``, ``f.terms(i)``, ``f.run_terms()``.
By time and fragmentation: ``f.spectrum_at(seconds, ms_level)``, ``f.between(t0, t1)``,
``f.precursor_of(i)``, ``f.fragments_of(i)``, ``f.groups()``; ion chromatograms of many
targets at once: ``times, intensities = f.xic(mzs, ppm=10)``. ``kavro.check(path)``
reports what is wrong with a file; ``kavro.convert(path, out)`` writes any of them as
indexed mzML and ``kavro.MzmlWriter`` writes spectra from a program. Reading releases the GIL, so several threads may
read one file at once; long work takes a progress callback and stops on Ctrl-C.

Every failure a file causes is a :class:`kavro.Error`: :class:`MsFileNotFoundError`
(also a FileNotFoundError), :class:`FileNotReadableError` (an OSError),
:class:`UnsupportedFormatError` and :class:`MalformedDataError` (ValueErrors).
"""
import logging
import os

from ._kavro import (
    CancelledError,
    CheckProblem,
    CheckReport,
    CheckSeverity,
    Chromatogram,
    DataArray,
    Error,
    FileNotReadableError,
    Instrument,
    IonMobility,
    IonMobilityKind,
    IsolationWindow,
    MalformedDataError,
    MsFile,
    MsFileNotFoundError,
    Peaks,
    Polarity,
    Precursor,
    ReadFormat,
    RunInfo,
    SelectedIon,
    Spectrum,
    SpectrumGroup,
    SpectrumIterator,
    SpectrumSelection,
    Term,
    UnsupportedFormatError,
    Xic,
    check_file as _check_file,
    open_file as _open_file,
    version,
)
from .xic import xic
from ._kavro import WriteFailedError
from .writer import MzmlWriter, convert

__all__ = [
    "CancelledError", "CheckProblem", "CheckReport", "CheckSeverity", "Chromatogram", "DataArray", "Error", "FileNotReadableError", "Instrument", "IonMobility",
    "IonMobilityKind", "IsolationWindow", "MalformedDataError", "MsFile", "MsFileNotFoundError",
    "Peaks", "Polarity", "Precursor", "ReadFormat", "RunInfo", "SelectedIon", "Spectrum", "SpectrumGroup",
    "SpectrumIterator", "SpectrumSelection",
    "Term", "UnsupportedFormatError", "Xic", "check", "open", "version", "xic",
    "MzmlWriter", "WriteFailedError", "convert",
]

_log = logging.getLogger("kavro")


def open(path, *, saved_index_dir=None):
    """Opens a data file; the format is recognised from the content (and the ".mgf" name).

    path is a str, bytes or os.PathLike. saved_index_dir, when given, is a directory
    (made when missing) that keeps the index of a gzip file once it has been read
    through, so that later opens of the same unchanged file need not decompress it from
    the start; what is read never depends on it (what it holds is confirmed by the file
    where it is used, and given up for what the file says once anything disagrees).

    Raises MsFileNotFoundError when nothing exists at path (or path is empty),
    FileNotReadableError when path is a directory or cannot be read,
    UnsupportedFormatError when no reader recognises the file and MalformedDataError
    when its header is damaged. The file is closed by close(), by leaving a with block,
    or once it is no longer referenced.
    """
    path = os.fspath(path)
    name = os.fsdecode(path)
    # Whether path can be read at all (empty, missing, a directory, not permitted, not a
    # regular file) is decided by the native library, which raises the errors above.
    if saved_index_dir is not None:
        saved_index_dir = os.fsdecode(os.fspath(saved_index_dir))
        if "\0" in saved_index_dir:
            raise ValueError("saved_index_dir holds a NUL character")
    f, notes = _open_file(os.fsencode(path), name, saved_index_dir)
    for line in notes:
        _log.debug("%s: %s", name, line)
    return f


def check(path, *, progress=None):
    """Checks a whole file in one pass and returns a CheckReport instead of raising.

    Looks at well-formed XML (also after the root element), declared counts, unique ids,
    references, every index entry and peak array, every value the readers convert, every
    gzip member's CRC and length, a self-indexed gzip member table, the stored SHA-1
    checksum and unknown vocabulary terms; a file that cannot be read is a report with the
    problem "file-unreadable". Runs without the GIL in bounded memory, about as long as
    reading every peak. progress, when given, is called as progress(bytes_done,
    bytes_total) at most a few times a second; returning False stops the check with
    kavro.CancelledError. Ctrl-C stops it with KeyboardInterrupt. A path that is None
    or no path at all raises TypeError.
    """
    if path is None:
        raise TypeError("kavro.check: path is None; give the file's path (str, bytes or os.PathLike)")
    try:
        path = os.fspath(path)
    except TypeError:
        raise TypeError("kavro.check: path must be a str, bytes or os.PathLike, not "
                        + type(path).__name__) from None
    return _check_file(os.fsencode(path), progress)
