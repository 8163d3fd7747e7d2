package orvant.kavro;

import java.util.Optional;

/**
 * The form kavro read a file in, which the source file's format the header states
 * ({@link RunInfo#fileFormat()}) need not be: an mzML file converted from mzData states
 * "PSI mzData file" there.
 *
 * @param name "mzML", "mzXML", "MGF" or "BTDX"
 * @param version the schema version read, for instance "1.1.0" or "3.2"; empty for formats without one
 * @param indexed whether the file carries an index of its spectra (indexedmzML, an mzXML
 *                indexOffset); empty for a gzip mzXML file, whose end kavro does not read
 * @param compression "none", "gzip" or "self-indexed gzip" (a gzip file read through its member table)
 */
public record ReadFormat(String name, Optional<String> version, Optional<Boolean> indexed, String compression) {
    /** The read format of RunInfo's native texts {name, version, indexed, compression}; null: none known. */
    static ReadFormat of(String[] texts) {
        if (texts == null)
            return new ReadFormat("", Optional.empty(), Optional.empty(), "");
        Optional<Boolean> indexed = texts[2].isEmpty() ? Optional.empty() : Optional.of(texts[2].equals("true"));
        return new ReadFormat(texts[0], Instrument.text(texts[1]), indexed, texts[3]);
    }
}
