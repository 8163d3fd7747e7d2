package orvant.kavro;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotSame;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertInstanceOf;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.ForkJoinPool;
import java.util.concurrent.Future;
import java.util.stream.Collectors;
import java.util.zip.GZIPOutputStream;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.ValueSource;

import orvant.kavro.VaskAdapter.ScanHeaderStruct;
import orvant.kavro.VaskAdapter.kavro_VaskAdapter;
import orvant.kavro.VaskAdapter.vectord;

// The MsFile API on the real files of testdata, checked against the scan-reader adapter
// and against the files themselves.
class MsFileTest {
    static final Path TESTDATA = Path.of(System.getProperty("kavro.testdata", "testdata"));

    // The first number of each block's SCANS line by block position, read off an MGF
    // file's text (these files write SCANS among the header lines only); empty for others.
    static Map<Integer, Integer> firstScans(Path path) throws IOException {
        Map<Integer, Integer> result = new HashMap<>();
        if (!path.toString().endsWith(".mgf"))
            return result;
        int block = -1;
        for (String line : Files.readAllLines(path, StandardCharsets.ISO_8859_1)) {
            if (line.startsWith("BEGIN IONS"))
                ++block;
            else if (line.startsWith("SCANS="))
                result.put(block, Integer.parseInt(line.substring(6).strip().split("[^0-9]")[0]));
        }
        return result;
    }

    // Every value both APIs give must agree, spectrum by spectrum, peaks included.
    @ParameterizedTest
    @ValueSource(strings = {"GNPSExport_1_out.mgf", "IDFileConverter_32_output.mgf", "pyteomics-test.mgf",
                            "MzXMLFile_1.mzXML", "MzXMLFile_1_compressed.mzXML", "MzXMLFile_3_64bit.mzXML",
                            "pyteomics-test.mzXML", "MzMLFile_6_compressed.mzML", "MzMLFile_6_uncompressed.mzML.gz",
                            "FileConverter_29_output.mzML", "LCMS-centroided.mzML", "btdx/compounds.xml",
                            "btdx/compounds.xml.gz"})
    void agreesWithTheAdapter(String name) throws Exception {
        Path path = TESTDATA.resolve(name);
        try (MsFile file = MsFile.open(path);
             kavro_VaskAdapter adapter = new kavro_VaskAdapter(path.toString());
             ScanHeaderStruct h = new ScanHeaderStruct(); vectord v = new vectord()) {
            assertTrue(file.spectrumCount() > 0);
            assertEquals(adapter.scanCount(), file.spectrumCount());
            Map<Integer, Integer> scans = firstScans(path);
            for (int i = 0; i < file.spectrumCount(); ++i) {
                Spectrum s = file.spectrum(i);
                adapter.getScanHeader(i, h);
                String at = name + " spectrum " + i;
                assertEquals(i, s.index());
                // MGF SCANS numbers MsFile's spectra; the adapter keeps the id's number.
                assertEquals(scans.getOrDefault(i, h.getAcquisitionNum()), s.scanNumber(), at);
                assertEquals(h.getMsLevel(), s.msLevel().orElse(0), at);
                assertEquals(h.getPeaksCount(), s.peakCount(), at);
                assertEquals(h.getRetentionTime(), s.retentionTime().orElse(0), at);
                assertEquals(h.getPrecursorMZ(), s.precursorMz().orElse(0), at);
                assertEquals(h.getPrecursorCharge(), s.precursorCharge().orElse(0), at);
                assertEquals(h.getPrecursorIntensity(), s.precursorIntensity().orElse(0), at);
                assertEquals(h.getCollisionEnergy(), s.collisionEnergy().orElse(0), at);
                assertEquals(h.getFilePosition(), s.filePosition(), at);
                if (s.totalIonCurrentFromFile())
                    assertEquals(h.getTotIonCurrent(), s.totalIonCurrent().getAsDouble(), at);
                if (s.basePeakFromFile()) {
                    assertEquals(h.getBasePeakMZ(), s.basePeakMz().getAsDouble(), at);
                    assertEquals(h.getBasePeakIntensity(), s.basePeakIntensity().getAsDouble(), at);
                }

                try {
                    adapter.getScanPeaks(i, v);
                } catch (RuntimeException e) {  // arrays the library does not decode fail alike
                    MalformedDataException m = assertThrows(MalformedDataException.class, s::peaks, at);
                    assertEquals(e.getMessage(), m.libraryMessage(), at);
                    assertTrue(s.totalIonCurrentFromFile() || s.totalIonCurrent().isEmpty(), at);
                    continue;
                }
                double[] pairs = v.toArray();
                Peaks p = s.peaks();
                assertEquals(pairs.length, 2 * p.size(), at);
                for (int k = 0; k < p.size(); ++k) {
                    assertEquals(pairs[2 * k], p.mz()[k], at);
                    assertEquals(pairs[2 * k + 1], p.intensity()[k], at);
                }
                assertArrayEquals(p.mz(), s.mz(), at);
                assertArrayEquals(p.intensity(), s.intensity(), at);
                // One read serves both getters, in either order; every array is the
                // caller's own.
                double[] intensity = s.intensity();
                double[] mz = s.mz();
                assertArrayEquals(p.intensity(), intensity, at);
                assertArrayEquals(p.mz(), mz, at);
                if (mz.length > 0) {
                    mz[0] = -1;
                    assertEquals(p.mz()[0], s.mz()[0], at);
                    assertNotSame(s.intensity(), s.intensity(), at);
                }
            }
        }
    }

