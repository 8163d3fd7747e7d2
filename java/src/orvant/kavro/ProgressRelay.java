package orvant.kavro;

/** What the native side polls during long work: tells the listener, and whether to go on. */
final class ProgressRelay {
    private final ProgressListener listener;
    private final String work;

    ProgressRelay(ProgressListener listener, String work) {
        this.listener = listener;
        this.work = work;
    }

    /** Called by the library in the thread that asked for the work; false once it is interrupted. */
    boolean tell(long done, long total) {
        if (listener != null)
            listener.progress(work, done, total);
        return !Thread.currentThread().isInterrupted();
    }
}
