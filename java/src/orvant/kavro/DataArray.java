package orvant.kavro;

import java.util.Arrays;
import java.util.List;
import java.util.Optional;

/**
 * One data array of a spectrum as the file names it.
 *
 * <p>A string array (data type MS:1001479, null-terminated ASCII strings) has no values:
 * its texts are in {@link #strings()}, so that it is told from a truly empty array by
 * {@link #isStrings()}. An integer array (MS:1000519 32-bit, MS:1000522 64-bit integer)
 * has its values as doubles and, without loss beyond 2<sup>53</sup>, as longs in
 * {@link #integers()}.
 *
 * @param accession the array's term, e.g. "MS:1000514" for m/z or "MS:1003006" for a mean
 *                  inverse reduced ion mobility array; empty when the file gives none
 * @param name the term's name; for a non-standard data array (MS:1000786) the name the
 *             file gives it
 * @param unitAccession the unit's term, e.g. "MS:1002814"; empty when the file gives none
 * @param values the decoded values, whatever the encoding (integer arrays too); empty for
 *               a string array; the array belongs to the caller
 * @param dataType the binary data type's term, e.g. "MS:1000523" (64-bit float); empty
 *                 when unknown
 * @param strings a string array's texts, split at their NUL characters; empty otherwise
 * @param integerValues an integer array's exact values; null for any other array (see
 *                      {@link #integers()})
 * @param compression the vocabulary's name of the array's compression term, e.g.
 *                    "zlib compression" or "byte-shuffled zstd compression" (whatever
 *                    name the file gives it); empty when the file gives none
 */
public record DataArray(String accession, String name, String unitAccession, double[] values, String dataType,
                        List<String> strings, long[] integerValues, String compression) {
    /** The data type term of null-terminated ASCII string arrays. */
    public static final String STRING_TYPE = "MS:1001479";
    /** The data type term of 32-bit integer arrays. */
    public static final String INT32_TYPE = "MS:1000519";
    /** The data type term of 64-bit integer arrays. */
    public static final String INT64_TYPE = "MS:1000522";

    /**
     * A copy of the lists given.
     *
     * @param accession as the record's
     * @param name as the record's
     * @param unitAccession as the record's
     * @param values as the record's
     * @param dataType as the record's
     * @param strings as the record's
     * @param integerValues as the record's
     * @param compression as the record's
     */
    public DataArray {
        strings = List.copyOf(strings);
    }

    /**
     * An array of doubles of unknown data type.
     *
     * @param accession the array's term
     * @param name the term's name
     * @param unitAccession the unit's term
     * @param values the values
     */
    public DataArray(String accession, String name, String unitAccession, double[] values) {
        this(accession, name, unitAccession, values, "", List.of(), null, "");
    }

    /**
     * Whether this is a string array (data type MS:1001479).
     *
     * @return true for a string array
     */
    public boolean isStrings() {
        return STRING_TYPE.equals(dataType);
    }

    /**
     * An integer array's values without loss.
     *
     * @return the values, or empty for an array that is no integer array
     */
    public Optional<long[]> integers() {
        return Optional.ofNullable(integerValues);
    }

    @Override
    public boolean equals(Object o) {
        return o instanceof DataArray d && accession.equals(d.accession) && name.equals(d.name)
            && unitAccession.equals(d.unitAccession) && Arrays.equals(values, d.values) && dataType.equals(d.dataType)
            && strings.equals(d.strings) && Arrays.equals(integerValues, d.integerValues)
            && compression.equals(d.compression);
    }

    @Override
    public int hashCode() {
        int h = ((accession.hashCode() * 31 + name.hashCode()) * 31 + unitAccession.hashCode()) * 31
            + Arrays.hashCode(values);
        h = dataType.isEmpty() && strings.isEmpty() && integerValues == null ? h
            : (h * 31 + dataType.hashCode()) * 31 + strings.hashCode() + Arrays.hashCode(integerValues);
        return compression.isEmpty() ? h : h * 31 + compression.hashCode();
    }

    @Override
    public String toString() {
        StringBuilder b = new StringBuilder("DataArray[").append(accession.isEmpty() ? "?" : accession);
        if (!name.isEmpty())
            b.append(' ').append(name);
        if (!unitAccession.isEmpty())
            b.append(" (").append(unitAccession).append(')');
        if (isStrings()) {
            b.append(", ").append(strings.size()).append(strings.size() == 1 ? " string" : " strings");
            for (int i = 0; i < Math.min(3, strings.size()); ++i)
                b.append(i == 0 ? ": " : ", ").append(MsFile.quoted(strings.get(i)));
            return b.append(strings.size() > 3 ? ", ...]" : "]").toString();
        }
        b.append(", ").append(values.length).append(" values");
        for (int i = 0; i < Math.min(3, values.length); ++i) {
            b.append(i == 0 ? ": " : ", ");
            if (integerValues != null)
                b.append(integerValues[i]);
            else
                b.append(values[i]);
        }
        return b.append(values.length > 3 ? ", ...]" : "]").toString();
    }
}
