package orvant.kavro.VaskAdapter;

import java.lang.ref.Cleaner;
import java.util.function.LongConsumer;
import java.util.function.LongSupplier;

import orvant.kavro.NativeLibrary;

/**
 * A Java proxy owning one native object through its handle. {@link #close()} frees the
 * object once; later calls of close do nothing, and any other use of a closed proxy
 * throws {@link IllegalStateException} instead of reaching native code. A proxy that is
 * never closed is freed by a cleaner after it becomes unreachable.
 *
 * <p>The native calls of one proxy and its close exclude each other: calls from several
 * threads run one at a time, and a close waits for a call in progress to end (a call
 * that starts after the close gets IllegalStateException). A call of the file proxy that
 * fills a record holds the record the same way, so neither is freed under the call.
 */
public abstract class NativeObject implements AutoCloseable {
    private static final Cleaner CLEANER = Cleaner.create();

    /** Stands in for the lock of a missing record, which the native side reports. */
    private static final Object NO_OBJECT = new Object();

    /**
     * Holds the handle apart from the proxy so that the cleaner can free it; its monitor
     * is the proxy's lock.
     */
    private static final class Releaser implements Runnable {
        private volatile long handle;  // written under the monitor, read without it by isClosed
        private final LongConsumer delete;

        Releaser(long handle, LongConsumer delete) {
            this.handle = handle;
            this.delete = delete;
        }

        @Override
        public synchronized void run() {  // called at most once, by close() or by the cleaner
            long h = handle;
            handle = 0;
            if (h != 0)
                delete.accept(h);
        }
    }

    private final Releaser releaser;
    private final Cleaner.Cleanable cleanable;

    /**
     * Loads the library (its failure as {@link UnsatisfiedLinkError}), then makes the
     * native object.
     */
    NativeObject(LongSupplier make, LongConsumer delete) {
        NativeLibrary.load();
        releaser = new Releaser(make.getAsLong(), delete);
        cleanable = CLEANER.register(this, releaser);
    }

    /**
     * The lock every native call of this proxy holds, and close takes.
     *
     * @return the lock
     */
    protected final Object lock() {
        return releaser;
    }

    /** Lock of o, or a stand-in for null so that the native side reports the missing object. */
    static Object lockOf(NativeObject o) {
        return o == null ? NO_OBJECT : o.releaser;
    }

    /**
     * The native handle, to be used only while holding {@link #lock()}; throws
     * IllegalStateException once the proxy is closed.
     *
     * @return the handle
     */
    protected final long handle() {
        assert Thread.holdsLock(releaser);
        long h = releaser.handle;
        if (h == 0)
            throw new IllegalStateException(getClass().getSimpleName() + " is closed");
        return h;
    }

    /** Handle of o, or 0 for null so that the native side reports the missing object. */
    static long handleOf(NativeObject o) {
        return o == null ? 0 : o.handle();
    }

    /**
     * Whether the native object has been freed.
     *
     * @return true after close
     */
    public final boolean isClosed() {
        return releaser.handle == 0;
    }

    /**
     * Frees the native object, after any call on it in progress has ended; does nothing
     * when it is already freed.
     */
    @Override
    public final void close() {
        cleanable.clean();
    }
}
