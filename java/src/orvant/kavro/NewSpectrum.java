package orvant.kavro;

import java.util.ArrayList;
import java.util.List;
import java.util.Objects;

/**
 * A spectrum made from arrays and the usual fields, for {@link MzmlWriter#write(NewSpectrum)}:
 * each field becomes the term mzML states it by (MS level and MS1 or MSn spectrum, scan
 * start time in seconds, selected ion m/z and charge state, polarity, centroid or profile),
 * and the writer adds the total ion current, base peak and observed m/z range of the
 * peaks. Immutable; each {@code with} method gives a new spectrum.
 */
public final class NewSpectrum {
    final String id;
    final int msLevel;
    final double retentionTime;
    final double precursorMz;
    final int precursorCharge;
    final int polarity;
    final int centroid;
    final List<String> terms;  // accession, value, unit accession
    final double[] mz;
    final double[] intensity;

    private NewSpectrum(String id, int msLevel, double retentionTime, double precursorMz, int precursorCharge,
                        int polarity, int centroid, List<String> terms, double[] mz, double[] intensity) {
        this.id = id;
        this.msLevel = msLevel;
        this.retentionTime = retentionTime;
        this.precursorMz = precursorMz;
        this.precursorCharge = precursorCharge;
        this.polarity = polarity;
        this.centroid = centroid;
        this.terms = terms;
        this.mz = mz;
        this.intensity = intensity;
    }

    /**
     * An MS1 spectrum of these peaks (the arrays are copied when written, not before: do
     * not change them until then), without any other field.
     *
     * @param mz the m/z values
     * @param intensity the intensities, one per m/z value
     * @return the spectrum
     * @throws IllegalArgumentException when the arrays differ in length
     */
    public static NewSpectrum of(double[] mz, double[] intensity) {
        Objects.requireNonNull(mz, "mz");
        Objects.requireNonNull(intensity, "intensity");
        if (mz.length != intensity.length)
            throw new IllegalArgumentException(mz.length + " m/z values and " + intensity.length + " intensities");
        return new NewSpectrum("", 1, Double.NaN, Double.NaN, 0, 0, -1, List.of(), mz, intensity);
    }

    /**
     * With a native id; without one the writer numbers it "scan=N", N its position from 1.
     * An id that is no "key=value" list is made one (a bare number N becomes "scan=N").
     *
     * @param id the native id
     * @return a new spectrum
     */
    public NewSpectrum withId(String id) {
        return new NewSpectrum(Objects.requireNonNull(id, "id"), msLevel, retentionTime, precursorMz, precursorCharge,
                               polarity, centroid, terms, mz, intensity);
    }

    /**
     * With an MS level.
     *
     * @param level 1 or more
     * @return a new spectrum
     */
    public NewSpectrum withMsLevel(int level) {
        if (level < 1)
            throw new IllegalArgumentException("MS level " + level + " is below 1");
        return new NewSpectrum(id, level, retentionTime, precursorMz, precursorCharge, polarity, centroid, terms, mz,
                               intensity);
    }

    /**
     * With a scan start time.
     *
     * @param seconds the time in seconds
     * @return a new spectrum
     */
    public NewSpectrum withRetentionTime(double seconds) {
        return new NewSpectrum(id, msLevel, seconds, precursorMz, precursorCharge, polarity, centroid, terms, mz,
                               intensity);
    }

    /**
     * With a precursor: its selected ion's m/z and charge state.
     *
     * @param mz the selected ion's m/z
     * @param charge its charge state; 0 when not known
     * @return a new spectrum
     */
    public NewSpectrum withPrecursor(double mz, int charge) {
        return new NewSpectrum(id, msLevel, retentionTime, mz, charge, polarity, centroid, terms, this.mz, intensity);
    }

    /**
     * With a polarity.
     *
     * @param polarity positive or negative (unknown states none)
     * @return a new spectrum
     */
    public NewSpectrum withPolarity(Polarity polarity) {
        int p = polarity == Polarity.POSITIVE ? 1 : polarity == Polarity.NEGATIVE ? -1 : 0;
        return new NewSpectrum(id, msLevel, retentionTime, precursorMz, precursorCharge, p, centroid, terms, mz,
                               intensity);
    }

    /**
     * Stated as centroid (true) or profile (false) data.
     *
     * @param centroid whether the peaks are centroided
     * @return a new spectrum
     */
    public NewSpectrum withCentroid(boolean centroid) {
        return new NewSpectrum(id, msLevel, retentionTime, precursorMz, precursorCharge, polarity, centroid ? 1 : 0,
                               terms, mz, intensity);
    }

    /**
     * With one more term on the spectrum, by accession ("MS:1000512") and value, with a
     * unit when unitAccession is not empty. The writer fails with
     * {@link IllegalArgumentException} for an accession the vocabulary does not know.
     *
     * @param accession the term
     * @param value its value, possibly empty
     * @param unitAccession its unit ("UO:0000010"), or empty
     * @return a new spectrum
     */
    public NewSpectrum withTerm(String accession, String value, String unitAccession) {
        List<String> t = new ArrayList<>(terms);
        t.add(Objects.requireNonNull(accession, "accession"));
        t.add(Objects.requireNonNull(value, "value"));
        t.add(Objects.requireNonNull(unitAccession, "unitAccession"));
        return new NewSpectrum(id, msLevel, retentionTime, precursorMz, precursorCharge, polarity, centroid,
                               List.copyOf(t), mz, intensity);
    }
}
