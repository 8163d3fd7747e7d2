"""Extracted-ion chromatograms over a file's spectra."""
import numpy as np


def xic(f, targets, *, ppm=None, da=None, start=None, end=None, mode="sum", ms_level=1, progress=None):
    """The extracted-ion chromatograms of targets in the open file f.

    targets are m/z values; each chromatogram gives, per spectrum of ms_level whose
    retention time lies in [start, end] (all when None), the sum (mode="sum") or the
    largest (mode="max") intensity of the peaks within ppm parts per million (10 when
    neither ppm nor da is given) or da daltons of its target, bounds included. Returns
    (times, intensities): the times in seconds of those spectra, in file order, and a
    float64 array of shape (len(targets), len(times)). The work is MsFile.xic(): one
    native pass over only those spectra, on every core, without the GIL.
    """
    targets = np.asarray(targets, dtype=np.float64).reshape(-1)
    times, intensities = f.xic(targets, ppm=ppm, da=da, start=start, end=end, mode=mode, ms_level=ms_level,
                               progress=progress)
    return times, intensities
