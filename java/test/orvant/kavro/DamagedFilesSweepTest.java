package orvant.kavro;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.OutputStream;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.Iterator;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.TimeoutException;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.zip.GZIPInputStream;
import java.util.zip.GZIPOutputStream;

import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

import orvant.kavro.VaskAdapter.InstrumentStruct;
import orvant.kavro.VaskAdapter.RunHeaderStruct;
import orvant.kavro.VaskAdapter.ScanHeaderStruct;
import orvant.kavro.VaskAdapter.kavro_VaskAdapter;
import orvant.kavro.VaskAdapter.vectord;

// Every data file of testdata, plain and gzip, damaged in the ways files get damaged (cut
// short, one byte changed, a wrong gzip CRC, still being written), read whole through
// both APIs of the library the jar carries. Each read must end in values or in the
// API's own exception: never a VM exit, a hang, or an index the count did not promise.
class DamagedFilesSweepTest {
    static final Path TESTDATA = Path.of(System.getProperty("kavro.testdata", "testdata"));
    static final String[] FILES = {
        "FileConverter_29_output.mzML", "GNPSExport_1_out.mgf", "IDFileConverter_32_output.mgf",
        "LCMS-centroided.mzML", "MzMLFile_6_compressed.mzML", "MzMLFile_6_uncompressed.mzML.gz",
        "MzXMLFile_1.mzXML", "MzXMLFile_1_compressed.mzXML", "MzXMLFile_3_64bit.mzXML",
        "Spyogenes.chrom.mzML", "pyteomics-test.mgf", "pyteomics-test.mzXML", "btdx/compounds.xml",
        "btdx/duplicate_cmpdnr.xml", "btdx/unexpected_elements.xml",
        // self-indexed gzip: one member per spectrum, the member table in the first header
        "igzip/LCMS-centroided.small.mzML.gz",
        // zstd-family arrays: plain, dictionary-encoded, MS-Numpress then zstd (gzip)
        "zstd/LCMS-centroided.zstd.mzML", "zstd/LCMS-centroided.dict-zstd.mzML",
        "zstd/FileConverter_29.numpress-zstd.mzML.gz"};
    static final int POINTS = 10;
    static final long SECONDS_PER_READ = 120;

    static ExecutorService reader;
    // How each read ended, by damage and API: "values" or the exception's class.
    static final Map<String, Integer> outcomes = new TreeMap<>();

    @BeforeAll
    static void start() {
        reader = Executors.newSingleThreadExecutor(r -> {
            Thread t = new Thread(r, "sweep-reader");
            t.setDaemon(true);
            return t;
        });
    }

    @AfterAll
    static void report() {
        reader.shutdownNow();
        int total = 0;
        for (int n : outcomes.values())
            total += n;
        System.out.println("damaged-file sweep: " + total + " reads");
        outcomes.forEach((k, n) -> System.out.printf("  %6d  %s%n", n, k));
    }

    static synchronized void count(String damage, String api, String outcome) {
        outcomes.merge(damage + " / " + api + ": " + outcome, 1, Integer::sum);
    }

    @Test
    void everyDamagedFormReadsOrRaises(@TempDir Path dir) throws Exception {
        int forms = 0;
        for (String name : FILES) {
            byte[] original = Files.readAllBytes(TESTDATA.resolve(name));
            boolean gz = name.endsWith(".gz");
            String base = Path.of(gz ? name.substring(0, name.length() - 3) : name).getFileName().toString();
            byte[] plain = gz ? gunzip(original) : original;
            byte[] gzip = gz ? original : gzip(plain);
            for (int p = 0; p < POINTS; ++p) {
                // Cut points spread over the file, the last one byte short of the end.
                long cutPlain = p == POINTS - 1 ? plain.length - 1 : (long) plain.length * (p + 1) / (POINTS + 1);
                long cutGzip = p == POINTS - 1 ? gzip.length - 1 : (long) gzip.length * (p + 1) / (POINTS + 1);
                sweep(dir, "cut", base, Arrays.copyOf(plain, (int) cutPlain));
                sweep(dir, "cut", base + ".gz", Arrays.copyOf(gzip, (int) cutGzip));
                int at = (int) ((long) plain.length * (2 * p + 1) / (2 * POINTS));
                sweep(dir, "byte changed", base, changed(plain, at));
                // In the gzip form: past the 10-byte header, before the 8-byte trailer.
                int atGz = 10 + (int) ((long) (gzip.length - 18) * (2 * p + 1) / (2 * POINTS));
                sweep(dir, "byte changed", base + ".gz", changed(gzip, atGz));
                forms += 4;
            }
            sweep(dir, "wrong CRC", base + ".gz", changed(gzip, gzip.length - 8));
            sweep(dir, "wrong length", base + ".gz", changed(gzip, gzip.length - 4));
            forms += 2;
        }
        System.out.println("damaged-file sweep: " + forms + " damaged forms of " + FILES.length + " files");
    }

