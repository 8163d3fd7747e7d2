package orvant.kavro;

import java.util.ArrayList;
import java.util.Collections;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;
import java.util.Optional;
import java.util.OptionalInt;
import java.util.OptionalLong;

/**
 * What {@link MsFile#check(java.nio.file.Path)} found in a whole file: its problems in the
 * order found (at most 100 of each code; the rest only counted) and how many of each
 * thing it checked.
 *
 * <pre>{@code
 * CheckReport report = MsFile.check(Path.of("run.mzML.gz"));
 * for (CheckReport.Problem p : report.problems())
 *     System.out.println(p);
 * if (report.hasErrors()) ...
 * }</pre>
 *
 * @param format "mzML", "mzXML", "MGF", "BTDX", or empty when the format is not known
 * @param gzip whether the file is gzip-compressed
 * @param problems the problems found
 * @param omittedProblems problems past the cap of their code, counted only
 * @param checked what was checked and how many, for instance "spectra" = 5000,
 *     "binary arrays", "index entries", "references", "cv params", "checksums",
 *     "gzip members", "content bytes"
 */
public record CheckReport(String format, boolean gzip, List<Problem> problems,
                          long omittedProblems, Map<String, Long> checked) {
    /** How grave a problem is. */
    public enum Severity {
        /** The file is damaged: a reader fails or returns wrong data here. */
        ERROR,
        /** Readers go on, but something is missing or suspicious. */
        WARNING,
        /** For information only. */
        INFO
    }

    /**
     * One problem.
     *
     * @param code a stable name of its kind, for instance "gzip-crc", "index-entry",
     *     "array-length", "count", "duplicate-id", "dangling-ref", "file-checksum",
     *     "unknown-accession", "xml", "value" (a value readers do not convert),
     *     "member-table" (a self-indexed gzip table the content contradicts)
     * @param message what is wrong, for people
     * @param severity how grave it is
     * @param spectrumIndex the position of the spectrum it lies in, when it lies in one
     * @param spectrumId the id of that spectrum, when known
     * @param offset the byte offset in the (decompressed) content, when known
     */
    public record Problem(String code, String message, Severity severity, OptionalInt spectrumIndex,
                          Optional<String> spectrumId, OptionalLong offset) {
        @Override
        public String toString() {
            StringBuilder s = new StringBuilder(severity.name()).append(' ').append(code);
            spectrumIndex.ifPresent(i -> s.append(" spectrum ").append(i));
            spectrumId.ifPresent(id -> s.append(" (id \"").append(id).append("\")"));
            offset.ifPresent(o -> s.append(" at byte ").append(o));
            return s.append(": ").append(message).toString();
        }
    }

    /**
     * Copies the list and the map, so that the report cannot change.
     *
     * @param format the format
     * @param gzip whether the file is gzip-compressed
     * @param problems the problems found
     * @param omittedProblems problems counted only
     * @param checked what was checked and how many
     */
    public CheckReport {
        problems = List.copyOf(problems);
        checked = Collections.unmodifiableMap(new LinkedHashMap<>(checked));
    }

    /**
     * Whether any problem is an error.
     *
     * @return true when the file has errors
     */
    public boolean hasErrors() {
        return problems.stream().anyMatch(p -> p.severity() == Severity.ERROR);
    }

    /**
     * How many of a thing were checked.
     *
     * @param what a key of {@link #checked()}, for instance "spectra"
     * @return the count, 0 when nothing of it was counted
     */
    public long count(String what) {
        return checked.getOrDefault(what, 0L);
    }

    /** The report from the native check's arrays (see NativeFileCheck). */
    static CheckReport of(Object[] parts) {
        String format = (String) parts[0];
        long[] flags = (long[]) parts[1];
        String[] texts = (String[]) parts[2];
        long[] numbers = (long[]) parts[3];
        String[] names = (String[]) parts[4];
        long[] counts = (long[]) parts[5];
        Severity[] severities = Severity.values();
        List<Problem> problems = new ArrayList<>(texts.length / 3);
        for (int k = 0; k < texts.length / 3; k++) {
            long index = numbers[3 * k + 1];
            long offset = numbers[3 * k + 2];
            String id = texts[3 * k + 2];
            problems.add(new Problem(texts[3 * k], texts[3 * k + 1], severities[(int) numbers[3 * k]],
                index < 0 || index > Integer.MAX_VALUE ? OptionalInt.empty() : OptionalInt.of((int) index),
                id.isEmpty() ? Optional.empty() : Optional.of(id),
                offset < 0 ? OptionalLong.empty() : OptionalLong.of(offset)));
        }
        Map<String, Long> checked = new LinkedHashMap<>();
        for (int k = 0; k < names.length; k++)
            checked.put(names[k], counts[k]);
        return new CheckReport(format, flags[0] != 0, problems, flags[1], checked);
    }

    /** The report as text: one line per problem, then the counts. */
    @Override
    public String toString() {
        StringBuilder s = new StringBuilder();
        for (Problem p : problems)
            s.append(p).append('\n');
        if (omittedProblems > 0)
            s.append("... and ").append(omittedProblems).append(" more problems\n");
        s.append(format.isEmpty() ? "unknown format" : format).append(gzip ? " (gzip)" : "").append(": ");
        if (checked.isEmpty())
            s.append("nothing");
        String sep = "";
        for (Map.Entry<String, Long> e : checked.entrySet()) {
            s.append(sep).append(e.getValue()).append(' ').append(e.getKey());
            sep = ", ";
        }
        long errors = problems.stream().filter(p -> p.severity() == Severity.ERROR).count();
        long warnings = problems.stream().filter(p -> p.severity() == Severity.WARNING).count();
        return s.append(" checked; ").append(counted(errors, "error")).append(", ").append(counted(warnings, "warning"))
            .append(omittedProblems > 0 ? " shown" : "").toString();
    }

    private static String counted(long n, String what) {
        return n + " " + what + (n == 1 ? "" : "s");
    }
}
