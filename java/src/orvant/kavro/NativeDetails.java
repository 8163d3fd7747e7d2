package orvant.kavro;

/**
 * Native methods behind the parameter lists, the lookups by id and the typed data arrays
 * of {@link MsFile}; handles and positions as in {@link NativeMsFile}.
 */
final class NativeDetails {
    static {
        NativeLibrary.load();
    }

    private NativeDetails() {
    }

    /** The spectrum's parameters, {@link Term#FIELDS} texts each in Term's order. */
    static native String[] spectrumTerms(long handle, int index) throws MalformedDataException;

    /** The chromatogram's parameters, as spectrumTerms. */
    static native String[] chromatogramTerms(long handle, int index) throws MalformedDataException;

    /** The header's parameters, as spectrumTerms. */
    static native String[] runTerms(long handle) throws MalformedDataException;

    /** Positions of every spectrum with this scan number, ascending. */
    static native int[] findAllByScanNumber(long handle, int scanNumber) throws MalformedDataException;

    /** Positions of every spectrum with this native id, ascending. */
    static native int[] findAllById(long handle, String id) throws MalformedDataException;

    /** Position of the first spectrum with this native id, -1 when none. */
    static native int findById(long handle, String id) throws MalformedDataException;

    /** Position of the chromatogram with this id, -1 when none. */
    static native int findChromatogramById(long handle, String id) throws MalformedDataException;

    /**
     * {accessions, names, unit accessions, values[], data types, strings[][], integers[][],
     * compression names} one entry per array in file order; integers[k] is null unless
     * array k is an integer array.
     */
    static native Object[] dataArrays(long handle, int index) throws MalformedDataException;
}