    // Where the file gives no TIC or base peak, they come from the peaks, and say so.
    @ParameterizedTest
    @ValueSource(strings = {"MzXMLFile_1.mzXML", "MzXMLFile_3_64bit.mzXML", "LCMS-centroided.mzML",
                            "btdx/compounds.xml.gz", "MzMLFile_6_uncompressed.mzML.gz", "GNPSExport_1_out.mgf",
                            "pyteomics-test.mgf"})
    void computesWhatTheFileLeavesOut(String name) throws Exception {
        try (MsFile file = MsFile.open(TESTDATA.resolve(name))) {
            int computed = 0;
            for (Spectrum s : file.spectra()) {
                Peaks p;
                try {
                    p = s.peaks();
                } catch (MalformedDataException e) {  // undecodable arrays: nothing to compute from
                    assertTrue(s.totalIonCurrentFromFile() || s.totalIonCurrent().isEmpty());
                    assertTrue(s.basePeakFromFile() || s.basePeakMz().isEmpty());
                    continue;
                }
                if (!s.totalIonCurrentFromFile()) {
                    ++computed;
                    double sum = Arrays.stream(p.intensity()).sum();
                    assertEquals(sum, s.totalIonCurrent().getAsDouble(), 1e-9 * sum);
                }
                if (!s.basePeakFromFile()) {
                    if (p.size() == 0) {
                        assertTrue(s.basePeakMz().isEmpty());
                        continue;
                    }
                    int top = 0;
                    for (int k = 1; k < p.size(); ++k)
                        if (p.intensity()[k] > p.intensity()[top])
                            top = k;
                    assertEquals(p.mz()[top], s.basePeakMz().getAsDouble());
                    assertEquals(p.intensity()[top], s.basePeakIntensity().getAsDouble());
                }
            }
            assertTrue(computed > 0, name + " gives every TIC; pick a file that does not");
        }
    }

    // MGF and BTDX files hold no total ion current or base peak: the values are computed,
    // say so, and are those the scan-reader adapter gives. Values a file holds stay its own.
    @ParameterizedTest
    @CsvSource({"GNPSExport_1_out.mgf, 0", "IDFileConverter_32_output.mgf, 0", "pyteomics-test.mgf, 0",
                "btdx/compounds.xml, 0", "btdx/compounds.xml.gz, 0", "pyteomics-test.mzXML, 2"})
    void saysWhichValuesTheFileHolds(String name, int fromFile) throws Exception {
        Path path = TESTDATA.resolve(name);
        try (MsFile file = MsFile.open(path);
             kavro_VaskAdapter adapter = new kavro_VaskAdapter(path.toString());
             ScanHeaderStruct h = new ScanHeaderStruct()) {
            int ticFromFile = 0;
            int basePeakFromFile = 0;
            for (Spectrum s : file.spectra()) {
                String at = name + " spectrum " + s.index();
                ticFromFile += s.totalIonCurrentFromFile() ? 1 : 0;
                basePeakFromFile += s.basePeakFromFile() ? 1 : 0;
                adapter.getScanHeader(s.index(), h);
                if (h.getTotIonCurrent() != 0)
                    assertEquals(h.getTotIonCurrent(), s.totalIonCurrent().getAsDouble(), at);
                if (h.getBasePeakIntensity() != 0) {
                    assertEquals(h.getBasePeakMZ(), s.basePeakMz().getAsDouble(), at);
                    assertEquals(h.getBasePeakIntensity(), s.basePeakIntensity().getAsDouble(), at);
                }
            }
            assertEquals(fromFile, ticFromFile, name);
            assertEquals(fromFile, basePeakFromFile, name);
        }
    }

