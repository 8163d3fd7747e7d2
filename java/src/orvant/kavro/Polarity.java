package orvant.kavro;

/** The scan polarity of a spectrum. */
public enum Polarity {
    /** Positive ions. */
    POSITIVE,
    /** Negative ions. */
    NEGATIVE,
    /** The file does not say. */
    UNKNOWN
}
