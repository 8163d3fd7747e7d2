package orvant.kavro;

import java.util.ArrayList;
import java.util.List;
import java.util.Optional;
import java.util.OptionalDouble;
import java.util.OptionalInt;

/**
 * One precursor of a {@link Spectrum}: the spectrum it was selected from, its isolation
 * window and activation, and every ion selected in it. Values the file does not give are
 * empty.
 *
 * @param spectrumNativeId native id of the spectrum the precursor was selected from
 * @param isolationWindow the isolation window
 * @param activation the dissociation methods, joined by ", "
 * @param collisionEnergy the activation's collision energy
 * @param selectedIons the selected ions in file order
 * @param terms the parameters of the precursor, its isolation window and its activation,
 *              at "precursor", "isolation window" and "activation"
 */
public record Precursor(Optional<String> spectrumNativeId, Optional<IsolationWindow> isolationWindow,
                        Optional<String> activation, OptionalDouble collisionEnergy, List<SelectedIon> selectedIons,
                        List<Term> terms) {
    /**
     * Copies the lists, so that the record cannot change.
     *
     * @param spectrumNativeId native id of the precursor spectrum
     * @param isolationWindow the isolation window
     * @param activation the dissociation methods
     * @param collisionEnergy the collision energy
     * @param selectedIons the selected ions
     * @param terms the precursor's parameters
     */
    public Precursor {
        selectedIons = List.copyOf(selectedIons);
        terms = List.copyOf(terms);
    }

    /**
     * The precursors of a spectrum as the native reader gives them: per precursor
     * {{spectrum id, activation}, {target, lower, upper, collision energy}, {m/z, charge,
     * intensity} per ion, terms (flat), {each ion's terms (flat)}}; null for none.
     */
    static List<Precursor> listOf(Object[] parts) {
        if (parts == null)
            return List.of();
        List<Precursor> out = new ArrayList<>(parts.length);
        for (Object part : parts) {
            Object[] p = (Object[]) part;
            String[] texts = (String[]) p[0];
            double[] n = (double[]) p[1];
            double[] ions = (double[]) p[2];
            Object[] ionTerms = (Object[]) p[4];
            List<SelectedIon> selected = new ArrayList<>(ionTerms.length);
            for (int k = 0; k < ionTerms.length; ++k) {
                double z = ions[3 * k + 1];
                selected.add(new SelectedIon(optional(ions[3 * k]),
                                             Double.isNaN(z) ? OptionalInt.empty() : OptionalInt.of((int) z),
                                             optional(ions[3 * k + 2]), Term.listOf((String[]) ionTerms[k])));
            }
            boolean noWindow = Double.isNaN(n[0]) && Double.isNaN(n[1]) && Double.isNaN(n[2]);
            out.add(new Precursor(Instrument.text(texts[0]),
                                  noWindow ? Optional.empty() : Optional.of(new IsolationWindow(n[0], n[1], n[2])),
                                  Instrument.text(texts[1]), optional(n[3]), selected, Term.listOf((String[]) p[3])));
        }
        return List.copyOf(out);
    }

    private static OptionalDouble optional(double v) {
        return Double.isNaN(v) ? OptionalDouble.empty() : OptionalDouble.of(v);
    }
}