    // An MGF spectrum without peaks: nothing to take a base peak from, a sum of 0.
    @Test
    void mgfSpectrumWithoutPeaksHasNoBasePeak(@TempDir Path tmp) throws Exception {
        Path mgf = tmp.resolve("empty.mgf");
        Files.writeString(mgf, "BEGIN IONS\nPEPMASS=500.5\nEND IONS\n", StandardCharsets.US_ASCII);
        try (MsFile file = MsFile.open(mgf)) {
            Spectrum s = file.spectrum(0);
            assertEquals(0, s.peakCount());
            assertEquals(0, s.totalIonCurrent().getAsDouble());
            assertFalse(s.totalIonCurrentFromFile());
            assertTrue(s.basePeakMz().isEmpty());
            assertTrue(s.basePeakIntensity().isEmpty());
            assertFalse(s.basePeakFromFile());
        }
    }

    // An mzML file that names an MGF file as its source still gives its own values.
    @Test
    void mzmlValuesCountAsTheFilesWhateverItsSource(@TempDir Path tmp) throws Exception {
        String text = Files.readString(TESTDATA.resolve("LCMS-centroided.mzML"), StandardCharsets.ISO_8859_1);
        String given = "<cvParam cvRef=\"MS\" accession=\"MS:1000285\" name=\"total ion current\" value=\"1234.5\" />\n"
            + "<cvParam cvRef=\"MS\" accession=\"MS:1000504\" name=\"base peak m/z\" value=\"100.25\" />\n"
            + "<cvParam cvRef=\"MS\" accession=\"MS:1000505\" name=\"base peak intensity\" value=\"99\" />\n";
        text = text.replace("accession=\"MS:1000564\" name=\"PSI mzData file\"", "accession=\"MS:1001062\" name=\"Mascot MGF format\"")
            .replaceFirst("(<spectrum id=\"spectrum=1\"[^>]*>\n)", "$1" + given);
        Path mzml = tmp.resolve("from-mgf.mzML");
        Files.writeString(mzml, text, StandardCharsets.ISO_8859_1);
        try (MsFile file = MsFile.open(mzml)) {
            assertEquals("Mascot MGF file", file.runInfo().fileFormat().orElseThrow());
            Spectrum s = file.spectrum(0);
            assertTrue(s.totalIonCurrentFromFile());
            assertEquals(1234.5, s.totalIonCurrent().getAsDouble());
            assertTrue(s.basePeakFromFile());
            assertEquals(100.25, s.basePeakMz().getAsDouble());
            assertEquals(99, s.basePeakIntensity().getAsDouble());
            assertFalse(file.spectrum(1).totalIonCurrentFromFile());
        }
    }

    // spectraWithPeaks() gives each spectrum with its peaks, in file order, as the
    // per-spectrum calls read them.
    @ParameterizedTest
    @ValueSource(strings = {"GNPSExport_1_out.mgf", "LCMS-centroided.mzML", "btdx/compounds.xml"})
    void spectraWithPeaksReadsInFileOrder(String name) throws Exception {
        try (MsFile file = MsFile.open(TESTDATA.resolve(name))) {
            List<SpectrumWithPeaks> all = file.spectraWithPeaks().collect(Collectors.toList());
            assertEquals(file.spectrumCount(), all.size());
            for (int i = 0; i < all.size(); ++i) {
                SpectrumWithPeaks s = all.get(i);
                assertEquals(i, s.spectrum().index(), name);
                assertEquals(file.spectrum(i).nativeId(), s.spectrum().nativeId(), name);
                assertEquals(file.peaks(i), s.peaks(), name);
                assertEquals(s.spectrum().peakCount(), s.peaks().size(), name);
            }
            // Lambdas need no try; the stream reads lazily, in order.
            assertEquals(file.stream().mapToInt(Spectrum::peakCount).sum(),
                         file.spectraWithPeaks().mapToInt(s -> s.peaks().mz().length).sum(), name);
            assertEquals(1, file.spectraWithPeaks().skip(1).findFirst().orElseThrow().spectrum().index(), name);
        }
    }

