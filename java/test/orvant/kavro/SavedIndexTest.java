package orvant.kavro;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import java.util.zip.GZIPOutputStream;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

// MsFile.Options.savedIndexIn: the index of a gzip file is kept in the directory and the
// next open reads the same; without it nothing is written.
class SavedIndexTest {
    static final Path TESTDATA = Path.of(System.getProperty("kavro.testdata", "testdata"));

    @TempDir
    Path tmp;

    Path gzipCopy(String name) throws IOException {
        Path gz = tmp.resolve(Path.of(name).getFileName() + ".gz");
        try (OutputStream out = new GZIPOutputStream(Files.newOutputStream(gz))) {
            Files.copy(TESTDATA.resolve(name), out);
        }
        return gz;
    }

    static List<String> filesIn(Path dir) throws IOException {
        if (!Files.exists(dir))
            return List.of();
        try (Stream<Path> s = Files.list(dir)) {
            return s.map(p -> p.getFileName().toString()).sorted().collect(Collectors.toList());
        }
    }

    static void assertSameContent(MsFile expected, MsFile got) throws MsFileException {
        assertEquals(expected.spectrumCount(), got.spectrumCount());
        for (int i = 0; i < expected.spectrumCount(); i++) {
            assertEquals(expected.spectrum(i).nativeId(), got.spectrum(i).nativeId());
            assertEquals(expected.spectrum(i).retentionTime(), got.spectrum(i).retentionTime());
            assertArrayEquals(expected.peaks(i).mz(), got.peaks(i).mz());
            assertArrayEquals(expected.peaks(i).intensity(), got.peaks(i).intensity());
        }
    }

    @Test
    void theIndexIsKeptAndTheNextOpenReadsTheSame() throws Exception {
        Path dir = tmp.resolve("index");
        MsFile.Options options = MsFile.Options.savedIndexIn(dir);
        assertEquals(dir, options.savedIndexDirectory().orElseThrow());
        assertFalse(MsFile.Options.defaults().savedIndexDirectory().isPresent());
        int saved = 0;
        for (String name : List.of("LCMS-centroided.mzML", "MzXMLFile_1.mzXML")) {
            Path gz = gzipCopy(name);
            try (MsFile plain = MsFile.open(TESTDATA.resolve(name));
                 MsFile first = MsFile.open(gz, options)) {
                assertSameContent(plain, first);
            }
            assertEquals(++saved, filesIn(dir).size(), filesIn(dir).toString());
            try (MsFile plain = MsFile.open(TESTDATA.resolve(name));
                 MsFile again = MsFile.open(gz, options)) {
                assertSameContent(plain, again);
            }
        }
        assertEquals(2, filesIn(dir).size(), filesIn(dir).toString());
        assertTrue(filesIn(dir).stream().allMatch(f -> f.endsWith(".gzindex")), filesIn(dir).toString());
    }

    @Test
    void withoutTheOptionNothingIsWritten() throws Exception {
        Path gz = gzipCopy("LCMS-centroided.mzML");
        try (MsFile file = MsFile.open(gz)) {
            for (int i = 0; i < file.spectrumCount(); i++)
                file.peaks(i);
        }
        assertEquals(List.of("LCMS-centroided.mzML.gz"), filesIn(tmp));
    }

    @Test
    void aDirectoryThatCannotBeWrittenOnlyCostsTheSaving() throws Exception {
        Path gz = gzipCopy("LCMS-centroided.mzML");
        Path notADirectory = Files.writeString(tmp.resolve("plain-file"), "x");
        try (MsFile plain = MsFile.open(TESTDATA.resolve("LCMS-centroided.mzML"));
             MsFile file = MsFile.open(gz, MsFile.Options.savedIndexIn(notADirectory.resolve("sub")))) {
            assertSameContent(plain, file);
        }
        assertThrows(NullPointerException.class, () -> NativeMsFile.openWithIndexDir(gz.toString(), null));
        assertThrows(NullPointerException.class, () -> NativeMsFile.openWithIndexDir(null, tmp.toString()));
    }

    // An index others could have written is not used; the debug log says why.
    @Test
    void anIndexOthersCanWriteIsNotUsedAndTheDebugLogSaysWhy() throws Exception {
        Path gz = gzipCopy("LCMS-centroided.mzML");
        Path dir = tmp.resolve("index");
        MsFile.Options options = MsFile.Options.savedIndexIn(dir);
        try (MsFile first = MsFile.open(gz, options)) {
            first.spectrumCount();
        }
        Path saved = dir.resolve(filesIn(dir).get(0));
        Files.setPosixFilePermissions(saved, java.nio.file.attribute.PosixFilePermissions.fromString("rw-rw-r--"));
        java.util.logging.Logger log = java.util.logging.Logger.getLogger("orvant.kavro");
        List<String> told = new java.util.concurrent.CopyOnWriteArrayList<>();
        java.util.logging.Handler handler = new java.util.logging.Handler() {
            @Override
            public void publish(java.util.logging.LogRecord r) {
                told.add(r.getMessage());
            }

            @Override
            public void flush() {
            }

            @Override
            public void close() {
            }
        };
        handler.setLevel(java.util.logging.Level.ALL);
        java.util.logging.Level was = log.getLevel();
        log.setLevel(java.util.logging.Level.ALL);
        log.addHandler(handler);
        try (MsFile plain = MsFile.open(TESTDATA.resolve("LCMS-centroided.mzML"));
             MsFile again = MsFile.open(gz, options)) {
            assertSameContent(plain, again);
        } finally {
            log.removeHandler(handler);
            log.setLevel(was);
        }
        assertTrue(told.stream().anyMatch(m -> m.contains("writable by group or others")), told.toString());
        // Written anew, for this user alone.
        assertFalse(Files.getPosixFilePermissions(saved).contains(java.nio.file.attribute.PosixFilePermission.GROUP_WRITE));
    }
}
