package orvant.kavro;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.io.InterruptedIOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.security.MessageDigest;
import java.util.ArrayList;
import java.util.Base64;
import java.util.HexFormat;
import java.util.List;
import java.util.OptionalInt;
import java.util.function.UnaryOperator;
import java.util.zip.GZIPOutputStream;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

// MsFile.check on a small indexedmzML written here and on damaged variants of it, plain
// and gzip: each damage comes back as its problem code at its spectrum, never thrown.
class FileCheckTest {
    private static String array(String encoded, String kind) {
        return "<binaryDataArray encodedLength=\"" + encoded.length() + "\">"
            + "<cvParam cvRef=\"MS\" accession=\"MS:1000523\" name=\"64-bit float\"/>"
            + "<cvParam cvRef=\"MS\" accession=\"MS:1000576\" name=\"no compression\"/>"
            + "<cvParam cvRef=\"MS\" accession=\"" + kind + "\" name=\"array\"/>"
            + "<binary>" + encoded + "</binary></binaryDataArray>";
    }

    private static String doubles(double... values) {
        ByteBuffer b = ByteBuffer.allocate(8 * values.length).order(ByteOrder.LITTLE_ENDIAN);
        for (double v : values)
            b.putDouble(v);
        return Base64.getEncoder().encodeToString(b.array());
    }

    static String body() {
        StringBuilder s = new StringBuilder("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<indexedmzML>\n")
            .append("<mzML version=\"1.1.0\">\n<cvList count=\"1\"><cv id=\"MS\" fullName=\"PSI-MS\"/></cvList>\n")
            .append("<dataProcessingList count=\"1\"><dataProcessing id=\"dp\"><processingMethod order=\"1\">")
            .append("<cvParam cvRef=\"MS\" accession=\"MS:1000544\" name=\"Conversion to mzML\"/>")
            .append("</processingMethod></dataProcessing></dataProcessingList>\n")
            .append("<run id=\"r\">\n<spectrumList count=\"3\" defaultDataProcessingRef=\"dp\">\n");
        for (int k = 0; k < 3; k++)
            s.append("<spectrum index=\"").append(k).append("\" id=\"scan=").append(k + 1)
                .append("\" defaultArrayLength=\"2\"><cvParam cvRef=\"MS\" accession=\"MS:1000511\" name=\"ms level\" value=\"1\"/>")
                .append("<binaryDataArrayList count=\"2\">")
                .append(array(doubles(100 + k, 200 + k), "MS:1000514"))
                .append(array(doubles(5, 6), "MS:1000515"))
                .append("</binaryDataArrayList></spectrum>\n");
        return s.append("</spectrumList>\n</run>\n</mzML>\n").toString();
    }

    static String indexed(String body) throws Exception {
        return indexed(body, UnaryOperator.identity());
    }

    /** The indexed document; indexEdit changes the index before the checksum is taken. */
    static String indexed(String body, UnaryOperator<String> indexEdit) throws Exception {
        StringBuilder s = new StringBuilder(body).append("<indexList count=\"1\">\n<index name=\"spectrum\">\n");
        byte[] bytes = body.getBytes(StandardCharsets.UTF_8);
        String text = new String(bytes, StandardCharsets.ISO_8859_1);
        for (int at = text.indexOf("<spectrum "); at >= 0; at = text.indexOf("<spectrum ", at + 1)) {
            int idAt = text.indexOf(" id=\"", at) + 5;
            s.append("<offset idRef=\"").append(text, idAt, text.indexOf('"', idAt)).append("\">").append(at)
                .append("</offset>\n");
        }
        s.append("</index>\n</indexList>\n<indexListOffset>").append(bytes.length)
            .append("</indexListOffset>\n<fileChecksum>");
        String head = indexEdit.apply(s.toString());
        byte[] digest = MessageDigest.getInstance("SHA-1").digest(head.getBytes(StandardCharsets.UTF_8));
        return new StringBuilder(head).append(HexFormat.of().formatHex(digest)).append("</fileChecksum>\n</indexedmzML>\n").toString();
    }

