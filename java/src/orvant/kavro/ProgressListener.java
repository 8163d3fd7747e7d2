package orvant.kavro;

/**
 * Told how far long work on a file has come: building the time index of a file (every
 * spectrum header read once, for a gzip file a pass through all of it) and extracting ion
 * chromatograms, checking a whole file ({@link MsFile#check(java.nio.file.Path, MsFile.Options)}).
 * Given in {@link MsFile.Options#withProgress(ProgressListener)}; called
 * in the thread that asked for the work, at most a few times a second, and once more at
 * the end of a chromatogram or a check. Interrupting that thread ends the work with
 * {@link java.io.InterruptedIOException}; an exception the listener throws ends it too.
 */
@FunctionalInterface
public interface ProgressListener {
    /**
     * How far the work has come.
     *
     * @param work what is being done: "time index", "chromatogram" or "file check"
     * @param done items done (spectra read; for "file check" bytes of the file read)
     * @param total items in all; 0 while not known (a gzip file's spectra are found as they are read)
     */
    void progress(String work, long done, long total);
}
