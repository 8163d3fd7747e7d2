package orvant.kavro;

/**
 * The half width of an m/z window around a target: in parts per million of the target,
 * or in m/z units (Da).
 */
public final class Tolerance {
    private final double value;
    private final boolean ppm;

    private Tolerance(double value, boolean ppm) {
        if (!Double.isFinite(value) || value < 0)
            throw new IllegalArgumentException("tolerance must be finite and not negative: " + value);
        this.value = value;
        this.ppm = ppm;
    }

    /**
     * A window of target ± target · ppm · 10⁻⁶.
     *
     * @param ppm parts per million, finite and not negative
     * @return the tolerance
     * @throws IllegalArgumentException for a negative or non-finite value
     */
    public static Tolerance ppm(double ppm) {
        return new Tolerance(ppm, true);
    }

    /**
     * A window of target ± da.
     *
     * @param da m/z units, finite and not negative
     * @return the tolerance
     * @throws IllegalArgumentException for a negative or non-finite value
     */
    public static Tolerance da(double da) {
        return new Tolerance(da, false);
    }

    /**
     * The value given.
     *
     * @return ppm or Da, as {@link #isPpm()} says
     */
    public double value() {
        return value;
    }

    /**
     * Whether the value is in parts per million.
     *
     * @return true for ppm, false for Da
     */
    public boolean isPpm() {
        return ppm;
    }

    /**
     * The half width of the window around mz.
     *
     * @param mz the target
     * @return the half width in m/z units
     */
    public double halfWidth(double mz) {
        return ppm ? Math.abs(mz) * value * 1e-6 : value;
    }

    @Override
    public String toString() {
        return value + (ppm ? " ppm" : " Da");
    }
}
