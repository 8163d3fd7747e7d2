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
}
