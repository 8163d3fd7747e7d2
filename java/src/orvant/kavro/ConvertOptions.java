package orvant.kavro;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Objects;
import java.util.function.Predicate;
import java.util.stream.Collectors;

/**
 * What {@link MzmlWriter#convert(java.nio.file.Path, java.nio.file.Path, ConvertOptions)}
 * writes: how (the {@link WriteOptions}) and which spectra, those that pass every filter
 * given. Chromatograms are all written. Immutable; each {@code with} method gives new options.
 */
public final class ConvertOptions {
    private static final ConvertOptions DEFAULTS = new ConvertOptions(WriteOptions.defaults(), List.of(), null, null);

    private final WriteOptions write;
    private final List<String> filters;        // as the library's command takes them
    private final Predicate<Spectrum> predicate;
    private final ProgressListener progress;

    private ConvertOptions(WriteOptions write, List<String> filters, Predicate<Spectrum> predicate,
                           ProgressListener progress) {
        this.write = write;
        this.filters = filters;
        this.predicate = predicate;
        this.progress = progress;
    }

    /**
     * Every spectrum, written with the default {@link WriteOptions}.
     *
     * @return the default options
     */
    public static ConvertOptions defaults() {
        return DEFAULTS;
    }

    /**
     * These options written as write says.
     *
     * @param write how to write
     * @return new options
     */
    public ConvertOptions withWriteOptions(WriteOptions write) {
        return new ConvertOptions(Objects.requireNonNull(write, "write"), filters, predicate, progress);
    }

    private ConvertOptions withFilter(String... arguments) {
        List<String> f = new ArrayList<>(filters);
        f.addAll(Arrays.asList(arguments));
        return new ConvertOptions(write, List.copyOf(f), predicate, progress);
    }

    /**
     * Only spectra of these MS levels.
     *
     * @param levels the levels
     * @return new options
     */
    public ConvertOptions withMsLevels(int... levels) {
        if (levels.length == 0)
            throw new IllegalArgumentException("no MS level given");
        return withFilter("--ms-level", Arrays.stream(levels).mapToObj(Integer::toString).collect(Collectors.joining(",")));
    }

    /**
     * Only spectra whose scan start time lies in [from, to] seconds (a spectrum without a
     * time is left out).
     *
     * @param from the first time, 0 or more
     * @param to the last time
     * @return new options
     */
    public ConvertOptions withTimeRange(double from, double to) {
        if (!(from >= 0) || !(to >= from) || Double.isInfinite(to))
            throw new IllegalArgumentException("time range " + from + " to " + to + " is not one of times from 0 on");
        return withFilter("--rt", from + "-" + to);
    }

    /**
     * Only spectra at positions first to last of the input, both included.
     *
     * @param first the first position, from 0
     * @param last the last position
     * @return new options
     */
    public ConvertOptions withPositions(int first, int last) {
        if (first < 0 || last < first)
            throw new IllegalArgumentException("positions " + first + " to " + last + " are no range");
        return withFilter("--index", first + "-" + last);
    }

    /**
     * Only spectra with these native ids.
     *
     * @param ids the ids
     * @return new options
     */
    public ConvertOptions withIds(String... ids) {
        List<String> a = new ArrayList<>();
        for (String id : ids) {
            a.add("--id");
            a.add(Objects.requireNonNull(id, "id"));
        }
        return withFilter(a.toArray(new String[0]));
    }

    /**
     * Only spectra with these scan numbers (as {@link Spectrum#scanNumber()} gives them).
     *
     * @param scanNumbers the scan numbers
     * @return new options
     */
    public ConvertOptions withScanNumbers(int... scanNumbers) {
        if (scanNumbers.length == 0)
            throw new IllegalArgumentException("no scan number given");
        return withFilter("--scans",
                          Arrays.stream(scanNumbers).mapToObj(Integer::toString).collect(Collectors.joining(",")));
    }

    /**
     * Only spectra the predicate keeps; it is asked last, of each spectrum that passes the
     * other filters, in the calling thread.
     *
     * @param keep the predicate
     * @return new options
     */
    public ConvertOptions withFilter(Predicate<Spectrum> keep) {
        return new ConvertOptions(write, filters, Objects.requireNonNull(keep, "keep"), progress);
    }

    /**
     * These options with a listener told how the conversion comes on (work "conversion",
     * spectra looked at and their number when known).
     *
     * @param listener the listener
     * @return new options
     */
    public ConvertOptions withProgress(ProgressListener listener) {
        return new ConvertOptions(write, filters, predicate, Objects.requireNonNull(listener, "listener"));
    }

    List<String> arguments() {
        List<String> a = new ArrayList<>(write.arguments());
        a.addAll(filters);
        return a;
    }

    Predicate<Spectrum> predicate() {
        return predicate;
    }

    ProgressListener progress() {
        return progress;
    }
}