    // A parallel stream reads spectra on several threads at once, each through a cursor of
    // its own, and gives what the sequential stream gives, in the same order.
    @ParameterizedTest
    @ValueSource(strings = {"FileConverter_29_output.mzML", "MzMLFile_6_uncompressed.mzML.gz", "MzXMLFile_1.mzXML",
                            "GNPSExport_1_out.mgf", "btdx/compounds.xml.gz", "ionmobility/ionmobility.mzML.gz"})
    void parallelStreamsReadWhatSequentialOnesRead(String name) throws Exception {
        try (MsFile file = MsFile.open(TESTDATA.resolve(name))) {
            List<SpectrumWithPeaks> sequential = file.spectraWithPeaks().collect(Collectors.toList());
            ForkJoinPool pool = new ForkJoinPool(4);
            try {
                for (int round = 0; round < 3; ++round) {
                    List<SpectrumWithPeaks> parallel =
                        pool.submit(() -> file.spectraWithPeaks().parallel().collect(Collectors.toList())).get();
                    assertEquals(sequential.size(), parallel.size(), name);
                    for (int i = 0; i < sequential.size(); ++i) {
                        assertEquals(sequential.get(i).spectrum().nativeId(), parallel.get(i).spectrum().nativeId(), name);
                        assertEquals(sequential.get(i).spectrum().retentionTime(), parallel.get(i).spectrum().retentionTime(), name);
                        assertEquals(sequential.get(i).peaks(), parallel.get(i).peaks(), name);
                    }
                }
            } finally {
                pool.shutdownNow();
            }
        }
    }

    // close() waits for the reads in progress on other threads; their next read finds
    // the file closed.
    @Test
    void closeWhileOtherThreadsRead() throws Exception {
        MsFile file = MsFile.open(TESTDATA.resolve("MzMLFile_6_uncompressed.mzML.gz"));
        ExecutorService pool = Executors.newFixedThreadPool(3);
        try {
            CountDownLatch reading = new CountDownLatch(3);
            List<Future<Integer>> readers = new ArrayList<>();
            for (int t = 0; t < 3; ++t)
                readers.add(pool.submit(() -> {
                    int reads = 0;
                    try {
                        for (;; ++reads) {
                            file.peaks(reads % file.spectrumCount());
                            if (reads == 10)
                                reading.countDown();
                        }
                    } catch (IllegalStateException e) {
                        assertEquals("MsFile is closed", e.getMessage());
                        return reads;
                    }
                }));
            reading.await();
            file.close();
            for (Future<Integer> r : readers)
                assertTrue(r.get() > 10);
            assertTrue(file.isClosed());
        } finally {
            pool.shutdownNow();
        }
    }

    // Opens from several threads at once, of plain and gzip files of every format, each
    // reading what a lone open reads; no open waits for another.
    @Test
    void opensFromManyThreadsAtOnce() throws Exception {
        List<String> names = List.of("LCMS-centroided.mzML", "MzMLFile_6_uncompressed.mzML.gz", "MzXMLFile_1.mzXML",
                                     "pyteomics-test.mgf", "btdx/compounds.xml.gz", "ionmobility/ionmobility.mzML.gz");
        List<Integer> counts = new ArrayList<>();
        for (String name : names)
            try (MsFile file = MsFile.open(TESTDATA.resolve(name))) {
                counts.add(file.spectrumCount());
            }
        ExecutorService pool = Executors.newFixedThreadPool(4);
        try {
            List<Future<Integer>> results = new ArrayList<>();
            for (int round = 0; round < 8; ++round)
                for (String name : names)
                    results.add(pool.submit(() -> {
                        try (MsFile file = MsFile.open(TESTDATA.resolve(name))) {
                            file.spectraWithPeaks().forEach(s -> s.peaks().size());
                            return file.spectrumCount();
                        }
                    }));
            for (int k = 0; k < results.size(); ++k)
                assertEquals(counts.get(k % names.size()), results.get(k).get(), names.get(k % names.size()));
        } finally {
            pool.shutdownNow();
        }
    }

