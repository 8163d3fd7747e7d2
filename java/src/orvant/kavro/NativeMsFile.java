package orvant.kavro;

/**
 * Native methods behind {@link MsFile}. A file is passed as its handle; a zero handle
 * raises NullPointerException, positions are checked on both sides.
 */
final class NativeMsFile {
    static {
        NativeLibrary.load();
    }

    // Slots of the numbers array filled by spectrum().
    static final int SCAN_NUMBER = 0;
    static final int MS_LEVEL = 1;
    static final int RETENTION_TIME = 2;
    static final int POLARITY = 3;
    static final int CENTROID = 4;
    static final int PEAK_COUNT = 5;
    static final int TIC = 6;
    static final int TIC_FROM_FILE = 7;
    static final int BASE_PEAK_MZ = 8;
    static final int BASE_PEAK_INTENSITY = 9;
    static final int BASE_PEAK_FROM_FILE = 10;
    static final int PRECURSOR_MZ = 11;
    static final int PRECURSOR_CHARGE = 12;
    static final int PRECURSOR_INTENSITY = 13;
    static final int ISOLATION_TARGET = 14;
    static final int ISOLATION_LOWER = 15;
    static final int ISOLATION_UPPER = 16;
    static final int COLLISION_ENERGY = 17;
    static final int FILE_POSITION = 18;
    static final int ION_MOBILITY = 19;
    static final int ION_MOBILITY_KIND = 20;
    static final int NUMBERS = 21;

    private NativeMsFile() {
    }

    static native String version();

    static native long open(String path)
        throws MsFileNotFoundException, FileNotReadableException, UnsupportedFormatException, MalformedDataException;

    /** As {@link #open}, keeping the index of a gzip file in the directory dir. */
    static native long openWithIndexDir(String path, String dir)
        throws MsFileNotFoundException, FileNotReadableException, UnsupportedFormatException, MalformedDataException;

    // Called by openWithIndexDir with why a saved index was not used or written.
    static void debug(String line) {
        System.getLogger("orvant.kavro").log(System.Logger.Level.DEBUG, line);
    }

    static native void close(long handle);

    static native int spectrumCount(long handle) throws MalformedDataException;

    static native int chromatogramCount(long handle) throws MalformedDataException;

    /** The number of spectra when it is known without reading on, else -1. */
    static native int knownSpectrumCount(long handle) throws MalformedDataException;

    /** Whether there is a spectrum at index, found without reading past it. */
    static native boolean hasSpectrum(long handle, int index) throws MalformedDataException;

    /**
     * Fills numbers (NUMBERS slots) and returns the rest of the header as {@link HeaderParts}
     * reads it, {text, shape, numbers (null without precursors)}: the texts {id, precursor
     * id, activation, title}, then the precursors as {@link Precursor#listOf} reads them.
     */
    static native Object[] spectrum(long handle, int index, double[] numbers) throws MalformedDataException;

    /**
     * {m/z values, intensities}, or with an ion mobility array {m/z values, intensities,
     * ion mobilities, {kind code}}; kind codes as {@link IonMobility.Kind#code()}.
     */
    static native double[][] peaks(long handle, int index) throws MalformedDataException;

    /**
     * One read for both: fills numbers as spectrum() does and returns {text, shape, numbers}
     * as spectrum() does, then the peaks as peaks() does.
     */
    static native Object[] spectrumWithPeaks(long handle, int index, double[] numbers) throws MalformedDataException;

    /** {accessions, names, unit accessions, values[]}, one entry per array in file order. */
    static native Object[] dataArrays(long handle, int index) throws MalformedDataException;

    /** Position of the spectrum with this scan number, -1 when none. */
    static native int findByScanNumber(long handle, int scanNumber) throws MalformedDataException;

    /** {id, time[], intensity[], {precursor m/z, product m/z}}. */
    static native Object[] chromatogram(long handle, int index) throws MalformedDataException;

    /** Native id of a spectrum from the list's index, without reading the spectrum. */
    static native String spectrumId(long handle, int index) throws MalformedDataException;

    /** Native id of a chromatogram from the list's index, without reading it. */
    static native String chromatogramId(long handle, int index) throws MalformedDataException;

    /**
     * {{run id, start time stamp, file format, native id format}, source files, file content,
     * software, {read format, version, indexed ("true", "false", "" unknown), compression}}.
     */
    static native String[][] runInfo(long handle) throws MalformedDataException;

    /** {id, manufacturer, model, ionisation, analyzer, detector}, "" where unknown. */
    static native String[] instrument(long handle) throws MalformedDataException;
}