    // Imaging runs whose .ibd is cut, changed or of another run, or whose offsets and
    // lengths point past it: each read ends in values or the API's exception, and a run
    // whose .ibd has another UUID (or none) serves no peaks.
    @Test
    void imagingRunsWithADamagedIbd(@TempDir Path dir) throws Exception {
        for (String name : new String[] {"grid-continuous", "grid-processed"}) {
            String doc = Files.readString(TESTDATA.resolve("imzml/" + name + ".imzML"), StandardCharsets.ISO_8859_1);
            byte[] ibd = Files.readAllBytes(TESTDATA.resolve("imzml/" + name + ".ibd"));
            Path file = dir.resolve("run.imzML");
            List<Object[]> forms = new ArrayList<>();  // {damage, document, .ibd, served nothing}
            for (int p = 1; p <= POINTS; ++p) {
                int at = (int) ((long) ibd.length * p / (POINTS + 1));
                forms.add(new Object[] {"imzML .ibd cut", doc, Arrays.copyOf(ibd, at), false});
                forms.add(new Object[] {"imzML .ibd byte changed", doc, changed(ibd, at), false});
            }
            forms.add(new Object[] {"imzML .ibd of another UUID", doc, changed(ibd, 9), true});
            forms.add(new Object[] {"imzML .ibd empty", doc, new byte[0], true});
            for (String term : new String[] {"external offset", "external array length", "external encoded length"})
                for (String value : new String[] {"4294967296", "18446744073709551615", "-7", "x"})
                    forms.add(new Object[] {"imzML " + term + " damaged",
                        doc.replaceFirst("name=\"" + term + "\" value=\"\\d+\"",
                                         "name=\"" + term + "\" value=\"" + value + "\""), ibd, false});
            for (Object[] form : forms) {
                Files.writeString(file, (String) form[1], StandardCharsets.ISO_8859_1);
                Files.write(dir.resolve("run.ibd"), (byte[]) form[2]);
                List<String> ends = readWithin(file, (String) form[0]);
                if ((Boolean) form[3])
                    assertFalse(ends.contains("values"), form[0] + ": " + name + " was served as data");
            }
        }
    }

    // A file read again and again while another thread writes it, plain and gzip.
    @Test
    void aFileGrowingWhileItIsRead(@TempDir Path dir) throws Exception {
        for (String name : new String[] {"MzMLFile_6_uncompressed.mzML.gz", "GNPSExport_1_out.mgf",
                                         "MzXMLFile_1.mzXML", "FileConverter_29_output.mzML"}) {
            byte[] original = Files.readAllBytes(TESTDATA.resolve(name));
            boolean gz = name.endsWith(".gz");
            String base = gz ? name.substring(0, name.length() - 3) : name;
            byte[] plain = gz ? gunzip(original) : original;
            for (boolean asGzip : new boolean[] {false, true}) {
                byte[] content = asGzip ? (gz ? original : gzip(plain)) : plain;
                Path file = dir.resolve("growing-" + base + (asGzip ? ".gz" : ""));
                Files.write(file, new byte[0]);
                Thread writer = new Thread(() -> {
                    try (OutputStream out = Files.newOutputStream(file, StandardOpenOption.APPEND)) {
                        int step = Math.max(1, content.length / 40);
                        for (int off = 0; off < content.length; off += step) {
                            out.write(content, off, Math.min(step, content.length - off));
                            out.flush();
                            Thread.sleep(5);
                        }
                    } catch (IOException | InterruptedException e) {
                        throw new IllegalStateException(e);
                    }
                });
                writer.start();
                while (writer.isAlive())
                    readWithin(file, "growing");
                writer.join();
                // Once written whole the file reads as the original does.
                assertEquals(List.of("values", "values"), readWithin(file, "growing, complete"), file.toString());
            }
        }
    }