    // The same document plain and gzip-compressed reads the same.
    @Test
    void gzipReadsLikePlain() throws Exception {
        try (MsFile plain = MsFile.open(TESTDATA.resolve("btdx/compounds.xml"));
             MsFile gz = MsFile.open(TESTDATA.resolve("btdx/compounds.xml.gz"))) {
            assertEquals(plain.spectrumCount(), gz.spectrumCount());
            for (int i = 0; i < plain.spectrumCount(); ++i) {
                Spectrum a = plain.spectrum(i);
                Spectrum b = gz.spectrum(i);
                assertEquals(a.nativeId(), b.nativeId());
                assertEquals(a.retentionTime(), b.retentionTime());
                assertEquals(a.precursorMz(), b.precursorMz());
                assertEquals(a.totalIonCurrent(), b.totalIonCurrent());
                assertEquals(a.basePeakMz(), b.basePeakMz());
                assertArrayEquals(a.mz(), b.mz());
                assertArrayEquals(a.intensity(), b.intensity());
            }
        }
        try (MsFile zlib = MsFile.open(TESTDATA.resolve("MzMLFile_6_compressed.mzML"));
             MsFile gz = MsFile.open(TESTDATA.resolve("MzMLFile_6_uncompressed.mzML.gz"))) {
            assertEquals(4, zlib.spectrumCount());
            assertEquals(4, gz.spectrumCount());
            for (int i = 0; i < 4; ++i) {
                assertEquals(zlib.spectrum(i).nativeId(), gz.spectrum(i).nativeId());
                assertEquals(zlib.spectrum(i).retentionTime(), gz.spectrum(i).retentionTime());
            }
            assertArrayEquals(zlib.spectrum(0).mz(), gz.spectrum(0).mz());
        }
    }

    // Header values as the files write them.
    @Test
    void readsWhatTheHeadersSay() throws Exception {
        try (MsFile mgf = MsFile.open(TESTDATA.resolve("GNPSExport_1_out.mgf"))) {
            Spectrum s = mgf.spectrum(5);
            assertEquals("index=5", s.nativeId());
            assertEquals(6, s.scanNumber());  // SCANS=6
            assertEquals(2, s.msLevel().getAsInt());
            assertEquals(Boolean.TRUE, s.centroid().orElseThrow());
            assertEquals(781.5611, s.precursorMz().getAsDouble(), 1e-4);
            assertEquals(1, s.precursorCharge().getAsInt());
            assertTrue(s.title().isEmpty());  // this file writes no TITLE
            assertEquals(5331042.78, s.totalIonCurrent().getAsDouble(), 0.01);
            assertEquals(5, mgf.findByScanNumber(6).orElseThrow().index());
            assertEquals(4, mgf.findByScanNumber(5).orElseThrow().index());
            assertTrue(mgf.findByScanNumber(100000).isEmpty());
            // An MGF file names no instrument: every part is empty, nothing throws.
            Instrument instrument = mgf.instrument();
            assertTrue(instrument.manufacturer().isEmpty() && instrument.analyzer().isEmpty());
            assertEquals(List.of("GNPSExport_1_out.mgf"), mgf.runInfo().sourceFiles());
        }
        try (MsFile titled = MsFile.open(TESTDATA.resolve("pyteomics-test.mgf"))) {
            assertEquals("Spectrum 2", titled.spectrum(1).title().orElseThrow());
        }
        try (MsFile mzxml = MsFile.open(TESTDATA.resolve("MzXMLFile_1.mzXML"))) {
            for (Spectrum s : mzxml.spectra())
                assertEquals(s.index(), mzxml.findByScanNumber(s.scanNumber()).orElseThrow().index());
            assertEquals(Polarity.UNKNOWN, mzxml.spectrum(0).polarity());  // polarity="any"
            Instrument instrument = mzxml.instrument();
            assertTrue(instrument.model().isPresent(), instrument.toString());
            RunInfo run = mzxml.runInfo();
            assertTrue(run.fileFormat().isPresent(), run.toString());
        }
        try (MsFile modern = MsFile.open(TESTDATA.resolve("instruments/q-exactive.mzML"))) {
            // A model term newer than the 2.30 vocabulary, named through the supplementary table.
            Instrument instrument = modern.instrument();
            assertEquals("Q Exactive", instrument.model().orElseThrow());
            assertEquals("Thermo Scientific", instrument.manufacturer().orElseThrow());
        }
        try (MsFile mzml = MsFile.open(TESTDATA.resolve("FileConverter_29_output.mzML"))) {
            assertEquals(4, mzml.findByScanNumber(5).orElseThrow().index());  // ids without numbers: position + 1
            List<Spectrum> ms2 = mzml.stream().filter(s -> s.msLevel().getAsInt() == 2).collect(Collectors.toList());
            assertEquals(50, ms2.size());
            Spectrum s = ms2.get(0);
            assertEquals(412.5, s.precursorMz().getAsDouble());
            assertTrue(s.precursorNativeId().isEmpty());  // the precursor names no spectrum
            assertEquals(new IsolationWindow(412.5, 12.5, 12.5), s.isolationWindow().orElseThrow());
            assertEquals("dissociation method", s.activation().orElseThrow());
        }
        assertTrue(MsFile.version().startsWith("2.0.1607 ("), MsFile.version());
    }

