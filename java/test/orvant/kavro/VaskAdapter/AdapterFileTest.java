package orvant.kavro.VaskAdapter;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assumptions.assumeTrue;

import java.io.IOException;
import java.io.OutputStream;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import java.util.zip.GZIPOutputStream;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

// Real files read through the library, compared with what the files say.
class AdapterFileTest {
    static final Path TESTDATA = Paths.get(System.getProperty("kavro.testdata", "testdata"));

    /** One "BEGIN IONS" block as written in the file. */
    static final class Block {
        long offset;       // byte offset of the BEGIN IONS line
        double pepmass;
        double pepIntensity;
        int charge;
        double rt;
        final List<double[]> peaks = new ArrayList<>();
    }

    // Reads the blocks of a well-formed MGF file: the expected values of the tests.
    static List<Block> blocks(Path file) throws IOException {
        byte[] bytes = Files.readAllBytes(file);
        List<Block> result = new ArrayList<>();
        Block b = null;
        boolean inPeaks = false;
        int start = 0;
        while (start < bytes.length) {
            int end = start;
            while (end < bytes.length && bytes[end] != '\n')
                ++end;
            String line = new String(bytes, start, end - start, StandardCharsets.ISO_8859_1).strip();
            if (line.startsWith("BEGIN IONS")) {
                b = new Block();
                b.offset = start;
                inPeaks = false;
            } else if (line.startsWith("END IONS")) {
                result.add(b);
                b = null;
            } else if (b != null) {
                int eq = line.indexOf('=');
                if (!inPeaks && eq >= 0) {
                    String key = line.substring(0, eq);
                    String value = line.substring(eq + 1).strip();
                    if (key.equals("PEPMASS")) {
                        String[] parts = value.split("\\s+");
                        b.pepmass = Double.parseDouble(parts[0]);
                        if (parts.length > 1)
                            b.pepIntensity = Double.parseDouble(parts[1]);
                    } else if (key.equals("CHARGE")) {
                        b.charge = Integer.parseInt(value.replaceAll("[+-]", ""));
                    } else if (key.equals("RTINSECONDS")) {
                        b.rt = Double.parseDouble(value);
                    }
                } else {
                    inPeaks = true;
                    String[] parts = line.split("\\s+");
                    if (parts.length >= 2)
                        b.peaks.add(new double[] {Double.parseDouble(parts[0]), Double.parseDouble(parts[1])});
                }
            }
            start = end + 1;
        }
        return result;
    }

    static void assertMatchesFile(String fileToOpen, Path original) throws IOException {
        List<Block> expected = blocks(original);
        try (kavro_VaskAdapter a = new kavro_VaskAdapter(fileToOpen);
             ScanHeaderStruct h = new ScanHeaderStruct();
             RunHeaderStruct r = new RunHeaderStruct();
             vectord v = new vectord()) {
            assertEquals(expected.size(), a.scanCount());
            a.getRunHeader(r);
            assertEquals(expected.size(), r.getScanCount());
            assertEquals(expected.get(0).rt, r.getDStartTime());
            assertEquals(expected.get(expected.size() - 1).rt, r.getDEndTime());
            for (int i = 0; i < expected.size(); ++i) {
                Block b = expected.get(i);
                String at = original.getFileName() + " spectrum " + i;
                a.getScanHeader(i, h);
                assertEquals(i + 1, h.getSeqNum(), at);
                assertEquals(i, h.getAcquisitionNum(), at);  // ids index=N carry the number N
                assertEquals(i, a.index(i), at);
                assertEquals(2, h.getMsLevel(), at);
                assertEquals(b.peaks.size(), h.getPeaksCount(), at);
                assertEquals(b.rt, h.getRetentionTime(), at);
                assertEquals(b.pepmass, h.getPrecursorMZ(), at);
                assertEquals(b.pepIntensity, h.getPrecursorIntensity(), at);
                assertEquals(b.charge, h.getPrecursorCharge(), at);
                assertEquals(0, h.getPrecursorScanNum(), at);
                assertEquals("Full", h.getScanType(), at);
                assertEquals(b.offset, h.getFilePosition(), at);

                double[] flat = new double[2 * b.peaks.size()];
                double tic = 0;
                double[] base = {0, 0};
                for (int k = 0; k < b.peaks.size(); ++k) {
                    double[] p = b.peaks.get(k);
                    flat[2 * k] = p[0];
                    flat[2 * k + 1] = p[1];
                    tic += p[1];
                    if (p[1] > base[1])
                        base = p;
                }
                a.getScanPeaks(i, v);
                assertArrayEquals(flat, v.toArray(), at);
                assertEquals(tic, h.getTotIonCurrent(), Math.abs(tic) * 1e-12, at);
                assertEquals(base[0], h.getBasePeakMZ(), at);
                assertEquals(base[1], h.getBasePeakIntensity(), at);
            }
        }
    }

    @ParameterizedTest
    @ValueSource(strings = {"pyteomics-test.mgf", "GNPSExport_1_out.mgf", "IDFileConverter_32_output.mgf"})
    void mgfFilesMatchTheirText(String name) throws IOException {
        Path file = TESTDATA.resolve(name);
        assertMatchesFile(file.toString(), file);
    }

    @ParameterizedTest
    @ValueSource(strings = {"pyteomics-test.mgf", "IDFileConverter_32_output.mgf"})
    void gzipCompressedFilesReadTheSame(String name, @TempDir Path dir) throws IOException {
        Path file = TESTDATA.resolve(name);
        Path gz = dir.resolve(name + ".gz");
        try (OutputStream out = new GZIPOutputStream(Files.newOutputStream(gz))) {
            Files.copy(file, out);
        }
        // MGF is recognised by its extension, so the compressed copy keeps ".mgf" last.
        Path renamed = dir.resolve("compressed-" + name);
        Files.move(gz, renamed);
        assertMatchesFile(renamed.toString(), file);
    }

