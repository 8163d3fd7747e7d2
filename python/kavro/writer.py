"""Writing indexed mzML 1.1.0: kavro.convert() and kavro.MzmlWriter."""
import os
import sys

from . import _kavro

__all__ = ["MzmlWriter", "convert"]


def _name(path):
    return os.fsdecode(os.fspath(path))


def _write_options(compression, float_bits, gzip, indexed_gzip, overwrite):
    args = ["--compression", compression]
    if float_bits is not None:
        args += ["--float", str(float_bits)]
    if gzip:
        args.append("--gzip")
    if indexed_gzip:
        args.append("--indexed-gzip")
    if overwrite:
        args.append("--force")
    return args


def _range(name, pair):
    first, last = pair
    if first is None and last is None:
        raise ValueError(name + " needs a first or a last value")
    return "%s-%s" % ("" if first is None else first, "" if last is None else last)


def convert(input, output, *, compression="zlib", float_bits=None, gzip=False, indexed_gzip=False, overwrite=False,
            ms_levels=None, rt=None, index=None, ids=None, scans=None, predicate=None, progress=None):
    """Converts a file of any format kavro reads to indexed mzML; returns (spectra read,
    spectra written, chromatograms written).

    Every spectrum that passes the filters is written with every term it holds, every
    chromatogram too, and the header gets an entry for the input (its format, native id
    format and SHA-1) and kavro's conversion step naming each filter. The file is written
    under a temporary name beside output and renamed when complete: a failure (a
    damaged spectrum, named in the MalformedDataError; a full disk, a WriteFailedError)
    leaves nothing under output's name, and an existing file there is kept unless
    overwrite. Writing onto input is refused.

    compression: "none", "zlib", "zstd", "zstd-shuffle", "zstd-dict", "numpress" (m/z
    and times by MS-Numpress linear prediction, intensities by short logged floats, then
    zlib; lossy within their bound) or "numpress-zstd". float_bits: 32 or 64 for every
    floating-point array; None stores each losslessly. gzip: one gzip stream;
    indexed_gzip: a gzip member per spectrum with the member table in the first header.

    Filters (a spectrum is kept when it passes each one given): ms_levels (levels),
    rt ((first, last) scan start time in seconds, either None), index ((first, last)
    positions), ids (native ids), scans (scan numbers), predicate (called with each
    kavro.Spectrum that passes the others; True keeps it). progress is called as
    progress(done, total) with the spectra looked at; returning False stops the
    conversion with kavro.CancelledError, as Ctrl-C does with KeyboardInterrupt.
    """
    args = [_name(input), _name(output)] + _write_options(compression, float_bits, gzip, indexed_gzip, overwrite)
    if ms_levels is not None:
        args += ["--ms-level", ",".join(str(int(level)) for level in ms_levels)]
    if rt is not None:
        args += ["--rt", _range("rt", rt)]
    if index is not None:
        args += ["--index", _range("index", index)]
    for native_id in ids or ():
        args += ["--id", str(native_id)]
    if scans is not None:
        args += ["--scans", ",".join(str(int(n)) for n in scans)]
    if predicate is None:
        return _kavro.convert_file(args, None, progress)
    from . import open as _open
    with _open(input) as f:
        return _kavro.convert_file(args, lambda i: bool(predicate(f[i])), progress)


