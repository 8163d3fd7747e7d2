package orvant.kavro;

/**
 * The peaks of one spectrum as two arrays of the same length. The arrays belong to the
 * caller; each call that reads peaks returns new ones.
 *
 * @param mz m/z values, in file order
 * @param intensity the intensity of each m/z value
 */
public record Peaks(double[] mz, double[] intensity) {
    /**
     * Checks that both arrays are there and have the same length.
     *
     * @param mz m/z values
     * @param intensity intensities
     * @throws IllegalArgumentException when the lengths differ
     */
    public Peaks {
        if (mz.length != intensity.length)
            throw new IllegalArgumentException(mz.length + " m/z values but " + intensity.length + " intensities");
    }

    /**
     * Number of peaks.
     *
     * @return the length of both arrays
     */
    public int size() {
        return mz.length;
    }

    /**
     * Equal when both arrays hold the same values in the same order, compared as
     * {@link java.util.Arrays#equals(double[], double[])} does: NaN equals NaN, and 0.0
     * differs from -0.0.
     *
     * @param other the object to compare with
     * @return true for peaks with the same content
     */
    @Override
    public boolean equals(Object other) {
        return other instanceof Peaks p && java.util.Arrays.equals(mz, p.mz)
            && java.util.Arrays.equals(intensity, p.intensity);
    }

    /**
     * A hash of the content, consistent with {@link #equals(Object)}.
     *
     * @return the hash code
     */
    @Override
    public int hashCode() {
        return 31 * java.util.Arrays.hashCode(mz) + java.util.Arrays.hashCode(intensity);
    }

    /**
     * The number of peaks and the first few as (m/z, intensity), for instance
     * {@code Peaks[4 peaks: (100.0, 1.0), (200.0, 2.0), (300.0, 3.0), ...]}.
     *
     * @return a short text for logs and debugging
     */
    @Override
    public String toString() {
        final int shown = 3;
        StringBuilder text = new StringBuilder("Peaks[").append(mz.length).append(mz.length == 1 ? " peak" : " peaks");
        for (int i = 0; i < Math.min(shown, mz.length); ++i)
            text.append(i == 0 ? ": (" : ", (").append(mz[i]).append(", ").append(intensity[i]).append(')');
        return text.append(mz.length > shown ? ", ...]" : "]").toString();
    }
}