    // Saved gzip indexes that are not what the library wrote: byte flips and cuts, indexes
    // made whole again after their fields were changed (every checksum of their own
    // right), an index for the file as it was before a change in its middle (size and time
    // kept), one that claims gigabytes, one that others could write. Each open must read
    // what the same file reads without the index, in order and in parallel: the same values,
    // or the same exception.
    @Test
    void savedIndexesThatAreNotWhatWasWritten(@TempDir Path dir) throws Exception {
        // A gzip mzML of several checkpoint spacings: LCMS-centroided with blank lines
        // after every fifth spectrum.
        String text = new String(Files.readAllBytes(TESTDATA.resolve("LCMS-centroided.mzML")), "ISO-8859-1");
        StringBuilder padded = new StringBuilder();
        String pad = "\n" + " ".repeat(127);
        int spectra = 0;
        for (int at = 0, end; (end = text.indexOf("</spectrum>", at)) >= 0; at = end) {
            end += "</spectrum>".length();
            padded.append(text, at, end);
            if (++spectra % 5 == 0)
                padded.append(pad.repeat(3000 + 37 * spectra));
            if (text.indexOf("</spectrum>", end) < 0)
                padded.append(text.substring(end));
        }
        Path file = dir.resolve("padded.mzML.gz");
        byte[] gz = gzip(padded.toString().getBytes("ISO-8859-1"));
        Files.write(file, gz);
        Path indexDir = dir.resolve("index");
        MsFile.Options options = MsFile.Options.savedIndexIn(indexDir);
        String expected = readAllWays(file, MsFile.Options.defaults());
        assertTrue(expected.startsWith("values"), expected);
        assertEquals(expected, readAllWays(file, options));  // writes the index
        List<Path> made = filesIn(indexDir);
        assertEquals(1, made.size());
        Path saved = made.get(0);
        byte[] good = Files.readAllBytes(saved);
        assertEquals(expected, readAllWays(file, options));  // reads through it

        List<byte[]> forms = new java.util.ArrayList<>();
        List<String> families = new java.util.ArrayList<>();
        for (int p = 0; p < POINTS; ++p) {
            families.add("saved index, byte changed");
            forms.add(changed(good, (int) ((long) good.length * (2 * p + 1) / (2 * POINTS))));
            families.add("saved index, cut");
            forms.add(Arrays.copyOf(good, (int) ((long) good.length * p / POINTS)));
        }
        // Every field of every point record changed, the index sealed again.
        long points = (readLong(good, 64 + 56));
        int[][] fields = {{0, 8}, {8, 8}, {16, 8}, {24, 8}, {32, 4}, {36, 4}, {44, 4}, {48, 4}, {52, 4}, {56, 1}, {60, 4}};
        for (int[] field : fields) {
            for (long delta : new long[] {1, -1, 0x5A5A5A5AL}) {
                byte[] crafted = good.clone();
                for (long k = 1; k < points; ++k) {
                    int at = (int) (128 + 64 * k) + field[0];
                    writeLong(crafted, at, field[1], readLong(crafted, at, field[1]) + delta);
                }
                families.add("saved index, crafted field");
                forms.add(seal(crafted));
            }
        }
        // Random bytes in every window, sealed again.
        byte[] noisy = good.clone();
        long tableLength = readLong(good, 16);
        long windowsLength = readLong(good, 32);
        java.util.Random random = new java.util.Random(30);
        for (long at = 64 + tableLength; at < 64 + tableLength + windowsLength; ++at)
            if (random.nextInt(8) == 0)
                noisy[(int) at] = (byte) random.nextInt(256);
        families.add("saved index, crafted windows");
        forms.add(seal(noisy));
        for (int k = 0; k < forms.size(); ++k) {
            Files.write(saved, forms.get(k));
            String got = readAllWays(file, options);
            count(families.get(k), "MsFile, in order and parallel", got.equals(expected) ? "values as without" : got);
            assertEquals(expected, got, families.get(k) + " #" + k);
        }

        // Claims of gigabytes: the table, the readers' data.
        for (int section : new int[] {16, 24}) {
            byte[] claim = good.clone();
            writeLong(claim, section, 8, readLong(claim, section) + (3L << 30));
            Files.write(saved, seal(claim));
            try (java.io.RandomAccessFile f = new java.io.RandomAccessFile(saved.toFile(), "rw")) {
                f.setLength(good.length + (3L << 30));  // sparse
            }
            String got = readAllWays(file, options);
            count("saved index, claims 3 GiB", "MsFile, in order and parallel", got.equals(expected) ? "values as without" : got);
            assertEquals(expected, got);
        }
        // Writable by others: not used, written anew.
        Files.write(saved, good);
        Files.setPosixFilePermissions(saved, java.nio.file.attribute.PosixFilePermissions.fromString("rw-rw-rw-"));
        String others = readAllWays(file, options);
        count("saved index, writable by others", "MsFile, in order and parallel", others.equals(expected) ? "values as without" : others);
        assertEquals(expected, others);
        assertFalse(Files.getPosixFilePermissions(saved).contains(java.nio.file.attribute.PosixFilePermission.OTHERS_WRITE));

        // The file changed in its middle after the index was saved, its size and time kept:
        // read as the changed file reads without the index.
        Files.write(saved, good);
        java.nio.file.attribute.FileTime time = Files.getLastModifiedTime(file);
        for (int p = 1; p < POINTS; ++p) {
            Files.write(file, changed(gz, 10 + (int) ((long) (gz.length - 18) * p / POINTS)));
            Files.setLastModifiedTime(file, time);
            String without = readAllWays(file, MsFile.Options.defaults());
            Files.write(saved, good);
            String got = readAllWays(file, options);
            // The change is found when its span is read (values before it are the file's),
            // and raised as the damage it is.
            String kind = without.split(":")[0];
            count("saved index, stale (file changed, size and time kept)", "MsFile, in order and parallel",
                  got.split(":")[0].equals(kind) ? "raises as without: " + kind : got);
            assertEquals(kind, got.split(":")[0], "changed at point " + p + ": " + got + " / " + without);
        }
    }

    // Every spectrum's values read in order, then in parallel; or the exception's class
    // and message. Both ways must agree.
    static String readAllWays(Path file, MsFile.Options options) throws Exception {
        Future<String> done = reader.submit(() -> {
            String inOrder, parallel;
            try (MsFile f = MsFile.open(file, options)) {
                StringBuilder values = new StringBuilder("values");
                for (Spectrum s : f.spectra())
                    values.append(describe(s));
                inOrder = values.toString();
            } catch (MsFileException e) {
                inOrder = e.getClass().getSimpleName() + ": " + e.getMessage();
            } catch (UncheckedIOException e) {
                inOrder = e.getCause().getClass().getSimpleName() + ": " + e.getCause().getMessage();
            }
            try (MsFile f = MsFile.open(file, options)) {
                parallel = "values" + f.stream().parallel().map(DamagedFilesSweepTest::describe)
                                           .collect(java.util.stream.Collectors.joining());
            } catch (MsFileException e) {
                parallel = e.getClass().getSimpleName() + ": " + e.getMessage();
            } catch (UncheckedIOException e) {
                parallel = e.getCause().getClass().getSimpleName() + ": " + e.getCause().getMessage();
            }
            assertEquals(sameFailure(inOrder), sameFailure(parallel), file + ": in order and in parallel disagree");
            return sameFailure(inOrder);
        });
        try {
            return done.get(SECONDS_PER_READ, TimeUnit.SECONDS);
        } catch (TimeoutException e) {
            done.cancel(true);
            fail("reading " + file + " did not end within " + SECONDS_PER_READ + " s");
            return null;
        }
    }

    // A damaged gzip file fails with its damage, whichever spectrum meets it first.
    static String sameFailure(String outcome) {
        int at = outcome.indexOf("gzip data");
        return at < 0 ? outcome : outcome.split(":")[0] + ": " + outcome.substring(at);
    }

    static String describe(Spectrum s) {
        try {
            Peaks p = s.peaks();
            return "|" + s.index() + " " + s.nativeId() + " " + s.retentionTime() + " " + p.mz().length + " "
                + Arrays.stream(p.mz()).sum() + " " + Arrays.stream(p.intensity()).sum();
        } catch (MsFileException e) {
            throw new UncheckedIOException(e.getMessage(), e);
        }
    }

