package orvant.kavro;

import java.util.Arrays;
import java.util.Optional;

/**
 * The peaks of one spectrum as two arrays of the same length, m/z and intensity, and
 * the ion mobility of each peak when the file carries an ion mobility array. The arrays
 * belong to the caller; each call that reads peaks returns new ones.
 */
public final class Peaks {
    private final double[] mz;
    private final double[] intensity;
    private final double[] ionMobility;        // null when the spectrum has none
    private final IonMobility.Kind mobilityKind;  // null exactly when ionMobility is

    /**
     * Peaks without ion mobility.
     *
     * @param mz m/z values, in file order
     * @param intensity the intensity of each m/z value
     * @throws IllegalArgumentException when the lengths differ
     * @throws NullPointerException when an array is null
     */
    public Peaks(double[] mz, double[] intensity) {
        this(mz, intensity, null, null);
    }

    /**
     * Peaks with the ion mobility of each.
     *
     * @param mz m/z values, in file order
     * @param intensity the intensity of each m/z value
     * @param ionMobility the ion mobility of each m/z value, in the unit of kind; null for none
     * @param kind what ionMobility measures; null exactly when ionMobility is
     * @throws IllegalArgumentException when the lengths differ, or only one of ionMobility
     *                                  and kind is null
     * @throws NullPointerException when mz or intensity is null
     */
    public Peaks(double[] mz, double[] intensity, double[] ionMobility, IonMobility.Kind kind) {
        if (mz.length != intensity.length)
            throw new IllegalArgumentException(mz.length + " m/z values but " + intensity.length + " intensities");
        if ((ionMobility == null) != (kind == null))
            throw new IllegalArgumentException("ion mobility values and their kind go together");
        if (ionMobility != null && ionMobility.length != mz.length)
            throw new IllegalArgumentException(mz.length + " m/z values but " + ionMobility.length + " ion mobilities");
        this.mz = mz;
        this.intensity = intensity;
        this.ionMobility = ionMobility;
        this.mobilityKind = kind;
    }

    /**
     * The m/z values, in file order.
     *
     * @return the array itself, not a copy
     */
    public double[] mz() {
        return mz;
    }

    /**
     * The intensity of each m/z value.
     *
     * @return the array itself, not a copy
     */
    public double[] intensity() {
        return intensity;
    }

    /**
     * The ion mobility of each peak: the values of the spectrum's first ion mobility array
     * (a term at or below MS:1002893, such as a mean inverse reduced ion mobility array or
     * a raw drift time array, or a non-standard array named "Ion Mobility", in any case and
     * with a unit in brackets after it such as "Ion Mobility (1/K0)" or "ion mobility [ms]"), in the
     * unit of {@link #ionMobilityKind()}: drift times in milliseconds, converted from the
     * file's unit. The kind follows the array's term, else its unit (the term's, or the one
     * a non-standard array's name gives); an array without a unit that names no kind is
     * {@link IonMobility.Kind#GENERIC}.
     *
     * @return the array itself, or empty when the spectrum has no ion mobility array
     */
    public Optional<double[]> ionMobility() {
        return Optional.ofNullable(ionMobility);
    }

    /**
     * What {@link #ionMobility()} measures.
     *
     * @return {@link IonMobility.Kind#DRIFT_TIME} or {@link IonMobility.Kind#INVERSE_REDUCED},
     *         or empty when the spectrum has no ion mobility array
     */
    public Optional<IonMobility.Kind> ionMobilityKind() {
        return Optional.ofNullable(mobilityKind);
    }

    /**
     * Number of peaks.
     *
     * @return the length of the arrays
     */
    public int size() {
        return mz.length;
    }

    /**
     * Equal when the arrays hold the same values in the same order, compared as
     * {@link java.util.Arrays#equals(double[], double[])} does: NaN equals NaN, and 0.0
     * differs from -0.0; and the ion mobility kinds are the same.
     *
     * @param other the object to compare with
     * @return true for peaks with the same content
     */
    @Override
    public boolean equals(Object other) {
        return other instanceof Peaks p && Arrays.equals(mz, p.mz) && Arrays.equals(intensity, p.intensity)
            && Arrays.equals(ionMobility, p.ionMobility) && mobilityKind == p.mobilityKind;
    }

    /**
     * A hash of the content, consistent with {@link #equals(Object)}.
     *
     * @return the hash code
     */
    @Override
    public int hashCode() {
        int h = 31 * Arrays.hashCode(mz) + Arrays.hashCode(intensity);
        return ionMobility == null ? h : 31 * h + Arrays.hashCode(ionMobility) + mobilityKind.hashCode();
    }

    /**
     * The number of peaks and the first few as (m/z, intensity), for instance
     * {@code Peaks[4 peaks: (100.0, 1.0), (200.0, 2.0), (300.0, 3.0), ...]}; with ion
     * mobility each as (m/z, intensity, ion mobility) after the kind.
     *
     * @return a short text for logs and debugging
     */
    @Override
    public String toString() {
        final int shown = 3;
        StringBuilder text = new StringBuilder("Peaks[").append(mz.length).append(mz.length == 1 ? " peak" : " peaks");
        if (ionMobility != null)
            text.append(", ").append(mobilityKind);
        for (int i = 0; i < Math.min(shown, mz.length); ++i) {
            text.append(i == 0 ? ": (" : ", (").append(mz[i]).append(", ").append(intensity[i]);
            if (ionMobility != null)
                text.append(", ").append(ionMobility[i]);
            text.append(')');
        }
        return text.append(mz.length > shown ? ", ...]" : "]").toString();
    }
}