    // A chromatogram-only file: no spectra, 106 chromatograms with their arrays.
    @Test
    void readsChromatograms() throws Exception {
        try (MsFile file = MsFile.open(TESTDATA.resolve("Spyogenes.chrom.mzML"))) {
            assertEquals(0, file.spectrumCount());
            assertFalse(file.spectra().iterator().hasNext());
            assertEquals(106, file.chromatogramCount());
            Chromatogram c = file.chromatogram(0);
            assertEquals("4197_AAGGISSLEDAK/2_Precursor_i0", c.id());
            assertEquals(161, c.size());
            assertEquals(161, c.intensity().length);
            assertEquals(559.788, c.precursorMz().getAsDouble(), 1e-9);
            double[] t = c.time();
            for (int k = 1; k < t.length; ++k)
                assertTrue(t[k] > t[k - 1], "times ascend");
            assertEquals("643_VPIVLDIFAER/2_Precursor_i0", file.chromatogram(3).id());
            assertEquals(162, file.chromatogram(3).size());
            assertEquals(106, file.chromatogram(105).index() + 1);
        }
    }

    // Every kind of mistake gives its own exception type.
    @Test
    void everyMistakeHasItsException(@TempDir Path tmp) throws Exception {
        assertThrows(MsFileNotFoundException.class, () -> MsFile.open(tmp.resolve("no-such-file.mzML")));
        FileNotReadableException dir = assertThrows(FileNotReadableException.class, () -> MsFile.open(tmp));
        assertTrue(dir.getMessage().contains("directory"), dir.getMessage());
        UnsupportedFormatException unsupported =
            assertThrows(UnsupportedFormatException.class, () -> MsFile.open(TESTDATA.resolve("PROVENANCE")));
        assertTrue(unsupported.getMessage().contains("PROVENANCE"), unsupported.getMessage());
        // A device is never read; gzip data cut in half are not served as half a file.
        FileNotReadableException device =
            assertThrows(FileNotReadableException.class, () -> MsFile.open(Path.of("/dev/zero")));
        assertTrue(device.getMessage().contains("not a regular file"), device.getMessage());
        ByteArrayOutputStream packed = new ByteArrayOutputStream();
        try (GZIPOutputStream gz = new GZIPOutputStream(packed)) {
            gz.write(Files.readAllBytes(TESTDATA.resolve("GNPSExport_1_out.mgf")));
        }
        Path cutGzip = tmp.resolve("cut.mgf");
        Files.write(cutGzip, Arrays.copyOf(packed.toByteArray(), packed.size() / 2));
        MalformedDataException halfGzip =
            assertThrows(MalformedDataException.class, () -> MsFile.open(cutGzip).close());
        assertTrue(halfGzip.getMessage().contains("gzip data end early (member 1)"), halfGzip.getMessage());

        // A real MGF file whose first PEPMASS was damaged by hand.
        String text = Files.readString(TESTDATA.resolve("GNPSExport_1_out.mgf"), StandardCharsets.ISO_8859_1);
        Path damaged = tmp.resolve("damaged.mgf");
        Files.writeString(damaged, text.replaceFirst("PEPMASS=[0-9.]+", "PEPMASS=n/a"), StandardCharsets.ISO_8859_1);
        MsFile file = MsFile.open(damaged);
        MalformedDataException e = assertThrows(MalformedDataException.class, () -> file.spectrum(0));
        assertTrue(e.getMessage().contains("PEPMASS=n/a"), e.getMessage());
        UncheckedIOException u = assertThrows(UncheckedIOException.class, () -> file.stream().forEach(s -> { }));
        assertInstanceOf(MalformedDataException.class, u.getCause());
        assertEquals(2, file.spectrum(1).msLevel().getAsInt());  // the next one is sound

        assertThrows(IndexOutOfBoundsException.class, () -> file.spectrum(-1));
        assertThrows(IndexOutOfBoundsException.class, () -> file.spectrum(file.spectrumCount()));
        assertThrows(IndexOutOfBoundsException.class, () -> file.chromatogram(0));
        Spectrum kept = file.spectrum(1);
        file.close();
        file.close();
        assertTrue(file.isClosed());
        assertThrows(IllegalStateException.class, () -> file.spectrum(1));
        assertThrows(IllegalStateException.class, kept::mz);

        // A truncated mzML file: the header reads, its content breaks off.
        byte[] mzml = Files.readAllBytes(TESTDATA.resolve("LCMS-centroided.mzML"));
        Path truncated = tmp.resolve("truncated.mzML");
        Files.write(truncated, Arrays.copyOf(mzml, mzml.length / 2));
        assertThrows(MalformedDataException.class, () -> {
            try (MsFile cut = MsFile.open(truncated)) {
                for (int i = 0; ; ++i)  // the count itself raises for a file cut short
                    cut.spectrum(i).peaks();
            }
        });
    }

