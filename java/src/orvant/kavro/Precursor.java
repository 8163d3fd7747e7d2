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
     * The precursors of a header, read on from parts: their count, then per precursor its
     * texts {spectrum id, activation}, its numbers {isolation target, lower offset, upper
     * offset, collision energy}, its terms, and its selected ions, their count first, each
     * with its numbers {m/z, charge (NaN: not given), intensity} and its terms.
     */
    static List<Precursor> listOf(HeaderParts parts) {
        int n = parts.count();
        if (n == 0)
            return List.of();
        List<Precursor> out = new ArrayList<>(n);
        for (int p = 0; p < n; ++p) {
            String spectrumId = parts.text();
            String activation = parts.text();
            double target = parts.number();
            double lower = parts.number();
            double upper = parts.number();
            double energy = parts.number();
            List<Term> terms = Term.readFrom(parts);
            int ions = parts.count();
            List<SelectedIon> selected = new ArrayList<>(ions);
            for (int k = 0; k < ions; ++k) {
                double mz = parts.number();
                double z = parts.number();
                double intensity = parts.number();
                selected.add(new SelectedIon(optional(mz), Double.isNaN(z) ? OptionalInt.empty() : OptionalInt.of((int) z),
                                             optional(intensity), Term.readFrom(parts)));
            }
            boolean noWindow = Double.isNaN(target) && Double.isNaN(lower) && Double.isNaN(upper);
            out.add(new Precursor(Instrument.text(spectrumId),
                                  noWindow ? Optional.empty() : Optional.of(new IsolationWindow(target, lower, upper)),
                                  Instrument.text(activation), optional(energy), selected, terms));
        }
        return List.copyOf(out);
    }

    private static OptionalDouble optional(double v) {
        return Double.isNaN(v) ? OptionalDouble.empty() : OptionalDouble.of(v);
    }
}
