package orvant.kavro.VaskAdapter;

/**
 * A native growable vector of doubles; peak lists arrive in one as m/z and intensity
 * alternating. {@link #toArray()} copies the whole vector into a Java array in one call.
 */
public final class vectord extends NativeObject {
    /** An empty vector. */
    public vectord() {
        super(() -> tarnwellJNI.new_vectord_SWIG_0(), tarnwellJNI::delete_vectord);
    }

    /**
     * A vector of n zeros; IllegalArgumentException for negative n.
     *
     * @param n the number of zeros
     */
    public vectord(long n) {
        super(() -> tarnwellJNI.new_vectord_SWIG_1(n), tarnwellJNI::delete_vectord);
    }

    /**
     * Number of values.
     *
     * @return the size
     */
    public long size() {
        synchronized (lock()) {
            return tarnwellJNI.vectord_size(handle(), this);
        }
    }

    /**
     * Number of values the vector holds without growing.
     *
     * @return the capacity
     */
    public long capacity() {
        synchronized (lock()) {
            return tarnwellJNI.vectord_capacity(handle(), this);
        }
    }

    /**
     * Grows the capacity to at least n; never shrinks.
     *
     * @param n the capacity wanted
     */
    public void reserve(long n) {
        synchronized (lock()) {
            tarnwellJNI.vectord_reserve(handle(), this, n);
        }
    }

    /**
     * Whether the vector holds no value.
     *
     * @return true when empty
     */
    public boolean isEmpty() {
        synchronized (lock()) {
            return tarnwellJNI.vectord_isEmpty(handle(), this);
        }
    }

    /** Removes every value. */
    public void clear() {
        synchronized (lock()) {
            tarnwellJNI.vectord_clear(handle(), this);
        }
    }

    /**
     * Appends a value.
     *
     * @param x the value
     */
    public void add(double x) {
        synchronized (lock()) {
            tarnwellJNI.vectord_add(handle(), this, x);
        }
    }

    /**
     * Value at i; IndexOutOfBoundsException "vector index out of range" outside 0..size-1.
     *
     * @param i the position
     * @return the value
     */
    public double get(int i) {
        synchronized (lock()) {
            return tarnwellJNI.vectord_get(handle(), this, i);
        }
    }

    /**
     * Stores x at i; same bounds as get.
     *
     * @param i the position
     * @param x the value
     */
    public void set(int i, double x) {
        synchronized (lock()) {
            tarnwellJNI.vectord_set(handle(), this, i, x);
        }
    }

    /**
     * Copies length values starting at srcPos into dst starting at dstPos, with the bounds
     * rules of System.arraycopy (IndexOutOfBoundsException, NullPointerException for a
     * null dst).
     *
     * @param srcPos first position in the vector
     * @param dst the destination array
     * @param dstPos first position in dst
     * @param length number of values
     */
    public void copyTo(long srcPos, double[] dst, int dstPos, int length) {
        synchronized (lock()) {
            tarnwellJNI.vectord_copyTo(handle(), this, srcPos, dst, dstPos, length);
        }
    }

    /**
     * All values in a new array, copied in one native call.
     *
     * @return the values
     */
    public double[] toArray() {
        synchronized (lock()) {  // no other thread changes the size between the two calls
            long n = size();
            if (n > Integer.MAX_VALUE - 8)
                throw new OutOfMemoryError("vector of " + n + " values does not fit a Java array");
            double[] result = new double[(int) n];
            copyTo(0, result, 0, (int) n);
            return result;
        }
    }
}