    static List<Path> filesIn(Path dir) throws IOException {
        try (java.util.stream.Stream<Path> s = Files.list(dir)) {
            return s.sorted().collect(java.util.stream.Collectors.toList());
        }
    }

    static long readLong(byte[] b, int at) {
        return readLong(b, at, 8);
    }

    static long readLong(byte[] b, int at, int width) {
        long v = 0;
        for (int k = width - 1; k >= 0; --k)
            v = (v << 8) | (b[at + k] & 0xFF);
        return v;
    }

    static void writeLong(byte[] b, int at, int width, long v) {
        for (int k = 0; k < width; ++k)
            b[at + k] = (byte) (v >>> (8 * k));
    }

    static long crc(byte[] b, long from, long length) {
        java.util.zip.CRC32 c = new java.util.zip.CRC32();
        c.update(b, (int) from, (int) length);
        return c.getValue();
    }

    // Makes the checksums the saved index keeps of itself match what they cover, as the
    // library's writer does (head, table, readers' data, each window that inflates).
    static byte[] seal(byte[] b) {
        long table = readLong(b, 16), readers = readLong(b, 24), windows = readLong(b, 32);
        if (64 + table + windows + readers > b.length || table < 64)
            return b;
        long points = (table - 64) / 64;
        for (long k = 0; k < points; ++k) {
            int at = (int) (128 + 64 * k);
            long windowAt = readLong(b, at + 24), stored = readLong(b, at + 32, 4), length = readLong(b, at + 36, 4);
            if (windowAt < 0 || windowAt + stored > windows)
                continue;
            java.util.zip.Inflater inflater = new java.util.zip.Inflater();
            inflater.setInput(b, (int) (64 + table + windowAt), (int) stored);
            byte[] window = new byte[32769];
            try {
                int n = inflater.inflate(window);
                if (inflater.finished() && n == length)
                    writeLong(b, at + 40, 4, crc(window, 0, n));
            } catch (java.util.zip.DataFormatException e) {
            } finally {
                inflater.end();
            }
        }
        writeLong(b, 40, 4, crc(b, 64, table));
        writeLong(b, 44, 4, crc(b, 64 + table + windows, readers));
        writeLong(b, 12, 4, crc(b, 16, 48));
        return b;
    }

    static final String ONE_ANSWER = "cut, in order vs parallel vs proxies";
    // Where a spectrum element begins and ends, for every format: mzML, mzXML, MGF, BTDX.
    static final String[] ELEMENT_STARTS = {"<spectrum ", "<scan ", "BEGIN IONS", "<compound "};
    static final String[] ELEMENT_ENDS = {"</spectrum>", "</scan>", "END IONS", "</compound>"};
    static final int STEP = 300;       // bytes between cuts spread over a file
    static final int MAX_SPREAD = 40;  // spread cuts per file at most (larger files, larger steps)
    static final int LAST_ELEMENTS = 3;

    // A file cut anywhere gives one answer per spectrum whichever way it is read: its
    // values, or the same failure, in order, from several threads, through the parallel
    // streams and through the scan-reader proxies. The cut document is read plain and
    // gzip-compressed whole; the gzip form cut itself is read too.
    @Test
    void aCutFileGivesOneAnswerEveryWayItIsRead(@TempDir Path dir) throws Exception {
        ExecutorService pool = Executors.newFixedThreadPool(3);
        int forms = 0;
        try {
            for (String name : FILES) {
                byte[] original = Files.readAllBytes(TESTDATA.resolve(name));
                boolean gz = name.endsWith(".gz");
                String base = Path.of(gz ? name.substring(0, name.length() - 3) : name).getFileName().toString();
                byte[] plain = gz ? gunzip(original) : original;
                byte[] gzip = gz ? original : gzip(plain);
                for (int cut : cutPoints(plain)) {
                    byte[] cutPlain = Arrays.copyOf(plain, cut);
                    oneAnswer(dir, base, cutPlain, pool);
                    oneAnswer(dir, base + ".gz", gzip(cutPlain), pool);
                    forms += 2;
                }
                for (int p = 1; p <= 4; ++p) {
                    oneAnswer(dir, base + ".gz", Arrays.copyOf(gzip, (int) ((long) gzip.length * p / 5)), pool);
                    ++forms;
                }
            }
        } finally {
            pool.shutdownNow();
        }
        System.out.println("damaged-file sweep: " + forms + " cut forms read every way");
    }

    // Cuts spread over the file every STEP bytes (at most MAX_SPREAD of them), and around
    // every end tag from the start of the last LAST_ELEMENTS spectra to the end of the
    // last: just before it, inside it, before its last byte, and just after it.
    static int[] cutPoints(byte[] content) {
        String text = new String(content, java.nio.charset.StandardCharsets.ISO_8859_1);
        java.util.TreeSet<Integer> cuts = new java.util.TreeSet<>();
        int step = Math.max(STEP, content.length / MAX_SPREAD);
        for (int at = step; at < content.length; at += step)
            cuts.add(at);
        List<Integer> starts = new java.util.ArrayList<>();
        int lastEnd = -1;
        for (int k = 0; k < ELEMENT_STARTS.length; ++k) {
            for (int at = text.indexOf(ELEMENT_STARTS[k]); at >= 0; at = text.indexOf(ELEMENT_STARTS[k], at + 1))
                starts.add(at);
            int end = text.lastIndexOf(ELEMENT_ENDS[k]);
            if (end >= 0)
                lastEnd = Math.max(lastEnd, end + ELEMENT_ENDS[k].length());
        }
        if (starts.isEmpty() || lastEnd < 0)
            return cuts.stream().mapToInt(Integer::intValue).toArray();
        starts.sort(null);
        int from = starts.get(Math.max(0, starts.size() - LAST_ELEMENTS));
        int to = Math.min(content.length, lastEnd + 2);
        for (int at = from; at < to; ++at) {
            boolean endTag = text.startsWith("</", at) || text.startsWith("END IONS", at);
            if (!endTag)
                continue;
            int close = text.startsWith("</", at) ? text.indexOf('>', at) + 1 : at + "END IONS".length();
            for (int c : new int[] {at, at + 2, close - 1, close, close + 1})
                if (c > 0 && c < content.length)
                    cuts.add(c);
        }
        return cuts.stream().mapToInt(Integer::intValue).toArray();
    }

