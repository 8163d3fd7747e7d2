package orvant.kavro;

import java.util.Optional;

/**
 * What the file says about the instrument that recorded it (its first instrument
 * configuration). Each part is empty where the file says nothing about it.
 *
 * @param id the configuration's id
 * @param manufacturer the manufacturer, for instance "Thermo Scientific"
 * @param model the instrument model, for instance "LTQ Orbitrap"
 * @param ionisation the ion source, for instance "electrospray ionization"
 * @param analyzer the mass analyzer, for instance "orbitrap"
 * @param detector the detector, for instance "inductive detector"
 */
public record Instrument(Optional<String> id, Optional<String> manufacturer, Optional<String> model,
                         Optional<String> ionisation, Optional<String> analyzer, Optional<String> detector) {
    static Instrument of(String[] parts) {
        return new Instrument(text(parts[0]), text(parts[1]), text(parts[2]), text(parts[3]), text(parts[4]),
                              text(parts[5]));
    }

    static Optional<String> text(String s) {
        return s == null || s.isEmpty() ? Optional.empty() : Optional.of(s);
    }
}
