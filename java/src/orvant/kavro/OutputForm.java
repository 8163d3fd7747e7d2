package orvant.kavro;

/** How a written mzML file is stored. */
public enum OutputForm {
    /** The text as it is. */
    PLAIN("plain"),
    /** One gzip stream. */
    GZIP("--gzip"),
    /**
     * A gzip member per spectrum and chromatogram, with the table of members in the first
     * header (as pymzML writes it): readers that know the table open the file without
     * inflating it, and every gzip reader reads it as one gzip file.
     */
    INDEXED_GZIP("--indexed-gzip");

    final String option;

    OutputForm(String option) {
        this.option = option;
    }
}