    // One spectrum as a way of reading gave it: its values, or the failure's message.
    record Answer(String header, String whole, String common) {
        static Answer failed(String located, String library) {
            return new Answer("! " + located, "! " + located, "! " + library);
        }
    }

    static String headerOf(Spectrum s) {
        return s.nativeId() + " scan " + s.scanNumber() + " "
            + commonHeader(s.index(), s.msLevel().orElse(0), s.retentionTime().orElse(0), s.peakCount());
    }

    // What both APIs give alike (their scan numbers differ by design where an id holds none).
    static String commonHeader(int index, int msLevel, double retentionTime, int peakCount) {
        return "#" + index + " ms" + msLevel + " rt " + retentionTime + " n " + peakCount;
    }

    static String peaksOf(double[] mz, double[] intensity) {
        double sumMz = 0;
        double sumIntensity = 0;
        for (int k = 0; k < mz.length; ++k) {
            sumMz += mz[k];
            sumIntensity += intensity[k];
        }
        return mz.length + " peaks, sums " + sumMz + " " + sumIntensity;
    }

    // The spectrum's header read, then its peaks read, as two calls.
    static Answer answerOf(Spectrum s) {
        try {
            Peaks p = s.peaks();
            return answerOf(s, p);
        } catch (MalformedDataException e) {
            return new Answer(headerOf(s), "! " + e.getMessage(), "! " + e.libraryMessage());
        }
    }

    static Answer answerOf(Spectrum s, Peaks p) {
        String peaks = peaksOf(p.mz(), p.intensity());
        return new Answer(headerOf(s), headerOf(s) + "; " + peaks,
                          commonHeader(s.index(), s.msLevel().orElse(0), s.retentionTime().orElse(0),
                                       s.peakCount()) + "; " + peaks);
    }

    static Answer answerOf(MsFileException e) {
        return Answer.failed(e.getMessage(), e.libraryMessage());
    }

    static MsFileException causeOf(UncheckedIOException e) {
        assertTrue(e.getCause() instanceof MsFileException, String.valueOf(e));
        return (MsFileException) e.getCause();
    }

    // Reads one cut form every way and asserts that the answers agree spectrum by spectrum.
    void oneAnswer(Path dir, String name, byte[] content, ExecutorService pool) throws Exception {
        Path file = dir.resolve(name);
        Files.write(file, content);
        Future<String> done = pool.submit(() -> compareWays(file));
        String outcome;
        try {
            outcome = done.get(SECONDS_PER_READ, TimeUnit.SECONDS);
        } catch (TimeoutException e) {
            done.cancel(true);
            fail(ONE_ANSWER + ": reading " + file + " (" + content.length + " bytes) did not end within "
                 + SECONDS_PER_READ + " s");
            return;
        } catch (ExecutionException e) {
            throw new AssertionError(ONE_ANSWER + ": " + file + " cut at " + content.length + " bytes: "
                                     + e.getCause().getMessage(), e.getCause());
        }
        count(ONE_ANSWER, name.endsWith(".gz") ? "gzip" : "plain", outcome);
        Files.delete(file);
    }

