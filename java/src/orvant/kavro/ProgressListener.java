package orvant.kavro;

/**
 * Told how far long work on a file has come: building the time index of a file (every
 * spectrum header read once, for a gzip file a pass through all of it), extracting ion
 * chromatograms, counting the spectra of a gzip file, checking a whole file
 * ({@link MsFile#check(java.nio.file.Path, MsFile.Options)}). Given in
 * {@link MsFile.Options#withProgress(ProgressListener)}; called in the thread that asked
 * for the work, at most a few times a second, and once more at the end of each work, with
 * done equal to total. Interrupting that thread ends the work with
 * {@link java.io.InterruptedIOException}, also while it waits for another thread building
 * the time index; an exception the listener throws ends it too.
 *
 * <p>The listener may read the file (a spectrum, its peaks); what needs the time index
 * while it is being built for the work being told throws {@link IllegalStateException}
 * at once, and so does {@link MsFile#close()}, which leaves the file open.
 */
@FunctionalInterface
public interface ProgressListener {
    /**
     * How far the work has come.
     *
     * @param work what is being done: "time index", "ion chromatograms", "spectrum count"
     *     or "file check"
     * @param done items done (spectra read or found; for "file check" bytes of the file read)
     * @param total items in all: for a gzip file whose spectra are still being found the
     *     count the file declares (0 when it declares none), grown when it declares too few
     */
    void progress(String work, long done, long total);
}