    // A document that ends between two spectra with no closing tags (as a writer that
    // stopped leaves it): the spectra before the end are served, and the count, the
    // iteration and the adapter's open raise at the end, naming the spectra declared and
    // found; plain and gzip.
    @ParameterizedTest
    @ValueSource(booleans = {false, true})
    void aDocumentCutBetweenSpectraRaisesAtTheCut(boolean gzip, @TempDir Path tmp) throws Exception {
        String text = Files.readString(TESTDATA.resolve("LCMS-centroided.mzML"), StandardCharsets.ISO_8859_1);
        int at = -1;
        for (int k = 0; k <= 50; ++k)
            at = text.indexOf("<spectrum ", at + 1);
        byte[] cut = text.substring(0, at).getBytes(StandardCharsets.ISO_8859_1);
        Path file = tmp.resolve(gzip ? "cut.mzML.gz" : "cut.mzML");
        if (gzip) {
            try (GZIPOutputStream out = new GZIPOutputStream(Files.newOutputStream(file))) {
                out.write(cut);
            }
        } else {
            Files.write(file, cut);
        }
        String message = "The file ends before its spectrumList is closed: 112 spectra declared, 50 found; it is cut short.";
        try (MsFile f = MsFile.open(file)) {
            assertEquals(49, f.spectrum(49).index());
            int served = 0;
            UncheckedIOException u = null;
            try {
                for (Spectrum s : f.spectra())
                    assertEquals(served++, s.index());
            } catch (UncheckedIOException e) {
                u = e;
            }
            assertEquals(50, served);
            assertTrue(u != null && u.getCause() instanceof MalformedDataException && u.getMessage().contains(message),
                       String.valueOf(u));
            MalformedDataException e = assertThrows(MalformedDataException.class, f::spectrumCount);
            assertTrue(e.getMessage().contains(message), e.getMessage());
            e = assertThrows(MalformedDataException.class, () -> f.spectrum(50));
            assertTrue(e.getMessage().contains(message), e.getMessage());
        }
        RuntimeException e = assertThrows(RuntimeException.class, () -> new kavro_VaskAdapter(file.toString()));
        assertTrue(e.getMessage().contains(message), e.getMessage());
    }
}