class MzmlWriter:
    """Writes indexed mzML 1.1.0 from a program: spectra read from any file, as they are or
    with new arrays (every term kept), spectra made from arrays and the usual fields, then
    chromatograms. The file is written under a temporary name and put in place by
    finish() (or at the end of a with block left without an exception); closed or left by
    an exception before, it leaves nothing under the path.

        with kavro.open("run.mzML") as f, kavro.MzmlWriter("recalibrated.mzML", source=f) as w:
            for s in f.spectra():
                w.write(s, mz=s.mz * (1 + 2e-6), intensity=s.intensity)
            w.write_chromatograms(f)

    numpy float64 arrays in C order are written where they lie, without a copy.
    source, when given, is an open kavro.MsFile whose header the document takes (with an
    entry for its file: format, native id format, SHA-1). Options as kavro.convert().
    """

    def __init__(self, path, *, source=None, compression="zlib", float_bits=None, gzip=False, indexed_gzip=False,
                 overwrite=False):
        options = _write_options(compression, float_bits, gzip, indexed_gzip, overwrite)
        self.path = _name(path)
        source_path = ""
        if source is not None:
            source_path = source.name
            try:
                if os.path.exists(path) and os.path.samefile(path, source_path):
                    raise _kavro.WriteFailedError("Cannot write %s: it is the input file %s" % (self.path, source_path))
            except OSError as e:
                if isinstance(e, _kavro.WriteFailedError):
                    raise
        self._native = _kavro.MzmlWriter(self.path, options, source, source_path)

    def write(self, spectrum, *, mz=None, intensity=None):
        """Writes a kavro.Spectrum of an open file with every term, scan, precursor and
        product its file states; mz and intensity, when given, replace its arrays (arrays
        of its that no longer have a value per peak are left out, and the total ion
        current, base peak and observed m/z range it states become those of the new
        peaks)."""
        self._native.write_from(spectrum, mz, intensity)

    def write_spectrum(self, mz, intensity, *, id="", ms_level=1, retention_time=None, precursor_mz=None,
                       precursor_charge=None, polarity=None, centroid=None, terms=()):
        """Writes a spectrum made from arrays and the usual fields, each stated by the term
        mzML uses: ms_level, retention_time (seconds), precursor_mz and precursor_charge,
        polarity (+1 or -1, or a kavro.Polarity), centroid (True, False), and terms, more
        terms of the spectrum as (accession, value) or (accession, value, unit accession).
        The total ion current, base peak and observed m/z range are added. id defaults to
        "scan=N", N the spectrum's position from 1."""
        nan = float("nan")
        if isinstance(polarity, _kavro.Polarity):
            polarity = {_kavro.Polarity.POSITIVE: 1, _kavro.Polarity.NEGATIVE: -1}.get(polarity, 0)
        triples = []
        for t in terms:
            t = tuple(str(x) for x in t)
            if len(t) not in (2, 3):
                raise ValueError("a term is (accession, value) or (accession, value, unit accession)")
            triples.append(t if len(t) == 3 else t + ("",))
        self._native.write_new(mz, intensity, str(id), int(ms_level),
                               nan if retention_time is None else float(retention_time),
                               nan if precursor_mz is None else float(precursor_mz),
                               int(precursor_charge or 0), int(polarity or 0),
                               -1 if centroid is None else int(bool(centroid)), triples)

    def write_chromatograms(self, file):
        """Writes every chromatogram of an open kavro.MsFile; no spectrum may follow."""
        self._native.write_chromatograms(file)

    def finish(self):
        """Writes the index and checksum and puts the file in place."""
        self._native.finish()

    def close(self):
        """Frees the writer; without finish() nothing is left under the path."""
        self._native.close()

    @property
    def finished(self):
        return self._native.finished

    def __enter__(self):
        return self

    def __exit__(self, kind, value, traceback):
        if kind is None and not self._native.finished:
            self.finish()
        self.close()
        return False


def main(argv=None):
    """python3 -m kavro convert IN OUT [options]: as java -jar kavro-vask.jar --convert."""
    argv = sys.argv[1:] if argv is None else argv
    if not argv or argv[0] != "convert":
        sys.stderr.write("usage: python3 -m kavro convert %s\n" % _kavro.convert_usage())
        return 2
    args = argv[1:]
    tell = None
    if sys.stderr.isatty():
        def tell(done, total):
            sys.stderr.write("\rconversion: spectrum %d%s" % (done, " of %d" % total if total else ""))
            sys.stderr.flush()
    try:
        read, written, chromatograms = _kavro.convert_file(args, None, tell)
    except ValueError as e:
        if isinstance(e, _kavro.Error):
            return _failed(e, tell)
        sys.stderr.write("python3 -m kavro convert: %s\nusage: python3 -m kavro convert %s\n" % (e, _kavro.convert_usage()))
        return 2
    except (_kavro.Error, OSError) as e:
        return _failed(e, tell)
    if tell:
        sys.stderr.write("\r\033[K")
    sys.stdout.write("%s: %d of %d spectra, %d chromatograms\n" % (args[1], written, read, chromatograms))
    return 0


def _failed(e, tell):
    if tell:
        sys.stderr.write("\r\033[K")
    sys.stderr.write("python3 -m kavro convert: %s\n" % e)
    return 1
