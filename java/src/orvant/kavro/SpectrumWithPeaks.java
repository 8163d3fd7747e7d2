package orvant.kavro;

import java.util.Objects;

/**
 * A spectrum together with its peaks, both read already, as
 * {@link MsFile#spectraWithPeaks()} gives them: nothing on it reads the file again or
 * throws a checked exception, so it serves in stream lambdas as it is.
 *
 * <pre>{@code
 * try (MsFile file = MsFile.open(Path.of("run.mzML"))) {
 *     double[] tics = file.spectraWithPeaks()
 *         .filter(s -> s.spectrum().msLevel().orElse(0) == 1)
 *         .mapToDouble(s -> Arrays.stream(s.peaks().intensity()).sum())
 *         .toArray();
 * }
 * }</pre>
 *
 * @param spectrum the spectrum's header
 * @param peaks its peaks, as {@link Spectrum#peaks()} reads them
 */
public record SpectrumWithPeaks(Spectrum spectrum, Peaks peaks) {
    /**
     * Checks that both parts are there.
     *
     * @param spectrum the spectrum
     * @param peaks its peaks
     * @throws NullPointerException when either is null
     */
    public SpectrumWithPeaks {
        Objects.requireNonNull(spectrum, "spectrum");
        Objects.requireNonNull(peaks, "peaks");
    }
}