    static String compareWays(Path file) throws Exception {
        List<Answer> inOrder = new java.util.ArrayList<>();
        MsFileException openFailure = null;
        boolean opened = false;
        try (MsFile f = MsFile.open(file)) {
            opened = true;
            Iterator<Spectrum> it = f.spectra().iterator();
            try {
                while (it.hasNext()) {
                    try {
                        inOrder.add(answerOf(it.next()));
                    } catch (UncheckedIOException e) {  // this spectrum; the iteration goes on
                        inOrder.add(answerOf(causeOf(e)));
                    }
                }
            } catch (UncheckedIOException e) {
                // Finding the next spectrum met damaged or cut gzip data: the file as a
                // whole fails, as the proxy's constructor, which finds them all, does.
                throw causeOf(e);
            }
            // A spectrum cut short is cut short for its header too, not only for its peaks.
            for (Answer a : inOrder)
                if (a.whole().contains("it is cut short"))
                    assertEquals(a.whole(), a.header(), "the header of a spectrum cut short");
            int n = f.spectrumCount();
            // Each spectrum from whichever thread gets to it, header and peaks apart.
            List<Answer> threads = java.util.stream.IntStream.range(0, n).parallel().mapToObj(i -> {
                try {
                    return answerOf(f.spectrum(i));
                } catch (MalformedDataException e) {
                    return answerOf(e);
                }
            }).collect(java.util.stream.Collectors.toList());
            assertEquals(inOrder, threads, "in order vs from several threads");
            // The parallel streams: every spectrum's values, or one of the failures.
            java.util.Set<String> headerFailures = new java.util.HashSet<>();
            java.util.Set<String> failures = new java.util.HashSet<>();
            List<String> headers = new java.util.ArrayList<>();
            List<String> wholes = new java.util.ArrayList<>();
            for (Answer a : inOrder) {
                headers.add(a.header());
                wholes.add(a.whole());
                if (a.header().startsWith("! "))
                    headerFailures.add(a.header());
                if (a.whole().startsWith("! "))
                    failures.add(a.whole());
            }
            try {
                List<String> streamed = f.stream().parallel().map(DamagedFilesSweepTest::headerOf)
                    .collect(java.util.stream.Collectors.toList());
                assertTrue(headerFailures.isEmpty(), "stream().parallel() served " + headerFailures);
                assertEquals(headers, streamed, "in order vs stream().parallel()");
            } catch (UncheckedIOException e) {
                String failure = "! " + causeOf(e).getMessage();
                assertTrue(headerFailures.contains(failure), "stream().parallel() raised " + failure
                           + " where in order gives " + headers);
            }
            try {
                List<String> streamed = f.spectraWithPeaks().parallel()
                    .map(sp -> answerOf(sp.spectrum(), sp.peaks()).whole())
                    .collect(java.util.stream.Collectors.toList());
                assertTrue(failures.isEmpty(), "spectraWithPeaks().parallel() served " + failures);
                assertEquals(wholes, streamed, "in order vs spectraWithPeaks().parallel()");
            } catch (UncheckedIOException e) {
                String failure = "! " + causeOf(e).getMessage();
                assertTrue(failures.contains(failure), "spectraWithPeaks().parallel() raised " + failure
                           + " where in order gives " + wholes);
            }
        } catch (MsFileException e) {
            openFailure = e;
        }
        // The proxies: header, then peaks, of each scan.
        List<String> proxies = new java.util.ArrayList<>();
        String proxyOpenFailure = null;
        try (kavro_VaskAdapter adapter = new kavro_VaskAdapter(file.toString());
             ScanHeaderStruct header = new ScanHeaderStruct(); vectord peaks = new vectord()) {
            long count = adapter.scanCount();
            for (long i = 0; i < count; ++i) {
                try {
                    adapter.getScanHeader(i, header);
                    adapter.getScanPeaks(i, peaks);
                    double[] pairs = peaks.toArray();
                    double[] mz = new double[pairs.length / 2];
                    double[] intensity = new double[pairs.length / 2];
                    for (int k = 0; k < mz.length; ++k) {
                        mz[k] = pairs[2 * k];
                        intensity[k] = pairs[2 * k + 1];
                    }
                    proxies.add(commonHeader(header.getSeqNum() - 1, header.getMsLevel(), header.getRetentionTime(),
                                             header.getPeaksCount()) + "; " + peaksOf(mz, intensity));
                } catch (IndexOutOfBoundsException e) {
                    throw new AssertionError(file + ": scan " + i + " of " + count + " is out of bounds", e);
                } catch (RuntimeException e) {
                    proxies.add("! " + e.getMessage());
                }
            }
        } catch (IndexOutOfBoundsException e) {
            throw new AssertionError(file + ": " + e, e);
        } catch (RuntimeException e) {
            proxyOpenFailure = e.getMessage();
        }
        List<String> common = new java.util.ArrayList<>();
        for (Answer a : inOrder)
            common.add(a.common());
        if (openFailure == null && proxyOpenFailure != null) {
            // The proxy counts its scans when made, and raises the first one's failure
            // when none can be read.
            assertFalse(common.isEmpty() || common.stream().anyMatch(a -> !a.startsWith("! ")),
                        "the proxy's constructor raised " + proxyOpenFailure + " where in order gives " + common);
            assertEquals(common.get(0), "! " + proxyOpenFailure, "the first failure vs the proxy's constructor");
            return "failures";
        }
        if (openFailure != null || proxyOpenFailure != null) {
            assertEquals(openFailure == null ? null : openFailure.libraryMessage(), proxyOpenFailure,
                         "MsFile.open vs the proxy's constructor");
            return opened ? "fails when read through" : "open fails";
        }
        assertEquals(common, proxies, "in order vs the proxies");
        boolean anyFailed = common.stream().anyMatch(a -> a.startsWith("! "));
        boolean anyServed = common.stream().anyMatch(a -> !a.startsWith("! "));
        return anyFailed ? (anyServed ? "values and failures" : "failures") : "values";
    }

    // Blanks where a hostile or damaged file pads its markup, gzip-compressed: inside an
    // attribute value (past the 32 MiB text limit), between the attributes of a tag, in a
    // comment. Each file reads to values or the API's exception, never an OutOfMemoryError.
    @Test
    void paddedMarkupReadsOrRaises(@TempDir Path dir) throws Exception {
        byte[] plain = gunzip(Files.readAllBytes(TESTDATA.resolve("MzMLFile_6_uncompressed.mzML.gz")));
        String text = new String(plain, java.nio.charset.StandardCharsets.ISO_8859_1);
        int spectrum = text.indexOf("<spectrum ");
        int accession = text.indexOf("accession=\"", text.indexOf("<cvParam", spectrum)) + "accession=\"".length();
        int tagEnd = text.indexOf("<", accession);
        assertTrue(spectrum > 0 && accession > spectrum, "no cvParam in a spectrum");
        long mib = 1L << 20;
        padAndRead(dir, "padding in attribute value", plain, accession + 2, "", "", 72 * mib);
        padAndRead(dir, "padding between attributes", plain, text.indexOf(" ", accession), "", "", 24 * mib);
        padAndRead(dir, "padding in a comment", plain, tagEnd, "<!--", "-->", 24 * mib);
        padAndRead(dir, "padding in a processing instruction", plain, tagEnd, "<?pad", "?>", 24 * mib);
        // Blank lines inside an MGF peak list: skipped, at no cost in memory.
        byte[] mgf = Files.readAllBytes(TESTDATA.resolve("GNPSExport_1_out.mgf"));
        String mgfText = new String(mgf, java.nio.charset.StandardCharsets.ISO_8859_1);
        int firstPeak = mgfText.indexOf("\n", mgfText.indexOf("\n5", mgfText.indexOf("BEGIN IONS")) + 1) + 1;
        assertTrue(firstPeak > 0, "no peak line");
        padAndRead(dir, "padding in an MGF peak list", "padded.mgf.gz", mgf, firstPeak, "", "", 24 * mib);
    }

