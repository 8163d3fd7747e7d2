package orvant.kavro.VaskAdapter;

import java.lang.ref.Cleaner;
import java.util.function.LongConsumer;

/**
 * A Java proxy owning one native object through its handle. {@link #close()} frees the
 * object once; later calls of close do nothing, and any other use of a closed proxy
 * throws {@link IllegalStateException} instead of reaching native code. A proxy that is
 * never closed is freed by a cleaner after it becomes unreachable.
 */
public abstract class NativeObject implements AutoCloseable {
    private static final Cleaner CLEANER = Cleaner.create();

    /** Holds the handle apart from the proxy so that the cleaner can free it. */
    private static final class Releaser implements Runnable {
        private volatile long handle;
        private final LongConsumer delete;

        Releaser(long handle, LongConsumer delete) {
            this.handle = handle;
            this.delete = delete;
        }

        @Override
        public void run() {  // called at most once, by close() or by the cleaner
            long h = handle;
            handle = 0;
            if (h != 0)
                delete.accept(h);
        }
    }

    private final Releaser releaser;
    private final Cleaner.Cleanable cleanable;

    NativeObject(long handle, LongConsumer delete) {
        releaser = new Releaser(handle, delete);
        cleanable = CLEANER.register(this, releaser);
    }

    /**
     * The native handle; throws IllegalStateException once the proxy is closed.
     *
     * @return the handle
     */
    protected final long handle() {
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

    /** Frees the native object; does nothing when it is already freed. */
    @Override
    public final void close() {
        cleanable.clean();
    }
}
