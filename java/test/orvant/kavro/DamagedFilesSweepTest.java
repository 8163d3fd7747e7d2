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
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardOpenOption;
import java.util.Arrays;
import java.util.List;
import java.util.Map;
import java.util.TreeMap;
import java.util.concurrent.ExecutionException;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.TimeoutException;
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
        "btdx/duplicate_cmpdnr.xml", "btdx/unexpected_elements.xml"};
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

    // Blanks where a hostile or damaged file pads its markup, gzip-compressed: inside an
    // attribute value (past the 64 MiB text limit), between the attributes of a tag, in a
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
    }

    // Writes plain[0, at) + open + `blanks` blanks + close + plain[at, end) as gzip and reads it.
    static void padAndRead(Path dir, String family, byte[] plain, int at, String open, String close, long blanks)
            throws Exception {
        Path file = dir.resolve("padded.mzML.gz");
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
