package orvant.kavro;

import java.io.InterruptedIOException;

/**
 * Native methods behind {@link MsFile}'s lookups by time and precursor and its ion
 * chromatograms. Each builds the file's time index first when it is not yet, telling and
 * polling relay meanwhile (InterruptedIOException once its thread is interrupted).
 */
final class NativeMsFileTimes {
    static {
        NativeLibrary.load();
    }

    private NativeMsFileTimes() {
    }

    /** The number of spectra; a gzip file's scan to the end of its list is told to relay. */
    static native int spectrumCount(long handle, ProgressRelay relay) throws MalformedDataException, InterruptedIOException;

    /** Position of the spectrum nearest seconds (of msLevel; 0 any), -1 when none. */
    static native int spectrumAt(long handle, double seconds, int msLevel, ProgressRelay relay)
        throws MalformedDataException, InterruptedIOException;

    /** Positions of the spectra (of msLevel; 0 any) with from ≤ time ≤ to, in file order. */
    static native int[] spectraBetween(long handle, double from, double to, int msLevel, ProgressRelay relay)
        throws MalformedDataException, InterruptedIOException;

    /** Position of the precursor spectrum of index, -1 when none. */
    static native int precursorOf(long handle, int index, ProgressRelay relay)
        throws MalformedDataException, InterruptedIOException;

    /** Positions of the spectra whose precursor is index, in file order. */
    static native int[] fragmentsOf(long handle, int index, ProgressRelay relay)
        throws MalformedDataException, InterruptedIOException;

    /** Every group flattened: head, member count, members..., head, member count, ... */
    static native int[] groups(long handle, ProgressRelay relay) throws MalformedDataException, InterruptedIOException;

    /**
     * {int[] spectra, double[] times, double[][] intensities by target}; the time index is
     * built first, when it is not yet, told to indexRelay, then the spectra read to relay.
     */
    static native Object[] xic(long handle, double[] mz, double tolerance, boolean ppm, double from, double to,
        boolean max, int msLevel, ProgressRelay indexRelay, ProgressRelay relay)
        throws MalformedDataException, InterruptedIOException;

    /** {x, y, z} of the spectrum at index (z 0 when not stated), null when it states no pixel. */
    static native long[] pixel(long handle, int index) throws MalformedDataException;

    /**
     * {double[] {width, height, pixel size x, pixel size y, max dimension x, max dimension y},
     * String storage, String[] scan pattern} of an imaging run.
     */
    static native Object[] imageGeometry(long handle);

    /** double[target][y][x], NaN where no spectrum lies; the spectra read are told to relay. */
    static native double[][][] ionImage(long handle, double[] mz, double tolerance, boolean ppm, boolean max,
        ProgressRelay relay) throws MalformedDataException, InterruptedIOException;
}
