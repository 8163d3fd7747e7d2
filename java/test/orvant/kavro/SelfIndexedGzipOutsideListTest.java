package orvant.kavro;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;

import java.io.InputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.zip.GZIPInputStream;

import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

import orvant.kavro.VaskAdapter.kavro_VaskAdapter;
import orvant.kavro.VaskAdapter.vectord;

// Self-indexed gzip files whose member table names spectra outside the document's
// spectrum list (after its root element, or inside a comment): MsFile, last spectrum
// first or in order, and the scan-reader adapter each read what the plain content gives
// (its spectra, or its failure), never the table's spectra (m/z 10 and 20).
class SelfIndexedGzipOutsideListTest {
    static final Path TESTDATA = Path.of(System.getProperty("kavro.testdata", "testdata"));

    // What a read gives, as text: the m/z values, or the failure's library message.
    interface Read {
        double[] mz() throws Exception;
    }

    static String outcome(Read read) {
        try {
            double[] mz = read.mz();
            assertNotEquals("[10.0, 20.0]", Arrays.toString(mz), "a spectrum of the member table was served");
            return Arrays.toString(mz);
        } catch (MalformedDataException e) {
            return "failure: " + e.libraryMessage();
        } catch (Exception e) {
            return "failure: " + e.getMessage().substring(e.getMessage().indexOf('['));
        }
    }

    static double[] adapterMz(kavro_VaskAdapter adapter, int i) {
        try (vectord v = new vectord()) {
            adapter.getScanPeaks(i, v);
            double[] pairs = v.toArray();
            double[] mz = new double[pairs.length / 2];
            for (int k = 0; k < mz.length; ++k)
                mz[k] = pairs[2 * k];
            return mz;
        }
    }

    // Spectra `order` of the file read through MsFile, a line each; a failed open (a plain
    // file's counts its spectra) fails each of them.
    static String reading(Path file, int... order) {
        StringBuilder out = new StringBuilder();
        try (MsFile f = MsFile.open(file)) {
            for (int i : order)
                out.append(outcome(() -> f.peaks(i).mz())).append('\n');
        } catch (MsFileException e) {
            for (int i : order)
                out.append("failure: ").append(e.getMessage().substring(e.getMessage().indexOf('['))).append('\n');
        }
        return out.toString();
    }

    // The adapter's count and first and last spectra, or the failure of its open.
    static String adapterReading(Path file) {
        try (kavro_VaskAdapter adapter = new kavro_VaskAdapter(file.toString())) {
            return adapter.scanCount() + " " + outcome(() -> adapterMz(adapter, 0)) + " " + outcome(() -> adapterMz(adapter, 2));
        } catch (RuntimeException e) {
            return "failure: " + e.getMessage().substring(e.getMessage().indexOf('['));
        }
    }

    @ParameterizedTest
    @ValueSource(strings = {"igzip/tiny3.after-root.mzML.gz", "igzip/tiny3.in-comment.mzML.gz"})
    void thePlainContentIsRead(String name, @TempDir Path tmp) throws Exception {
        Path path = TESTDATA.resolve(name);
        Path content = tmp.resolve("content.mzML");
        try (InputStream in = new GZIPInputStream(Files.newInputStream(path))) {
            Files.copy(in, content);
        }
        assertEquals(reading(content, 2, 1, 0), reading(path, 2, 1, 0), name);
        assertEquals(reading(content, 0, 1, 2), reading(path, 0, 1, 2), name);
        assertEquals(adapterReading(content), adapterReading(path), name);
    }
}
