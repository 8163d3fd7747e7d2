package orvant.kavro.VaskAdapter;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.OutputStream;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import java.util.zip.GZIPOutputStream;

import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;

// Once the first file is open, separate adapters on separate files serve several Java
// threads at once: eight threads, each with its own adapters on four files of four
// formats (two gzip-compressed), read scans of all four in turn and must see exactly
// what one thread alone reads.
class ConcurrentAdaptersTest {
    static final int THREADS = 8;
    static final int ROUNDS = 3;

    /** Reads one file scan by scan into a text of everything the adapter reports. */
    static final class FileReader implements AutoCloseable {
        private final kavro_VaskAdapter adapter;
        private final ScanHeaderStruct h = new ScanHeaderStruct();
        private final vectord peaks = new vectord();
        private final StringBuilder text = new StringBuilder();
        private long next = 0;

        FileReader(String file) {
            adapter = new kavro_VaskAdapter(file);
            text.append(adapter.scanCount()).append('\n');
        }

        /** Reads the next scan; false when all are read. */
        boolean step() {
            if (next == adapter.scanCount())
                return false;
            try {
                adapter.getScanHeader(next, h);
                text.append(h.getSeqNum()).append(' ').append(h.getAcquisitionNum()).append(' ')
                    .append(h.getMsLevel()).append(' ').append(h.getPeaksCount()).append(' ')
                    .append(h.getTotIonCurrent()).append(' ').append(h.getRetentionTime()).append(' ')
                    .append(h.getBasePeakMZ()).append(' ').append(h.getBasePeakIntensity()).append(' ')
                    .append(h.getCollisionEnergy()).append(' ').append(h.getLowMZ()).append(' ')
                    .append(h.getHighMZ()).append(' ').append(h.getPrecursorScanNum()).append(' ')
                    .append(h.getPrecursorMZ()).append(' ').append(h.getPrecursorCharge()).append(' ')
                    .append(h.getPrecursorIntensity()).append(' ').append(h.getScanType()).append(' ')
                    .append(h.getFilePosition()).append(' ').append(adapter.index(h.getAcquisitionNum()));
                adapter.getScanPeaks(next, peaks);
                text.append(Arrays.toString(peaks.toArray())).append('\n');
            } catch (RuntimeException e) {
                text.append(e.getClass().getName()).append(": ").append(e.getMessage()).append('\n');
            }
            ++next;
            return true;
        }

        /** The run header and instrument record after the scans; the whole text. */
        String finish() {
            try (RunHeaderStruct r = new RunHeaderStruct(); InstrumentStruct in = new InstrumentStruct()) {
                adapter.getRunHeader(r);
                text.append(r.getScanCount()).append(' ').append(r.getDStartTime()).append(' ')
                    .append(r.getDEndTime()).append('\n');
                try {
                    adapter.getInstrument(in);
                } catch (RuntimeException e) {
                    text.append(e.getClass().getName()).append(": ").append(e.getMessage()).append('\n');
                }
                text.append(in.getManufacturer()).append('|').append(in.getModel()).append('|')
                    .append(in.getIonisation()).append('|').append(in.getAnalyzer()).append('|')
                    .append(in.getDetector());
            }
            return text.toString();
        }

        @Override
        public void close() {
            peaks.close();
            h.close();
            adapter.close();
        }
    }

    static String readAlone(String file) {
        try (FileReader r = new FileReader(file)) {
            while (r.step()) {
            }
            return r.finish();
        }
    }

    @Test
    void eightThreadsReadWhatOneReads(@TempDir Path dir) throws Exception {
        Path mzmlGz = dir.resolve("LCMS-centroided.mzML");  // gzip content under the plain name
        try (OutputStream out = new GZIPOutputStream(Files.newOutputStream(mzmlGz))) {
            Files.copy(AdapterFileTest.TESTDATA.resolve("LCMS-centroided.mzML"), out);
        }
        String[] files = {
            mzmlGz.toString(),
            AdapterFileTest.TESTDATA.resolve("MzXMLFile_1_compressed.mzXML").toString(),
            AdapterFileTest.TESTDATA.resolve("GNPSExport_1_out.mgf").toString(),
            AdapterFileTest.TESTDATA.resolve("btdx/compounds.xml.gz").toString(),
        };
        String[] expected = new String[files.length];
        for (int f = 0; f < files.length; ++f) {
            expected[f] = readAlone(files[f]);
            assertTrue(!expected[f].startsWith("0\n"), files[f] + " has scans");
        }

        CyclicBarrier start = new CyclicBarrier(THREADS);
        ExecutorService pool = Executors.newFixedThreadPool(THREADS);
        List<Future<?>> results = new ArrayList<>();
        for (int t = 0; t < THREADS; ++t) {
            final int first = t;
            results.add(pool.submit(() -> {
                start.await();
                for (int round = 0; round < ROUNDS; ++round) {
                    // Every thread opens the four files in its own order, then reads a
                    // scan of each in turn.
                    FileReader[] readers = new FileReader[files.length];
                    try {
                        for (int k = 0; k < files.length; ++k) {
                            int f = (first + k) % files.length;
                            readers[f] = new FileReader(files[f]);
                        }
                        boolean more = true;
                        while (more) {
                            more = false;
                            for (FileReader r : readers)
                                more |= r.step();
                        }
                        for (int f = 0; f < files.length; ++f)
                            assertEquals(expected[f], readers[f].finish(), files[f] + ", thread " + first);
                    } finally {
                        for (FileReader r : readers)
                            if (r != null)
                                r.close();
                    }
                }
                return null;
            }));
        }
        pool.shutdown();
        assertTrue(pool.awaitTermination(5, TimeUnit.MINUTES), "threads finished");
        for (Future<?> result : results)
            result.get();  // rethrows a thread's failure
    }
}