    // Writes plain[0, at) + open + `blanks` blanks + close + plain[at, end) as gzip and reads it.
    static void padAndRead(Path dir, String family, byte[] plain, int at, String open, String close, long blanks)
            throws Exception {
        padAndRead(dir, family, "padded.mzML.gz", plain, at, open, close, blanks);
    }

    static void padAndRead(Path dir, String family, String name, byte[] plain, int at, String open, String close,
                           long blanks) throws Exception {
        Path file = dir.resolve(name);
        byte[] block = new byte[1 << 20];
        Arrays.fill(block, (byte) ' ');
        for (int i = 0; i < block.length; i += 64)
            block[i] = '\n';
        try (OutputStream out = new GZIPOutputStream(Files.newOutputStream(file), 1 << 16)) {
            out.write(plain, 0, at);
            out.write(open.getBytes(java.nio.charset.StandardCharsets.US_ASCII));
            for (long left = blanks; left > 0; left -= block.length)
                out.write(block, 0, (int) Math.min(left, block.length));
            out.write(close.getBytes(java.nio.charset.StandardCharsets.US_ASCII));
            out.write(plain, at, plain.length - at);
        }
        readWithin(file, family);
        Files.delete(file);
    }

    // One character inside a base64 peak array turned into a blank or a line break: the
    // text keeps its length (and an mzML encodedLength still matches), but its groups of
    // four are broken. Every such file must raise, never serve shifted values.
    @Test
    void base64WithACharacterBlankedIsRefused(@TempDir Path dir) throws Exception {
        // In mzML, arrays of numbers only: a text array (MS:1001479) is not decoded.
        Pattern mzmlBinary = Pattern.compile(
            "<binaryDataArray[ >](?:(?!MS:1001479|</binaryDataArray>).)*<binary>([^<]{8,})</binary>", Pattern.DOTALL);
        Pattern mzxmlPeaks = Pattern.compile("<peaks[^>]*>([^<]{8,})</peaks>");
        for (String name : new String[] {"FileConverter_29_output.mzML", "LCMS-centroided.mzML",
                                         "MzMLFile_6_compressed.mzML", "Spyogenes.chrom.mzML", "MzXMLFile_1.mzXML",
                                         "MzXMLFile_1_compressed.mzXML", "MzXMLFile_3_64bit.mzXML",
                                         "pyteomics-test.mzXML"}) {
            byte[] plain = Files.readAllBytes(TESTDATA.resolve(name));
            // Latin-1 keeps one char per byte, so match positions are byte offsets.
            Matcher m = (name.endsWith(".mzML") ? mzmlBinary : mzxmlPeaks)
                            .matcher(new String(plain, StandardCharsets.ISO_8859_1));
            List<Integer> middles = new ArrayList<>();
            while (m.find())
                middles.add((m.start(1) + m.end(1)) / 2);
            assertFalse(middles.isEmpty(), name + ": no base64 text found");
            // The first, a middle and the last array of the file.
            for (int k : new int[] {0, middles.size() / 2, middles.size() - 1}) {
                for (byte blank : new byte[] {' ', '\n'}) {
                    byte[] damaged = plain.clone();
                    damaged[middles.get(k)] = blank;
                    List<String> ends = readAt(dir, "base64 blank", name, damaged);
                    assertFalse(ends.get(0).equals("values"),
                                name + ": array " + k + " with a blank at " + middles.get(k) + " was served as data");
                }
            }
        }
    }

    // Peak lines of the MGF files damaged the ways seen in the wild: a byte of a number
    // changed to "#" or a control byte, the blank between the columns to a letter, the
    // line break to 0x0B or 0x1A (two peaks run together). Each file, plain and gzip,
    // must raise instead of serving a prefix of the number or dropping the line.
    @Test
    void mgfGarbageLinesAreRefused(@TempDir Path dir) throws Exception {
        Pattern peakLine = Pattern.compile("(?m)^([0-9]+\\.[0-9]+)([ \t])[0-9][^\n]*\n");
        for (String name : new String[] {"GNPSExport_1_out.mgf", "IDFileConverter_32_output.mgf",
                                         "pyteomics-test.mgf"}) {
            byte[] plain = Files.readAllBytes(TESTDATA.resolve(name));
            Matcher m = peakLine.matcher(new String(plain, StandardCharsets.ISO_8859_1));
            List<int[]> lines = new ArrayList<>();  // {start, blank, line end}
            while (m.find())
                lines.add(new int[] {m.start(), m.start(2), m.end() - 1});
            assertFalse(lines.isEmpty(), name + ": no peak line found");
            for (int k : new int[] {0, lines.size() / 2, lines.size() - 1}) {
                int[] line = lines.get(k);
                int inNumber = line[0] + (line[1] - line[0]) / 2 + 1;  // past the number's first digit
                int[][] damages = {{inNumber, '#'}, {inNumber, 0x19}, {line[1], 'I'}, {line[2], 0x0B}, {line[2], 0x1A}};
                for (int[] d : damages) {
                    byte[] damaged = plain.clone();
                    damaged[d[0]] = (byte) d[1];
                    for (boolean asGzip : new boolean[] {false, true}) {
                        List<String> ends = readAt(dir, "MGF garbage line", name + (asGzip ? ".gz" : ""),
                                                   asGzip ? gzip(damaged) : damaged);
                        assertFalse(ends.get(0).equals("values"), name + ": line " + k + " with byte " + d[1]
                                                                      + " at " + d[0] + " was served as data");
                    }
                }
            }
        }
    }

