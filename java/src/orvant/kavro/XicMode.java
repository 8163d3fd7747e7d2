package orvant.kavro;

/** What the peaks in a target's window give for one spectrum of an ion chromatogram. */
public enum XicMode {
    /** The sum of their intensities; 0 without peaks. */
    SUM,
    /** The largest intensity; 0 without peaks. */
    MAX
}
