package orvant.kavro;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayOutputStream;
import java.io.UncheckedIOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.FileSystem;
import java.nio.file.FileSystems;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.HexFormat;
import java.util.List;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import java.util.zip.ZipEntry;
import java.util.zip.ZipOutputStream;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.function.Executable;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

// Failures while reading spectra and chromatograms name the file and the element before
// the library's message, and text read from a file reaches Java as valid UTF-16.
class FailureMessagesTest {
    static final Path TESTDATA = MsFileTest.TESTDATA;

    /**
     * text with group 1 of the n-th match (from 0) of pattern replaced; a null replacement
     * is as many 'A's as the group is long, so that offsets in the file stay right.
     */
    static String damageNth(String text, String pattern, int n, String replacement) {
        Matcher m = Pattern.compile(pattern).matcher(text);
        for (int k = 0; k <= n; ++k)
            assertTrue(m.find(), "match " + k + " of " + pattern);
        String with = replacement != null ? replacement : "A".repeat(m.end(1) - m.start(1));
        return text.substring(0, m.start(1)) + with + text.substring(m.end(1));
    }

    static void assertLocated(MalformedDataException e, String prefix) {
        assertTrue(e.getMessage().startsWith(prefix), e.getMessage());
        assertEquals(prefix + e.libraryMessage().stripTrailing(), e.getMessage());
        assertFalse(e.getMessage().contains("\n"), e.getMessage());
        assertTrue(e.libraryMessage().startsWith("["), e.libraryMessage());  // the library's own text
        assertTrue(e.getCause() instanceof MalformedDataException);
        assertEquals(e.libraryMessage(), e.getCause().getMessage());
    }

    @Test
    void damagedSpectrumHeaderNamesFileAndSpectrum(@TempDir Path tmp) throws Exception {
        String text = Files.readString(TESTDATA.resolve("GNPSExport_1_out.mgf"), StandardCharsets.ISO_8859_1);
        Path damaged = tmp.resolve("damaged.mgf");
        Files.writeString(damaged, damageNth(text, "PEPMASS=([0-9.]+)", 2, "n/a"), StandardCharsets.ISO_8859_1);
        try (MsFile file = MsFile.open(damaged)) {
            String prefix = damaged + ": spectrum 2 (id \"index=2\"): ";
            MalformedDataException e = assertThrows(MalformedDataException.class, () -> file.spectrum(2));
            assertLocated(e, prefix);
            assertTrue(e.libraryMessage().contains("PEPMASS=n/a"), e.libraryMessage());

            // The iteration and the stream fail with the same message.
            UncheckedIOException viaStream =
                assertThrows(UncheckedIOException.class, () -> file.stream().forEach(s -> { }));
            assertEquals(e.getMessage(), viaStream.getMessage());
            assertLocated((MalformedDataException) viaStream.getCause(), prefix);
            UncheckedIOException viaIterator =
                assertThrows(UncheckedIOException.class, () -> file.spectra().forEach(s -> { }));
            assertEquals(e.getMessage(), viaIterator.getMessage());
            UncheckedIOException withPeaks =
                assertThrows(UncheckedIOException.class, () -> file.spectraWithPeaks().forEach(s -> { }));
            assertEquals(e.getMessage(), withPeaks.getMessage());
            assertLocated((MalformedDataException) withPeaks.getCause(), prefix);
        }
    }

    @Test
    void damagedPeaksNameFileAndSpectrum(@TempDir Path tmp) throws Exception {
        String text = Files.readString(TESTDATA.resolve("LCMS-centroided.mzML"), StandardCharsets.ISO_8859_1);
        Path damaged = tmp.resolve("peaks.mzML");
        // The m/z array of the third spectrum loses all but one value.
        Files.writeString(damaged, damageNth(text, "<binary>([^<]*)</binary>", 4, "AAAAAAAAAAA="),
                          StandardCharsets.ISO_8859_1);
        try (MsFile file = MsFile.open(damaged)) {
            Spectrum s = file.spectrum(2);  // the header stands
            MalformedDataException e = assertThrows(MalformedDataException.class, () -> file.peaks(2));
            assertLocated(e, damaged + ": spectrum 2 (id \"spectrum=3\"): ");
            assertEquals(e.getMessage(), assertThrows(MalformedDataException.class, s::mz).getMessage());
            assertEquals(20, file.peaks(0).size());  // the others are sound
            // Spectra with their peaks: those before it come, then its failure ends the stream.
            assertArrayEquals(new int[] {20, 24}, file.spectraWithPeaks().limit(2).mapToInt(p -> p.peaks().size()).toArray());
            UncheckedIOException withPeaks =
                assertThrows(UncheckedIOException.class, () -> file.spectraWithPeaks().forEach(p -> { }));
            assertEquals(e.getMessage(), withPeaks.getMessage());
            assertLocated((MalformedDataException) withPeaks.getCause(), damaged + ": spectrum 2 (id \"spectrum=3\"): ");
            file.stream().forEach(h -> { });  // the headers alone are sound
        }
    }