    // Writes content as dir/name, reads it through both APIs, deletes it; the outcomes.
    static List<String> readAt(Path dir, String damage, String name, byte[] content) throws Exception {
        Path file = dir.resolve(name);
        Files.write(file, content);
        try {
            return readWithin(file, damage + (name.endsWith(".gz") ? ", gzip" : ", plain"));
        } finally {
            Files.delete(file);
        }
    }

    static byte[] changed(byte[] data, int at) {
        byte[] copy = data.clone();
        copy[at] ^= (byte) 0x5A;
        return copy;
    }

    // Reads one damaged form. A gzip form whose members no longer check (cut anywhere,
    // wrong CRC or length) must raise: its data are damaged even where they parse.
    void sweep(Path dir, String damage, String name, byte[] content) throws Exception {
        Path file = dir.resolve(name);
        Files.write(file, content);
        boolean gzip = name.endsWith(".gz");
        List<String> ends = readWithin(file, damage + (gzip ? ", gzip" : ", plain"));
        if (gzip && !damage.equals("byte changed"))
            assertFalse(ends.contains("values"), damage + ": " + file + " was served as data");
        Files.delete(file);
    }

    // Reads the file through both APIs on the reader thread; a read that does not end
    // within its time fails the test with the file's name.
    static List<String> readWithin(Path file, String damage) throws Exception {
        Future<List<String>> done = reader.submit(() -> List.of(readMsFile(file, damage), readAdapter(file, damage)));
        try {
            return done.get(SECONDS_PER_READ, TimeUnit.SECONDS);
        } catch (TimeoutException e) {
            done.cancel(true);
            fail(damage + ": reading " + file + " did not end within " + SECONDS_PER_READ + " s");
            return null;
        } catch (ExecutionException e) {
            throw new AssertionError(damage + ": reading " + file + " failed outside the API's exceptions", e.getCause());
        }
    }

    // Everything MsFile offers, in file order; ends with values or an MsFileException.
    static String readMsFile(Path file, String damage) {
        String outcome;
        try (MsFile f = MsFile.open(file)) {
            int count = f.spectrumCount();
            int iterated = 0;
            for (Spectrum s : f.spectra()) {
                assertEquals(iterated, s.index(), file + ": iteration out of order");
                ++iterated;
                s.peaks();
            }
            assertEquals(count, iterated, file + ": spectrumCount() and iteration disagree");
            for (int i = 0; i < f.chromatogramCount(); ++i)
                f.chromatogram(i);
            f.runInfo();
            f.instrument();
            f.findByScanNumber(1);
            outcome = "values";
        } catch (MsFileException e) {
            outcome = e.getClass().getSimpleName();
        } catch (UncheckedIOException e) {
            assertTrue(e.getCause() instanceof MsFileException, file + ": " + e);
            outcome = e.getCause().getClass().getSimpleName();
        }
        count(damage, "MsFile", outcome);
        return outcome;
    }

    // Everything the scan-reader proxy offers; ends with values or its RuntimeException.
    // An IndexOutOfBoundsException for a position below scanCount() is a failure.
    static String readAdapter(Path file, String damage) {
        String outcome;
        try (kavro_VaskAdapter adapter = new kavro_VaskAdapter(file.toString());
             ScanHeaderStruct header = new ScanHeaderStruct(); vectord peaks = new vectord();
             RunHeaderStruct run = new RunHeaderStruct(); InstrumentStruct instrument = new InstrumentStruct()) {
            long count = adapter.scanCount();
            outcome = "values";
            for (long i = 0; i < count; ++i) {
                try {
                    adapter.getScanHeader(i, header);
                    adapter.getScanPeaks(i, peaks);
                } catch (IndexOutOfBoundsException e) {
                    throw new AssertionError(file + ": scan " + i + " of " + count + " is out of bounds", e);
                } catch (RuntimeException e) {  // one damaged scan; the others still read
                    outcome = "RuntimeException on a scan";
                }
            }
            adapter.getRunHeader(run);
            try {
                adapter.index(1);
            } catch (IndexOutOfBoundsException e) {  // the adapter's answer for a number no scan has
                if (!e.getMessage().startsWith("[VaskAdapter] scanNumber"))
                    throw new AssertionError(file + ": " + e, e);
            }
            try {
                adapter.getInstrument(instrument);
            } catch (RuntimeException e) {  // sound files raise too: no source, a model without parents
            }
        } catch (IndexOutOfBoundsException e) {
            throw new AssertionError(file + ": " + e, e);
        } catch (RuntimeException e) {
            outcome = "RuntimeException";
        }
        count(damage, "adapter", outcome);
        return outcome;
    }

    static byte[] gzip(byte[] data) throws IOException {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        try (GZIPOutputStream z = new GZIPOutputStream(out)) {
            z.write(data);
        }
        return out.toByteArray();
    }

    static byte[] gunzip(byte[] data) throws IOException {
        try (GZIPInputStream in = new GZIPInputStream(new ByteArrayInputStream(data))) {
            return in.readAllBytes();
        }
    }
}