    @Test
    void valuesCheckedByHand() {
        try (kavro_VaskAdapter a = new kavro_VaskAdapter(TESTDATA.resolve("GNPSExport_1_out.mgf").toString());
             ScanHeaderStruct h = new ScanHeaderStruct(); vectord v = new vectord()) {
            a.getScanHeader(0, h);
            assertEquals(321.25758095338216, h.getPrecursorMZ());
            assertEquals(1, h.getPrecursorCharge());
            assertEquals(290.841696000000013, h.getRetentionTime());
            a.getScanPeaks(0, v);
            assertEquals(55.0540, v.get(0));
            assertEquals(24816.7852, v.get(1));
            assertEquals(57.0706, v.get(2));
        }
        try (kavro_VaskAdapter a = new kavro_VaskAdapter(TESTDATA.resolve("pyteomics-test.mgf").toString());
             ScanHeaderStruct h = new ScanHeaderStruct(); InstrumentStruct in = new InstrumentStruct()) {
            a.getScanHeader(1, h);
            assertEquals(1084.9, h.getPrecursorMZ());
            assertEquals(1234, h.getPrecursorIntensity());
            assertEquals(25, h.getRetentionTime());
            assertEquals(2533, h.getTotIonCurrent());
            assertEquals(1673.3, h.getBasePeakMZ());
            assertEquals(345.1, h.getLowMZ());
            assertEquals(1675.3, h.getHighMZ());
            // MGF describes no instrument: two texts are written, then the missing source fails.
            RuntimeException e = assertThrows(IndexOutOfBoundsException.class, () -> a.getInstrument(in));
            assertEquals("[ComponentList::source] Source 0 is out of range; only found 0 sources", e.getMessage());
            assertEquals("Unknown", in.getManufacturer());
            assertEquals("Unknown", in.getModel());
            assertEquals("", in.getIonisation());
        }
    }

    @Test
    void positionsOutsideTheFile() {
        try (kavro_VaskAdapter a = new kavro_VaskAdapter(TESTDATA.resolve("pyteomics-test.mgf").toString());
             ScanHeaderStruct h = new ScanHeaderStruct(); vectord v = new vectord()) {
            assertEquals(2, a.index(2));  // no spectrum index=2: the list size
            assertEquals(2, a.index(-1));
            for (long i : new long[] {2, -1, Long.MIN_VALUE}) {
                RuntimeException e = assertThrows(RuntimeException.class, () -> a.getScanHeader(i, h));
                assertEquals("[SpectrumList_MGF::spectrum] Index out of bounds", e.getMessage());
                e = assertThrows(RuntimeException.class, () -> a.getScanPeaks(i, v));
                assertEquals("[SpectrumList_MGF::spectrum] Index out of bounds", e.getMessage());
            }
            a.getScanHeader(1, h);  // the adapter is still usable
            assertEquals(2, h.getSeqNum());
        }
    }

    @Test
    void filesThatCannotBeRead(@TempDir Path dir) throws IOException {
        String missing = dir.resolve("no such file.mzML").toString();
        RuntimeException e = assertThrows(RuntimeException.class, () -> new kavro_VaskAdapter(missing));
        assertEquals(RuntimeException.class, e.getClass());
        assertEquals("[processFile()] Unable to open file " + missing, e.getMessage());

        Path text = Files.writeString(dir.resolve("notes.txt"), "not a data file\n");
        e = assertThrows(RuntimeException.class, () -> new kavro_VaskAdapter(text.toString()));
        assertEquals("[MSDataFile::readFile()] Unsupported file format.", e.getMessage());

        Path nested = Files.writeString(dir.resolve("bad.mgf"), "BEGIN IONS\nBEGIN IONS\nEND IONS\n");
        e = assertThrows(RuntimeException.class, () -> new kavro_VaskAdapter(nested.toString()));
        assertEquals("[SpectrumList_MGF::createIndex] BEGIN IONS tag found without previous BEGIN IONS"
            + " being closed at line 2, offset 11\n", e.getMessage());
    }

    @Test
    void fileNamesBeyondTheBasicPlane(@TempDir Path dir) throws IOException {
        assumeTrue("UTF-8".equals(System.getProperty("sun.jnu.encoding")), "file names are not UTF-8 here");
        Path file = dir.resolve("run \uD83D\uDD2C é.mgf");
        Files.copy(TESTDATA.resolve("pyteomics-test.mgf"), file);
        try (kavro_VaskAdapter a = new kavro_VaskAdapter(file.toString())) {
            assertEquals(2, a.scanCount());
        }
    }

    @Test
    void emptyFileHasNoScans(@TempDir Path dir) throws IOException {
        Path file = Files.writeString(dir.resolve("empty.mgf"), "CHARGE=2+\n");
        try (kavro_VaskAdapter a = new kavro_VaskAdapter(file.toString()); RunHeaderStruct r = new RunHeaderStruct()) {
            assertEquals(0, a.scanCount());
            r.setDStartTime(42);
            r.setDEndTime(43);
            r.setLowMZ(9);
            a.getRunHeader(r);
            assertEquals(0, r.getScanCount());
            assertEquals(0, r.getLowMZ());
            assertEquals(42, r.getDStartTime());  // left as they were
            assertEquals(43, r.getDEndTime());
        }
    }

    @Test
    void closingTheAdapterTwiceAndUsingItAfterwards() {
        kavro_VaskAdapter a = new kavro_VaskAdapter(TESTDATA.resolve("pyteomics-test.mgf").toString());
        a.close();
        a.close();
        assertThrows(IllegalStateException.class, a::scanCount);
    }
}