    /** A chromatogram of 64-bit values without compression. */
    static String chromatogram(int index, String id, double[] time, double[] intensity) {
        return "<chromatogram id=\"" + id + "\" index=\"" + index + "\" defaultArrayLength=\"" + time.length + "\">\n"
            + "<cvParam cvRef=\"MS\" accession=\"MS:1000235\" name=\"total ion current chromatogram\" />\n"
            + "<binaryDataArrayList count=\"2\">\n"
            + array("MS:1000595\" name=\"time array\" unitAccession=\"UO:0000010\" unitName=\"second\" unitCvRef=\"UO", time)
            + array("MS:1000515\" name=\"intensity array", intensity)
            + "</binaryDataArrayList>\n</chromatogram>\n";
    }

    static String array(String term, double[] values) {
        java.nio.ByteBuffer bytes = java.nio.ByteBuffer.allocate(8 * values.length).order(java.nio.ByteOrder.LITTLE_ENDIAN);
        for (double v : values)
            bytes.putDouble(v);
        String base64 = java.util.Base64.getEncoder().encodeToString(bytes.array());
        return "<binaryDataArray encodedLength=\"" + base64.length() + "\">\n"
            + "<cvParam cvRef=\"MS\" accession=\"" + term + "\" />\n"
            + "<cvParam cvRef=\"MS\" accession=\"MS:1000523\" name=\"64-bit float\" />\n"
            + "<cvParam cvRef=\"MS\" accession=\"MS:1000576\" name=\"no compression\" />\n"
            + "<binary>" + base64 + "</binary>\n</binaryDataArray>\n";
    }

    @Test
    void damagedChromatogramNamesFileAndChromatogram(@TempDir Path tmp) throws Exception {
        // Spectra first, so that the chromatograms are read when asked for; the second
        // has two intensities for three times.
        String text = Files.readString(TESTDATA.resolve("LCMS-centroided.mzML"), StandardCharsets.ISO_8859_1);
        String chromatograms = "<chromatogramList count=\"2\" defaultDataProcessingRef=\"dp_sp_0\">\n"
            + chromatogram(0, "TIC", new double[] {1, 2, 3}, new double[] {10, 20, 30})
            + chromatogram(1, "XIC &quot;500&quot;", new double[] {1, 2, 3}, new double[] {10, 20})
            + "</chromatogramList>\n";
        Path damaged = tmp.resolve("chrom.mzML");
        Files.writeString(damaged, text.replace("</spectrumList>", "</spectrumList>\n" + chromatograms),
                          StandardCharsets.ISO_8859_1);
        try (MsFile file = MsFile.open(damaged)) {
            assertEquals(2, file.chromatogramCount());
            assertEquals(3, file.chromatogram(0).size());
            MalformedDataException e = assertThrows(MalformedDataException.class, () -> file.chromatogram(1));
            assertLocated(e, damaged + ": chromatogram 1 (id \"XIC \\\"500\\\"\"): ");
        }
    }

    // A path that names no file of this system says so, rather than what the system makes
    // of it: the empty path is the working directory, a zip entry has no file name.
    /** A count of an open file. */
    @FunctionalInterface
    interface Count {
        int of(MsFile file) throws MalformedDataException;
    }

    // A gzip file's counts read on through its spectra: damage met there is the checked
    // MalformedDataException naming the file, caught as a spectrum's is (a MsFileException);
    // the stream keeps UncheckedIOException.
    @Test
    void countsOfADamagedGzipFileThrowTheCheckedException(@TempDir Path tmp) throws Exception {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        try (java.util.zip.GZIPOutputStream z = new java.util.zip.GZIPOutputStream(out)) {
            z.write(Files.readAllBytes(TESTDATA.resolve("LCMS-centroided.mzML")));
        }
        byte[] whole = out.toByteArray();
        Path cut = Files.write(tmp.resolve("cut.mzML.gz"), java.util.Arrays.copyOf(whole, whole.length * 2 / 3));
        for (Count count : List.<Count>of(MsFile::spectrumCount, MsFile::chromatogramCount)) {
            try (MsFile file = MsFile.open(cut)) {
                MsFileException caught = null;
                try {
                    count.of(file);
                } catch (MsFileException e) {
                    caught = e;
                }
                assertTrue(caught instanceof MalformedDataException, String.valueOf(caught));
                assertTrue(caught.getMessage().startsWith(cut + ": ") || caught.getMessage().endsWith(cut.toString()),
                    caught.getMessage());
                assertTrue(caught.libraryMessage().contains("gzip data"), caught.libraryMessage());
                assertThrows(UncheckedIOException.class, () -> file.stream().count());
            }
        }
    }

