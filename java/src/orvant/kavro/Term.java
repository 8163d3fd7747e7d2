package orvant.kavro;

import java.util.ArrayList;
import java.util.Collections;
import java.util.List;

/**
 * One parameter a file states on an element: a vocabulary term (cvParam) or a user
 * parameter (userParam), with the element it stood on.
 *
 * <p>Where it stood, for a spectrum: "spectrum", "scan list", "scan", "scan window",
 * "precursor", "isolation window", "selected ion", "activation", "product" (the product's
 * isolation window) or "data array"; for a chromatogram "chromatogram" and the same
 * precursor, product and array places; for the run "file content", "source file",
 * "contact", "sample", "software", "instrument" (the configuration), "source",
 * "analyzer", "detector", "data processing", "scan settings" and "run". A parameter of a
 * referenced group counts where the group is referenced. What kavro adds to the header
 * rather than the file states stands at "software, added by kavro" (kavro's own entry)
 * and "source file, added by kavro" (the entry of the file it read).
 *
 * @param where the element it stood on, as above
 * @param accession the term's accession, e.g. "MS:1000509"; empty for a user parameter
 * @param name the term's name as the library's vocabularies (PSI-MS 2.30, then 4.1.257)
 *             give it, empty for a term they do not know; a user parameter's own name
 * @param value the value as written; empty when none
 * @param unitAccession the unit's accession, e.g. "UO:0000266"; empty without a unit
 * @param unitName the unit's name, e.g. "electronvolt"; empty without a unit
 * @param type a user parameter's type as written (e.g. "xsd:string"); empty for terms
 */
public record Term(String where, String accession, String name, String value, String unitAccession, String unitName,
                   String type) {
    /** Texts per term in the native reader's flat arrays. */
    static final int FIELDS = 7;

    /**
     * Whether this is a user parameter rather than a vocabulary term.
     *
     * @return true for a user parameter
     */
    public boolean isUserParam() {
        return accession.isEmpty();
    }

    /** The next list of terms of a header, its count first, then FIELDS texts each. */
    static List<Term> readFrom(HeaderParts parts) {
        int n = parts.count();
        List<Term> out = new ArrayList<>(n);
        for (int k = 0; k < n; ++k)
            out.add(new Term(parts.text(), parts.text(), parts.text(), parts.text(), parts.text(), parts.text(),
                             parts.text()));
        return Collections.unmodifiableList(out);
    }

    /** The terms of a flat array of FIELDS texts each. */
    static List<Term> listOf(String[] flat) {
        List<Term> out = new ArrayList<>(flat.length / FIELDS);
        for (int k = 0; k + FIELDS <= flat.length; k += FIELDS)
            out.add(new Term(flat[k], flat[k + 1], flat[k + 2], flat[k + 3], flat[k + 4], flat[k + 5], flat[k + 6]));
        return Collections.unmodifiableList(out);
    }
}
