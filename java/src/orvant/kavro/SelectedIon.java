package orvant.kavro;

import java.util.ArrayList;
import java.util.Collections;
import java.util.List;
import java.util.OptionalDouble;
import java.util.OptionalInt;

/**
 * One ion selected for fragmentation in a {@link Precursor}. Values the file does not
 * give are empty; every parameter the ion states is in {@link #terms()}.
 *
 * @param mz the selected ion's m/z (else its plain m/z term)
 * @param charge the charge state (0 when the file states 0)
 * @param intensity the ion's peak intensity
 * @param terms every parameter the ion states, at "selected ion" (possible charge states,
 *              ion mobility, user parameters ...)
 */
public record SelectedIon(OptionalDouble mz, OptionalInt charge, OptionalDouble intensity, List<Term> terms) {
    /** Accession of "possible charge state". */
    private static final String POSSIBLE_CHARGE_STATE = "MS:1000633";

    /**
     * Copies the terms, so that the record cannot change.
     *
     * @param mz the m/z
     * @param charge the charge state
     * @param intensity the intensity
     * @param terms the ion's parameters
     */
    public SelectedIon {
        terms = List.copyOf(terms);
    }

    /**
     * The possible charge states the file lists for the ion (where it does not know the charge).
     *
     * @return the charges in file order; empty when the file lists none
     */
    public List<Integer> possibleCharges() {
        List<Integer> out = new ArrayList<>();
        for (Term t : terms)
            if (t.accession().equals(POSSIBLE_CHARGE_STATE)) {
                try {
                    out.add(Integer.parseInt(t.value().trim()));
                } catch (NumberFormatException e) {
                    // a value that is no number names no charge
                }
            }
        return Collections.unmodifiableList(out);
    }
}
