"""Extracted-ion chromatograms over a file's spectra."""
import numpy as np


def xic(f, targets, *, ppm=10.0, ms_level=1):
    """The extracted-ion chromatograms of targets in the open file f.

    targets are m/z values; each chromatogram sums, per spectrum of ms_level, the
    intensities of the peaks within ppm parts per million of its target. Returns
    (times, intensities): times in seconds (NaN where a spectrum has none) of the
    spectra of that level, in file order, and a float64 array of shape
    (len(targets), len(times)).

    When MsFile carries a native ``xic`` method with this signature, it is used instead
    of the loop below, which reads every spectrum's peaks in Python.
    """
    targets = np.asarray(targets, dtype=np.float64).reshape(-1)
    native = getattr(f, "xic", None)
    if native is not None:
        return native(targets, ppm=ppm, ms_level=ms_level)
    half = targets * (ppm * 1e-6)
    lo, hi = targets - half, targets + half
    times, columns = [], []
    for s in f.spectra():
        if s.ms_level != ms_level:
            continue
        mz, intensity = s.mz, s.intensity
        # Sums over [lo, hi] by prefix sums: two binary searches per target.
        cumulative = np.concatenate(([0.0], np.cumsum(intensity)))
        a = np.searchsorted(mz, lo, side="left")
        b = np.searchsorted(mz, hi, side="right")
        columns.append(cumulative[b] - cumulative[a])
        rt = s.retention_time
        times.append(np.nan if rt is None else rt)
    intensities = np.array(columns, dtype=np.float64).T.reshape(len(targets), len(times))
    return np.array(times, dtype=np.float64), intensities