    static byte[] gzip(String text) throws IOException {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        try (GZIPOutputStream gz = new GZIPOutputStream(out)) {
            gz.write(text.getBytes(StandardCharsets.UTF_8));
        }
        return out.toByteArray();
    }

    @Test
    void aCleanFileHasNoProblems(@TempDir Path tmp) throws Exception {
        String doc = indexed(body());
        for (Path p : List.of(Files.writeString(tmp.resolve("clean.mzML"), doc),
                              Files.write(tmp.resolve("clean.mzML.gz"), gzip(doc)))) {
            CheckReport r = MsFile.check(p);
            assertEquals(List.of(), r.problems(), p.toString());
            assertFalse(r.hasErrors());
            assertEquals("mzML", r.format());
            assertEquals(p.toString().endsWith(".gz"), r.gzip());
            assertEquals(3, r.count("spectra"));
            assertEquals(6, r.count("binary arrays"));
            assertEquals(3, r.count("index entries"));
            assertEquals(1, r.count("checksums"));
        }
    }

    record Case(String name, UnaryOperator<String> body, UnaryOperator<String> index, UnaryOperator<String> whole, String code,
                CheckReport.Severity severity, int spectrum) {
    }

    @Test
    void eachDamageIsReportedWithItsCodeAndSpectrum(@TempDir Path tmp) throws Exception {
        List<Case> cases = List.of(
            new Case("count", b -> b.replace("count=\"3\"", "count=\"5\""), null, null, "count", CheckReport.Severity.ERROR, -1),
            new Case("duplicate id", b -> b.replace("id=\"scan=3\"", "id=\"scan=1\""), null, null, "duplicate-id",
                     CheckReport.Severity.ERROR, 2),
            new Case("dangling ref", b -> b.replace("defaultDataProcessingRef=\"dp\"", "defaultDataProcessingRef=\"dq\""),
                     null, null, "dangling-ref", CheckReport.Severity.ERROR, -1),
            new Case("array length",
                     b -> b.replace("id=\"scan=2\" defaultArrayLength=\"2\"", "id=\"scan=2\" defaultArrayLength=\"4\""),
                     null, null, "array-length", CheckReport.Severity.ERROR, 1),
            new Case("bad base64", b -> b.replaceFirst("<binary>(.)", "<binary>*"), null, null, "base64",
                     CheckReport.Severity.ERROR, 0),
            new Case("unknown accession", b -> b.replace("MS:1000544", "MS:1999999"), null, null, "unknown-accession",
                     CheckReport.Severity.WARNING, -1),
            new Case("index entry", null, w -> w.replaceFirst("<offset idRef=\"scan=2\">(\\d)", "<offset idRef=\"scan=2\">9$1"), null,
                     "index-entry", CheckReport.Severity.ERROR, 1),
            new Case("fileChecksum", null, null, w -> w.replaceFirst("<fileChecksum>.", "<fileChecksum>x"), "file-checksum",
                     CheckReport.Severity.ERROR, -1));
        for (Case c : cases) {
            String b = c.body() == null ? body() : c.body().apply(body());
            String doc = c.index() == null ? indexed(b) : indexed(b, c.index());
            if (c.whole() != null)
                doc = c.whole().apply(doc);
            CheckReport r = MsFile.check(Files.writeString(tmp.resolve("damaged.mzML"), doc));
            assertEquals(1, r.problems().size(), c.name() + ": " + r);
            CheckReport.Problem p = r.problems().get(0);
            assertEquals(c.code(), p.code(), c.name());
            assertEquals(c.severity(), p.severity(), c.name());
            assertEquals(c.spectrum() < 0 ? OptionalInt.empty() : OptionalInt.of(c.spectrum()), p.spectrumIndex(), c.name());
            assertEquals(c.severity() == CheckReport.Severity.ERROR, r.hasErrors(), c.name());
            assertEquals(3, r.count("spectra"), c.name());
        }
    }

