package orvant.kavro;

/**
 * Extracted ion chromatograms of several targets over the same spectra, as
 * {@link MsFile#xic(double[], Tolerance, double, double, XicMode)} gives them: one time
 * per spectrum read, and per target one intensity per spectrum.
 */
public final class Xic {
    private final double[] targets;
    private final int[] spectra;
    private final double[] times;
    private final double[][] intensities;

    Xic(double[] targets, int[] spectra, double[] times, double[][] intensities) {
        this.targets = targets;
        this.spectra = spectra;
        this.times = times;
        this.intensities = intensities;
    }

    /**
     * The number of targets.
     *
     * @return as many as were asked for
     */
    public int targetCount() {
        return targets.length;
    }

    /**
     * The m/z of a target, as asked for.
     *
     * @param target position among the targets asked for
     * @return its m/z
     */
    public double target(int target) {
        return targets[target];
    }

    /**
     * The positions of the spectra read, in file order.
     *
     * @return a copy
     */
    public int[] spectrumIndices() {
        return spectra.clone();
    }

    /**
     * The retention times of the spectra read, in seconds, in file order (not sorted when
     * the file's times are not).
     *
     * @return a copy, as long as {@link #spectrumIndices()}
     */
    public double[] times() {
        return times.clone();
    }

    /**
     * The chromatogram of one target: its intensity in each spectrum read.
     *
     * @param target position among the targets asked for
     * @return a copy, as long as {@link #times()}
     * @throws IndexOutOfBoundsException for a position not below {@link #targetCount()}
     */
    public double[] intensities(int target) {
        return intensities[target].clone();
    }

    @Override
    public String toString() {
        return "Xic of " + targets.length + " targets over " + times.length + " spectra";
    }
}
