package orvant.kavro;

import java.util.OptionalDouble;

/**
 * One chromatogram: intensities over time. Immutable; the array accessors return copies.
 */
public final class Chromatogram {
    private final int index;
    private final String id;
    private final double[] time;
    private final double[] intensity;
    private final double precursorMz;
    private final double productMz;

    Chromatogram(int index, Object[] parts) {
        this.index = index;
        this.id = (String) parts[0];
        this.time = (double[]) parts[1];
        this.intensity = (double[]) parts[2];
        double[] mz = (double[]) parts[3];
        this.precursorMz = mz[0];
        this.productMz = mz[1];
    }

    /**
     * Position in the file's chromatogram list.
     *
     * @return the index, from 0
     */
    public int index() {
        return index;
    }

    /**
     * The chromatogram's id in the file, for instance "TIC" or "SRM SIC 500.2,300.1".
     *
     * @return the id
     */
    public String id() {
        return id;
    }

    /**
     * Number of points.
     *
     * @return the length of {@link #time()} and {@link #intensity()}
     */
    public int size() {
        return time.length;
    }

    /**
     * Times of the points in seconds (minutes and hours in the file are converted).
     *
     * @return a new array
     */
    public double[] time() {
        return time.clone();
    }

    /**
     * Intensity at each time.
     *
     * @return a new array of the same length as {@link #time()}
     */
    public double[] intensity() {
        return intensity.clone();
    }

    /**
     * The precursor isolation target, as selected reaction monitoring records it.
     *
     * @return the m/z, or empty when the file gives none
     */
    public OptionalDouble precursorMz() {
        return Double.isNaN(precursorMz) ? OptionalDouble.empty() : OptionalDouble.of(precursorMz);
    }

    /**
     * The product isolation target, as selected reaction monitoring records it.
     *
     * @return the m/z, or empty when the file gives none
     */
    public OptionalDouble productMz() {
        return Double.isNaN(productMz) ? OptionalDouble.empty() : OptionalDouble.of(productMz);
    }

    @Override
    public String toString() {
        return "Chromatogram " + index + " " + id + " (" + time.length + " points)";
    }
}