    @Test
    void damagedGzipIsReportedNotThrown(@TempDir Path tmp) throws Exception {
        byte[] gz = gzip(indexed(body()));
        byte[] crc = gz.clone();
        crc[crc.length - 8] ^= 1;
        CheckReport flipped = MsFile.check(Files.write(tmp.resolve("crc.mzML.gz"), crc));
        assertEquals("gzip-crc", flipped.problems().get(0).code(), flipped.toString());
        assertEquals(1, flipped.problems().size(), flipped.toString());

        byte[] cut = java.util.Arrays.copyOf(gz, gz.length - 30);
        CheckReport truncated = MsFile.check(Files.write(tmp.resolve("cut.mzML.gz"), cut));
        assertTrue(truncated.problems().stream().anyMatch(p -> p.code().equals("gzip-truncated")), truncated.toString());
        assertTrue(truncated.hasErrors());
    }

    @Test
    void aMissingFileIsAReport(@TempDir Path tmp) {
        CheckReport r = MsFile.check(tmp.resolve("none.mzML"));
        assertEquals("file-unreadable", r.problems().get(0).code());
        assertTrue(r.hasErrors());
        assertTrue(r.toString().endsWith("\nunknown format: nothing checked; 1 error, 0 warnings"), r.toString());
    }

    @Test
    void aNullPathIsAClearArgumentError() {
        NullPointerException plain = assertThrows(NullPointerException.class, () -> MsFile.check(null));
        assertEquals("MsFile.check: the path is null", plain.getMessage());
        NullPointerException withOptions =
            assertThrows(NullPointerException.class, () -> MsFile.check(null, MsFile.Options.defaults()));
        assertEquals("MsFile.check: the path is null", withOptions.getMessage());
    }

    @Test
    void progressIsToldAndAnInterruptEndsTheCheck(@TempDir Path tmp) throws Exception {
        String doc = indexed(body());
        String padded = body().replace("</spectrumList>", "<!-- padding between the spectra -->\n".repeat(90_000) + "</spectrumList>");
        for (Path p : List.of(Files.writeString(tmp.resolve("clean.mzML"), doc),
                              Files.write(tmp.resolve("clean.mzML.gz"), gzip(doc)),
                              Files.writeString(tmp.resolve("big.mzML"), indexed(padded)))) {
            long size = Files.size(p);
            List<String> told = new ArrayList<>();
            CheckReport watched = MsFile.check(p, MsFile.Options.defaults().withProgress((w, done, total) -> told.add(w + " " + done + "/" + total)));
            assertEquals(MsFile.check(p), watched, p.toString());
            assertEquals("file check " + size + "/" + size, told.get(told.size() - 1), p.toString());
            assertEquals(watched, MsFile.check(p, MsFile.Options.defaults()), p.toString());

            Thread.currentThread().interrupt();
            try {
                assertThrows(InterruptedIOException.class, () -> MsFile.check(p, MsFile.Options.defaults()), p.toString());
            } finally {
                assertTrue(Thread.interrupted());
            }
        }
        // Interrupted from the listener while the first of several blocks is checked.
        Path big = tmp.resolve("big.mzML");
        List<Long> done = new ArrayList<>();
        try {
            assertThrows(InterruptedIOException.class, () -> MsFile.check(big, MsFile.Options.defaults().withProgress((w, d, total) -> {
                done.add(d);
                Thread.currentThread().interrupt();
            })));
        } finally {
            assertTrue(Thread.interrupted());
        }
        assertEquals(1, done.size());
        assertTrue(done.get(0) > 0 && done.get(0) < Files.size(big), done.toString());
        // The thread reads a file afterwards as before.
        assertEquals(3, MsFile.check(big).count("spectra"));
    }
}