    @Test
    void pathsThatNameNoFileSaySo(@TempDir Path tmp) throws Exception {
        for (Executable open : List.<Executable>of(() -> MsFile.open(""), () -> MsFile.open(Path.of("")))) {
            MsFileNotFoundException e = assertThrows(MsFileNotFoundException.class, open);
            assertEquals("no file name given", e.getMessage());
        }

        Path zip = tmp.resolve("runs.zip");
        try (ZipOutputStream out = new ZipOutputStream(Files.newOutputStream(zip))) {
            out.putNextEntry(new ZipEntry("run.mgf"));
            out.write(Files.readAllBytes(TESTDATA.resolve("pyteomics-test.mgf")));
        }
        try (FileSystem zipped = FileSystems.newFileSystem(zip)) {
            Path inside = zipped.getPath("run.mgf");
            assertTrue(Files.isReadable(inside));
            UnsupportedOperationException e = assertThrows(UnsupportedOperationException.class, () -> MsFile.open(inside));
            assertEquals(inside.toUri() + ": only files of the default file system can be opened", e.getMessage());
            assertTrue(e.getMessage().contains(zip.getFileName().toString()), e.getMessage());
        }
    }

    @Test
    void idsAreQuotedOnOneLine() {
        assertEquals("\"scan=4\"", MsFile.quoted("scan=4"));
        assertEquals("\"a \\\"b\\\" c\\\\d\\u000ae\"", MsFile.quoted("a \"b\" c\\d\ne"));
    }

    static Path mgfWithTitle(Path dir, byte[] title) throws Exception {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        out.writeBytes("BEGIN IONS\nTITLE=".getBytes(StandardCharsets.US_ASCII));
        out.writeBytes(title);
        out.writeBytes("\nPEPMASS=500.5\nCHARGE=2+\n100.0 10.0\nEND IONS\n".getBytes(StandardCharsets.US_ASCII));
        Path file = dir.resolve("title.mgf");
        Files.write(file, out.toByteArray());
        return file;
    }

    // Bytes of a TITLE line, in hex, and the title Java gets.
    @ParameterizedTest
    @CsvSource(delimiter = '|', value = {
        "5a6f6f6d                 | Zoom",
        "636166c3a9               | caf\u00e9",
        "f09f94ac                 | \uD83D\uDD2C",           // supplementary: a surrogate pair
        "636166e9                 | caf\uFFFD",               // Latin-1
        "c080                     | \uFFFD\uFFFD",            // overlong NUL
        "eda0bd                   | \uFFFD\uFFFD\uFFFD",      // encoded high surrogate
        "eda0bdedb4ac             | \uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD",  // encoded pair
        "61e282                   | a\uFFFD",                 // cut short at the end
        "e28241                   | \uFFFDA",
        "f4908080                 | \uFFFD\uFFFD\uFFFD\uFFFD",  // beyond U+10FFFF
    })
    void invalidUtf8InTextBecomesReplacementCharacters(String hex, String expected, @TempDir Path tmp)
        throws Exception {
        try (MsFile file = MsFile.open(mgfWithTitle(tmp, HexFormat.of().parseHex(hex.strip())))) {
            String title = file.spectrum(0).title().orElse("");
            assertEquals(expected.strip(), title);
            assertTrue(isWellFormed(title), title);
        }
    }

    // A failure message quoting the file's bytes is well-formed too.
    @Test
    void invalidUtf8InAMessageBecomesReplacementCharacters(@TempDir Path tmp) throws Exception {
        Path file = tmp.resolve("bad.mgf");
        Files.write(file, "BEGIN IONS\nPEPMASS=\u00ff\u00ed\u00a0\u00bd\n100.0 10.0\nEND IONS\n".getBytes(StandardCharsets.ISO_8859_1));
        try (MsFile f = MsFile.open(file)) {
            MalformedDataException e = assertThrows(MalformedDataException.class, () -> f.spectrum(0));
            assertTrue(e.libraryMessage().contains("PEPMASS=\uFFFD\uFFFD\uFFFD\uFFFD"), e.libraryMessage());
            assertTrue(isWellFormed(e.getMessage()), e.getMessage());
        }
    }

    /** No lone surrogate in text. */
    static boolean isWellFormed(String text) {
        for (int i = 0; i < text.length(); ++i) {
            char c = text.charAt(i);
            if (Character.isHighSurrogate(c) && i + 1 < text.length() && Character.isLowSurrogate(text.charAt(i + 1)))
                ++i;
            else if (Character.isSurrogate(c))
                return false;
        }
        return true;
    }
}
