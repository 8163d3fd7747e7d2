package orvant.kavro;

import java.io.InterruptedIOException;

/** Native methods behind {@link MzmlWriter} (binding/jni/WriterJNI.cpp). */
final class NativeMzmlWriter {
    private NativeMzmlWriter() {
    }

    /** A writer of path, with the header of source (0: none) read from the file sourcePath. */
    static native long create(String path, String[] options, long source, String sourcePath) throws MsFileException;

    /** Spectrum index of source; mz and intensity replace its arrays when not null. */
    static native void writeFrom(long writer, long source, int index, double[] mz, double[] intensity)
        throws MsFileException;

    /** A new spectrum; terms holds accession, value and unit accession of each term. */
    static native void writeNew(long writer, String id, int msLevel, double retentionTime, double precursorMz,
                                int precursorCharge, int polarity, int centroid, String[] terms, double[] mz,
                                double[] intensity) throws MsFileException;

    static native void writeChromatograms(long writer, long source) throws MsFileException;

    static native void finish(long writer) throws MsFileException;

    /** Frees the writer; its file is left only when finish() completed. */
    static native void free(long writer);

    /**
     * Converts as the command arguments say (IN OUT options); filter, when not null, is
     * asked test(int index). Returns spectra read, spectra written, chromatograms.
     */
    static native long[] convert(String[] args, Object filter, ProgressRelay relay)
        throws MsFileException, InterruptedIOException;

    /** The options of the command, for a usage message. */
    static native String usage();
}
