package orvant.kavro;

import java.util.Arrays;

/**
 * One data array of a spectrum as the file names it.
 *
 * @param accession the array's term, e.g. "MS:1000514" for m/z or "MS:1003006" for a mean
 *                  inverse reduced ion mobility array; empty when the file gives none
 * @param name the term's name; for a non-standard data array (MS:1000786) the name the
 *             file gives it
 * @param unitAccession the unit's term, e.g. "MS:1002814"; empty when the file gives none
 * @param values the decoded values, whatever the encoding (integer arrays too); the
 *               array belongs to the caller
 * @param compression the vocabulary's name of the array's compression term, e.g.
 *                    "zlib compression" or "byte-shuffled zstd compression" (whatever
 *                    name the file gives it); empty when the file gives none
 */
public record DataArray(String accession, String name, String unitAccession, double[] values, String compression) {
    @Override
    public boolean equals(Object o) {
        return o instanceof DataArray d && accession.equals(d.accession) && name.equals(d.name)
            && unitAccession.equals(d.unitAccession) && Arrays.equals(values, d.values)
            && compression.equals(d.compression);
    }

    @Override
    public int hashCode() {
        return (((accession.hashCode() * 31 + name.hashCode()) * 31 + unitAccession.hashCode()) * 31
            + Arrays.hashCode(values)) * 31 + compression.hashCode();
    }

    @Override
    public String toString() {
        StringBuilder b = new StringBuilder("DataArray[").append(accession.isEmpty() ? "?" : accession);
        if (!name.isEmpty())
            b.append(' ').append(name);
        if (!unitAccession.isEmpty())
            b.append(" (").append(unitAccession).append(')');
        b.append(", ").append(values.length).append(" values");
        for (int i = 0; i < Math.min(3, values.length); ++i)
            b.append(i == 0 ? ": " : ", ").append(values[i]);
        return b.append(values.length > 3 ? ", ...]" : "]").toString();
    }
}
