package orvant.kavro;

import java.util.List;
import java.util.Objects;

/**
 * A survey spectrum with the spectra below it, as {@link MsFile#groups()} gives them: the
 * MS2 spectra whose precursor it is, their MS3 spectra and so on, in file order (each
 * fragment's own precursor is {@link MsFile#precursorOf(int)}). A fragment spectrum whose
 * precursor cannot be found heads a group of its own.
 *
 * @param survey the spectrum without a precursor that heads the group
 * @param fragments every spectrum below it, in file order
 */
public record SpectrumGroup(Spectrum survey, List<Spectrum> fragments) {
    /**
     * Checks both parts and keeps an unmodifiable copy of the fragments.
     *
     * @param survey the survey spectrum
     * @param fragments the spectra below it
     * @throws NullPointerException when either is null
     */
    public SpectrumGroup {
        Objects.requireNonNull(survey, "survey");
        fragments = List.copyOf(fragments);
    }
}
