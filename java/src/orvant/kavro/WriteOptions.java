package orvant.kavro;

import java.util.ArrayList;
import java.util.List;
import java.util.Objects;

/**
 * How {@link MzmlWriter} stores a file: the compression of its arrays, the width of their
 * floating-point values, the output form and whether an existing file may be replaced.
 * Immutable; each {@code with} method gives new options.
 */
public final class WriteOptions {
    private static final WriteOptions DEFAULTS = new WriteOptions("zlib", 0, OutputForm.PLAIN, false);

    private final String compression;
    private final int floatBits;
    private final OutputForm form;
    private final boolean overwrite;

    private WriteOptions(String compression, int floatBits, OutputForm form, boolean overwrite) {
        this.compression = compression;
        this.floatBits = floatBits;
        this.form = form;
        this.overwrite = overwrite;
    }

    /**
     * The defaults: zlib arrays, values in the width that holds them exactly, plain text,
     * an existing file kept.
     *
     * @return the default options
     */
    public static WriteOptions defaults() {
        return DEFAULTS;
    }

    /**
     * These options with another compression of the arrays: "none", "zlib", "zstd",
     * "zstd-shuffle", "zstd-dict", "numpress" (m/z and times by MS-Numpress linear
     * prediction, intensities by short logged floats, then zlib; lossy within the
     * compression's bound) or "numpress-zstd". A name the library does not know fails when
     * the options are used, with {@link IllegalArgumentException}.
     *
     * @param name the compression
     * @return new options
     */
    public WriteOptions withCompression(String name) {
        return new WriteOptions(Objects.requireNonNull(name, "name"), floatBits, form, overwrite);
    }

    /**
     * These options with floating-point values stored in 32 or 64 bits; 0 (the default)
     * stores each array in the width its data type names, 64 bits where a float cannot hold
     * a value.
     *
     * @param bits 0, 32 or 64
     * @return new options
     * @throws IllegalArgumentException for any other width
     */
    public WriteOptions withFloatBits(int bits) {
        if (bits != 0 && bits != 32 && bits != 64)
            throw new IllegalArgumentException("float width " + bits + " is not 0, 32 or 64");
        return new WriteOptions(compression, bits, form, overwrite);
    }

    /**
     * These options with another output form.
     *
     * @param form the form
     * @return new options
     */
    public WriteOptions withForm(OutputForm form) {
        return new WriteOptions(compression, floatBits, Objects.requireNonNull(form, "form"), overwrite);
    }

    /**
     * These options replacing an existing file (true) or refusing to (false, the default).
     *
     * @param overwrite whether to replace
     * @return new options
     */
    public WriteOptions withOverwrite(boolean overwrite) {
        return new WriteOptions(compression, floatBits, form, overwrite);
    }

    /** The options as the library's command takes them. */
    List<String> arguments() {
        List<String> a = new ArrayList<>(List.of("--compression", compression));
        if (floatBits != 0)
            a.addAll(List.of("--float", Integer.toString(floatBits)));
        if (form != OutputForm.PLAIN)
            a.add(form.option);
        if (overwrite)
            a.add("--force");
        return a;
    }
}
